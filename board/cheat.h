// Optional cheat database "genie.gdb", copied into the BIOS image's cheat area at 0xC0BD00.
#pragma once

#include <cstdint>

inline constexpr uint32_t CHEAT_AREA_OFFSET = 0xBD00;  // byte offset in bios_image
inline constexpr uint32_t CHEAT_AREA_BYTES = 21000;

void cheat_load_file();
void cheat_swap_database();
