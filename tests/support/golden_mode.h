// Whether the golden tests compare with their baselines or rewrite them.
#pragma once

#include <string>

enum class GoldenMode {
    compare,  // the usual run: a difference fails
    rewrite,  // KOLVANTA_REBASELINE set: the baselines are written anew, on purpose
    refused,  // KOLVANTA_REBASELINE set under CI (CI set): nothing is written and the test fails
};

// The mode for the given values of KOLVANTA_REBASELINE and CI (null when unset). A variable
// counts as set unless it is empty, "0" or "false".
GoldenMode golden_mode_of(const char* rebaseline, const char* ci);
// The mode this process's environment asks for.
GoldenMode golden_mode();
// What a golden test says when it refuses to rewrite its baseline.
std::string golden_refusal();
