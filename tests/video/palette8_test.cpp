// The 8-bit host palette: after every push, each pixel of the frame shows its intended colour
// through the displayed palette; unchanged frames push nothing; crowded frames lower the match
// precision and recover; entry 0 stays black and entry 255 stays 0xF8F8F8.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "video/display.h"
#include "video_test_support.h"

namespace {

class Palette8 : public ::testing::Test {
 protected:
  void SetUp() override {
    display_construct();
    std::memset(pal8_frame_palette, 0, sizeof pal8_frame_palette);
    pal8_used_count = 0;
    video_flags = VIDEO_FLAG_8BIT;
    for (uint32_t t = 1; t < 16; ++t) world.fill_sprite_tile(t, static_cast<uint8_t>(t));
    // Tile 20: every value 1-15 along its rows (mixed with transparent pixels).
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) world.set_sprite_pixel(20, x, y, static_cast<uint8_t>((x + y) % 16));
    }
    std::memset(world.fix_tile(1), 7, 64);
    world.build_flags();
    // As a mode set does: fresh list, full precision, one allocation, push 1-255.
    pal8_build_rgb_table();
    pal8_previous_count = 0;
    pal8_match_mask = 0xF8F8F8;
    pal8_allocate();
    push(1, 255);
  }

  void push(uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i) shown[i] = video_display_entry(i);
    ++pushes;
  }

  // One drawn 8-bit frame as the frame driver runs it; returns whether anything was pushed.
  bool frame() {
    pal8_collect_sprite_palettes();
    pal8_collect_fix_palettes();
    mask_before_allocation = pal8_used_count < 16 ? 0xF8F8F8 : pal8_match_mask;
    pal8_allocate();
    mask_at_allocation = pal8_match_mask;
    // Which colour slot each pixel shows: render once through an identity slot table.
    const ConvertedPalette saved = converted_palette;
    for (uint32_t i = 0; i < 4096; ++i) converted_palette.slot[i] = i;
    video_flags = 0;
    video_render_sprites();
    video_draw_fix_layer16();
    slots.assign(224 * 304, 0);
    for (int y = 0; y < 224; ++y) {
      for (int x = 0; x < 304; ++x) slots[static_cast<size_t>(y) * 304 + x] = world.pixel16(y, 8 + x);
    }
    converted_palette = saved;
    video_flags = VIDEO_FLAG_8BIT;
    video_render_sprites();
    video_draw_fix_layer8();
    if (pal8_changed_range.last != 0) {
      push(pal8_changed_range.first, pal8_changed_range.last - pal8_changed_range.first + 1u);
      return true;
    }
    return false;
  }

  // Every pixel of the last frame against its intended colour; palettes matched coarsely (dirty
  // 0xFF) are allowed any colour.
  void expect_exact_picture(const char* where) {
    const uint16_t* bank = palette_ram + (palette_bank ? 4096 : 0);
    int wrong = 0;
    for (int y = 0; y < 224 && wrong < 5; ++y) {
      for (int x = 0; x < 304; ++x) {
        const uint32_t slot = slots[static_cast<size_t>(y) * 304 + x];
        if (slot != 4095 && palette_dirty[slot / 16] == 0xFF) continue;
        // Colours assigned before a lowering of the precision keep the precision they had.
        const uint32_t want = colour_table.rgb8[bank[slot] & 0x7FFF] & mask_at_allocation;
        const uint32_t want_before = colour_table.rgb8[bank[slot] & 0x7FFF] & mask_before_allocation;
        const uint32_t got = shown[world.pixel8(y, 8 + x)];
        if (got != want && got != want_before) {
          ADD_FAILURE() << where << ": pixel (" << x << "," << y << ") slot " << slot << " shows " << std::hex
                        << got << " wants " << want;
          ++wrong;
        }
      }
    }
    EXPECT_EQ(shown[0], 0u) << where;
    EXPECT_EQ(video_display_entry(0), 0u) << where;
    EXPECT_EQ(shown[255], 0xF8F8F8u) << where;
  }

  // Sprite n: one 16x16 tile of tile number `tile` in palette `palette` at a grid place.
  void sprite(uint32_t n, uint32_t tile, uint32_t palette) {
    vram_put_sprite({.index = n,
                     .y_field = y_field_of(static_cast<int>((n / 18) * 16)),
                     .size = 1,
                     .x_field = x_field_of(static_cast<int>(8 + (n % 18) * 16))});
    vram_put_tile(n, 0, tile, palette);
  }

  VideoWorld world{32};
  uint32_t shown[256] = {};
  int pushes = 0;
  uint32_t mask_at_allocation = 0;
  uint32_t mask_before_allocation = 0;
  std::vector<uint16_t> slots;
};

