// Internals shared by the video routines and their tests; not part of the subsystem's face.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The display facts the video routines read (pitch and channel masks), in one place so that
// the routines do not depend on how the display object stores them.
int32_t video_display_pitch();
void video_display_masks(uint32_t& red, uint32_t& green, uint32_t& blue);
// The display's host palette entries as red | green << 8 | blue << 16 (flags byte 0).
uint32_t video_display_entry(uint32_t index);
void video_display_set_entry(uint32_t index, uint32_t rgb);

// Builds the 16-bit colour table for the given channel masks. Only 5-5-5 and 5-6-5 layouts are
// accepted (contiguous, non-overlapping masks within 16 bits: red and blue five bits, green five or
// six, in any order); anything else (a mask of 0 included) leaves every entry 0 and returns false.
bool colour_build_table16(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);
// blend_mask for the given channel masks.
uint32_t colour_blend_mask(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);

// One entry of the sprite draw log (a test seam): filled only while a log is installed.
struct SpriteDrawRecord {
  uint32_t tile;      // tile number after animation, bank extension and wrap
  int32_t line;       // slot line of the tile's top (may be negative)
  int32_t x;          // pixel column of the tile's left edge
  uint32_t lines;     // lines the tile takes
  uint32_t row_mask;  // row mask handed to the draw routine
  uint32_t width_class;
  uint32_t flip;
  uint32_t palette;
};
struct SpriteDrawLog {
  SpriteDrawRecord* records;
  size_t capacity;
  size_t count;
};
// Installs (or with nullptr removes) the draw log.
void video_set_sprite_draw_log(SpriteDrawLog* log);

// Draw routine signature of the render tables: tile bytes, row flags, row mask, column mask,
// colour base (index of the palette's first converted_palette slot), output pixel index into the
// work buffer (line x pixels per line + column). Returns the lines covered.
using SpriteDrawRoutine = uint32_t (*)(const uint8_t* tile, uint32_t row_flags, uint32_t row_mask,
                                       uint32_t column_mask, uint32_t colour_base, uint8_t* out);

// The two tables of 80 draw routines (plain, then vectorised): index depth x 40 + width class x 4
// + flip, depth 0 for 16-bit and 1 for 8-bit, flip 1 horizontal and 2 vertical.
extern const std::array<SpriteDrawRoutine, 80> render_jump_tables[2];

// Width class of a horizontal shrink value h (0-15).
constexpr uint32_t sprite_width_class(uint32_t h) { return h <= 6 ? 0 : h - 6; }
