// The built-in game list and its run-time slots.
#include "frontend/game_list.h"

#include "frontend/menu.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// One row of the built-in table; an alt_id of 0 means no second release and is copied into the
// list unchanged.
struct BuiltinGame {
    const char* title;
    uint32_t id;
    uint32_t alt_id;
};

// Titles as the menu shows them and the set identifiers (sum of the first 1024 bytes of the
// set's first program ROM file); a second identifier for another release of eight sets.
constexpr BuiltinGame kBuiltinGames[] = {
    {"2020 Super Baseball", 94605, 0},
    {"3 Count Bout", 222250, 0},
    {"Aggr of Dark Combat", 44100, 0},
    {"Alpha Mission 2", 222631, 0},
    {"Andro Dunos", 65636, 0},
    {"Art of Fighting", 69244, 0},
    {"Art of Fighting 2", 64965, 0},
    {"Art of Fighting 3", 102703, 0},
    {"Bakatono's Mahjong", 142771, 0},
    {"Bang Bead", 31516, 0},
    {"Baseball Stars Pro", 161396, 221917},
    {"Baseball Stars 2", 92076, 0},
    {"Battle Flip Shot", 99014, 0},
    {"Blazing Star", 99804, 0},
    {"Blue's Journey", 138065, 0},
    {"Breakers", 68480, 0},
    {"Breakers Revenge", 70032, 0},
    {"Burning Fight", 224654, 0},
    {"C.Tiger H.Dragon 2003", 154465, 0},
    {"C.Tiger H.Dragon 2003a", 159908, 0},
    {"C.Tiger H.Dragon 2003sp", 154467, 0},
    {"Captain Tomaday", 84985, 0},
    {"Columns", 60827, 0},
    {"Crossed Swords", 243865, 0},
    {"Cyber Lip", 224676, 0},
    {"Digger Man", 95148, 0},
    {"Double Dragon", 77204, 0},
    {"Dyna Vliner", 193410, 0},
    {"EightMan", 106321, 0},
    {"Fatal Fury", 106203, 0},
    {"Fatal Fury 2", 59779, 0},
    {"Fatal Fury Special", 63905, 0},
    {"Fatal Fury 3", 71125, 71141},
    {"Fight Fever", 93457, 0},
    {"Football Frenzy", 80797, 0},
    {"Galaxy Fight", 86840, 0},
    {"Ganryu", 64519, 0},
    {"Garou:M.O.T.W", 110688, 0},
    {"Garou:M.O.T.W PT", 110338, 0},
    {"Ghost Lop", 73471, 0},
    {"Ghost Pilots", 122612, 0},
    {"Goal! Goal! Goal!", 79918, 0},
    {"Gururin", 95687, 0},
    {"Jyanshin Densetsu", 73041, 0},
    {"Jockey Grand Prix", 85188, 0},
    {"Kabuki Klash", 86661, 0},
    {"Karnov's Revenge", 88076, 0},
    {"King of Fighters 94", 542, 0},
    {"King of Fighters 95", 91060, 0},
    {"King of Fighters 96", 220161, 0},
    {"King of Fighters 97", 219889, 0},
    {"King of Fighters 97 PA", 209150, 0},
    {"King of Fighters 97 PB", 217959, 0},
    {"King of Fighters 98", 220182, 0},
    {"King of Fighters 99", 219602, 92906},
    {"King of Fighters 99 PT", 219445, 0},
    {"King of Fighters 2000", 217673, 0},
    {"King of Fighters 2001", 219414, 0},
    {"King of Fighters 2001a", 219450, 0},
    {"King of Fighters 2001P1", 219451, 0},
    {"King of Fighters 2001P2", 212347, 0},
    {"King of Fighters 2002", 219544, 0},
    {"King of Fighters 2002P1", 205765, 0},
    {"King of Fighters 2002P2", 205766, 0},
    {"King of Fighters 2002M1", 205764, 0},
    {"King of Fighters 2002M2", 174458, 0},
    {"King of Fighters 2003", 133295, 0},
    {"King of Fighters 2003P1", 133296, 0},
    {"King of Fighters 2003P2", 133297, 0},
    {"King of Fighters 2004", 219545, 0},
    {"King of Fighters 2004SP", 192725, 0},
    {"King of Fighters 2004MP", 205911, 0},
    {"King of Fighters 10TH", 212524, 0},
    {"King of Fighters 10THU", 205846, 0},
    {"King of Fighters 10THEP", 126696, 0},
    {"King of Gladiator", 218028, 0},
    {"King of The Monsters", 117946, 0},
    {"King of The Monsters 2", 217301, 0},
    {"Kizuna Encounter", 72068, 0},
    {"Lansquenet 2004", 71375, 0},
    {"Last Resort", 111231, 0},
    {"League Bowling", 93258, 0},
    {"Legend of Success Joe", 38214, 0},
    {"Magical Drop 2", 92821, 0},
    {"Magical Drop 3", 91849, 0},
    {"Magician Lord", 140084, 0},
    {"Mahjong Kyoretsuden", 164306, 0},
    {"Maruko's Deluxe Quiz", 103545, 0},
    {"Metal Slug", 28, 0},
    {"Metal Slug 2", 142096, 0},
    {"Metal Slug X", 140886, 141099},
    {"Metal Slug 3", 104315, 0},
    {"Metal Slug 4", 41187, 0},
    {"Metal Slug 4 Plus", 41188, 0},
    {"Metal Slug 5", 40421, 0},
    {"Metal Slug 5 Plus", 39868, 0},
    {"Minnasano Okagesa", 140055, 0},
    {"Money Idol Exchanger", 88233, 0},
    {"Mutation Nation", 197633, 0},
    {"NAM-1975", 226767, 0},
    {"Neo Bomberman", 58990, 0},
    {"Neo DriftOut", 139629, 0},
    {"Neo Mr.Do!", 101077, 0},
    {"Neo Turf Masters", 24160, 0},
    {"NeoGeo Cup'98", 91378, 0},
    {"Neo Pong 1.1", 100287, 0},
    {"Neo No Panepon 021005", 102209, 0},
    {"Nightmare in the Dark", 71807, 0},
    {"Ninja Combat", 243167, 0},
    {"Ninja Commando", 88069, 0},
    {"Ninja Master's", 106524, 0},
    {"Operation Ragnagard", 74052, 0},
    {"Over Top", 54606, 0},
    {"P.I.Matrimelee", 61523, 0},
    {"Panic Bomber", 78122, 0},
    {"Pleasure Goal", 240096, 0},
    {"Pochi & Nyaa", 93023, 0},
    {"Poker Night", 60199, 0},
    {"Pop'n Bounce", 59647, 0},
    {"Power Spikes 2", 60205, 0},
    {"Prehistoric Isle 2", 91824, 0},
    {"Pulstar", 99361, 0},
    {"Puzzle Bobble", 97904, 0},
    {"Puzzle Bobble 2", 13982, 0},
    {"Puzzle de Pon", 90479, 0},
    {"Puzzle de Pon R", 90624, 0},
    {"Puzzled", 190607, 137918},
    {"Quiz Daisousa Sen", 103666, 0},
    {"Quiz Daisousa Sen 2", 108221, 0},
    {"Quiz King of Fighters", 105611, 0},
    {"Rage of the Dragons", 59417, 0},
    {"Real Bout", 73410, 0},
    {"Real Bout Special", 61591, 0},
    {"Real Bout 2", 113541, 0},
    {"Riding Hero", 225138, 0},
    {"Robo Army", 151542, 224641},
    {"Samurai Shodown", 97391, 0},
    {"Samurai Shodown 2", 36068, 0},
    {"Samurai Shodown 3", 178227, 0},
    {"Samurai Shodown 4", 125705, 0},
    {"Samurai Shodown 5", 126475, 0},
    {"Samurai Shodown 5 Sp", 127110, 0},
    {"Samurai Shodown 5 Spa", 127111, 0},
    {"Savage Reign", 37738, 0},
    {"Sengoku", 222254, 0},
    {"Sengoku 2", 243401, 218773},
    {"Sengoku 3", 63052, 0},
    {"SNK Vs Capcom", 219533, 0},
    {"SNK Vs Capcom Plus", 219639, 0},
    {"SNK Vs Capcom Plusa", 219641, 0},
    {"Shock Troopers", 91525, 0},
    {"Shock Troopers 2", 91193, 0},
    {"Soccer Brawl", 71133, 61563},
    {"Sonic Wings 2", 19609, 0},
    {"Sonic Wings 3", 102632, 0},
    {"Spin Master", 78255, 0},
    {"Stakes Winner", 34710, 0},
    {"Stakes Winner 2", 3075, 0},
    {"Street Hoop", 72301, 0},
    {"Strikers 1945 Plus", 48382, 0},
    {"Super Dodge Ball", 99082, 0},
    {"Super Sidekicks", 109443, 0},
    {"Super Sidekicks 2", 111916, 0},
    {"Super Sidekicks 3", 92395, 0},
    {"Syougi No Tatsujin", 199165, 0},
    {"Tecmo World Soccer'96", 185102, 0},
    {"The Irritating Maze", 101176, 0},
    {"The Last Blade", 111587, 0},
    {"The Last Blade 2", 112590, 0},
    {"The Super Spy", 220742, 0},
    {"The Ultimate 11", 130084, 0},
    {"Thrash Rally", 209768, 0},
    {"Top Hunter", 104555, 0},
    {"Top Player's Golf", 72396, 0},
    {"Twinkle Star Sprites", 58702, 0},
    {"View Point", 188277, 0},
    {"VF: Gowcaizer", 261120, 0},
    {"Waku Waku 7", 83668, 0},
    {"WindJammers", 98108, 0},
    {"World Heroes", 187323, 0},
    {"World Heroes 2", 82503, 0},
    {"World Heroes 2 Jet", 70377, 0},
    {"World Heroes Perfect", 79332, 0},
    {"Zed Blade", 43378, 0},
    {"Zintrick (H/B)", 76682, 0},
    {"Zupapa !", 82354, 0},
};
// Ties the table to kGameListBuiltin, so adding or removing a title without changing that count
// stops the build; the list array, the reset loop and the slot range all depend on it.
static_assert(std::size(kBuiltinGames) == kGameListBuiltin);

