// Tile draw routines: impulse tiles through every depth, width class and flip, against the pixel
// selections written out from the drop tables; the vectorised renderer against the plain one.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "video_test_support.h"

namespace {

// Positions (in drawing order, 0-15) that a row drops, copied from the drop tables.
std::set<int> dropped16(int h, bool mirrored, bool opaque) {
  // Keyed by the width value h (a row shows h + 1 pixels), each set lists the drawing positions
  // left out; h 15 drops nothing. Case 7 drops the even positions only for unmirrored rows with
  // transparency, and the odd positions otherwise.
  switch (h) {
    case 7:
      if (!mirrored && !opaque) return {0, 2, 4, 6, 8, 10, 12, 14};
      return {1, 3, 5, 7, 9, 11, 13, 15};
    case 8: return {1, 3, 5, 7, 10, 12, 14};
    case 9: return {1, 3, 6, 9, 12, 14};
    case 10: return (!mirrored && opaque) ? std::set<int>{1, 4, 8, 11, 14} : std::set<int>{1, 4, 7, 11, 14};
    case 11: return {1, 5, 9, 13};
    case 12: return {3, 8, 13};
    case 13: return (!mirrored && opaque) ? std::set<int>{5, 11} : std::set<int>{4, 11};
    case 14: return (mirrored && !opaque) ? std::set<int>{8} : std::set<int>{7};
    default: return {};
  }
}
// The 8-bit sets, used for widths 8-15; 8-bit widths 0-7 take the byte path in shown_pixels
// instead.
std::set<int> dropped8(int h, bool mirrored, bool opaque) {
  switch (h) {
    case 8: return {1, 3, 5, 7, 10, 12, 14};
    case 9: return {1, 3, 6, 9, 12, 14};
    case 10: return {1, 4, 7, 10, 13};
    case 11: return {1, 5, 9, 13};
    case 12: return (mirrored && opaque) ? std::set<int>{3, 8, 13} : std::set<int>{3, 8, 12};
    case 13: return opaque ? std::set<int>{5, 13} : std::set<int>{4, 12};
    case 14: return {7};
    default: return {};
  }
}

// Source pixels (0-15) that a row of width h shows, in drawing order.
std::vector<int> shown_pixels(int depth, int h, bool mirrored, bool opaque) {
  std::vector<int> out;
  // 8-bit rows of width 7 or less pick whole source bytes: bit k selects byte k (7 − k when
  // mirrored) and shows its odd pixel, so bit 4 gives source pixel 9, or 7 when mirrored.
  if (depth == 1 && h <= 7) {
    // The right pixel (odd source pixel) of each selected byte; h 7 selects every byte.
    const uint32_t bytes = h == 7 ? 0xFF : shrink_masks8[h];
    for (int k = 0; k < 8; ++k) {
      if (bytes & (1u << k)) out.push_back(2 * (mirrored ? 7 - k : k) + 1);
    }
    return out;
  }
  // Positions run 0-15 in drawing order and map to source 15 − j when the row is mirrored.
  for (int j = 0; j < 16; ++j) {
    const int source = mirrored ? 15 - j : j;
    // 16-bit widths 0-6 take their positions straight from shrink_masks[h].
    if (depth == 0 && h <= 6) {
      if (shrink_masks[h] & (1u << j)) out.push_back(source);
      continue;
    }
    const std::set<int> drop = depth == 0 ? dropped16(h, mirrored, opaque) : dropped8(h, mirrored, opaque);
    if (!drop.count(j)) out.push_back(source);
  }
  return out;
}

// Source rows shown, in drawing order.
std::vector<int> shown_rows(int depth, int h, int flip, uint32_t row_mask) {
  std::vector<int> out;
  const bool vflip = flip & 2;
  // Only 8-bit narrow rows without a vertical flip read the mask from bit 15 down; shrink_masks[3]
  // (bits 1, 5, 9, 13) then gives rows 2, 6, 10, 14.
  const bool from_top = depth == 1 && h <= 6 && !vflip;
  for (int i = 0; i < 16; ++i) {
    const int bit = from_top ? 15 - i : i;
    // A vertical flip draws source row 15 − i at drawing step i.
    if (row_mask & (1u << bit)) out.push_back(vflip ? 15 - i : i);
  }
  return out;
}

// Pixel value v uses colour slot 80 + v.
constexpr uint32_t kBase = 5 * 16;  // palette 5
constexpr size_t kScratchLines = 20;
constexpr uint8_t kCanary = 0xC3;

struct Output {
  // Twenty work lines filled with the canary, so any byte written outside its expected place shows
  // up.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kScratchLines * WORK_LINE_BYTES, kCanary);
  // Drawing starts two lines down and 64 bytes in, which leaves room to check above and to the
  // left of the origin.
  uint8_t* origin() { return bytes.data() + 2 * WORK_LINE_BYTES + 64; }
};

// Picks the routine at depth × 40 + width class × 4 + flip (depth 0 is 16-bit, 1 is 8-bit), so
// each depth has 40 entries, four flips per width class, and returns the routine's count of lines
// drawn.
uint32_t run_routine(int table, int depth, int h, int flip, const uint8_t* tile, uint32_t row_flags,
                     uint32_t row_mask, Output& out) {
  const uint32_t width_class = sprite_width_class(static_cast<uint32_t>(h));
  // Only widths 0-6 pass a column mask, taken from the table for the routine's depth; wider rows
  // pass 0.
  const uint32_t column_mask = h <= 6 ? (depth == 0 ? shrink_masks[h] : shrink_masks8[h]) : 0;
  return render_jump_tables[table][depth * 40 + width_class * 4 + flip](tile, row_flags, row_mask,
                                                                        column_mask, kBase, out.origin());
}

// Two bits per row: 2 when all 16 pixels are 0, 1 when every pixel is non-zero, 0 for a mixed row;
// a tile of 0x11 bytes gives 0x55555555.
uint32_t row_flags_of(const uint8_t* tile) {
  uint32_t flags = 0;
  for (int r = 0; r < 16; ++r) {
    bool zero = true, full = true;
    for (int i = 0; i < 8; ++i) {
      const uint8_t b = tile[8 * r + i];
      if (b) zero = false;
      if (!(b & 15) || !(b >> 4)) full = false;
    }
    flags |= (zero ? 2u : full ? 1u : 0u) << (2 * r);
  }
  return flags;
}

// The high nibble is the left (even x) pixel, so x 3, y 1 sets the low nibble of byte 9.
void set_nibble(uint8_t* tile, int x, int y, uint8_t v) {
  uint8_t& b = tile[8 * y + x / 2];
  b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | v) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}

class DrawRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every slot is cleared first, so set_depth only has to fill palette 5.
    for (uint32_t i = 0; i < 4096; ++i) converted_palette.slot[i] = 0;
    // 16-bit colours are 0xB000 + 0x11 × v, for example 0xB022 for value 2; these differ from each
    // other and from the 0xC3C3 canary.
    for (uint32_t v = 0; v < 16; ++v) colours[v] = static_cast<uint32_t>(0xB000 + 0x11 * v);
  }
  void set_depth(int depth) {
    for (uint32_t v = 0; v < 16; ++v) {
      // 16-bit routines read a colour from slot; 8-bit routines read index, here 0x40 + v.
      if (depth == 0) converted_palette.slot[kBase + v] = colours[v];
      else converted_palette.index[kBase + v] = static_cast<uint8_t>(0x40 + v);
    }
  }
  uint32_t colour(int depth, uint32_t v) { return depth == 0 ? colours[v] : 0x40 + v; }
  uint32_t colours[16];
};

// One pixel set in an empty tile (tested rows), and one pixel of another value in a full tile
// (opaque rows), at every place of the tile, for every routine of both tables.
TEST_F(DrawRoutines, ImpulsesLandWhereTheSelectionTablesSay) {
  // One mask that draws every row and two masks that shrink the rows.
  const uint32_t row_masks[] = {0xFFFF, shrink_masks[3], shrink_masks[10]};
  int checked = 0;
  for (int depth = 0; depth < 2; ++depth) {
    set_depth(depth);
    const int bytes = depth == 0 ? 2 : 1;
    for (int h = 0; h < 16; ++h) {
      for (int flip = 0; flip < 4; ++flip) {
        const bool mirrored = flip & 1;
        for (uint32_t row_mask : row_masks) {
          for (int opaque = 0; opaque < 2; ++opaque) {
            const std::vector<int> pixels = shown_pixels(depth, h, mirrored, opaque);
            // Every width value h must show exactly h + 1 pixels, or the selection tables disagree
            // with themselves.
            ASSERT_EQ(pixels.size(), static_cast<size_t>(h + 1)) << "depth " << depth << " h " << h;
            const std::vector<int> rows = shown_rows(depth, h, flip, row_mask);
            for (int py = 0; py < 16; ++py) {
              for (int px = 0; px < 16; ++px) {
                uint8_t tile[128];
                // An opaque tile is all value 1 with one pixel of 2; a transparent tile is empty
                // except for one pixel of 9.
                std::memset(tile, opaque ? 0x11 : 0x00, sizeof tile);
                set_nibble(tile, px, py, opaque ? 2 : 9);
                const uint32_t flags = row_flags_of(tile);
                // Expected picture: (line, column) -> colour.
                std::map<std::pair<int, int>, uint32_t> want;
                for (size_t line = 0; line < rows.size(); ++line) {
                  for (size_t col = 0; col < pixels.size(); ++col) {
                    const bool hit = rows[line] == py && pixels[col] == px;
                    // An opaque tile fills every shown row and column; a transparent tile fills
                    // only the place where the impulse row and impulse pixel meet.
                    if (opaque)
                      want[{static_cast<int>(line), static_cast<int>(col)}] = colour(depth, hit ? 2 : 1);
                    else if (hit) want[{static_cast<int>(line), static_cast<int>(col)}] = colour(depth, 9);
                  }
                }
                for (int table = 0; table < 2; ++table) {
                  Output out;
                  // The returned line count must equal the number of rows the mask shows.
                  const uint32_t lines = run_routine(table, depth, h, flip, tile, flags, row_mask, out);
                  ASSERT_EQ(lines, rows.size());
                  // Compare the whole scratch area: written pixels and untouched canaries.
                  for (int line = -2; line < 18; ++line) {
                    // The columns start 32 bytes left of the origin and run past the widest
                    // 16-pixel row, so stray writes on either side are caught.
                    for (int col = -32 / bytes; col < 24; ++col) {
                      const uint8_t* at =
                          out.origin() + line * static_cast<int>(WORK_LINE_BYTES) + col * bytes;
                      const uint32_t got = depth == 0 ? static_cast<uint32_t>(at[0] | (at[1] << 8)) : at[0];
                      const auto it = want.find({line, col});
                      const uint32_t expect =
                          it != want.end() ? it->second : (depth == 0 ? kCanary * 0x101u : kCanary);
                      ASSERT_EQ(got, expect)
                          << "depth " << depth << " h " << h << " flip " << flip << " mask 0x" << std::hex
                          << row_mask << std::dec << " opaque " << opaque << " impulse (" << px << "," << py
                          << ") table " << table << " at line " << line << " col " << col;
                    }
                  }
                  ++checked;
                }
              }
            }
          }
        }
      }
    }
  }
  // 2 depths × 16 widths × 4 flips × 3 masks × 2 tile kinds × 256 impulses × 2 tables = 393216
  // runs.
  EXPECT_EQ(checked, 2 * 16 * 4 * 3 * 2 * 256 * 2);
}

