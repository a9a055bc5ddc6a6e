// Differential runs: C programs compiled for the 68000 run on the core, and their results
// are compared with the same source compiled for the host.
#include "test_bus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// Each host twin writes its results into the array it is given and returns how many it wrote; the
// caller gives it room for 256.
uint32_t host_crc32_main(uint32_t* results);
uint32_t host_sort_main(uint32_t* results);
uint32_t host_muldiv_main(uint32_t* results);
uint32_t host_bcd_main(uint32_t* results);
uint32_t host_structs_main(uint32_t* results);
uint32_t host_misc_main(uint32_t* results);
uint32_t host_wide_main(uint32_t* results);
}

namespace {

using namespace m68k_test;

// Result area in guest memory; the count longword at kCountAddress sits directly below it, four
// bytes lower.
constexpr uint32_t kResultAddress = 0x180000;
constexpr uint32_t kCountAddress = 0x17FFFC;
// Value that D7 holds once the guest program has taken an exception; it is checked before any
// result is read.
constexpr uint32_t kFaultMark = 0xFA017FA0;

struct Program {
    const char* name;
    uint32_t (*host)(uint32_t*);
};

// Each name selects the fixture cprog_<name>.rom. The suffixed entries reuse the unsuffixed host
// twin, so both guest builds of one source must match the same results.
const Program kPrograms[] = {
    {"crc32", host_crc32_main},    {"sort", host_sort_main},          {"muldiv", host_muldiv_main},
    {"bcd", host_bcd_main},        {"structs", host_structs_main},    {"misc", host_misc_main},
    {"crc32_O1", host_crc32_main}, {"sort_O1", host_sort_main},       {"muldiv_O1", host_muldiv_main},
    {"bcd_O1", host_bcd_main},     {"structs_O1", host_structs_main}, {"misc_O1", host_misc_main},
    {"wide", host_wide_main},      {"wide_O1", host_wide_main},
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const Program& p, std::ostream* out) { *out << p.name; }

class M68kProgram : public ::testing::TestWithParam<Program> {};

TEST_P(M68kProgram, AgreesWithHostBuild) {
    const Program& p = GetParam();
    std::vector<uint32_t> expected(256);
    expected.resize(p.host(expected.data()));

    reset_machine();
    load_image(fixture_path(std::string("cprog_") + p.name + ".rom"));
    m68k_reset();
    int64_t cycles = 0;
    const uint32_t result = run_until_stopped(400'000'000, 100'000, &cycles);
    ASSERT_TRUE(m68k_context.stopped)
        << "program did not finish; last result 0x" << std::hex << result << " pc 0x" << m68k_context.pc;
    ASSERT_NE(m68k_context.d[7], kFaultMark) << "program took an exception";
    // The guest's own count sizes the vector, so a count that differs from the host's fails here
    // before any element is compared.
    std::vector<uint32_t> got(peek32(kCountAddress));
    ASSERT_EQ(got.size(), expected.size());
    // Result i is read from 0x180000 + 4 * i; for example, i = 3 is at 0x18000C.
    for (size_t i = 0; i < got.size(); ++i) got[i] = peek32(kResultAddress + 4 * uint32_t(i));
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i])
            << p.name << " result " << i << std::hex << ": 0x" << got[i] << " vs 0x" << expected[i];
    // The cycle count goes into the test's recorded properties and plays no part in pass or fail.
    RecordProperty("cycles", std::to_string(cycles));
}

INSTANTIATE_TEST_SUITE_P(CompiledC, M68kProgram, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

TEST(M68kProgramHost, CrcCheckValue) {
    // The host twin itself gives the standard CRC-32 check value, so the reference is sound.
    std::vector<uint32_t> r(256);
    host_crc32_main(r.data());
    EXPECT_EQ(r[0], 0xCBF43926u);
    EXPECT_EQ(r[1], 0xCBF43926u);
}

}  // namespace
