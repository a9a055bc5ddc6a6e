// Per-game fixes: every key of the fix table and what its row does, checked through the
// observable effects on a synthetic set whose program sum is the key.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "board_test_support.h"

using namespace board_test;

namespace {

// Each enumerator stands for what one row of the game table does, and a compound name means that
// row does several of these things. expectation_for turns each class into the concrete values and
// block orders that EveryRowHasItsDocumentedEffect checks.
enum class FixClass {
    plain,
    cycles_1125,
    keep_tile_count,
    timer_line,
    timer_line_raster,
    tile_wrap,
    sprites_a,
    sprites_b,
    sprites_c,
    sprites_d,
    sprites_e,
    cycles_1125_sprites_b,
    cycles_1125_sprites_d_prom_pa,
    cycles_1125_sprites_e,
    sprites_e_prom_pb_or_pc,
    sprites_e_prom_pc_4mb,
    sprites_e_prom_pc,
    prom_pd_4mb,
    copy_block_sprites_j,
    sprites_j,
    sprites_g_16mb,
    sprites_h_16mb,
    sprites_f_32mb,
    timer_line_sprites_f_32mb,
    sprites_a_samples,
    timer_line_raster_samples_sprites_b,
    patch_returns_1125,
    clear_video_ram,
};

// Taken mechanically from the fix table's documentation: key and what its row does.
const std::pair<uint32_t, FixClass> documented_keys[] = {
    {0xFA8EACEF, FixClass::plain},
    {0x4F0461AF, FixClass::plain},
    {0x9166A98E, FixClass::plain},
    {0x96C7BB5A, FixClass::plain},
    {0x22383F80, FixClass::plain},
    {0x8E3692A6, FixClass::plain},
    {0x966AF138, FixClass::plain},
    {0x09229BD4, FixClass::plain},
    {0xF2CADC03, FixClass::plain},
    {0xD4CC3213, FixClass::plain},
    {0x61480DC8, FixClass::plain},
    {0x7CF7A1F8, FixClass::plain},
    {0x9D0644E7, FixClass::plain},
    {0xF6744E71, FixClass::plain},
    {0xE684E8C9, FixClass::plain},
    {0xAF4500AE, FixClass::plain},
    {0x6DD293F4, FixClass::plain},
    {0xBE7E2BB7, FixClass::plain},
    {0x839109A1, FixClass::plain},
    {0xB2F69C07, FixClass::plain},
    {0xEF826F40, FixClass::plain},
    {0xB0FD5756, FixClass::plain},
    {0x2CE3DAB6, FixClass::plain},
    {0xA95AFE5A, FixClass::plain},
    {0x450635A2, FixClass::plain},
    {0x2BC78933, FixClass::plain},
    {0x8D4534D1, FixClass::plain},
    {0x10605E61, FixClass::plain},
    {0x57567A61, FixClass::plain},
    {0xABF08684, FixClass::plain},
    {0xEDFCCA9E, FixClass::plain},
    {0x71444087, FixClass::plain},
    {0x2A7CC45A, FixClass::plain},
    {0x2EA20708, FixClass::plain},
    {0xD82A393E, FixClass::plain},
    {0xECF70664, FixClass::plain},
    {0xE3A42F2E, FixClass::plain},
    {0xE258D076, FixClass::plain},
    {0x8B5212FD, FixClass::plain},
    {0x9E653A3F, FixClass::plain},
    {0x0E155426, FixClass::plain},
    {0xA2C58812, FixClass::plain},
    {0x1222E549, FixClass::plain},
    {0x0CC23824, FixClass::plain},
    {0x6FE7E111, FixClass::plain},
    {0x20080E8A, FixClass::plain},
    {0xC2AC8EAF, FixClass::plain},
    {0xCB6635F2, FixClass::plain},
    {0x1C0D3BBA, FixClass::plain},
    {0x3F3E571A, FixClass::plain},
    {0x0BEEB90A, FixClass::plain},
    {0x9344EA41, FixClass::plain},
    {0x0100A9C4, FixClass::plain},
    {0xB1CA23C2, FixClass::plain},
    {0x1C9F181C, FixClass::cycles_1125},
    {0xB341D2DF, FixClass::cycles_1125},
    {0x0E6AC575, FixClass::cycles_1125},
    {0x79C481A7, FixClass::keep_tile_count},
    {0x7DE81B80, FixClass::keep_tile_count},
    {0x02DDF2B4, FixClass::keep_tile_count},
    {0xEDD60A6E, FixClass::keep_tile_count},
    {0xEEC1A4AE, FixClass::keep_tile_count},
    {0x24F1888F, FixClass::keep_tile_count},
    {0x309D6F3E, FixClass::keep_tile_count},
    {0xCE67A908, FixClass::timer_line},
    {0x28D0C3E7, FixClass::timer_line_raster},
    {0xFF65981D, FixClass::timer_line_raster},
    {0x5B345509, FixClass::timer_line_raster},
    {0x8E16E514, FixClass::tile_wrap},
    {0xC6BC88A6, FixClass::tile_wrap},
    {0x22FF94E7, FixClass::sprites_a},
    {0x20451B52, FixClass::sprites_a},
    {0x8D7AF026, FixClass::sprites_a},
    {0x05527D89, FixClass::sprites_a},
    {0x0C635440, FixClass::sprites_a},
    {0x736ECA36, FixClass::sprites_a},
    {0xB4021E69, FixClass::sprites_a},
    {0xC1F7B577, FixClass::sprites_b},
    {0x560AE789, FixClass::sprites_b},
    {0xE71320D0, FixClass::sprites_b},
    {0xDC8FD8B2, FixClass::sprites_b},
    {0xDC8FD8C2, FixClass::sprites_b},
    {0xB53D581C, FixClass::sprites_c},
    {0x7D14CFE8, FixClass::sprites_c},
    {0x0D2ACE0E, FixClass::sprites_d},
    {0x1474BCFA, FixClass::sprites_d},
    {0x9C41DC04, FixClass::sprites_e},
    {0x3634925D, FixClass::sprites_e},
    {0xEDAFBE99, FixClass::cycles_1125_sprites_b},
    {0x9979E1D7, FixClass::cycles_1125_sprites_d_prom_pa},
    {0xDC4DB0EB, FixClass::cycles_1125_sprites_e},
    {0xA7DD9746, FixClass::sprites_e_prom_pb_or_pc},
    {0x8C260F83, FixClass::sprites_e_prom_pc_4mb},
    {0xC1C55826, FixClass::sprites_e_prom_pc},
    {0x0E6D13B5, FixClass::prom_pd_4mb},
    {0xFF4EE345, FixClass::copy_block_sprites_j},
    {0x9D0E8F6D, FixClass::sprites_j},
    {0x38FB2963, FixClass::sprites_g_16mb},
    {0xA892A999, FixClass::sprites_h_16mb},
    {0x9F25FD65, FixClass::sprites_f_32mb},
    {0x99A44299, FixClass::sprites_f_32mb},
    {0xF64AF977, FixClass::timer_line_sprites_f_32mb},
    {0xA0BBC326, FixClass::sprites_a_samples},
    {0x2B554561, FixClass::timer_line_raster_samples_sprites_b},
    {0x67CE3933, FixClass::patch_returns_1125},
    {0xED18951B, FixClass::clear_video_ram},
    {0xED19951B, FixClass::clear_video_ram},
};

// Sprite and sample stores are marked in 2 MB blocks and the program ROM in 256 KB (0x40000)
// blocks. A 4 MB program therefore has 16 blocks and an 8 MB sprite store has 4.
constexpr uint32_t MB = 0x100000;

// Expected block orders (which original block ends at each position), worked out from the
// block lists outside this program.
using Order = std::vector<int>;
// Entry i is the number of the original block expected at position i afterwards. On the default 8
// MB store, sprite_a means the first 4 MB pair exchanges places with the second.
const Order sprite_a = {2, 3, 0, 1};
const Order sprite_b = {2, 3, 0, 1, 6, 7, 4, 5};
const Order sprite_cd = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9};
const Order sprite_e = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
// All 16 entries are needed, so this order only makes sense on a 32 MB store. Each pair of blocks
// moves as a unit.
const Order sprite_f = {0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15};
const Order sprite_gh = {0, 1, 4, 5, 2, 3, 6, 7};
// Blocks 1 and 2 exchange places. With copy_block, position 3 is also expected to hold a copy of
// block 0.
const Order sprite_j = {0, 2, 1, 3};
// Has 24 entries, which is 6 MB of program. The second megabyte (blocks 4 to 7) moves to the end,
// and everything from 2 MB upward moves down by one megabyte.
const Order prom_pa = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 4, 5, 6, 7};
const Order prom_pb = {0, 1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 4, 5, 6, 7};
// Has 20 entries (5 MB), while prom_pc_4mb below has 16. The first megabyte stays in place in
// both.
const Order prom_pc_5mb = {0, 1, 2, 3, 12, 13, 14, 15, 16, 17, 18, 19, 4, 5, 6, 7, 8, 9, 10, 11};
const Order prom_pc_4mb = {0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7};
// Has 16 entries (4 MB). The first megabyte stays and the second moves to the end behind megabytes
// 2 and 3.
const Order prom_pd = {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 4, 5, 6, 7};

