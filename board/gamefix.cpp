// Per-game fixes: the game is identified by a 32-bit sum over the first 512 KB of its program
// ROM and the matching row's handler adjusts timing, video switches, ROM block order or code.
#include "board/gamefix.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board_internal.h"
#include "board/rom_set.h"

// Four of these are zeroed at the start of each gamefix_apply call, and video_tile_bank_mask is
// recomputed from the sprite store size, so nothing carries over from the game before.
uint8_t frame_raster_mode;
uint8_t frame_timer_line_mode;
uint8_t video_keep_tile_count;
uint32_t video_tile_bank_mask;
uint32_t video_tile_wrap;

namespace {

constexpr uint32_t MB = 0x100000;
// Units of exchange: sprite tile blocks are 2 MB and program ROM blocks 256 KB. Every list entry
// is a multiple of its unit.
constexpr uint32_t SPRITE_BLOCK = 2 * MB;
constexpr uint32_t PROM_BLOCK = 0x40000;
constexpr uint32_t STACK_POINTER_WORD = 0xF3000010;  // the long 0x0010F300 in host-order words

// Block lists of the running call: entry k names the block exchanged with block k.
std::vector<uint32_t> gamefix_sprite_blocks;
// Filled by sprites() and program(). gamefix_apply clears both, so a handler that records no list
// leaves its store untouched.
std::vector<uint32_t> gamefix_prom_blocks;

// Megabytes to byte offsets.
std::vector<uint32_t> megabytes(std::initializer_list<uint32_t> list) {
    std::vector<uint32_t> out;
    for (uint32_t mb : list) out.push_back(mb * MB);
    return out;
}
// Quarter megabytes (256 KB steps) to byte offsets.
std::vector<uint32_t> quarters(std::initializer_list<uint32_t> list) {
    std::vector<uint32_t> out;
    for (uint32_t q : list) out.push_back(q * PROM_BLOCK);
    return out;
}
// Both ends are included, so quarter_range(8, 23) gives 16 offsets, 0x200000 through 0x5C0000.
std::vector<uint32_t> quarter_range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> out;
    for (uint32_t q = first; q <= last; ++q) out.push_back(q * PROM_BLOCK);
    return out;
}
// a is taken by value, so the nested joins below build new lists without touching the constants
// they start from.
std::vector<uint32_t> join(std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Entry k pairs block k, at k × 2 MB, with the listed offset. In list_b, entries 2 and 3 equal
// their own offsets (4 and 6 MB) and do nothing, so it swaps 0↔4 MB, 2↔6 MB, 8↔12 MB and 10↔14 MB.
const std::vector<uint32_t> list_a = megabytes({4, 6});
const std::vector<uint32_t> list_b = megabytes({4, 6, 4, 6, 12, 14});
const std::vector<uint32_t> list_c = megabytes({4, 6, 4, 6, 12, 14, 12, 14, 20, 22});
const std::vector<uint32_t> list_d = megabytes({4, 6, 4, 6, 12, 14, 12, 14, 20, 22, 20, 22});
const std::vector<uint32_t> list_e = join(list_d, megabytes({28, 30}));
// The exchanges chain. Entry 4 swaps 8 MB with 4 MB, then entry 8 swaps 16 MB with 8 MB, so the
// block first at 4 MB ends at 16 MB.
const std::vector<uint32_t> list_f = megabytes({0, 2, 4, 6, 4, 6, 12, 14, 8, 10, 20, 22, 12, 14});
const std::vector<uint32_t> list_g = megabytes({0, 2, 4, 6, 4, 6});
const std::vector<uint32_t> list_h = megabytes({0, 2, 8, 10});
const std::vector<uint32_t> list_j = megabytes({0, 4});

// Quarters 0-3 name themselves and stay in place. Entry 4 then swaps 0x100000 with 0x200000, and
// later entries carry blocks on along the chain, as entry 8 swaps 0x200000 with 0x300000.
const std::vector<uint32_t> list_pa = join(quarters({0, 1, 2, 3}), quarter_range(8, 23));
// Twenty entries: blocks 4-7 swap with 16-19, then blocks 8-11, 12-15 and 16-19 each in turn swap
// with 20-23.
const std::vector<uint32_t> list_pb =
    join(join(join(quarters({0, 1, 2, 3, 16, 17, 18, 19}), quarter_range(20, 23)), quarter_range(20, 23)),
         quarter_range(20, 23));
const std::vector<uint32_t> list_pc = join(quarters({0, 1, 2, 3}), quarter_range(12, 19));
const std::vector<uint32_t> list_pd = join(quarters({0, 1, 2, 3}), quarter_range(8, 15));

// Leaves the store as it was when there is no store, when both offsets match, or when either block
// would pass size. The 64-bit sums keep a large offset from wrapping below size. Distinct offsets
// that are multiples of block never overlap, as swap_ranges requires.
void exchange(uint8_t* base, uint32_t size, uint32_t first, uint32_t second, uint32_t block) {
    if (base == nullptr || first == second) return;
    if (uint64_t{first} + block > size || uint64_t{second} + block > size) return;
    std::swap_ranges(base + first, base + first + block, base + second);
}

// Exchanges the listed blocks in order, each on the result of the ones before; exchanges that
// would reach past a store are skipped.
void gamefix_swap_blocks() {
    // Each loop runs only as far as its list reaches, so blocks after a short list stay where they
    // are.
    for (size_t k = 0; k < gamefix_sprite_blocks.size(); ++k)
        exchange(sprite_tiles, rom_set.sprite_tiles_size, static_cast<uint32_t>(k) * SPRITE_BLOCK,
                 gamefix_sprite_blocks[k], SPRITE_BLOCK);
    for (size_t k = 0; k < gamefix_prom_blocks.size(); ++k)
        exchange(rom_set.prom, rom_set.prom_size, static_cast<uint32_t>(k) * PROM_BLOCK,
                 gamefix_prom_blocks[k], PROM_BLOCK);
}

// These only record the list. Nothing moves until gamefix_swap_blocks runs, and a later call
// replaces an earlier list.
void sprites(const std::vector<uint32_t>& list) { gamefix_sprite_blocks = list; }
void program(const std::vector<uint32_t>& list) { gamefix_prom_blocks = list; }

void exchange_sample_halves() {
    // Swaps the first 2 MB of the sample ROM with the next 2 MB, and only when it holds at least 4
    // MB.
    if (rom_set.vrom != nullptr && rom_set.vrom_size >= 4 * MB)
        std::swap_ranges(rom_set.vrom, rom_set.vrom + SPRITE_BLOCK, rom_set.vrom + SPRITE_BLOCK);
}

void patch_program_word(uint32_t address, uint16_t value) {
    // The value is stored as a host-order word, the form the program ROM is held in. A word that
    // would end past prom_size is not written.
    if (rom_set.prom != nullptr && address + 2 <= rom_set.prom_size)
        std::memcpy(rom_set.prom + address, &value, 2);
}

// ---- the handlers ---------------------------------------------------------------------------

void plain() {}
// Replaces the 813 that gamefix_apply sets before it calls the handler.
void cycles_1125() { m68k_cycles_per_line = 1125; }
void keep_tile_count() { video_keep_tile_count = 0xFF; }
void timer_line() { frame_timer_line_mode = 0xFF; }
void timer_line_raster() {
    frame_timer_line_mode = 0xFF;
    frame_raster_mode = 0xFF;
}
void tile_wrap() { video_tile_wrap = 0x200000; }
void sprites_a() {
    sprites(list_a);
    gamefix_swap_blocks();
}
void sprites_b() {
    sprites(list_b);
    gamefix_swap_blocks();
}
void sprites_c() {
    sprites(list_c);
    gamefix_swap_blocks();
}
void sprites_d() {
    sprites(list_d);
    gamefix_swap_blocks();
}
void sprites_e() {
    sprites(list_e);
    gamefix_swap_blocks();
}
// Settings come first. The sprite handler then records its list and performs the exchange itself.
void cycles_1125_sprites_b() {
    cycles_1125();
    sprites_b();
}
// The program list is recorded only for a program ROM of at least 4 MB. The single
// gamefix_swap_blocks call then exchanges sprite and program blocks together.
void cycles_1125_sprites_d_prom_pa() {
    cycles_1125();
    sprites(list_d);
    if (rom_set.prom_size >= 4 * MB) program(list_pa);
    gamefix_swap_blocks();
}
void cycles_1125_sprites_e() {
    cycles_1125();
    sprites_e();
}
// A program ROM of 6 MB or more takes list_pb; any smaller one takes list_pc, and any of its
// exchanges that reach beyond prom_size are skipped.
void sprites_e_prom_pb_or_pc() {
    sprites(list_e);
    program(rom_set.prom_size >= 6 * MB ? list_pb : list_pc);
    gamefix_swap_blocks();
}
void sprites_e_prom_pc_4mb() {
    sprites(list_e);
    if (rom_set.prom_size >= 4 * MB) program(list_pc);
    gamefix_swap_blocks();
}
void sprites_e_prom_pc() {
    sprites(list_e);
    program(list_pc);
    gamefix_swap_blocks();
}
void prom_pd_4mb() {
    if (rom_set.prom_size >= 4 * MB) program(list_pd);
    gamefix_swap_blocks();
}
// When the store has at least four blocks, block 0 is first copied into block 3 (6 MB). list_j
// then swaps block 1 (2 MB) with the block at 4 MB; its entry 0 names itself and does nothing.
void copy_block_sprites_j() {
    if (sprite_tiles != nullptr && rom_set.sprite_tiles_size >= 4 * SPRITE_BLOCK)
        std::memmove(sprite_tiles + 3 * SPRITE_BLOCK, sprite_tiles, SPRITE_BLOCK);
    sprites(list_j);
    gamefix_swap_blocks();
}
void sprites_j() {
    sprites(list_j);
    gamefix_swap_blocks();
}
// On a store under 16 MB no list is recorded, so the call moves nothing.
void sprites_g_16mb() {
    if (rom_set.sprite_tiles_size >= 16 * MB) sprites(list_g);
    gamefix_swap_blocks();
}
void sprites_h_16mb() {
    if (rom_set.sprite_tiles_size >= 16 * MB) sprites(list_h);
    gamefix_swap_blocks();
}
void sprites_f_32mb() {
    // Only a store of exactly 32 MB is reordered.
    if (rom_set.sprite_tiles_size == 32 * MB) sprites(list_f);
    gamefix_swap_blocks();
}
void timer_line_sprites_f_32mb() {
    timer_line();
    sprites_f_32mb();
}
void sprites_a_samples() {
    sprites_a();
    exchange_sample_halves();
}
// Timing flags are set first, then the sample halves are swapped, then the sprite blocks are
// exchanged. The three steps touch different state.
void timer_line_raster_samples_sprites_b() {
    timer_line_raster();
    exchange_sample_halves();
    sprites_b();
}
// Overwrites three program words at fixed offsets with one value, then sets the line timing. Each
// write is skipped when it lies past prom_size.
void patch_returns_1125() {
    patch_program_word(0x3B66, 0x4E75);
    patch_program_word(0x3B6A, 0x4E75);
    patch_program_word(0x3C64, 0x4E75);
    cycles_1125();
}
// Patches four program words and installs gamefix_clear_video_ram for word writes to bank 0xFF.
// gamefix_apply removes the writer again at its next call.
void clear_video_ram() {
    patch_program_word(0x1334, 0x00FF);
    patch_program_word(0x1336, 0xFFFF);
    patch_program_word(0x1338, 0x4E71);
    patch_program_word(0x133A, 0x4E71);
    bus_set_bank_ff_word_writer(gamefix_clear_video_ram);
}

// Never called: gamefix_apply searches only the first GAME_FIX_ROWS rows, so this row only ends
// the table.
void end_row() {}

}  // namespace

