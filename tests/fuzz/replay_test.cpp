// Every fuzz target run over its seed corpus and over every input kept in
// tests/fuzz/regressions/<target>/ (inputs that once found a fault), through the same entry point
// the fuzzer uses. A fault shows as a crash, a sanitizer report or a failed check of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "harness.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, FuzzEntry>& targets() {
    static std::map<std::string, FuzzEntry> table;
    return table;
}

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : targets()) names.push_back(name);
    return names;
}

std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the target over each file as libFuzzer would (never a null pointer, even for no bytes).
void replay(const std::string& name, const std::vector<fs::path>& inputs) {
    const FuzzEntry entry = targets().at(name);
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::fprintf(stderr, "replaying %s\n", input.string().c_str());
        const std::vector<uint8_t> bytes = fuzz::read_file(input);
        static const uint8_t nothing = 0;
        EXPECT_EQ(entry(bytes.empty() ? &nothing : bytes.data(), bytes.size()), 0);
    }
}

// Under libFuzzer each target has a process of its own; here they share one, so each target
// leaves nothing behind for the next: no machine, no scratch folder, the settings at their start.
class FuzzReplay : public ::testing::TestWithParam<std::string> {
   protected:
    void TearDown() override { fuzz::reset(); }
};

TEST_P(FuzzReplay, SeedsAndKeptInputs) {
    const std::string& name = GetParam();
    const std::vector<fs::path> seeds = files_in(fs::path(KOLVANTA_FUZZ_SEED_DIR) / name);
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << name;
    std::vector<fs::path> inputs = seeds;
    const std::vector<fs::path> kept = files_in(fs::path(KOLVANTA_FUZZ_REGRESSION_DIR) / name);
    inputs.insert(inputs.end(), kept.begin(), kept.end());
    replay(name, inputs);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(target_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

bool fuzz_register_target(const char* name, FuzzEntry entry) {
    targets()[name] = entry;
    return true;
}