// The selections' own examples.
TEST(DrawSelections, DocumentedExamples) {
  // 16-bit width 0 shows position 8 of shrink_masks[0], and mirroring maps it to source 15 − 8 =
  // 7; the 8-bit byte path shows the odd pixel of byte 4, which is 9, or 7 when mirrored.
  EXPECT_EQ(shown_pixels(0, 0, false, false), std::vector<int>{8});
  EXPECT_EQ(shown_pixels(0, 0, true, false), std::vector<int>{7});
  EXPECT_EQ(shown_pixels(1, 0, false, false), std::vector<int>{9});
  EXPECT_EQ(shown_pixels(1, 0, true, false), std::vector<int>{7});
  EXPECT_EQ(shown_pixels(0, 3, false, false), (std::vector<int>{1, 5, 9, 13}));
  // At width 7 an opaque unmirrored 16-bit row keeps the even pixels, and a row with transparency
  // keeps the odd ones.
  EXPECT_EQ(shown_pixels(0, 7, false, true), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(shown_pixels(0, 7, false, false), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15}));
  EXPECT_EQ(shown_pixels(0, 7, true, true), (std::vector<int>{15, 13, 11, 9, 7, 5, 3, 1}));
  EXPECT_EQ(shown_pixels(0, 7, true, false), (std::vector<int>{15, 13, 11, 9, 7, 5, 3, 1}));
  EXPECT_EQ(shown_rows(0, 15, 0, shrink_masks[0]), std::vector<int>{8});
  EXPECT_EQ(shown_rows(0, 15, 2, shrink_masks[0]), std::vector<int>{7});
  EXPECT_EQ(shown_rows(0, 15, 0, shrink_masks[3]), (std::vector<int>{1, 5, 9, 13}));
  // A vertical flip turns steps 1, 5, 9, 13 into source rows 14, 10, 6, 2.
  EXPECT_EQ(shown_rows(0, 15, 2, shrink_masks[3]), (std::vector<int>{14, 10, 6, 2}));
  EXPECT_EQ(shown_rows(1, 3, 0, shrink_masks[3]), (std::vector<int>{2, 6, 10, 14}));
  EXPECT_EQ(shown_rows(1, 3, 1, shrink_masks[3]), (std::vector<int>{2, 6, 10, 14}));
  EXPECT_EQ(shown_rows(1, 3, 2, shrink_masks[3]), (std::vector<int>{14, 10, 6, 2}));
}