// Gives the expected order when a row leaves a store alone. For example, n is 4 for the default 8
// MB sprite store (8 / 2) and also 4 for 1 MB of program (1 * 4).
Order identity(size_t n) {
    Order o(n);
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<int>(i);
    return o;
}

// The defaults describe a row with no effect: 8 MB of sprites, 1 MB of program, no sample ROM, 813
// cycles per line and every mode byte 0. The size fields also drive build_set, so each row's block
// list is checked on a store exactly as large as the list.
struct Expectation {
    uint32_t sprite_mb = 8, prom_mb = 1, vrom_mb = 0;
    uint32_t cycles = 813;
    uint8_t raster = 0, timer_line = 0, keep = 0;
    uint32_t wrap = 0;
    Order sprites;  // empty: unchanged
    Order prom;     // empty: unchanged
    // samples_swapped expects the two 2 MB sample blocks to exchange places. copy_block, returns
    // and clear_vram stand for the block copy, the three patched program words and the bank-0xFF
    // write handler checked later.
    bool samples_swapped = false, copy_block = false, returns = false, clear_vram = false;
};

// Only fields that differ from the defaults are set, so a class that combines effects simply sets
// each effect's fields.
Expectation expectation_for(FixClass c) {
    Expectation e;
    switch (c) {
        case FixClass::plain: break;
        case FixClass::cycles_1125: e.cycles = 1125; break;
        case FixClass::keep_tile_count: e.keep = 0xFF; break;
        case FixClass::timer_line: e.timer_line = 0xFF; break;
        case FixClass::timer_line_raster: e.timer_line = e.raster = 0xFF; break;
        case FixClass::tile_wrap: e.wrap = 0x200000; break;
        case FixClass::sprites_a: e.sprites = sprite_a; break;
        case FixClass::sprites_b:
            e.sprite_mb = 16;
            e.sprites = sprite_b;
            break;
        case FixClass::sprites_c:
        case FixClass::sprites_d:
            e.sprite_mb = 24;
            e.sprites = sprite_cd;
            break;
        case FixClass::sprites_e:
            e.sprite_mb = 32;
            e.sprites = sprite_e;
            break;
        case FixClass::cycles_1125_sprites_b:
            e.cycles = 1125;
            e.sprite_mb = 16;
            e.sprites = sprite_b;
            break;
        case FixClass::cycles_1125_sprites_d_prom_pa:
            e.cycles = 1125;
            e.sprite_mb = 24;
            e.sprites = sprite_cd;
            e.prom_mb = 6;
            e.prom = prom_pa;
            break;
        case FixClass::cycles_1125_sprites_e:
            e.cycles = 1125;
            e.sprite_mb = 32;
            e.sprites = sprite_e;
            break;
        // At 6 MB this key expects list PB. ConditionsOnSizes builds the same key with 4 MB of
        // program and expects list PC instead.
        case FixClass::sprites_e_prom_pb_or_pc:
            e.sprite_mb = 32;
            e.sprites = sprite_e;
            e.prom_mb = 6;
            e.prom = prom_pb;
            break;
        // Both classes are checked here with 5 MB of program and the PC list. ConditionsOnSizes
        // checks that key 0x8C260F83 leaves a 2 MB program untouched.
        case FixClass::sprites_e_prom_pc_4mb:
        case FixClass::sprites_e_prom_pc:
            e.sprite_mb = 32;
            e.sprites = sprite_e;
            e.prom_mb = 5;
            e.prom = prom_pc_5mb;
            break;
        case FixClass::prom_pd_4mb:
            e.prom_mb = 4;
            e.prom = prom_pd;
            break;
        // The expected block copy is applied on top of sprite_j in EveryRowHasItsDocumentedEffect,
        // turning {0, 2, 1, 3} into {0, 2, 1, 0}.
        case FixClass::copy_block_sprites_j:
            e.copy_block = true;
            e.sprites = sprite_j;
            break;
        case FixClass::sprites_j: e.sprites = sprite_j; break;
        case FixClass::sprites_g_16mb:
        case FixClass::sprites_h_16mb:
            e.sprite_mb = 16;
            e.sprites = sprite_gh;
            break;
        case FixClass::sprites_f_32mb:
            e.sprite_mb = 32;
            e.sprites = sprite_f;
            break;
        case FixClass::timer_line_sprites_f_32mb:
            e.timer_line = 0xFF;
            e.sprite_mb = 32;
            e.sprites = sprite_f;
            break;
        // vrom_mb of 4 builds two marked 2 MB sample blocks, so an exchange shows up at byte 5 and
        // at byte 2 MB + 5.
        case FixClass::sprites_a_samples:
            e.sprites = sprite_a;
            e.vrom_mb = 4;
            e.samples_swapped = true;
            break;
        case FixClass::timer_line_raster_samples_sprites_b:
            e.timer_line = e.raster = 0xFF;
            e.vrom_mb = 4;
            e.samples_swapped = true;
            e.sprite_mb = 16;
            e.sprites = sprite_b;
            break;
        // These rows are recognised by three program words at 0x3B66, 0x3B6A and 0x3C64, all of
        // which must equal 0x4E75.
        case FixClass::patch_returns_1125:
            e.cycles = 1125;
            e.returns = true;
            break;
        // These rows are recognised by a bank-0xFF word write that fills video RAM, and by four
        // patched words from program offset 0x1334.
        case FixClass::clear_video_ram: e.clear_vram = true; break;
    }
    return e;
}

