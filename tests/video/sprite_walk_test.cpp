// The sprite walk checked through its draw log: a table of scenes built in video RAM, each with
// the tile draws it must make (tile, position, lines, row mask, width class, flip, palette).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "video_test_support.h"

namespace {

// One tile draw as the scenes expect it, with fields in the order the test copies them out of each
// SpriteDrawRecord; the defaulted equality compares all eight fields, so EXPECT_EQ on two vectors
// checks the order of draws as well as every value.
struct Draw {
  uint32_t tile;
  int32_t line;
  int32_t x;
  uint32_t lines;
  uint32_t row_mask;
  uint32_t width_class;
  uint32_t flip;
  uint32_t palette;
  bool operator==(const Draw&) const = default;
};

// Prints one braced line per draw so that a failed match shows the whole got and want logs side by
// side.
std::string describe(const std::vector<Draw>& draws) {
  std::ostringstream out;
  for (const Draw& d : draws) {
    // std::hex stays on the stream, so std::dec must follow the mask, or class, flip and palette
    // would print in hex too.
    out << "{tile " << d.tile << " line " << d.line << " x " << d.x << " lines " << d.lines << " mask 0x"
        << std::hex << d.row_mask << std::dec << " class " << d.width_class << " flip " << d.flip << " pal "
        << d.palette << "}\n";
  }
  return out.str();
}

// A full-height 16-line draw at the given place.
Draw full(uint32_t tile, int32_t line, int32_t x, uint32_t palette = 1, uint32_t width_class = 9,
          uint32_t flip = 0) {
  // All 16 bits are set in the mask, one per line of the tile; class 9 is what these scenes expect
  // for sprites at full width, whether h is unset or 15.
  return Draw{tile, line, x, 16, 0xFFFF, width_class, flip, palette};
}
Draw shrunk(uint32_t tile, int32_t line, int32_t x, uint32_t lines, uint32_t palette = 1) {
  // lines counts from 1, so entry lines - 1 of shrink_masks is taken as the row mask; class stays
  // 9 and flip 0, so shrunk narrow or flipped draws are written out in full.
  return Draw{tile, line, x, lines, shrink_masks[lines - 1], 9, 0, palette};
}

// A column of `count` tile entries t -> tile first + t, palette 1.
void tiles_for(uint32_t n, uint32_t count, uint32_t first = 0, uint32_t palette = 1) {
  // Tile slot t of sprite entry n gets tile number first + t; the palette is 1 unless another is
  // given.
  for (uint32_t t = 0; t < count; ++t) vram_put_tile(n, t, first + t, palette);
}

// One parameterised case: build runs after the fixture has filled its tiles and before the flag
// tables are built, and expected is called again after each render it is compared with.
struct Scene {
  const char* name;
  std::function<void()> build;
  std::function<std::vector<Draw>()> expected;
  int chain_count = -1;  // expected sprite_chain_count, -1: not checked
};

std::vector<Draw> range_of(uint32_t first_tile, uint32_t count, int32_t first_line, int32_t step, int32_t x,
                           uint32_t lines = 16) {
  std::vector<Draw> out;
  for (uint32_t t = 0; t < count; ++t) {
    const int32_t line = first_line + step * static_cast<int32_t>(t);
    out.push_back(lines == 16 ? full(first_tile + t, line, x) : shrunk(first_tile + t, line, x, lines));
  }
  return out;
}

const Scene kScenes[] = {
    {"TwoTilesAtTopLeft",
     [] {
       vram_put_sprite({.index = 1, .y_field = 0x1F0, .size = 2, .x_field = 16});
       tiles_for(1, 2, 5);
     },
     [] {
       return std::vector<Draw>{full(5, 0, 16), full(6, 16, 16)};
     },
     1},
    {"TopAtMinus15IsDrawn",
     [] {
       // Only the last line of the tile is on screen, yet the draw is logged at its full height
       // from line -15.
       vram_put_sprite({.index = 0, .y_field = 0x1FF, .size = 1, .x_field = 40});
       tiles_for(0, 1, 3);
     },
     [] { return std::vector<Draw>{full(3, -15, 40)}; }},
    {"TopAtMinus16LosesFirstTile",
     [] {
       vram_put_sprite({.index = 0, .y_field = 0, .size = 2, .x_field = 40});
       tiles_for(0, 2, 3);
     },
     [] { return std::vector<Draw>{full(4, 0, 40)}; }},
    {"TopAt224DrawsNothing",
     [] {
       vram_put_sprite({.index = 0, .y_field = y_field_of(224), .size = 1, .x_field = 40});
       tiles_for(0, 1, 3);
     },
     [] { return std::vector<Draw>{}; }},
    {"TopExactlyAtBottomBoundIsStillWithin",
     [] {
       // Line 224, column 0 is the bottom bound itself, not beyond it: drawn (below the picture),
       // and the column does not wrap there; column -1 at line 224 lies before the bound.
       vram_put_sprite({.index = 0, .y_field = y_field_of(224), .size = 2, .x_field = 0});
       // Column -1 comes before the bound, so this tile (7) is logged.
       vram_put_sprite({.index = 1, .y_field = y_field_of(224), .size = 1, .x_field = x_field_of(-1)});
       // Column 1 lies past the bound, so tile 9 is missing from the expected list.
       vram_put_sprite({.index = 2, .y_field = y_field_of(224), .size = 1, .x_field = 1});
       tiles_for(0, 2, 3);
       tiles_for(1, 1, 7);
       tiles_for(2, 1, 9);
     },
     [] {
       return std::vector<Draw>{full(3, 224, 0), full(7, 224, -1)};
     }},
    {"HorizontalEdges",
     [] {
       // -7 and 311 are logged while -8 and 312 are not, so each pair brackets the limit on its
       // side for a 16-pixel tile.
       const int xs[] = {-7, -8, 311, 312};
       for (uint32_t i = 0; i < 4; ++i) {
         vram_put_sprite({.index = 10 + i, .y_field = 0x1F0, .size = 1, .x_field = x_field_of(xs[i])});
         tiles_for(10 + i, 1, i + 1);
       }
     },
     [] {
       return std::vector<Draw>{full(1, 0, -7), full(3, 0, 311)};
     }},
    {"ChainColumnsFollowShrinkWidths",
     [] {
       // Each sticky entry starts where the one before it ends: 40 + 16 = 56, then 56 + 8 = 64 for
       // the h 7 member, which is also logged with class 1; chain_count 1 shows that the three
       // make one chain.
       vram_put_sprite({.index = 5, .y_field = 0x1F0, .size = 1, .x_field = 40, .h = 15});
       vram_put_sprite({.index = 6, .sticky = true, .h = 7});
       vram_put_sprite({.index = 7, .sticky = true, .h = 15});
       for (uint32_t n = 5; n < 8; ++n) tiles_for(n, 1, n);
     },
     [] {
       return std::vector<Draw>{full(5, 0, 40), full(6, 0, 56, 1, 1), full(7, 0, 64)};
     },
     1},
    {"ChainRunsPastRightEdgeAndWraps",
     [] {
       // Only the head at 300 is logged; the members at 316 and 332 (16 further each) are not.
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 1, .x_field = 300});
       vram_put_sprite({.index = 1, .sticky = true});
       vram_put_sprite({.index = 2, .sticky = true});
       for (uint32_t n = 0; n < 3; ++n) tiles_for(n, 1, n + 1);
     },
     [] { return std::vector<Draw>{full(1, 0, 300)}; }},
    {"MembersUseHeadsHeightAndShrink",
     [] {
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 2, .x_field = 100, .v = 0xFF});
       vram_put_sprite({.index = 1, .y_field = 0x100, .sticky = true, .size = 9, .v = 0x10});
       tiles_for(0, 2, 1);
       tiles_for(1, 2, 11);
     },
     [] {
       return std::vector<Draw>{full(1, 0, 100), full(2, 16, 100), full(11, 0, 116), full(12, 16, 116)};
     }},
    {"Size4Shrink7FGivesEightTilesOfEightLines",
     [] {
       // v 0x7F halves each tile to 8 lines, and eight tiles cover the 64 lines of size 4.
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 4, .x_field = 50, .v = 0x7F});
       tiles_for(0, 8, 1);
     },
     [] { return range_of(1, 8, 0, 8, 50, 8); }},
    {"Size4Shrink80GivesNineThenEights",
     [] {
       // v 0x80 makes the first tile 9 lines and the next seven 8 lines, at 9, 17, ..., 57.
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 4, .x_field = 50, .v = 0x80});
       tiles_for(0, 9, 1);
     },
     [] {
       std::vector<Draw> out{shrunk(1, 0, 50, 9)};
       for (uint32_t t = 1; t < 8; ++t)
         out.push_back(shrunk(1 + t, 9 + 8 * static_cast<int32_t>(t - 1), 50, 8));
       return out;
     }},
    {"Size4ShrinkFEGivesFiveFullTiles",
     [] {
       // Five tiles of 16 lines at 0 to 64, built through shrunk, so their mask comes from
       // shrink_masks.
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 4, .x_field = 50, .v = 0xFE});
       tiles_for(0, 6, 1);
     },
     [] {
       std::vector<Draw> out;
       for (uint32_t t = 0; t < 5; ++t) out.push_back(shrunk(1 + t, 16 * static_cast<int32_t>(t), 50, 16));
       return out;
     }},
    {"KeepTileCountKeepsFourTiles",
     [] {
       // Same sprite as the 0x7F case, but with this set only the first 4 of the 8 tiles are
       // logged.
       video_keep_tile_count = 0xFF;
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 4, .x_field = 50, .v = 0x7F});
       tiles_for(0, 8, 1);
     },
     [] { return range_of(1, 4, 0, 8, 50, 8); }},
    {"Size2Shrink1CountCappedAt32",
     [] {
       // v 1 on size 2 asks for more tiles than the 32 slots, so the count is capped at 32 and all
       // 32 slots are filled.
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 2, .x_field = 50, .v = 1});
       tiles_for(0, 32, 1);
     },
     [] {
       // One line every eighth tile: tiles 0, 7, 15, 23 and 31 of the 32 take a line each.
       return std::vector<Draw>{shrunk(1, 0, 50, 1), shrunk(8, 1, 50, 1), shrunk(16, 2, 50, 1),
                                shrunk(24, 3, 50, 1), shrunk(32, 4, 50, 1)};
     }},
    {"LoopMode1DrawsUpperHalfAbove",
     [] {
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 32, .x_field = 50, .v = 0x7F});
       tiles_for(0, 32, 1);
     },
     [] {
       std::vector<Draw> out = range_of(1, 16, 0, 8, 50, 8);
       out.push_back(shrunk(32, -8, 50, 8));  // tiles 16-31 at -128..-8; only the last clears the top
       return out;
     }},
    {"LoopMode2Size33StopsAtBottom",
     [] {
       // Tiles of 4 lines start at 100; the 31st lies at 100 + 30 * 4 = 220, and a 32nd would
       // begin at 224.
       vram_put_sprite({.index = 0, .y_field = y_field_of(100), .size = 33, .x_field = 50, .v = 0x3F});
       tiles_for(0, 32, 1);
     },
     [] { return range_of(1, 31, 100, 4, 50, 4); }},
    {"LoopMode2RaisesTop",
     [] {
       vram_put_sprite({.index = 0, .y_field = y_field_of(-100), .size = 40, .x_field = 50, .v = 0x3F});
       tiles_for(0, 32, 1);
     },
     [] { return range_of(1, 32, 28, 4, 50, 4); }},
    {"Mode0WrapsPastBottom",
     [] {
       // Tiles 3 to 19 fall below the picture; tile 20 sits at 200 + 19 * 16 = 504 and is logged
       // at -8, 512 lines around.
       vram_put_sprite({.index = 0, .y_field = y_field_of(200), .size = 20, .x_field = 50});
       tiles_for(0, 20, 1);
     },
     [] {
       return std::vector<Draw>{full(1, 200, 50), full(2, 216, 50), full(20, -8, 50)};
     }},
    {"ShrunkTileWithPalette0IsSkipped",
     [] {
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 2, .x_field = 50, .v = 0xFE});
       // Palette 0 on a shrunk sprite: this tile is dropped from the log.
       vram_put_tile(0, 0, 7, 0);
       vram_put_tile(0, 1, 8, 2);
       vram_put_sprite({.index = 1, .y_field = 0x1F0, .size = 1, .x_field = 80, .v = 0xFF});
       // The same palette 0 on an unshrunk sprite (v 0xFF) is still drawn, as full(9, 0, 80, 0)
       // shows.
       vram_put_tile(1, 0, 9, 0);
     },
     [] {
       Draw second = shrunk(8, 16, 50, 16, 2);
       return std::vector<Draw>{second, full(9, 0, 80, 0)};
     }},
    {"AutoAnimationModes",
     [] {
       // With these counters, modes 1, 2 and 3 on tile 32 are logged as tiles 33, 37 and 41.
       anim_counter8 = 5;
       anim_counter12 = 9;
       for (uint32_t mode = 1; mode < 4; ++mode) {
         vram_put_sprite({.index = mode, .y_field = 0x1F0, .size = 1, .x_field = 20 * mode});
         vram_put_tile(mode, 0, 32, 1, 0, mode);
       }
     },
     [] {
       return std::vector<Draw>{full(33, 0, 20), full(37, 0, 40), full(41, 0, 60)};
     }},
    {"BankExtensionMaskAndWrap",
     [] {
       video_tile_bank_mask = 0x10;
       // The wrap is 32 tiles of 128 bytes each.
       video_tile_wrap = 32 * 128;
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 2, .x_field = 20});
       // This bank tile is logged as tile 0.
       vram_put_tile(0, 0, 0x0003, 1, 0, 0, 1);  // tile 0x10003: past the store even after the wrap
       vram_put_tile(0, 1, 70, 1);               // 70 - 32 = 38
     },
     [] {
       return std::vector<Draw>{full(0, 0, 20), full(38, 16, 20)};
     }},
    {"BankBitsIgnoredWithMask0",
     [] {
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 1, .x_field = 20});
       // The bank argument of 1 is ignored, so the tile stays 3.
       vram_put_tile(0, 0, 0x0003, 1, 0, 0, 1);
     },
     [] { return std::vector<Draw>{full(3, 0, 20)}; }},
    {"HideBitsCountOnlyDrawnChains",
     [] {
       sprite_hide_enable = 1;
       // Bit 1 hides chain 1. Entry 1 (v 0) is not drawn and takes no number, so chain 1 is
       // entries 2 and 3 and is hidden; entry 4 is chain 2, which gives a count of 3.
       sprite_hide_bits[0] = 1u << 1;
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 1, .x_field = 20});
       vram_put_sprite({.index = 1, .y_field = 0x1F0, .size = 1, .x_field = 40, .v = 0});
       vram_put_sprite({.index = 2, .y_field = 0x1F0, .size = 1, .x_field = 60});
       vram_put_sprite({.index = 3, .sticky = true});
       vram_put_sprite({.index = 4, .y_field = 0x1F0, .size = 1, .x_field = 100});
       for (uint32_t n = 0; n < 5; ++n) tiles_for(n, 1, n + 1);
     },
     [] {
       return std::vector<Draw>{full(1, 0, 20), full(5, 0, 100)};
     },
     3},
    {"FlipsAndNarrowClass",
     [] {
       vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 2, .x_field = 20, .h = 3});
       // The fifth argument is the flip; h 3 gives width class 0, and flips 1 and 3 and palettes 4
       // and 5 pass into the log unchanged.
       vram_put_tile(0, 0, 1, 4, 1);
       vram_put_tile(0, 1, 2, 5, 3);
     },
     [] {
       return std::vector<Draw>{full(1, 0, 20, 4, 0, 1), full(2, 16, 20, 5, 0, 3)};
     }},
    {"EmptyTileAndEntry383",
     [] {
       vram_put_sprite({.index = 383, .y_field = 0x1F0, .size = 2, .x_field = 20});
       vram_put_tile(383, 0, 63, 1);  // tile 63 is left empty by the fixture
       vram_put_tile(383, 1, 2, 1);
     },
     [] { return std::vector<Draw>{full(2, 16, 20)}; }},
};

