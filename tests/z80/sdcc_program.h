// Runs the sdcc-compiled workload on the core: loads the image, sets the round count, runs to the
// program's HALT. Returns the emulated cycles.
#pragma once

#include <cstdint>
#include <vector>

#include "cpm_shim.h"
#include "z80_test_machine.h"

inline uint64_t run_sdcc_workload(TestMachine& m, const std::vector<uint8_t>& program, uint16_t rounds,
                                  int32_t slice = 100000) {
  std::memcpy(m.image.data(), program.data(), std::min<size_t>(program.size(), 0xE000));
  m.image[0xE000] = uint8_t(rounds);
  m.image[0xE001] = uint8_t(rounds >> 8);
  uint64_t cycles = 0;
  while (!z80_context.halted) {
    if (z80_exec(slice) != kZ80ExecOk) break;
    cycles += uint32_t(z80_get_elapsed_cycles(1));
    if (cycles > 4'000'000'000ull) break;
  }
  return cycles;
}
