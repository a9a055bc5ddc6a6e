// C compiled with sdcc -mz80 against the same C compiled for the host.
#include <gtest/gtest.h>

#include "sdcc_program.h"

extern "C" {
#include "sdcc/workload.h"
}

TEST(Z80Sdcc, WorkloadMatchesTheHostBuild) {
  auto program = read_file(SDCC_WORKLOAD);
  ASSERT_GT(program.size(), 0x200u);
  for (uint16_t rounds : {1, 4}) {
    TestMachine m;
    uint64_t cycles = run_sdcc_workload(m, program, rounds);
    ASSERT_EQ(z80_context.halted, 1u) << "the program did not finish";
    EXPECT_GT(cycles, 10000u);
    std::vector<uint8_t> host(size_t(rounds) * WORKLOAD_ROUND_BYTES);
    workload_run(host.data(), rounds);
    std::vector<uint8_t> z80(m.image.begin() + 0xE002, m.image.begin() + 0xE002 + long(host.size()));
    EXPECT_EQ(z80, host) << "rounds " << rounds;
  }
}

TEST(Z80Sdcc, WorkloadSurvivesSmallSlices) {
  // The same program cut into slices of a few cycles (LDIR resumes across them).
  auto program = read_file(SDCC_WORKLOAD);
  std::vector<uint8_t> expected(WORKLOAD_ROUND_BYTES);
  workload_run(expected.data(), 1);
  TestMachine m;  // one machine at a time: the core has one global context
  run_sdcc_workload(m, program, 1, 23);
  ASSERT_EQ(z80_context.halted, 1u);
  std::vector<uint8_t> got(m.image.begin() + 0xE002, m.image.begin() + 0xE002 + WORKLOAD_ROUND_BYTES);
  EXPECT_EQ(got, expected);
}
