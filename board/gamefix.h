// Per-game fixes: settings and ROM reorderings that some games need, found by a 32-bit sum
// over the first 512 KB of the program ROM.
#pragma once

#include <cstdint>

#include "common/machine_state.h"  // m68k_cycles_per_line, which gamefix_apply sets too

// Per-game settings (set at every game start by gamefix_apply).
extern uint8_t frame_raster_mode;      // 0xFF: raster-interrupt slice loop
extern uint8_t frame_timer_line_mode;  // 0xFF: level 2 on the line in raster_timer_control
extern uint8_t video_keep_tile_count;  // 0xFF: vertically shrunk sprites keep their tile count
extern uint32_t video_tile_bank_mask;  // sprite tile-number extension bits, by sprite ROM size
extern uint32_t video_tile_wrap;       // subtracted from a tile offset past the sprite store's end

using gamefix_handler = void (*)();
struct GameFixEntry {
    uint32_t prom_sum;
    gamefix_handler handler;
};
inline constexpr int GAME_FIX_ROWS = 107;  // without the end row
extern const GameFixEntry game_fix_table[GAME_FIX_ROWS + 1];

// The key of the loaded program ROM (after the half swap that gamefix_apply makes first).
uint32_t gamefix_program_sum(const uint8_t* prom, uint32_t prom_size);

// 0 when the game was found, -1 when not.
int gamefix_apply();

// Word-write handler for bank 0xFF installed by two rows: fills video RAM with a fixed pattern.
void gamefix_clear_video_ram(uint32_t address, uint32_t value);

// Tile bank mask for a sprite store size.
uint32_t gamefix_tile_bank_mask(uint32_t sprite_tiles_size);
