// The list of known games: 186 built-in records, 20 slots for sets found at run time, and an
// end record.
#pragma once

#include <cstdint>

struct GameListEntry {
    char title[25];
    char zip_name[71];
    uint32_t id;        // 0xFFFFFFFF ends the list
    uint32_t alt_id;
    uint32_t found;     // 0 absent, 1 matched by id, 2 matched by alt_id
    uint32_t cpu_clock; // the game's 68000 clock in Hz, 0 = default timing
};
static_assert(sizeof(GameListEntry) == 112);

constexpr int kGameListBuiltin = 186;
constexpr int kGameListExtraSlots = 20;
constexpr uint32_t kGameListEnd = 0xFFFFFFFFu;

extern GameListEntry game_list[kGameListBuiltin + kGameListExtraSlots + 1];

// Records ahead of the first end record.
uint32_t game_list_count();