class SpriteWalkScenes : public ::testing::TestWithParam<Scene> {};

TEST_P(SpriteWalkScenes, DrawLogMatches) {
  // Tiles 0 to 62 get colours 1 to 15, never 0, so every tile except 63 has no transparent pixel.
  VideoWorld world(64);
  for (uint32_t t = 0; t < 63; ++t) world.fill_sprite_tile(t, static_cast<uint8_t>(1 + t % 15));
  GetParam().build();
  // Flags are built after the scene, so they see the final tiles and settings.
  world.build_flags();
  std::vector<SpriteDrawRecord> records(2048);
  SpriteDrawLog log{records.data(), records.size(), 0};
  // Each scene must give the same log in both colour depths and from both renderers.
  for (int depth = 0; depth < 2; ++depth) {
    video_flags = depth ? VIDEO_FLAG_8BIT : 0;
    for (int renderer = 0; renderer < 2; ++renderer) {
      // Resetting the count makes each run log from the start of records.
      log.count = 0;
      video_set_sprite_draw_log(&log);
      renderer ? video_render_sprites_mmx() : video_render_sprites();
      // Detaching the log here keeps later renders from writing into records.
      video_set_sprite_draw_log(nullptr);
      std::vector<Draw> got;
      for (size_t i = 0; i < log.count; ++i) {
        const SpriteDrawRecord& r = records[i];
        got.push_back(Draw{r.tile, r.line, r.x, r.lines, r.row_mask, r.width_class, r.flip, r.palette});
      }
      const std::vector<Draw> want = GetParam().expected();
      EXPECT_EQ(got, want) << "depth " << depth << " renderer " << renderer << "\ngot:\n"
                           << describe(got) << "want:\n"
                           << describe(want);
      // Scenes with a chain_count also check the global that the render leaves behind.
      if (GetParam().chain_count >= 0) { EXPECT_EQ(sprite_chain_count, GetParam().chain_count); }
    }
  }
}