// gamefix_apply searches the rows in order and stops at the first whose sum matches. Rows with
// plain belong to games that need only the defaults.
const GameFixEntry game_fix_table[GAME_FIX_ROWS + 1] = {
    {0xFA8EACEF, plain},
    {0x4F0461AF, plain},
    {0x9166A98E, plain},
    {0x96C7BB5A, plain},
    {0x22383F80, plain},
    {0x8E3692A6, plain},
    {0x966AF138, plain},
    {0x09229BD4, plain},
    {0xF2CADC03, plain},
    {0xD4CC3213, plain},
    {0x61480DC8, plain},
    {0x7CF7A1F8, plain},
    {0x9D0644E7, plain},
    {0xF6744E71, plain},
    {0xE684E8C9, plain},
    {0xAF4500AE, plain},
    {0x6DD293F4, plain},
    {0xBE7E2BB7, plain},
    {0x839109A1, plain},
    {0xB2F69C07, plain},
    {0xEF826F40, plain},
    {0xB0FD5756, plain},
    {0x2CE3DAB6, plain},
    {0xA95AFE5A, plain},
    {0x450635A2, plain},
    {0x2BC78933, plain},
    {0x8D4534D1, plain},
    {0x10605E61, plain},
    {0x57567A61, plain},
    {0xABF08684, plain},
    {0xEDFCCA9E, plain},
    {0x71444087, plain},
    {0x2A7CC45A, plain},
    {0x2EA20708, plain},
    {0xD82A393E, plain},
    {0xECF70664, plain},
    {0xE3A42F2E, plain},
    {0xE258D076, plain},
    {0x8B5212FD, plain},
    {0x9E653A3F, plain},
    {0x0E155426, plain},
    {0xA2C58812, plain},
    {0x1222E549, plain},
    {0x0CC23824, plain},
    {0x6FE7E111, plain},
    {0x20080E8A, plain},
    {0xC2AC8EAF, plain},
    {0xCB6635F2, plain},
    {0x1C0D3BBA, plain},
    {0x3F3E571A, plain},
    {0x0BEEB90A, plain},
    {0x9344EA41, plain},
    {0x0100A9C4, plain},
    {0xB1CA23C2, plain},
    {0x1C9F181C, cycles_1125},
    {0xB341D2DF, cycles_1125},
    {0x0E6AC575, cycles_1125},
    {0x79C481A7, keep_tile_count},
    {0x7DE81B80, keep_tile_count},
    {0x02DDF2B4, keep_tile_count},
    {0xEDD60A6E, keep_tile_count},
    {0xEEC1A4AE, keep_tile_count},
    {0x24F1888F, keep_tile_count},
    {0x309D6F3E, keep_tile_count},
    {0xCE67A908, timer_line},
    {0x28D0C3E7, timer_line_raster},
    {0xFF65981D, timer_line_raster},
    {0x5B345509, timer_line_raster},
    {0x8E16E514, tile_wrap},
    {0xC6BC88A6, tile_wrap},
    {0x22FF94E7, sprites_a},
    {0x20451B52, sprites_a},
    {0x8D7AF026, sprites_a},
    {0x05527D89, sprites_a},
    {0x0C635440, sprites_a},
    {0x736ECA36, sprites_a},
    {0xB4021E69, sprites_a},
    {0xC1F7B577, sprites_b},
    {0x560AE789, sprites_b},
    {0xE71320D0, sprites_b},
    {0xDC8FD8B2, sprites_b},
    {0xDC8FD8C2, sprites_b},
    {0xB53D581C, sprites_c},
    {0x7D14CFE8, sprites_c},
    {0x0D2ACE0E, sprites_d},
    {0x1474BCFA, sprites_d},
    {0x9C41DC04, sprites_e},
    {0x3634925D, sprites_e},
    {0xEDAFBE99, cycles_1125_sprites_b},
    {0x9979E1D7, cycles_1125_sprites_d_prom_pa},
    {0xDC4DB0EB, cycles_1125_sprites_e},
    {0xA7DD9746, sprites_e_prom_pb_or_pc},
    {0x8C260F83, sprites_e_prom_pc_4mb},
    {0xC1C55826, sprites_e_prom_pc},
    {0x0E6D13B5, prom_pd_4mb},
    {0xFF4EE345, copy_block_sprites_j},
    {0x9D0E8F6D, sprites_j},
    {0x38FB2963, sprites_g_16mb},
    {0xA892A999, sprites_h_16mb},
    {0x9F25FD65, sprites_f_32mb},
    {0x99A44299, sprites_f_32mb},
    {0xF64AF977, timer_line_sprites_f_32mb},
    {0xA0BBC326, sprites_a_samples},
    {0x2B554561, timer_line_raster_samples_sprites_b},
    {0x67CE3933, patch_returns_1125},
    {0xED18951B, clear_video_ram},
    {0xED19951B, clear_video_ram},
    {0xFFFFFFFF, end_row},
};

