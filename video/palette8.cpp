// Host palette of 8-bit displays: gives the colours of the palettes that the frame uses entries of
// the display's 256-entry palette, keeping what did not change and matching coarsely when full.
//
// Colours are red, green, blue, 0 bytes from the lowest (as the display's entries hold them).
// Entry 0 is black and never written; entry 255 is always 0xF8F8F8.
#include <emmintrin.h>

#include <cstring>

#include "video/display.h"
#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

constexpr uint32_t kWhite = 0xF8F8F8;
constexpr uint32_t kFullMask = 0xF8F8F8;
constexpr uint32_t kCoarseMasks[3] = {0xE0E0E0, 0xC0C0C0, 0x808080};

static_assert(sizeof(PaletteEntry) == 4, "palette entries are searched as 32-bit words");

// The live palette is the display's entries (red, green, blue, flags bytes); flags are ignored.
inline const uint8_t* live_bytes() { return reinterpret_cast<const uint8_t*>(display.entries); }
inline uint32_t live_get(uint32_t i) {
  uint32_t v;
  std::memcpy(&v, live_bytes() + 4 * i, 4);
  return v & 0xFFFFFF;
}
inline void live_set(uint32_t i, uint32_t rgb) {
  display.entries[i] = PaletteEntry{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                    static_cast<uint8_t>(rgb >> 16), 0};
}

// First index i in [from, 256) of a table of 256 32-bit entries with (entry AND mask) == value
// (value already masked); -1 when none. Four entries per step.
int find_entry(const uint8_t* table, uint32_t from, uint32_t value, uint32_t mask) {
  uint32_t i = from;
  auto scalar = [&](uint32_t k) {
    uint32_t v;
    std::memcpy(&v, table + 4 * k, 4);
    return (v & mask) == value;
  };
  for (; i < 256 && (i & 3) != 0; ++i) {
    if (scalar(i)) return static_cast<int>(i);
  }
  const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
  const __m128i q = _mm_set1_epi32(static_cast<int>(value));
  for (; i < 256; i += 4) {
    const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 4 * i)), m);
    const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, q)));
    if (hits != 0)
      return static_cast<int>(i + static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(hits))));
  }
  return -1;
}
inline const uint8_t* frame_bytes() { return reinterpret_cast<const uint8_t*>(pal8_frame_palette); }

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
    const int found = find_entry(frame_bytes(), 0, q & mk, mk);
    if (found >= 0) return found;
    if (k == 0) three_bit_failed = true;
  }
  return -1;
}

// A free (black) entry of a table from `start` on, or -1. The search goes on from the entry found
// next time; once none is left `start` becomes 0 and later colours do not search again.
int take_free(const uint8_t* table, uint32_t& start, uint32_t mask) {
  if (start == 0) return -1;
  const int i = find_entry(table, start, 0, mask);
  start = i > 0 ? static_cast<uint32_t>(i) : 0;
  return i > 0 ? i : -1;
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
      int chosen = find_entry(live_bytes(), 0, q, 0xFFFFFF);
      if (chosen > 0) pal8_frame_palette[chosen] = q;
      if (chosen < 0) {
        const int i = find_entry(frame_bytes(), 1, 0, 0xFFFFFFFF);
        if (i > 0 && i < 255) {
          chosen = i;
          live_set(static_cast<uint32_t>(i), q);
          pal8_frame_palette[i] = q;
          widen(static_cast<uint32_t>(i));
          frame_start = static_cast<uint32_t>(i);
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
          chosen = find_entry(live_bytes(), 1, q, 0xFFFFFF);
          if (chosen > 0) pal8_frame_palette[chosen] = q;
        }
        if (chosen < 0) chosen = take_free(live_bytes(), live_start, 0xFFFFFF);
        if (chosen < 0) chosen = take_free(frame_bytes(), frame_start, 0xFFFFFFFF);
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
