// Tile flag tables (built at game start) and the fix layer (the 40x28 grid of 8x8 tiles drawn over
// the sprites).
#include <cstring>

#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

// Each tile has 64 one-byte pixels: all zero marks it empty, none zero marks it opaque, and a mix
// leaves flag 0. The table is cleared first, so with no tile store every flag stays 0.
void video_build_fix_tile_flags() {
  uint8_t* flags = rom_set.fix_tile_flags;
  if (flags == nullptr) return;
  std::memset(flags, 0, FIX_TILE_FLAGS_BYTES);
  if (fix_tiles == nullptr) return;
  for (uint32_t n = 0; n < FIX_TILE_FLAGS_BYTES; ++n) {
    const uint8_t* tile = fix_tiles + 64 * n;
    int zeros = 0;
    for (int i = 0; i < 64; ++i) zeros += tile[i] == 0;
    if (zeros == 64) flags[n] = FIX_TILE_EMPTY;
    else if (zeros == 0) flags[n] = FIX_TILE_OPAQUE;
  }
}

// Each 128-byte tile holds 16 rows of 8 bytes; row r sets bits 2r..2r+1 of its word. For example,
// a tile whose only empty row is row 0 gets 0x2.
void video_build_sprite_row_flags() {
  uint32_t* flags = rom_set.sprite_row_flags;
  if (flags == nullptr) return;
  const uint32_t tiles = rom_set.sprite_tiles_size / 128;
  std::memset(flags, 0, static_cast<size_t>(tiles) * 4);
  if (sprite_tiles == nullptr) return;
  for (uint32_t t = 0; t < tiles; ++t) {
    const uint8_t* tile = sprite_tiles + static_cast<size_t>(t) * 128;
    uint32_t word = 0;
    for (int r = 0; r < 16; ++r) {
      const uint8_t* row = tile + 8 * r;
      bool all_zero = true, all_set = true;
      for (int i = 0; i < 8; ++i) {
        if (row[i] != 0) all_zero = false;
        // A row counts as opaque only if both 4-bit pixels of every byte are non-zero; a byte 0x10
        // has a transparent right pixel.
        if ((row[i] & 0x0F) == 0 || (row[i] & 0xF0) == 0) all_set = false;
      }
      if (all_zero) word |= 2u << (2 * r);
      else if (all_set) word |= 1u << (2 * r);
    }
    flags[t] = word;
  }
}

namespace {

template <int Depth>
void draw_fix_layer(uint32_t first_line) {
  const uint8_t* flags_table = rom_set.fix_tile_flags;
  if (work_buffer == nullptr || flags_table == nullptr || fix_tiles_active == nullptr) return;
  // The frame must fit: with FRAME_LINES lines from first_line, the last line must lie inside the
  // work buffer, or nothing is drawn.
  if ((static_cast<uint64_t>(first_line) + FRAME_LINES) * WORK_LINE_BYTES > WORK_BUFFER_SIZE) return;
  // When the second half of the tiles is active, the upper half of the flags table, from 16384, is
  // used.
  fix_flags_base = (fix_tiles != nullptr && fix_tiles_active == fix_tiles + FIX_TILES_HALF_BYTES) ? 16384 : 0;
  const uint8_t* flags = flags_table + fix_flags_base;
  uint8_t* slot = work_buffer + static_cast<size_t>(first_line) * WORK_LINE_BYTES;
  for (uint32_t c = 0; c < 40; ++c) {
    // Cells are stored 32 per column from 0x7000; rows 2..29 are visible, and row 2 lands on the
    // slot's first line.
    for (uint32_t r = 2; r < 30; ++r) {
      const uint32_t cell = video_ram[0x7000 + 32 * c + r];
      const uint32_t tile = cell & 0xFFF;
      const uint8_t flag = flags[tile];
      if (flag & FIX_TILE_EMPTY) continue;
      const bool opaque = (flag & FIX_TILE_OPAQUE) != 0;
      const uint8_t* pixels = fix_tiles_active + 64 * tile;
      // For example, cell 0x3005 draws tile 5 with colours 48..63.
      const uint32_t base = (cell >> 12) * 16;
      uint8_t* out = slot + (8 * (r - 2)) * WORK_LINE_BYTES + 8 * c * (Depth == 0 ? 2 : 1);
      for (int y = 0; y < 8; ++y, out += WORK_LINE_BYTES, pixels += 8) {
        for (int x = 0; x < 8; ++x) {
          const uint8_t value = pixels[x];
          // In a tile that is not opaque, index-0 pixels leave the sprites beneath showing.
          if (!opaque && value == 0) continue;
          if constexpr (Depth == 0) {
            reinterpret_cast<uint16_t*>(out)[x] =
                static_cast<uint16_t>(converted_palette.slot[base + (value & 15)]);
          } else {
            out[x] = converted_palette.index[base + (value & 15)];
          }
        }
      }
    }
  }
}

}  // namespace

void video_draw_fix_layer16() { draw_fix_layer<0>(frame_slot_line); }
// The 8-bit layer always draws at the fixed play line, not at frame_slot_line.
void video_draw_fix_layer8() { draw_fix_layer<1>(FRAME_SLOT_PLAY_LINE); }