// A synthetic set: every 2 MB sprite block, 256 KB program block and 2 MB sample block carries its
// number; the program dword at offset 4 makes the sum of the first 512 KB equal the key.
class GameFixes : public ::testing::Test {
   protected:
    // Frees the buffers of the last build even when an ASSERT ends a test early.
    void TearDown() override { rom_free_buffers(); }

    // reset_board allocates the program ROM, with at least 1 MB. Sprite tiles and sample ROM are
    // calloc'd here. Each 2 MB sprite block gets its number + 1 in its first and last byte, so a
    // block moved only in part shows as torn. Numbering starts at 1 so that untouched zero memory
    // is never mistaken for block 0.
    void build_set(uint32_t key, uint32_t sprite_mb, uint32_t prom_mb, uint32_t vrom_mb) {
        reset_board(prom_mb * MB);
        rom_set.sprite_tiles_size = sprite_mb * MB;
        sprite_tiles = static_cast<uint8_t*>(std::calloc(rom_set.sprite_tiles_size, 1));
        for (uint32_t b = 0; b < sprite_mb / 2; ++b) {
            sprite_tiles[b * 2 * MB] = static_cast<uint8_t>(b + 1);
            sprite_tiles[b * 2 * MB + 2 * MB - 1] = static_cast<uint8_t>(b + 1);
        }
        // The mark sits at 0x1000 inside each 256 KB block, which keeps it away from offset 4
        // where set_key writes.
        for (uint32_t b = 0; b < prom_mb * 4; ++b)
            put_word(rom_set.prom, b * 0x40000 + 0x1000, static_cast<uint16_t>(b + 1));
        rom_set.vrom_size = vrom_mb * MB;
        if (vrom_mb) {
            rom_set.vrom = static_cast<uint8_t*>(std::calloc(rom_set.vrom_size, 1));
            for (uint32_t b = 0; b < vrom_mb / 2; ++b)
                rom_set.vrom[b * 2 * MB + 5] = static_cast<uint8_t>(b + 1);
        }
        // Must come last, because the marks written above lie in the first 512 KB and so change
        // the program sum.
        set_key(key);
    }
    // Zeroing the dword first keeps its old value out of the second sum. The subtraction wraps, so
    // a key smaller than the rest of the sum still works: for example, key 0 with the rest summing
    // to 5 stores 0xFFFFFFFB. The ASSERT confirms that the resulting sum equals the key.
    void set_key(uint32_t key) {
        put_dword(4, 0);
        put_dword(4, key - gamefix_program_sum(rom_set.prom, rom_set.prom_size));
        ASSERT_EQ(gamefix_program_sum(rom_set.prom, rom_set.prom_size), key);
    }
    // Writes in host byte order, the same convention reset_board's ROM image and put_word use.
    void put_dword(uint32_t offset, uint32_t value) { std::memcpy(rom_set.prom + offset, &value, 4); }