TEST_F(Palette8, RandomFramesShowIntendedColoursAndIdleFramesPushNothing) {
  std::mt19937 rng(9);
  for (uint32_t i = 0; i < 8192; ++i) palette_ram[i] = static_cast<uint16_t>(rng());
  palette_ram[4095] = 0x0000;  // black backdrop
  for (int round = 0; round < 30; ++round) {
    std::memset(video_ram, 0, 0x8600 * 2);
    const uint32_t palettes = 1 + rng() % 14;
    for (uint32_t n = 1; n < 60; ++n) sprite(n, rng() % 2 ? 20 : 1 + rng() % 15, 1 + rng() % palettes);
    video_ram[0x7000 + 32 * 3 + 4] = static_cast<uint16_t>(0x2000 | 1);  // fix cell in palette 2
    // Some palettes change between frames, as the game's writes mark them.
    for (int k = 0; k < 3; ++k) {
      const uint32_t p = rng() % 16;
      for (uint32_t c = 0; c < 16; ++c) palette_ram[p * 16 + c] = static_cast<uint16_t>(rng());
      palette_dirty[p] = 1;
    }
    if (round == 10) palette_ram[4095] = 0x7FFF;  // white backdrop
    if (round == 20) palette_ram[4095] = 0x1234;
    frame();
    expect_exact_picture("changed frame");
    EXPECT_FALSE(frame()) << "an unchanged frame pushes nothing (round " << round << ")";
    expect_exact_picture("unchanged frame");
  }
}

TEST_F(Palette8, CrowdedFrameLowersPrecisionThenRecovers) {
  // 40 palettes of 15 distinct colours each (600 colours), then 10 palettes.
  uint32_t k = 0;
  for (uint32_t p = 1; p <= 40; ++p) {
    for (uint32_t c = 1; c < 16; ++c, ++k)
      palette_ram[p * 16 + c] = static_cast<uint16_t>(((k * 2654435761u) >> 9) & 0x7FFF);
  }
  palette_ram[4095] = 0x0F00;
  for (uint32_t n = 1; n <= 80; ++n) sprite(n, 20, 1 + (n - 1) % 40);
  frame();
  EXPECT_EQ(pal8_match_mask, 0xF0F0F0u);
  EXPECT_EQ(pal8_previous_count, 0u) << "the next frame keeps nothing";
  expect_exact_picture("crowded");
  frame();
  EXPECT_EQ(pal8_match_mask, 0xF0F0E0u) << "still crowded: red (the lowest byte) drops to three bits";
  expect_exact_picture("crowded again");

  std::memset(video_ram, 0, 0x8600 * 2);
  for (uint32_t n = 1; n <= 30; ++n) sprite(n, 20, 1 + (n - 1) % 10);
  frame();
  EXPECT_EQ(pal8_match_mask, 0xF8F8F8u);
  frame();
  expect_exact_picture("recovered");
  for (uint32_t p = 1; p <= 10; ++p) EXPECT_NE(palette_dirty[p], 0xFF);
}

TEST_F(Palette8, BackdropWithNoFreeEntryNeverTakesEntry0) {
  uint32_t k = 0;
  for (uint32_t p = 1; p <= 20; ++p) {
    for (uint32_t c = 1; c < 16; ++c, ++k)
      palette_ram[p * 16 + c] = static_cast<uint16_t>((k * 97 + 1) & 0x7FFF);
  }
  for (uint32_t n = 1; n <= 40; ++n) sprite(n, 20, 1 + (n - 1) % 20);
  palette_ram[4095] = 0x0000;
  frame();
  frame();                     // the 254 entries are taken by the palettes
  palette_ram[4095] = 0x0F0F;  // a new backdrop colour with no free entry left
  frame();
  EXPECT_EQ(shown[0], 0u);
  EXPECT_EQ(video_display_entry(0), 0u);
  EXPECT_NE(pal8_changed_range.first, 0);
}

TEST_F(Palette8, BlackColoursUseEntry0AndBankSwitchAssignsAfresh) {
  for (uint32_t c = 1; c < 16; ++c) palette_ram[16 + c] = c % 2 ? 0x0000 : static_cast<uint16_t>(0x0100 * c);
  for (uint32_t c = 1; c < 16; ++c) palette_ram[4096 + 16 + c] = static_cast<uint16_t>(0x0011 * c);
  sprite(1, 20, 1);
  frame();
  for (uint32_t c = 1; c < 16; c += 2) EXPECT_EQ(converted_palette.index[16 + c], 0);
  expect_exact_picture("bank 0");
  palette_bank = 0xFF;
  pal8_previous_count = 0;  // what the frame driver does on a bank change
  EXPECT_TRUE(frame());
  expect_exact_picture("bank 1");
}

TEST_F(Palette8, AllPalettesInTheListAreWalked) {
  std::memset(video_ram, 0, 0x8600 * 2);
  for (uint32_t n = 0; n < 256; ++n) {
    vram_put_sprite({.index = n,
                     .y_field = y_field_of(static_cast<int>((n / 18) * 8)),
                     .size = 1,
                     .x_field = x_field_of(static_cast<int>(8 + (n % 18) * 16)),
                     .v = 0xFF});
    vram_put_tile(n, 0, 1, n);
  }
  pal8_collect_sprite_palettes();
  EXPECT_EQ(pal8_used_count, 256u);
  for (uint32_t p = 0; p < 256; ++p) palette_ram[p * 16 + 1] = static_cast<uint16_t>(p | 0x4000);
  pal8_allocate();
  for (uint32_t p = 0; p < 256; ++p)
    EXPECT_EQ(palette_dirty[p] == 0xFF || converted_palette.index[p * 16 + 1] != 0, true) << p;
}

}  // namespace