// Random tiles (empty, opaque, mixed rows) through the plain and vectorised tables: the same bytes.
TEST_F(DrawRoutines, VectorisedTableDrawsLikeThePlainOne) {
  std::mt19937 rng(77);
  for (int depth = 0; depth < 2; ++depth) {
    set_depth(depth);
    for (int round = 0; round < 400; ++round) {
      uint8_t tile[128];
      for (int r = 0; r < 16; ++r) {
        // Row kinds: 0 is empty, 1 is opaque with nibbles 1-15, and 2 and 3 are random bytes that
        // may mix transparent and opaque pixels.
        const int kind = static_cast<int>(rng() % 4);
        for (int i = 0; i < 8; ++i) {
          uint8_t b = static_cast<uint8_t>(rng());
          if (kind == 0) b = 0;
          if (kind == 1) b = static_cast<uint8_t>(((b >> 4) % 15 + 1) << 4 | ((b & 15) % 15 + 1));
          tile[8 * r + i] = b;
        }
      }
      // Every fifth tile is made fully opaque, so every row takes the opaque path.
      if (round % 5 == 0) {
        for (auto& b : tile) b = static_cast<uint8_t>(((b >> 4) % 15 + 1) << 4 | ((b & 15) % 15 + 1));
      }
      const uint32_t flags = row_flags_of(tile);
      // A third of the rounds draw every row; the rest use a random shrink mask.
      const uint32_t row_mask = round % 3 == 0 ? 0xFFFF : shrink_masks[rng() % 16];
      for (int h = 0; h < 16; ++h) {
        for (int flip = 0; flip < 4; ++flip) {
          Output plain, vector;
          run_routine(0, depth, h, flip, tile, flags, row_mask, plain);
          run_routine(1, depth, h, flip, tile, flags, row_mask, vector);
          // The plain and vectorised tables must leave identical scratch areas, canaries included.
          ASSERT_EQ(plain.bytes, vector.bytes) << "depth " << depth << " h " << h << " flip " << flip;
        }
      }
    }
  }
}

// The vectorised routines follow a change of the converted palette at once.
TEST_F(DrawRoutines, VectorisedRoutinesFollowPaletteChanges) {
  uint8_t tile[128];
  // Bytes of 0x12 make an opaque tile of pixels 1 and 2; each round gives value 2 a new colour, so
  // a routine that reused a colour from an earlier call would differ from the plain one.
  std::memset(tile, 0x12, sizeof tile);
  const uint32_t flags = row_flags_of(tile);
  for (int depth = 0; depth < 2; ++depth) {
    set_depth(depth);
    for (int round = 0; round < 3; ++round) {
      if (depth == 0) converted_palette.slot[kBase + 2] = 0x4000u + static_cast<uint32_t>(round);
      else converted_palette.index[kBase + 2] = static_cast<uint8_t>(0x90 + round);
      for (int flip = 0; flip < 4; ++flip) {
        Output plain, vector;
        run_routine(0, depth, 15, flip, tile, flags, 0xFFFF, plain);
        run_routine(1, depth, 15, flip, tile, flags, 0xFFFF, vector);
        ASSERT_EQ(plain.bytes, vector.bytes) << "depth " << depth << " round " << round << " flip " << flip;
      }
    }
  }
}