    // Reads each 2 MB block's mark minus 1, so a block that is still zero reads as -1. The first
    // and last byte must agree; if they differ, a block was split by a move.
    Order sprite_order() {
        Order o;
        for (uint32_t b = 0; b < rom_set.sprite_tiles_size / (2 * MB); ++b) {
            EXPECT_EQ(sprite_tiles[b * 2 * MB], sprite_tiles[b * 2 * MB + 2 * MB - 1])
                << "block " << b << " torn";
            o.push_back(sprite_tiles[b * 2 * MB] - 1);
        }
        return o;
    }
    // Reads the word mark at 0x1000 of each 256 KB program block, minus 1. The count follows
    // prom_size, so a 6 MB program gives 24 entries.
    Order prom_order() {
        Order o;
        for (uint32_t b = 0; b < rom_set.prom_size / 0x40000; ++b)
            o.push_back(get_word(rom_set.prom, b * 0x40000 + 0x1000) - 1);
        return o;
    }
};

// Comparing sets hides duplicate rows in either list. The count of 107 pins the number of distinct
// documented keys.
TEST_F(GameFixes, TableHoldsExactlyTheDocumentedKeys) {
    std::set<uint32_t> table, documented;
    for (int row = 0; row < GAME_FIX_ROWS; ++row) table.insert(game_fix_table[row].prom_sum);
    for (const auto& [key, fix] : documented_keys) documented.insert(key);
    EXPECT_EQ(documented.size(), 107u);
    EXPECT_EQ(table, documented);
    // The row just past GAME_FIX_ROWS must carry the all-ones sum.
    EXPECT_EQ(game_fix_table[GAME_FIX_ROWS].prom_sum, 0xFFFFFFFFu);
}