// Checked at compile time: every title must fit the 25-byte title field with its terminating zero,
// so at most 24 characters; game_list_reset copies with a limit of 24, which would cut a longer
// title.
constexpr bool titles_fit() {
    for (const BuiltinGame& game : kBuiltinGames) {
        size_t length = 0;
        while (game.title[length]) ++length;
        if (length > 24) return false;
    }
    return true;
}
static_assert(titles_fit());

// Built-in records, then the run-time slots, then one record that stays an end mark, so a walk
// that stops at kGameListEnd meets one even with all 20 slots taken: 186 + 20 + 1 = 207 records.
constexpr int kGameListSize = kGameListBuiltin + kGameListExtraSlots + 1;

}  // namespace

GameListEntry game_list[kGameListSize];
// Only the first game_list_absent_count entries hold kept lines; the rest are whatever was left
// there.
GameListAbsentSet game_list_absent[kGameListExtraSlots];
uint32_t game_list_absent_count = 0;

namespace {
// The constructor runs game_list_reset during this file's static initialisation, so the built-in
// records are in place before main; until then the arrays hold only zeros.
struct GameListStart {
    GameListStart() { game_list_reset(); }
} game_list_start;
}  // namespace

// Clears everything first so every zip name, found flag and clock is zero; strncpy stops one byte
// short of the field, leaving the memset's zero as the title's terminator.
void game_list_reset() {
    std::memset(game_list, 0, sizeof game_list);
    for (int index = 0; index < kGameListBuiltin; ++index) {
        GameListEntry& entry = game_list[index];
        std::strncpy(entry.title, kBuiltinGames[index].title, sizeof entry.title - 1);
        entry.id = kBuiltinGames[index].id;
        entry.alt_id = kBuiltinGames[index].alt_id;
    }
    // Marks every slot and the final record as ends; the first slot's mark is what stops
    // game_list_count and game_list_find.
    for (int index = kGameListBuiltin; index < kGameListSize; ++index) game_list[index].id = kGameListEnd;
    std::memset(game_list_absent, 0, sizeof game_list_absent);
    game_list_absent_count = 0;
}