// Whole frames of random sprites: both renderers give the same work buffer in both depths.
TEST(Renderers, SameFrameFromBothRenderers) {
  VideoWorld world(256);
  std::mt19937 rng(5);
  // Random bytes everywhere, then every third tile made opaque and tile 7 emptied, so empty,
  // opaque and mixed rows all appear.
  for (auto& b : world.sprites) b = static_cast<uint8_t>(rng());
  for (uint32_t t = 0; t < 256; t += 3) {
    for (int i = 0; i < 128; ++i) {
      uint8_t& b = world.sprite_tile(t)[i];
      b = static_cast<uint8_t>(((b >> 4) % 15 + 1) << 4 | ((b & 15) % 15 + 1));
    }
  }
  world.fill_sprite_tile(7, 0);
  world.build_flags();
  // Sprites 1-383 with random positions, sizes 0-39, shrink values and tiles, some of them sticky.
  for (uint32_t n = 1; n < 384; ++n) {
    SpriteEntry e{.index = n};
    e.sticky = rng() % 3 == 0;
    e.y_field = rng() & 0x1FF;
    e.size = rng() % 40;
    e.x_field = rng() & 0x1FF;
    e.v = rng() % 2 ? 0xFF : rng() & 0xFF;
    e.h = rng() % 2 ? 15 : rng() & 15;
    vram_put_sprite(e);
    for (uint32_t t = 0; t < 32; ++t) vram_put_tile(n, t, rng() % 300, rng() & 0xFF, rng() & 3, rng() & 3);
  }
  for (int depth = 0; depth < 2; ++depth) {
    video_flags = depth ? VIDEO_FLAG_8BIT : 0;
    fill_test_converted_palette();
    // The buffer is refilled with 0x5A before each renderer so the two results compare byte for
    // byte and untouched areas can be checked.
    std::fill(world.work.begin(), world.work.end(), 0x5A);
    video_render_sprites();
    const std::vector<uint8_t> plain = world.work;
    std::fill(world.work.begin(), world.work.end(), 0x5A);
    video_render_sprites_mmx();
    ASSERT_TRUE(plain == world.work) << "depth " << depth;
    // Nothing outside slot lines -16..239 is touched.
    for (size_t i = 0; i < (FRAME_SLOT_PLAY_LINE - 16) * WORK_LINE_BYTES; ++i) ASSERT_EQ(world.work[i], 0x5A);
    for (size_t i = (FRAME_SLOT_PLAY_LINE + 240) * WORK_LINE_BYTES; i < world.work.size(); ++i)
      ASSERT_EQ(world.work[i], 0x5A);
  }
}

}  // namespace

// Wide rows (widths 8-16) where about half the pixels are transparent, drawn over a random
// destination: both tables keep exactly the same destination pixels and write the same colours.
TEST_F(DrawRoutines, VectorisedWideRowsWithTransparencyMatchThePlainOnes) {
  std::mt19937 rng(4242);
  for (int depth = 0; depth < 2; ++depth) {
    set_depth(depth);
    for (int round = 0; round < 150; ++round) {
      uint8_t tile[128];
      // A zero_share of 1, 2 or 3 sets the chance that a nibble is 0 to that many quarters.
      const int zero_share = 1 + round % 3;  // a nibble is 0 with chance 1/4, 2/4 or 3/4
      for (auto& b : tile) {
        uint8_t v = 0;
        for (int half = 0; half < 2; ++half) {
          const uint8_t nibble =
              static_cast<int>(rng() % 4) < zero_share ? 0 : static_cast<uint8_t>(1 + rng() % 15);
          v = static_cast<uint8_t>((v << 4) | nibble);
        }
        b = v;
      }
      // Every seventh round turns one random row opaque.
      if (round % 7 == 0) std::memset(tile + 8 * (rng() % 16), 0x11, 8);  // an opaque row among them
      const uint32_t flags = row_flags_of(tile);
      const uint32_t row_mask = round % 2 == 0 ? 0xFFFF : shrink_masks[rng() % 16];
      Output background;
      // A random background replaces the canaries, so the destination pixels each table keeps are
      // compared too.
      for (auto& b : background.bytes) b = static_cast<uint8_t>(rng());
      // Only widths 7-15 are drawn here.
      for (int h = 7; h < 16; ++h) {
        for (int flip = 0; flip < 4; ++flip) {
          Output plain = background, vector = background;
          run_routine(0, depth, h, flip, tile, flags, row_mask, plain);
          run_routine(1, depth, h, flip, tile, flags, row_mask, vector);
          ASSERT_EQ(plain.bytes, vector.bytes)
              << "depth " << depth << " h " << h << " flip " << flip << " round " << round;
          // Each run must change something, so the comparison cannot pass when nothing is drawn.
          ASSERT_NE(plain.bytes, background.bytes) << "depth " << depth << " h " << h << " flip " << flip;
        }
      }
    }
  }
}