// Each key gets a freshly built set whose sizes come from its expectation. Every effect is
// checked, including the ones the row must leave alone.
TEST_F(GameFixes, EveryRowHasItsDocumentedEffect) {
    for (const auto& [key, fix] : documented_keys) {
        SCOPED_TRACE(::testing::Message() << "key " << std::hex << key << " class " << static_cast<int>(fix));
        const Expectation e = expectation_for(fix);
        build_set(key, e.sprite_mb, e.prom_mb, e.vrom_mb);
        // Nonzero presets such as 0x11 and 0x1234 prove that gamefix_apply writes each value
        // itself rather than leaving an earlier value in place.
        frame_raster_mode = frame_timer_line_mode = video_keep_tile_count = 0x11;
        video_tile_wrap = 0x1234;
        // A return of 0 means the key matched a row. UnknownSetGets909CyclesAndSizeMask shows that
        // -1 means no row matched.
        ASSERT_EQ(gamefix_apply(), 0);
        EXPECT_EQ(m68k_cycles_per_line, e.cycles);
        EXPECT_EQ(frame_raster_mode, e.raster);
        EXPECT_EQ(frame_timer_line_mode, e.timer_line);
        EXPECT_EQ(video_keep_tile_count, e.keep);
        EXPECT_EQ(video_tile_wrap, e.wrap);
        // A class with no list expects every block in place. For example, the default 8 MB store
        // gives {0, 1, 2, 3}.
        Order sprites = e.sprites.empty() ? identity(e.sprite_mb / 2) : e.sprites;
        if (e.copy_block) sprites[3] = 0;
        EXPECT_EQ(sprite_order(), sprites);
        EXPECT_EQ(prom_order(), e.prom.empty() ? identity(e.prom_mb * 4) : e.prom);
        if (e.vrom_mb) {
            EXPECT_EQ(rom_set.vrom[5], e.samples_swapped ? 2 : 1);
            EXPECT_EQ(rom_set.vrom[2 * MB + 5], e.samples_swapped ? 1 : 2);
        }
        // All three words equal to 0x4E75 counts as patched. The zero-filled build ensures that a
        // row which does not patch them leaves them at 0.
        EXPECT_EQ(get_word(rom_set.prom, 0x3B66) == 0x4E75 && get_word(rom_set.prom, 0x3B6A) == 0x4E75 &&
                      get_word(rom_set.prom, 0x3C64) == 0x4E75,
                  e.returns);
        // Only a matched clear_video_ram row should make a bank-0xFF word write fill word 0x40
        // with 0x147F. For every other row, word 0x40 must stay 0.
        std::memset(video_ram, 0, sizeof video_ram);
        bus_write_word(0xFF0000, 0);
        EXPECT_EQ(video_ram[0x40] == 0x147F, e.clear_vram);
        if (e.clear_vram) {
            EXPECT_EQ(get_word(rom_set.prom, 0x1334), 0x00FF);
            EXPECT_EQ(get_word(rom_set.prom, 0x1336), 0xFFFF);
            EXPECT_EQ(get_word(rom_set.prom, 0x1338), 0x4E71);
            EXPECT_EQ(get_word(rom_set.prom, 0x133A), 0x4E71);
        }
        // Frees this key's buffers before the next iteration builds another set.
        rom_free_buffers();
    }
}