// Gives nothing up to 8 MB, then one more bit for each doubling. For example, 12 MB gives 0x10, 32
// MB gives 0x30, and anything over 64 MB gives 0xF0.
uint32_t gamefix_tile_bank_mask(uint32_t size) {
    if (size <= 8 * MB) return 0x00;
    if (size <= 16 * MB) return 0x10;
    if (size <= 32 * MB) return 0x30;
    if (size <= 64 * MB) return 0x70;
    return 0xF0;
}

uint32_t gamefix_program_sum(const uint8_t* prom, uint32_t prom_size) {
    // Adds the first min(prom_size, 512 KB) bytes as 32-bit words read in host byte order,
    // wrapping modulo 2^32. Trailing bytes short of a whole word are left out, so a 6-byte ROM
    // sums only its first four bytes.
    uint32_t sum = 0;
    const uint32_t bytes = std::min<uint32_t>(prom_size, 0x80000);
    for (uint32_t offset = 0; offset + 4 <= bytes; offset += 4) {
        uint32_t word;
        std::memcpy(&word, prom + offset, 4);
        sum += word;
    }
    return sum;
}

int gamefix_apply() {
    // Defaults come first, so a failed lookup, or a handler that sets little, keeps nothing from
    // the previous game. 813 is the line timing for a known game.
    gamefix_sprite_blocks.clear();
    gamefix_prom_blocks.clear();
    m68k_cycles_per_line = 813;
    video_keep_tile_count = 0;
    frame_raster_mode = 0;
    frame_timer_line_mode = 0;
    video_tile_wrap = 0;
    // A null handler puts bus_write_ignore back on bank 0xFF.
    bus_set_bank_ff_word_writer(nullptr);

    uint8_t* prom = rom_set.prom;
    if (prom == nullptr) {
        // Without a program ROM there is no key: the line timing becomes 909 and the mask still
        // follows the sprite store.
        m68k_cycles_per_line = 909;
        video_tile_bank_mask = gamefix_tile_bank_mask(rom_set.sprite_tiles_size);
        return -1;
    }
    // A program ROM whose initial stack pointer is found only at its second megabyte holds its
    // megabytes in the other order.
    if (rom_set.prom_size >= 2 * MB) {
        // Both four-byte values are taken raw. The megabytes are exchanged only when the first
        // lacks STACK_POINTER_WORD and the second has it, so a ROM already in order, or one with
        // neither, stays as it is.
        uint32_t first, second;
        std::memcpy(&first, prom, 4);
        std::memcpy(&second, prom + MB, 4);
        if (first != STACK_POINTER_WORD && second == STACK_POINTER_WORD)
            std::swap_ranges(prom, prom + MB, prom + MB);
    }
    // The key is taken after that exchange, so the table's sums are those of the reordered ROM.
    const uint32_t sum = gamefix_program_sum(prom, rom_set.prom_size);
    for (int row = 0; row < GAME_FIX_ROWS; ++row) {
        if (game_fix_table[row].prom_sum == sum) {
            // The mask is set before the handler runs. It depends only on the sprite store's size,
            // which the exchanges never change.
            video_tile_bank_mask = gamefix_tile_bank_mask(rom_set.sprite_tiles_size);
            game_fix_table[row].handler();
            return 0;
        }
    }
    // An unknown game keeps the other defaults but runs at 909 instead of 813.
    m68k_cycles_per_line = 909;
    video_tile_bank_mask = gamefix_tile_bank_mask(rom_set.sprite_tiles_size);
    return -1;
}

void gamefix_clear_video_ram(uint32_t, uint32_t) {
    // Address and value are ignored, so each word write to bank 0xFF refills the same ranges.
    // Words 0x40-0x7FFF and 0x8200-0x85FF get 0x147F at even indices and 0 at odd ones, words
    // 0x8000-0x81FF get 0x0FFF, and words below 0x40 are left alone. video_ram must hold at least
    // 0x8600 words.
    for (uint32_t word = 0x0040; word < 0x8000; ++word) video_ram[word] = (word & 1) ? 0x0000 : 0x147F;
    for (uint32_t word = 0x8000; word < 0x8200; ++word) video_ram[word] = 0x0FFF;
    for (uint32_t word = 0x8200; word < 0x8600; ++word) video_ram[word] = (word & 1) ? 0x0000 : 0x147F;
}