// Counts up to the first end mark or the array's end; after a reset this gives 186, since the
// first slot holds an end mark.
uint32_t game_list_count() {
    uint32_t count = 0;
    while (count < std::size(game_list) && game_list[count].id != kGameListEnd) ++count;
    return count;
}

// Unlike game_list_reset, keeps the built-in titles, ids, zip names and clocks and clears only
// found flags. That loop runs before the slots are freed, so slots still filled from an earlier
// pass have their flags cleared too. Freeing a slot overwrites only its id; its title, zip name
// and clock keep their old bytes.
void game_list_prepare_for_cache() {
    menu_state.game_list_found = 0;
    menu_state.game_list_extra = 0;
    for (GameListEntry& entry : game_list) {
        if (entry.id == kGameListEnd) break;
        entry.found = 0;
    }
    // The slots always follow the built-in table, whatever the counted value says.
    for (int index = kGameListBuiltin; index < kGameListBuiltin + kGameListExtraSlots; ++index) {
        game_list[index].id = kGameListEnd;
    }
    // Keeps the final record an end mark, as game_list_reset leaves it.
    game_list[kGameListSize - 1].id = kGameListEnd;
    game_list_absent_count = 0;
}

// Ignores the line when all 20 are taken or the id is kept already, so the first line read for
// each id wins: (5, "a.zip") then (5, "b.zip") keeps only a.zip. snprintf cuts a zip name longer
// than 70 characters and always terminates it.
void game_list_keep_absent(uint32_t id, const char* zip_name, uint32_t cpu_clock) {
    if (game_list_absent_count >= std::size(game_list_absent)) return;
    for (uint32_t k = 0; k < game_list_absent_count; ++k) {
        if (game_list_absent[k].id == id) return;
    }
    GameListAbsentSet& set = game_list_absent[game_list_absent_count++];
    set.id = id;
    set.cpu_clock = cpu_clock;
    std::snprintf(set.zip_name, sizeof set.zip_name, "%s", zip_name);
}

// Compacts in place, keeping the others in order: with kept ids 3, 5, 7 and id 5 it leaves 3, 7
// and a count of 2. An id not kept changes nothing; the loop also stops at the array's size,
// whatever the count holds.
void game_list_forget_absent(uint32_t id) {
    uint32_t kept = 0;
    for (uint32_t k = 0; k < game_list_absent_count && k < std::size(game_list_absent); ++k) {
        if (game_list_absent[k].id != id) game_list_absent[kept++] = game_list_absent[k];
    }
    game_list_absent_count = kept;
}

// Scans in index order and returns at the first record matching either way, testing id before
// alt_id within each record; so if one record's alt_id equals a later record's id, the earlier
// record wins with matched_by 2. Records past the first end mark are never searched, and
// matched_by is left untouched when nothing matches.
int game_list_find(uint32_t id, uint32_t* matched_by) {
    for (int index = 0; index < kGameListSize && game_list[index].id != kGameListEnd; ++index) {
        uint32_t how = 0;
        if (game_list[index].id == id) how = 1;
        else if (game_list[index].alt_id != 0 && game_list[index].alt_id == id) how = 2;
        if (how) {
            if (matched_by) *matched_by = how;
            return index;
        }
    }
    return -1;
}
