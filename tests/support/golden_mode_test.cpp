// The golden tests' choice between comparing and rewriting, from the environment.
#include "golden_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(GoldenMode, RewritesOnlyWhenAskedAndNeverUnderCi) {
    struct Case {
        const char* rebaseline;
        const char* ci;
        GoldenMode mode;
    } cases[] = {
        {nullptr, nullptr, GoldenMode::compare}, {"", nullptr, GoldenMode::compare},
        {"0", nullptr, GoldenMode::compare},     {nullptr, "true", GoldenMode::compare},
        {"1", nullptr, GoldenMode::rewrite},     {"yes", "", GoldenMode::rewrite},
        {"1", "false", GoldenMode::rewrite},     {"1", "0", GoldenMode::rewrite},
        {"1", "true", GoldenMode::refused},      {"1", "1", GoldenMode::refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(golden_mode_of(c.rebaseline, c.ci), c.mode)
            << "KOLVANTA_REBASELINE=" << (c.rebaseline ? c.rebaseline : "(unset)")
            << " CI=" << (c.ci ? c.ci : "(unset)");
    }
}

}  // namespace
