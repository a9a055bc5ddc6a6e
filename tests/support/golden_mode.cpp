#include "golden_mode.h"

#include <cstdlib>
#include <cstring>

namespace {

bool is_set(const char* value) {
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0 &&
           std::strcmp(value, "false") != 0;
}

}  // namespace

GoldenMode golden_mode_of(const char* rebaseline, const char* ci) {
    if (!is_set(rebaseline)) return GoldenMode::compare;
    // A CI run checks the baselines that were committed; it never writes its own.
    return is_set(ci) ? GoldenMode::refused : GoldenMode::rewrite;
}

GoldenMode golden_mode() { return golden_mode_of(std::getenv("KOLVANTA_REBASELINE"), std::getenv("CI")); }

std::string golden_refusal() {
    return "KOLVANTA_REBASELINE is set in a CI run: golden baselines are compared there, never rewritten";
}
