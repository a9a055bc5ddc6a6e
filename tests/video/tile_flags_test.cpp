// Tile flag tables built from fix and sprite stores.
#include <gtest/gtest.h>

#include <cstring>

#include "video_test_support.h"

namespace {

TEST(FixTileFlags, EmptyOpaqueMixedAndBothHalves) {
  VideoWorld world(4);
  // Fix tiles are 64 bytes; tile 0 is left zero and tile 2 has one zero byte, so it is mixed,
  // which is flag 0.
  std::memset(world.fix_tile(1), 7, 64);
  std::memset(world.fix_tile(2), 15, 64);
  world.fix_tile(2)[37] = 0;
  // The second fix bank has its flags at 16384 + n.
  std::memset(world.fix_tile(5, true), 3, 64);
  // Pre-setting every byte shows that each entry is overwritten and not merged with the bits left
  // over.
  std::memset(world.fix_flags.data(), 0xFF, world.fix_flags.size());  // a previous game's bits
  video_build_fix_tile_flags();
  EXPECT_EQ(world.fix_flags[0], FIX_TILE_EMPTY);
  EXPECT_EQ(world.fix_flags[1], FIX_TILE_OPAQUE);
  EXPECT_EQ(world.fix_flags[2], 0);
  EXPECT_EQ(world.fix_flags[16384 + 5], FIX_TILE_OPAQUE);
  EXPECT_EQ(world.fix_flags[32767], FIX_TILE_EMPTY);
  // No entry may be marked both empty and opaque.
  for (uint8_t f : world.fix_flags) ASSERT_NE(f, FIX_TILE_EMPTY | FIX_TILE_OPAQUE);
}

TEST(SpriteRowFlags, RowsAreOpaqueTransparentOrMixed) {
  VideoWorld world(3);
  uint8_t* tile = world.sprite_tile(1);
  // A sprite tile is 128 bytes, 8 per row, two pixels per byte.
  std::memset(tile, 0x11, 8);       // row 0 opaque
  std::memset(tile + 16, 0x22, 8);  // row 2 opaque but for one nibble
  tile[16 + 5] = 0x20;
  // 0x5A has no zero nibble, so every row is opaque.
  std::memset(world.sprite_tile(2), 0x5A, 128);
  // Stale words must be replaced.
  world.row_flags.assign(3, 0x12345678);
  video_build_sprite_row_flags();
  EXPECT_EQ(world.row_flags[0], SPRITE_ROWS_ALL_EMPTY);
  EXPECT_EQ(world.row_flags[1], 0xAAAAAA89u);
  EXPECT_EQ(world.row_flags[2], SPRITE_ROWS_ALL_OPAQUE);
}

TEST(SpriteRowFlags, OnlyWholeTilesAndMissingBuffers) {
  VideoWorld world(2);
  world.fill_sprite_tile(0, 1);
  world.fill_sprite_tile(1, 1);
  // Tile 1 reaches only 100 of its 128 bytes into the store, so its flag word stays 77.
  rom_set.sprite_tiles_size = 128 + 100;
  world.row_flags[1] = 77;
  video_build_sprite_row_flags();
  EXPECT_EQ(world.row_flags[0], SPRITE_ROWS_ALL_OPAQUE);
  EXPECT_EQ(world.row_flags[1], 77u);
  rom_set.sprite_row_flags = nullptr;
  // With null buffers both builders must return without writing anything.
  video_build_sprite_row_flags();  // nothing to fill, nothing touched
  rom_set.fix_tile_flags = nullptr;
  video_build_fix_tile_flags();
}

}  // namespace
