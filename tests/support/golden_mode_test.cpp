// The golden tests' choice between comparing and rewriting, from the environment.
#include "golden_mode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "png_file.h"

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

// Sets an environment variable (null: unsets it) while it lives, then puts back what was there.
class EnvironmentVariable {
   public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvironmentVariable() { set(old_ ? old_->c_str() : nullptr); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

   private:
    void set(const char* value) {
        if (value) ::setenv(name_, value, 1);
        else ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A real golden check asked to re-baseline: it writes the baseline, or, under CI, refuses with a
// failure and writes nothing at all (neither the baseline nor the picture it got).
TEST(GoldenMode, ACheckUnderCiRefusesToRewriteAndWritesNothing) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kv_golden_mode_" + std::to_string(::getpid()));
    struct Case {
        const char* ci;
        std::string result;  // what the check returns ("" for a pass)
        bool written;        // the baseline exists afterwards
    } cases[] = {
        {nullptr, "", true},
        {"true", golden_refusal(), false},
    };
    const std::vector<uint32_t> picture = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("CI=") + (c.ci ? c.ci : "(unset)"));
        fs::remove_all(folder);
        fs::create_directories(folder / "actual");
        const fs::path golden = folder / "golden.png";
        {
            EnvironmentVariable rebaseline("KOLVANTA_REBASELINE", "1");
            EnvironmentVariable ci("CI", c.ci);
            EXPECT_EQ(check_golden_png(golden.string(), 2, 2, picture, (folder / "actual").string()),
                      c.result);
        }
        EXPECT_EQ(fs::exists(golden), c.written);
        EXPECT_TRUE(fs::is_empty(folder / "actual"));
    }
    fs::remove_all(folder);
}

}  // namespace