// The cases show the mask growing each time the sprite size goes past 8, 16, 32 and 64 MB. Exactly
// 16 MB gives 0x10, while 16 MB + 1 already gives 0x30, and anything up to 8 MB, including 2 MB,
// gives 0.
TEST_F(GameFixes, UnknownSetGets909CyclesAndSizeMask) {
    const struct {
        uint32_t sprite_bytes;
        uint32_t mask;
    } cases[] = {{8 * MB, 0},     {8 * MB + 128, 0x10}, {16 * MB, 0x10},       {16 * MB + 1, 0x30},
                 {32 * MB, 0x30}, {64 * MB, 0x70},      {64 * MB + 128, 0xF0}, {2 * MB, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(gamefix_tile_bank_mask(c.sprite_bytes), c.mask) << std::hex << c.sprite_bytes;
    }
    // The key 0x12345678 matches no row. Nonzero presets show that an unmatched set resets the
    // wrap and the timer-line mode, gets 909 cycles, and takes its mask from its 16 MB sprite
    // size.
    build_set(0x12345678, 16, 1, 0);
    video_tile_wrap = 0x200000;
    frame_timer_line_mode = 0xFF;
    EXPECT_EQ(gamefix_apply(), -1);
    EXPECT_EQ(m68k_cycles_per_line, 909u);
    EXPECT_EQ(video_tile_bank_mask, 0x10u);
    EXPECT_EQ(video_tile_wrap, 0u);
    EXPECT_EQ(frame_timer_line_mode, 0);
}

TEST_F(GameFixes, ConditionsOnSizes) {
    // Program list PB only from 6 MB; below it PC.
    build_set(0xA7DD9746, 32, 4, 0);
    ASSERT_EQ(gamefix_apply(), 0);
    EXPECT_EQ(prom_order(), prom_pc_4mb);
    // List PA and PD only from 4 MB; PC (0x8C260F83) too.
    for (uint32_t key : {0x9979E1D7u, 0x0E6D13B5u, 0x8C260F83u}) {
        build_set(key, 24, 2, 0);
        ASSERT_EQ(gamefix_apply(), 0);
        EXPECT_EQ(prom_order(), identity(8)) << std::hex << key;
    }
    // G and H only from 16 MB; F only at exactly 32 MB.
    for (uint32_t key : {0x38FB2963u, 0xA892A999u}) {
        build_set(key, 8, 1, 0);
        ASSERT_EQ(gamefix_apply(), 0);
        EXPECT_EQ(sprite_order(), identity(4));
    }
    // A 34 MB store is not exactly 32 MB, so list F is skipped and all 17 blocks stay in place.
    build_set(0x9F25FD65, 34, 1, 0);
    ASSERT_EQ(gamefix_apply(), 0);
    EXPECT_EQ(sprite_order(), identity(17));
    // A sample ROM under 4 MB is not touched.
    build_set(0xA0BBC326, 8, 1, 2);
    ASSERT_EQ(gamefix_apply(), 0);
    EXPECT_EQ(rom_set.vrom[5], 1);
    // Lists on a store smaller than they expect: the exchanges past the end are skipped.
    build_set(0x9C41DC04, 6, 1, 0);  // list E on 6 MB
    ASSERT_EQ(gamefix_apply(), 0);
    // Only the exchanges that fall within the 3 blocks happen. Blocks 0 and 2 exchange places, and
    // block 1 stays because its partner, block 3, does not exist.
    EXPECT_EQ(sprite_order(), (Order{2, 1, 0}));
}

TEST_F(GameFixes, HalfSwapBeforeTheSum) {
    // The stack-pointer long only at the second megabyte: the halves change places first.
    build_set(0, 2, 2, 0);
    const uint32_t stack_pointer = 0xF3000010;
    // Placing the long only at the second megabyte is what triggers the exchange of the two halves
    // before summing.
    std::memcpy(rom_set.prom + MB, &stack_pointer, 4);
    std::memcpy(rom_set.prom + MB + 4, "\x01\x02\x03\x04", 4);
    // The key is the sum over the second megabyte's first 512 KB (it becomes the first): make
    // it a row's key by adjusting a dword there.
    uint32_t adjust = 0;
    // Zeroing first keeps the old adjust value out of the sum computed on the next line.
    std::memcpy(rom_set.prom + MB + 8, &adjust, 4);
    // Sums the second megabyte's first 512 KB, because after the exchange that region becomes the
    // first 512 KB summed. Key 0x1C9F181C is a cycles_1125 row, so 1125 cycles show the match.
    adjust = 0x1C9F181C - gamefix_program_sum(rom_set.prom + MB, 0x80000);
    std::memcpy(rom_set.prom + MB + 8, &adjust, 4);
    EXPECT_EQ(gamefix_apply(), 0);
    EXPECT_EQ(m68k_cycles_per_line, 1125u);
    uint32_t first;
    std::memcpy(&first, rom_set.prom, 4);
    EXPECT_EQ(first, stack_pointer);
    // Block 0's mark, value 1, now sits at 1 MB + 0x1000, which proves that whole megabytes
    // exchanged places.
    EXPECT_EQ(get_word(rom_set.prom, MB + 0x1000), 1);  // the old first block now at 1 MB
    // With the stack pointer also at the start, nothing moves.
    build_set(0x1C9F181C, 2, 2, 0);
    std::memcpy(rom_set.prom, &stack_pointer, 4);
    std::memcpy(rom_set.prom + MB, &stack_pointer, 4);
    // set_key runs after the stack-pointer writes because they change the sum. Both halves now
    // start with the long, so mark 1 is expected to stay at 0x1000.
    set_key(0x1C9F181C);
    EXPECT_EQ(gamefix_apply(), 0);
    EXPECT_EQ(get_word(rom_set.prom, 0x1000), 1);
}

TEST_F(GameFixes, ClearVideoRamPatternAndLaterGameDropsTheHandler) {
    build_set(0xED18951B, 2, 1, 0);
    ASSERT_EQ(gamefix_apply(), 0);
    // Byte and long writes to bank 0xFF must not trigger the fill; only word writes do.
    bus_write_byte(0xFF0000, 1);
    bus_write_long(0xFF0000, 1);
    EXPECT_EQ(video_ram[0x40], 0);
    // A word write anywhere in bank 0xFF, here at 0xFF1234, fills video RAM. Even words from 0x40
    // to 0x7FFE get 0x147F and odd words stay 0. Words 0x8000 to 0x81FF all get 0x0FFF. Even words
    // 0x8200 to 0x85FE get 0x147F, and 0x8600 onward stays 0.
    bus_write_word(0xFF1234, 0x5555);
    const struct {
        uint32_t word;
        uint16_t value;
    } cases[] = {{0x3F, 0},   {0x40, 0x147F},   {0x41, 0},        {0x7FFE, 0x147F},
                 {0x7FFF, 0}, {0x8000, 0x0FFF}, {0x81FF, 0x0FFF}, {0x8200, 0x147F},
                 {0x8201, 0}, {0x85FE, 0x147F}, {0x8600, 0}};
    for (const auto& c : cases) EXPECT_EQ(video_ram[c.word], c.value) << std::hex << c.word;
    // A game without a row: the bank-0xFF writes are dropped again.
    build_set(0x0BADF00D, 2, 1, 0);
    EXPECT_EQ(gamefix_apply(), -1);
    std::memset(video_ram, 0, sizeof video_ram);
    bus_write_word(0xFF0000, 0);
    EXPECT_EQ(video_ram[0x40], 0);
}

}  // namespace
