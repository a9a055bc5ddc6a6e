// Shared helpers of the board tests: a clean machine state and a program ROM image in the
// storage convention (host-order words).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "common/machine_state.h"

namespace board_test {

// Resets the memories, the board registers and the map; maps a zero-filled program ROM of
// prom_size bytes (allocated in whole megabytes like the loader does), owned by rom_set.
inline void reset_board(uint32_t prom_size = 0x100000) {
    rom_free_buffers();
    std::memset(work_ram, 0, sizeof work_ram);
    std::memset(backup_ram, 0, sizeof backup_ram);
    std::memset(palette_ram, 0, sizeof palette_ram);
    std::memset(palette_dirty, 0, sizeof palette_dirty);
    std::memset(video_ram, 0, sizeof video_ram);
    std::memset(bios_image, 0, sizeof bios_image);
    std::memset(memory_card, 0, sizeof memory_card);
    std::memset(vector_save_area, 0, sizeof vector_save_area);
    board_registers = BoardRegisters{};
    raster_timer_control = 0;
    anim_speed = 4;
    anim_counter8 = 0;
    raster_timer_reload_lines = 0;
    raster_timer_next_line = 0;
    status_pulse_counter = 0;
    current_scanline = 0;
    if (prom_size != 0) {
        const uint32_t capacity = (std::max<uint32_t>(prom_size, 0x100000) + 0xFFFFF) & ~0xFFFFFu;
        rom_set.prom = static_cast<uint8_t*>(std::calloc(capacity, 1));
        rom_set.prom_size = std::max<uint32_t>(prom_size, 0x100000);
        bus_set_program_rom(rom_set.prom, rom_set.prom_size);
    }
    bus_map_reset();
    bus_map_prom_bank(0);
}

// Stores a 68000 word at a byte offset of a host-order image.
inline void put_word(uint8_t* image, uint32_t offset, uint16_t value) {
    std::memcpy(image + offset, &value, 2);
}
inline uint16_t get_word(const uint8_t* image, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, image + offset, 2);
    return v;
}

}  // namespace board_test
