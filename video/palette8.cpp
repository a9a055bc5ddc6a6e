// Host palette of 8-bit displays: gives the colours of the palettes that the frame uses entries of
// the display's 256-entry palette, keeping what did not change and matching coarsely when full.
//
// Colours are red, green, blue, 0 bytes from the lowest (as the display's entries hold them).
// Entry 0 is black and never written; entry 255 is always 0xF8F8F8.
#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

constexpr uint32_t kWhite = 0xF8F8F8;
constexpr uint32_t kFullMask = 0xF8F8F8;
constexpr uint32_t kCoarseMasks[3] = {0xE0E0E0, 0xC0C0C0, 0x808080};

inline uint32_t live_get(uint32_t i) { return video_display_entry(i); }
inline void live_set(uint32_t i, uint32_t rgb) { video_display_set_entry(i, rgb); }

// One step lower: 0xF8F8F8 -> 0xF0F0F0, then red, green, blue in turn to three bits.
uint32_t lowered_mask(uint32_t mask) {
  if (mask == kFullMask) return 0xF0F0F0;
  for (int shift = 0; shift < 24; shift += 8) {
    if (((mask >> shift) & 0xFF) != 0xE0) return (mask & ~(0xFFu << shift)) | (0xE0u << shift);
  }
  return mask;
}

// First frame entry whose colour matches q at three, two or one bits per channel; -1 when none.
int coarse_match(uint32_t q, bool& three_bit_failed) {
  three_bit_failed = false;
  for (int k = 0; k < 3; ++k) {
    const uint32_t mk = kCoarseMasks[k];
    for (uint32_t i = 0; i < 256; ++i) {
      if ((pal8_frame_palette[i] & mk) == (q & mk)) return static_cast<int>(i);
    }
    if (k == 0) three_bit_failed = true;
  }
  return -1;
}

}  // namespace

void pal8_allocate() {
  const uint16_t* bank = palette_ram + (palette_bank != 0 ? 4096 : 0);

  // 1. The live palette shows exactly what the last frame used.
  pal8_frame_palette[255] = kWhite;
  for (uint32_t i = 1; i < 256; ++i) live_set(i, pal8_frame_palette[i]);
  for (uint32_t i = 1; i < 255; ++i) pal8_frame_palette[i] = 0;
  pal8_frame_palette[0] = 0;

  // 2. Start the frame.
  uint32_t first = 255, last = 0;
  auto widen = [&](uint32_t i) {
    if (i < first) first = i;
    if (i > last) last = i;
  };
  uint32_t live_start = 1, frame_start = 1;
  bool overflow = false;
  if (pal8_used_count < 16) pal8_match_mask = kFullMask;
  uint32_t mask = pal8_match_mask;

  if (pal8_used_count != 0) {
    // 3. Keep pass.
    bool kept[256] = {};
    bool in_previous[256] = {};
    for (uint32_t i = 0; i < pal8_previous_count && i < 256; ++i) in_previous[pal8_previous_list[i]] = true;
    for (uint32_t i = 0; i < pal8_used_count; ++i) {
      const uint32_t p = pal8_used_list[i];
      if (palette_dirty[p] != 0 || !in_previous[p]) continue;
      kept[p] = true;
      for (uint32_t c = 1; c < 16; ++c) {
        const uint32_t index = converted_palette.index[p * 16 + c];
        if (index != 0) pal8_frame_palette[index] = live_get(index);
      }
    }

    // 4. Backdrop.
    {
      const uint32_t q = colour_table.rgb8[bank[4095] & 0x7FFF] & mask;
      int chosen = -1;
      for (uint32_t i = 0; i < 256; ++i) {
        if (live_get(i) == q) {
          chosen = static_cast<int>(i);
          if (i != 0) pal8_frame_palette[i] = q;
          break;
        }
      }
      if (chosen < 0) {
        for (uint32_t i = 1; i < 255; ++i) {
          if (pal8_frame_palette[i] == 0) {
            chosen = static_cast<int>(i);
            live_set(i, q);
            pal8_frame_palette[i] = q;
            widen(i);
            frame_start = i;
            break;
          }
        }
      }
      if (chosen < 0) {
        // No free entry: the nearest colour already in use (entry 0 stays black).
        bool unused;
        chosen = coarse_match(q, unused);
        if (chosen < 0) chosen = 0;
      }
      converted_palette.index[4095] = static_cast<uint8_t>(chosen);
    }

    // 5. Assign pass.
    bool lowered = false;
    for (uint32_t li = 0; li < pal8_used_count; ++li) {
      const uint32_t p = pal8_used_list[li];
      if (kept[p]) continue;
      palette_dirty[p] = 0;
      for (uint32_t c = 1; c < 16; ++c) {
        const uint32_t q = colour_table.rgb8[bank[p * 16 + c] & 0x7FFF] & mask;
        int chosen = -1;
        if (q == 0) chosen = 0;
        if (chosen < 0) {
          for (uint32_t i = 1; i < 256; ++i) {
            if (live_get(i) == q) {
              chosen = static_cast<int>(i);
              pal8_frame_palette[i] = q;
              break;
            }
          }
        }
        if (chosen < 0 && live_start != 0) {
          uint32_t i = live_start;
          while (i < 256 && live_get(i) != 0) ++i;
          if (i < 256) {
            live_start = i;
            chosen = static_cast<int>(i);
          } else {
            live_start = 0;
          }
        }
        if (chosen < 0 && frame_start != 0) {
          uint32_t i = frame_start;
          while (i < 256 && pal8_frame_palette[i] != 0) ++i;
          if (i < 256) {
            frame_start = i;
            chosen = static_cast<int>(i);
          } else {
            frame_start = 0;
          }
        }
        if (chosen > 0) {
          if (pal8_frame_palette[chosen] != q || live_get(static_cast<uint32_t>(chosen)) != q) {
            live_set(static_cast<uint32_t>(chosen), q);
            pal8_frame_palette[chosen] = q;
            widen(static_cast<uint32_t>(chosen));
          }
        } else if (chosen < 0) {
          // Coarse match: the palette is assigned afresh next frame.
          palette_dirty[p] = 0xFF;
          frame_start = 0;
          bool three_bit_failed;
          chosen = coarse_match(q, three_bit_failed);
          if (three_bit_failed && !lowered) {
            lowered = true;
            overflow = true;
            pal8_match_mask = lowered_mask(pal8_match_mask);
          }
          if (chosen < 0) chosen = 0;
          mask = pal8_match_mask;
        }
        converted_palette.index[p * 16 + c] = static_cast<uint8_t>(chosen);
      }
    }
  }

  // 6. End.
  if (!overflow) {
    for (uint32_t i = 0; i < pal8_used_count; ++i) pal8_previous_list[i] = pal8_used_list[i];
    pal8_previous_count = pal8_used_count;
  } else {
    pal8_previous_count = 0;
  }
  pal8_changed_range = {static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
}
