// Internals of the Z80 core shared by its source files (not part of the face).
#pragma once

#include <array>

using Z80Op = void (*)();

// Six tables of instruction routines: main, CB, ED, DD, FD, and DD CB/FD CB.
extern const std::array<Z80Op, 256> z80_opcode_tables[6];
