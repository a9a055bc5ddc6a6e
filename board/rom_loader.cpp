// The staged ROM set loader: probe, allocation, graphics, program and samples, and unloading.
#include <cstdlib>
#include <cstring>

#include "board/board_internal.h"
#include "board/rom_set.h"

using namespace board_detail;

namespace {

template <typename T>
void free_and_clear(T*& pointer) {
    std::free(pointer);
    pointer = nullptr;
}

}  // namespace

void rom_free_buffers() {
    rom_file_close_streams();
    bus_set_program_rom(nullptr, 0);
    bus_map_prom_bank(0);
    free_and_clear(rom_set.fix_tile_flags);
    free_and_clear(rom_set.sprite_row_flags);
    free_and_clear(rom_set.vrom);
    free_and_clear(sprite_tiles);
    free_and_clear(rom_set.prom);
    free_and_clear(rom_set.m1);
}

void rom_interleave_program(uint8_t* destination, const uint8_t* file) {
    for (uint32_t i = 0; i < 0x40000; ++i) {
        destination[2 * i] = file[i];
        destination[2 * i + 1] = file[0x40000 + i];
    }
}
