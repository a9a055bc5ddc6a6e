// Game start: turns a loaded ROM set into a running machine in its reset state.
#pragma once

#include <cstdint>

// Returns 1 (it has no failing step).
int emu_start_game();

// Set by the front end from the game list before the start: the game's 68000 clock in Hz,
// 0 = keep the per-game fixes' cycles per line.
extern int32_t game_cpu_clock;

// 1 while no set is loaded (set by rom_unload, cleared by game start).
extern uint32_t no_game_loaded;

// 1 while a game stays loaded behind the menu (left with Tab).
extern uint32_t game_suspended;

// Cycles per line from a game-list clock; 0 when the clock cannot give a usable value
// (below 15,360 Hz or absurdly high), so the fix-table value is kept.
int32_t game_start_cycles_from_clock(int32_t clock);
