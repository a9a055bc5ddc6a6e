// The fix layer: cells, transparency by flag and pixel, the system half, and where each depth draws.
#include <gtest/gtest.h>

#include <cstring>

#include "video_test_support.h"

namespace {

// The map is column-major with 32 rows per column; the palette takes the top four bits and the
// tile number the low twelve, so palette 5, tile 1 is stored as 0x5001.
void put_cell(uint32_t column, uint32_t row, uint32_t tile, uint32_t palette) {
  video_ram[0x7000 + 32 * column + row] = static_cast<uint16_t>((palette << 12) | tile);
}

class FixLayer : public ::testing::TestWithParam<int> {  // 16 or 8
 protected:
  uint32_t at(VideoWorld& w, int line, int x) {
    // A 16-bit pixel is read through pixel16; an 8-bit pixel is a single work-buffer byte on a
    // line counted from FRAME_SLOT_PLAY_LINE.
    if (GetParam() == 16) return w.pixel16(line, x);
    return w.work[static_cast<size_t>(FRAME_SLOT_PLAY_LINE + line) * WORK_LINE_BYTES + x];
  }
  uint32_t colour(uint32_t slot) { return GetParam() == 16 ? test_colour16(slot) : test_colour8(slot); }
  void draw() { GetParam() == 16 ? video_draw_fix_layer16() : video_draw_fix_layer8(); }
  void prepare() {
    video_flags = GetParam() == 8 ? VIDEO_FLAG_8BIT : 0;
    fill_test_converted_palette();
  }
};

TEST_P(FixLayer, OpaqueMixedAndEmptyCells) {
  VideoWorld world(1);
  prepare();
  std::memset(world.fix_tile(1), 3, 64);
  for (int i = 0; i < 64; ++i) world.fix_tile(2)[i] = (i % 2) ? 5 : 0;
  world.fix_tile(3)[0] = 0;  // tile 3 stays empty
  // The flags are built from the tile bytes, so they must come after every tile write and before
  // draw().
  world.build_flags();
  put_cell(0, 2, 1, 5);
  put_cell(1, 2, 2, 6);
  put_cell(2, 2, 3, 7);
  for (uint32_t r : {0u, 1u, 30u, 31u}) put_cell(5, r, 1, 1);  // rows never drawn
  draw();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Tile 1 is all 3 in palette 5, so every pixel shows slot 5 × 16 + 3 = 83.
      EXPECT_EQ(at(world, y, x), colour(83));
      if (x % 2) {
        EXPECT_EQ(at(world, y, 8 + x), colour(6 * 16 + 5));
      } else {
        // The zero pixels of tile 2 are transparent and leave the 0xA5 fill.
        EXPECT_EQ(at(world, y, 8 + x), GetParam() == 16 ? 0xA5A5u : 0xA5u);
      }
      // Tile 3 is all zero, so its cell writes nothing.
      EXPECT_EQ(at(world, y, 16 + x), GetParam() == 16 ? 0xA5A5u : 0xA5u);
    }
  }
  // Columns 5's map rows 0, 1, 30 and 31 left the slot and the lines around it alone.
  for (int y = -2; y < 226; ++y) ASSERT_EQ(at(world, y, 40), GetParam() == 16 ? 0xA5A5u : 0xA5u) << y;
}

TEST_P(FixLayer, LastCellAndSystemHalf) {
  VideoWorld world(1);
  prepare();
  std::memset(world.fix_tile(9), 4, 64);
  std::memset(world.fix_tile(9, true), 11, 64);
  world.build_flags();
  put_cell(39, 29, 9, 2);
  draw();
  // Cell (39, 29) covers x 312-319 on lines (29 − 2) × 8 = 216 to 223, the last cell drawn.
  EXPECT_EQ(at(world, 216, 312), colour(2 * 16 + 4));
  EXPECT_EQ(at(world, 223, 319), colour(2 * 16 + 4));
  // Moving the active store FIX_TILES_HALF_BYTES further in selects the system half, where tile 9
  // holds 11.
  fix_tiles_active = world.fix.data() + FIX_TILES_HALF_BYTES;
  draw();
  // Drawing from the second half moves the flag lookups to base 16384.
  EXPECT_EQ(fix_flags_base, 16384u);
  EXPECT_EQ(at(world, 220, 315), colour(2 * 16 + 11));
}

INSTANTIATE_TEST_SUITE_P(Depths, FixLayer, ::testing::Values(16, 8));

TEST(FixLayerPlace, SixteenBitFollowsSlotEightBitStaysAtPlayLine) {
  VideoWorld world(1);
  fill_test_converted_palette();
  std::memset(world.fix_tile(1), 3, 64);
  world.build_flags();
  put_cell(4, 2, 1, 1);
  frame_slot_line = FRAME_SLOT_MENU_LINE;
  video_draw_fix_layer16();
  EXPECT_EQ(world.pixel16(0, 32), test_colour16(19));
  video_flags = VIDEO_FLAG_8BIT;
  fill_test_converted_palette();
  video_draw_fix_layer8();
  // The 8-bit drawing still writes at the play line even though frame_slot_line points at the menu
  // line.
  EXPECT_EQ(world.work[FRAME_SLOT_PLAY_LINE * WORK_LINE_BYTES + 32], test_colour8(19));
}

TEST(FixLayerPlace, NoFlagsOrNoFixStoreDrawsNothing) {
  VideoWorld world(1);
  put_cell(4, 2, 0, 1);
  // With no tile flags, and then with no active fix store, drawing must leave every work-buffer
  // byte at 0xA5.
  rom_set.fix_tile_flags = nullptr;
  video_draw_fix_layer16();
  fix_tiles_active = nullptr;
  rom_set.fix_tile_flags = world.fix_flags.data();
  video_draw_fix_layer16();
  for (size_t i = 0; i < world.work.size(); ++i) ASSERT_EQ(world.work[i], 0xA5);
}

}  // namespace
