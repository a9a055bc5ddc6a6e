// Colour conversion: the colour-word-to-host table of 16-bit displays (built from the display's
// channel masks), the converted palette of the current bank, and the RGB table of 8-bit displays.
//
// A colour word holds, per channel, a nibble (red 11-8, green 7-4, blue 3-0) and a low bit
// (red 14, green 13, blue 12); the 5-bit intensity is nibble x 2 + low bit. Bit 15 is ignored.
#include <bit>

#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

inline uint32_t red5(uint32_t w) { return ((w >> 7) & 0x1E) | ((w >> 14) & 1); }
inline uint32_t green5(uint32_t w) { return ((w >> 3) & 0x1E) | ((w >> 13) & 1); }
inline uint32_t blue5(uint32_t w) { return ((w << 1) & 0x1E) | ((w >> 12) & 1); }

// A usable channel mask: 5 or 6 contiguous bits inside 16 bits. Returns the top bit or -1.
int channel_top_bit(uint32_t mask, int& width) {
  width = 0;
  if (mask == 0 || mask > 0xFFFF) return -1;
  const int low = std::countr_zero(mask);
  const uint32_t run = mask >> low;
  if ((run & (run + 1)) != 0) return -1;  // not contiguous
  width = std::popcount(mask);
  return low + width - 1;
}

inline const uint16_t* current_bank() { return palette_ram + (palette_bank != 0 ? 4096 : 0); }

}  // namespace

bool colour_build_table16(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask) {
  int widths[3];
  const int tops[3] = {channel_top_bit(red_mask, widths[0]), channel_top_bit(green_mask, widths[1]),
                       channel_top_bit(blue_mask, widths[2])};
  bool ok = (red_mask & green_mask) == 0 && (red_mask & blue_mask) == 0 && (green_mask & blue_mask) == 0;
  int sixes = 0;
  for (int c = 0; c < 3; ++c) {
    if (tops[c] < 0 || widths[c] < 5 || widths[c] > 6) ok = false;
    if (widths[c] == 6) ++sixes;
  }
  if (sixes > 1 || widths[0] != 5 || widths[2] != 5) ok = false;  // 5-5-5 or 5-6-5 only
  for (int c = 0; c < 3; ++c) colour_table_top_bits[c] = ok ? tops[c] : -1;
  if (!ok) {
    for (auto& e : colour_table.host16) e = 0;
    return false;
  }
  const int rs = tops[0] - 4, gs = tops[1] - 4, bs = tops[2] - 4;
  for (uint32_t w = 0; w < 65536; ++w) {
    colour_table.host16[w] = static_cast<uint16_t>((red5(w) << rs) | (green5(w) << gs) | (blue5(w) << bs));
  }
  return true;
}

uint32_t colour_blend_mask(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask) {
  uint32_t sum = 0;
  for (uint32_t m : {red_mask, green_mask, blue_mask}) sum += (m << 1) & m;
  sum &= 0xFFFF;
  return sum | (sum << 16);
}

void video_build_colour_table16() {
  uint32_t r, g, b;
  video_display_masks(r, g, b);
  colour_build_table16(r, g, b);
}

void video_refresh_all_palettes16() {
  const uint16_t* bank = current_bank();
  for (uint32_t i = 0; i < 4096; ++i) converted_palette.slot[i] = colour_table.host16[bank[i] & 0x7FFF];
}

void video_refresh_dirty_palettes16() {
  const uint16_t* bank = current_bank();
  for (uint32_t p = 0; p < 256; ++p) {
    if (palette_dirty[p] == 0) continue;
    palette_dirty[p] = 0;
    for (uint32_t c = p * 16; c < p * 16 + 16; ++c)
      converted_palette.slot[c] = colour_table.host16[bank[c] & 0x7FFF];
  }
}

void pal8_build_rgb_table() {
  for (uint32_t w = 0; w < 32768; ++w) {
    colour_table.rgb8[w] = (red5(w) << 3) | (green5(w) << 11) | (blue5(w) << 19);
  }
}
