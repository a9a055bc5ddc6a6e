// The list of known games: 186 built-in records, 20 slots for sets found at run time, and an
// end record. The counts beside it (found, built-in, added) live in menu_state.
#pragma once

#include <cstdint>

struct GameListEntry {
    char title[25];
    char zip_name[71];
    uint32_t id;         // 0xFFFFFFFF ends the list
    uint32_t alt_id;     // another release of the set, or 0 (none)
    uint32_t found;      // 0 absent, 1 matched by id (and every added record), 2 matched by alt_id
    uint32_t cpu_clock;  // the game's 68000 clock in Hz, 0 = default timing
};
static_assert(sizeof(GameListEntry) == 112);

constexpr int kGameListBuiltin = 186;
constexpr int kGameListExtraSlots = 20;
constexpr uint32_t kGameListEnd = 0xFFFFFFFFu;

extern GameListEntry game_list[kGameListBuiltin + kGameListExtraSlots + 1];

// Cache lines of sets the list does not know whose zip file was in no folder when the line was
// read: never listed, but written back with the cache, since the file may come back (a folder
// that is only sometimes there). The first line of each identifier, at most 20.
struct GameListAbsentSet {
    uint32_t id;
    uint32_t cpu_clock;
    char zip_name[71];
};
extern GameListAbsentSet game_list_absent[kGameListExtraSlots];
extern uint32_t game_list_absent_count;

// Keeps the line of an absent set, unless its identifier is kept already or all 20 are taken.
void game_list_keep_absent(uint32_t id, const char* zip_name, uint32_t cpu_clock);
// Drops the kept line of `id`: another line of the same set found its file.
void game_list_forget_absent(uint32_t id);

// Records ahead of the first end record.
uint32_t game_list_count();

// The whole list back to its start: built-in records with no zip name, absent, default clock;
// the 20 slots free, no absent set kept. (Start-up state; tests.)
void game_list_reset();

// Before the ROM cache is applied: the found fields of every record up to the first end mark
// cleared, the 20 slots freed, the kept absent sets dropped, and the found and added counts set
// to 0.
void game_list_prepare_for_cache();

// Index of the first record (up to the first end mark) whose id, or else whose alternative id,
// is `id`; -1 when none. `matched_by` gets 1 (id) or 2 (alt_id). An alternative id of 0 means
// "none" and never matches.
int game_list_find(uint32_t id, uint32_t* matched_by = nullptr);
