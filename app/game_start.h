// Game start and teardown: turns a loaded ROM set into a running machine in its reset state,
// and unloads it again.
#pragma once

#include <cstdint>

#include "common/machine_state.h"  // game_cpu_clock, no_game_loaded, game_suspended

// Returns 1 (it has no failing step).
int emu_start_game();

// Unloads the set: saves the backup RAM, stops the sound chip and the output streams, forgets
// the sample ROMs, frees the set's buffers, leaves page flipping and sets no_game_loaded.
void rom_unload();

// Cycles per line from a game-list clock; 0 when the clock cannot give a usable value
// (below 15,360 Hz or absurdly high), so the fix-table value is kept.
int32_t game_start_cycles_from_clock(int32_t clock);