// The scene name becomes the name of each test.
INSTANTIATE_TEST_SUITE_P(Scenes, SpriteWalkScenes, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpriteWalk, NoSpriteStoreDrawsNothingButTheBackdrop) {
  VideoWorld world(64);
  world.fill_sprite_tile(1, 3);
  world.build_flags();
  vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 1, .x_field = 20});
  vram_put_tile(0, 0, 1, 1);
  fill_test_converted_palette();
  // With no sprite store the render draws nothing, and the pixel under the sprite keeps the
  // backdrop colour.
  sprite_tiles = nullptr;
  video_render_sprites();
  EXPECT_EQ(world.pixel16(0, 20), test_colour16(4095));
  sprite_tiles = world.sprites.data();
  // A store smaller than one 128-byte tile is treated the same way: still only the backdrop.
  rom_set.sprite_tiles_size = 100;  // smaller than one tile
  video_render_sprites();
  EXPECT_EQ(world.pixel16(0, 20), test_colour16(4095));
}

TEST(SpriteWalk, TilePartlyOutsideStoreIsNotDrawn) {
  VideoWorld world(4);
  for (uint32_t t = 0; t < 4; ++t) world.fill_sprite_tile(t, 2);
  world.build_flags();
  // Tile 3 ends 64 bytes past the store, so slot 0 is skipped and the only record is tile 2 from
  // slot 1.
  rom_set.sprite_tiles_size = 3 * 128 + 64;  // tile 3 only half inside
  vram_put_sprite({.index = 0, .y_field = 0x1F0, .size = 2, .x_field = 20});
  vram_put_tile(0, 0, 3, 1);
  vram_put_tile(0, 1, 2, 1);
  std::vector<SpriteDrawRecord> records(16);
  SpriteDrawLog log{records.data(), records.size(), 0};
  video_set_sprite_draw_log(&log);
  video_render_sprites();
  video_set_sprite_draw_log(nullptr);
  ASSERT_EQ(log.count, 1u);
  EXPECT_EQ(records[0].tile, 2u);
}

TEST(SpriteWalk, ChainNumber256IsGovernedByHideBit0) {
  VideoWorld world(4);
  world.fill_sprite_tile(1, 2);
  world.build_flags();
  for (uint32_t n = 0; n < 258; ++n) {
    vram_put_sprite({.index = n, .y_field = 0x1F0, .size = 1, .x_field = n % 300});
    vram_put_tile(n, 0, 1, 1);
  }
  sprite_hide_enable = 1;
  // 258 single-tile chains at x equal to their index, so 256 are logged.
  sprite_hide_bits[0] = 1;  // chain 0, and chain 256 counted as 0 again
  std::vector<SpriteDrawRecord> records(400);
  SpriteDrawLog log{records.data(), records.size(), 0};
  video_set_sprite_draw_log(&log);
  video_render_sprites();
  video_set_sprite_draw_log(nullptr);
  EXPECT_EQ(log.count, 256u);
  // 258 chains leave the count at 2.
  EXPECT_EQ(sprite_chain_count, 2);
  // The first record is chain 1 at x 1, because chain 0 at x 0 is hidden.
  EXPECT_EQ(records[0].x, 1);
}

}  // namespace
