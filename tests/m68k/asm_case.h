// Running single assembled instructions: the asm/*.s fixtures are linked at kAsmOrigin (the
// exceptions and system fixtures, which hold vector tables, at 0) and their labels are looked up by name.
#pragma once

#include "test_bus.h"

#include <cstdint>
#include <map>
#include <string>

namespace m68k_test {

inline constexpr uint32_t kAsmOrigin = 0x10000;
inline constexpr uint32_t kVectorTarget = 0x1000;  // every vector points here unless a test says otherwise

// Loads asm/<name>.s's image and symbols (once per process; later calls reuse the symbols and
// reload the image into the freshly cleared memory).
const std::map<std::string, uint32_t>& load_asm_fixture(const std::string& name);

// reset_machine(), the fixture loaded, every vector pointing at kVectorTarget, and the
// registers at their defaults: D0 = 4, D1 = 3, D2 = 0x12345678, Dn = n otherwise,
// An = 0x100000 + 0x100 * n, A7 = kStackTop, SR = 0x2700.
void prepare(const std::string& fixture);
uint32_t label(const std::string& fixture, const std::string& name);

// Runs the instruction at `address` alone in a slice of `slice` cycles.
uint32_t run_at(uint32_t address, int32_t slice = 1);

}  // namespace m68k_test
