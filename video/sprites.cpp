// Sprite renderer: the walk over the 384 sprite entries of video RAM (chains, shrinking, loop
// modes, auto-animation, bank extension, clipping) and the 80 tile draw routines of each renderer.
//
// Positions are integers: a slot line (negative above the slot) and a column (down to -7, which lands
// in the last pixels of the line above, as a linear index over the work buffer's lines would).
// Nothing is written outside slot lines -16..239 and columns -7..326 of the work buffer.
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

const uint32_t shrink_masks[16] = {0x0100, 0x1010, 0x2084, 0x2222, 0x4892, 0x4A52, 0x552A, 0x5555,
                                   0xAAD5, 0xADB5, 0xB6ED, 0xBBBB, 0xEF7B, 0xEFFB, 0xFF7F, 0xFFFF};
const uint32_t shrink_masks8[8] = {0x1010, 0x2222, 0x5252, 0x5555, 0xD5D5, 0xDBDB, 0xF7F7, 0xFFFF};

namespace {

SpriteDrawLog* draw_log = nullptr;

constexpr uint32_t bits_of(std::initializer_list<int> positions) {
  uint32_t m = 0;
  for (int p : positions) m |= 1u << p;
  return m;
}
constexpr uint32_t kOdd = 0xAAAA;   // positions 1, 3, ..., 15
constexpr uint32_t kEven = 0x5555;  // positions 0, 2, ..., 14

// Positions (0-15 in drawing order) that a row of width h (7-15) drops.
constexpr uint32_t dropped_positions(int depth, int h, bool mirrored, bool opaque) {
  if (depth == 0) {
    switch (h) {
      case 7: return (!mirrored && !opaque) ? kEven : kOdd;
      case 8: return bits_of({1, 3, 5, 7, 10, 12, 14});
      case 9: return bits_of({1, 3, 6, 9, 12, 14});
      case 10: return (!mirrored && opaque) ? bits_of({1, 4, 8, 11, 14}) : bits_of({1, 4, 7, 11, 14});
      case 11: return bits_of({1, 5, 9, 13});
      case 12: return bits_of({3, 8, 13});
      case 13: return (!mirrored && opaque) ? bits_of({5, 11}) : bits_of({4, 11});
      case 14: return (mirrored && !opaque) ? bits_of({8}) : bits_of({7});
      default: return 0;
    }
  }
  switch (h) {
    case 7: return mirrored ? kOdd : kEven;  // the right pixel of every byte
    case 8: return bits_of({1, 3, 5, 7, 10, 12, 14});
    case 9: return bits_of({1, 3, 6, 9, 12, 14});
    case 10: return bits_of({1, 4, 7, 10, 13});
    case 11: return bits_of({1, 5, 9, 13});
    case 12: return (mirrored && opaque) ? bits_of({3, 8, 13}) : bits_of({3, 8, 12});
    case 13: return opaque ? bits_of({5, 13}) : bits_of({4, 12});
    case 14: return bits_of({7});
    default: return 0;
  }
}

// Pixel value at drawing position j of a row (mirrored: source pixel 15 - j).
inline uint32_t row_pixel(const uint8_t* row, int j, bool mirrored) {
  const int source = mirrored ? 15 - j : j;
  const uint8_t b = row[source >> 1];
  return (source & 1) ? (b & 0x0F) : (b >> 4);
}

// Positions selected by a narrow (class 0) column mask.
inline uint32_t narrow_positions(int depth, uint32_t column_mask, bool mirrored) {
  if (depth == 0) return column_mask & 0xFFFF;
  uint32_t positions = 0;
  for (int k = 0; k < 8; ++k) {
    if (column_mask & (1u << k)) positions |= 1u << (mirrored ? 2 * k : 2 * k + 1);
  }
  return positions;
}

template <int Depth>
inline void put(uint8_t* out, int column, uint32_t colour_index) {
  if constexpr (Depth == 0) {
    reinterpret_cast<uint16_t*>(out)[column] = static_cast<uint16_t>(converted_palette.slot[colour_index]);
  } else {
    out[column] = converted_palette.index[colour_index];
  }
}

// One row through the selection: writes the kept positions to consecutive columns.
template <int Depth, bool Tested>
inline void draw_row_selected(const uint8_t* row, uint32_t keep, bool mirrored, uint32_t base, uint8_t* out) {
  int column = 0;
#pragma GCC unroll 16
  for (int j = 0; j < 16; ++j) {
    if (!(keep & (1u << j))) continue;
    const uint32_t value = row_pixel(row, j, mirrored);
    if (!Tested || value != 0) put<Depth>(out, column, base + value);
    ++column;
  }
}

// A narrow row (at most seven selected positions): walks the set bits only.
template <int Depth, bool Tested>
inline void draw_row_sparse(const uint8_t* row, uint32_t keep, bool mirrored, uint32_t base, uint8_t* out) {
  int column = 0;
  while (keep != 0) {
    const int j = __builtin_ctz(keep);
    keep &= keep - 1;
    const uint32_t value = row_pixel(row, j, mirrored);
    if (!Tested || value != 0) put<Depth>(out, column, base + value);
    ++column;
  }
}

// Pixel-pair tables of the vectorised renderer: for a palette's 16 colours, the two pixels of
// every tile byte (left pixel in the high nibble) as one 32-bit (16-bit depth) or 16-bit (8-bit
// depth) value, left pixel lowest. A table is tied to the colours it was built from and rebuilt
// whenever they differ, so it can never show a colour the converted palette no longer holds.
struct PairTables16 {
  uint32_t source[256][16];
  uint32_t pairs[256][256];
  bool built[256];
};
struct PairTables8 {
  uint8_t source[256][16];
  uint16_t pairs[256][256];
  bool built[256];
};
PairTables16 pair_tables16;
PairTables8 pair_tables8;

template <int Depth>
const void* pair_table(uint32_t base) {
  const uint32_t p = (base >> 4) & 0xFF;
  if constexpr (Depth == 0) {
    const uint32_t* colours = converted_palette.slot + base;
    if (!pair_tables16.built[p] || std::memcmp(pair_tables16.source[p], colours, 64) != 0) {
      std::memcpy(pair_tables16.source[p], colours, 64);
      for (uint32_t b = 0; b < 256; ++b) {
        pair_tables16.pairs[p][b] = (colours[b >> 4] & 0xFFFF) | ((colours[b & 15] & 0xFFFF) << 16);
      }
      pair_tables16.built[p] = true;
    }
    return pair_tables16.pairs[p];
  } else {
    const uint8_t* colours = converted_palette.index + base;
    if (!pair_tables8.built[p] || std::memcmp(pair_tables8.source[p], colours, 16) != 0) {
      std::memcpy(pair_tables8.source[p], colours, 16);
      for (uint32_t b = 0; b < 256; ++b) {
        pair_tables8.pairs[p][b] = static_cast<uint16_t>(colours[b >> 4] | (colours[b & 15] << 8));
      }
      pair_tables8.built[p] = true;
    }
    return pair_tables8.pairs[p];
  }
}

// The 16 colours of a row in drawing order, from the pair table, packed into 64-bit words: four
// words of 16-bit pixels or two of 8-bit pixels. `bytes` is the row already byte-reversed when
// mirrored; drawing pair k is then byte k with its two pixels swapped when mirrored.
template <int Depth>
[[gnu::always_inline]] inline void row_colour_words(uint64_t bytes, bool mirrored, const void* table,
                                                    uint64_t* words) {
  auto byte = [&](int k) { return static_cast<uint32_t>(bytes >> (8 * k)) & 0xFF; };
  if constexpr (Depth == 0) {
    const uint32_t* pairs = static_cast<const uint32_t*>(table);
    auto pair = [&](int k) -> uint64_t {
      const uint32_t v = pairs[byte(k)];
      return mirrored ? ((v >> 16) | (v << 16)) : v;
    };
    for (int q = 0; q < 4; ++q) words[q] = pair(2 * q) | (pair(2 * q + 1) << 32);
  } else {
    const uint16_t* pairs = static_cast<const uint16_t*>(table);
    auto pair = [&](int k) -> uint64_t {
      const uint32_t v = pairs[byte(k)];
      return mirrored ? (((v >> 8) | (v << 8)) & 0xFFFF) : v;
    };
    for (int q = 0; q < 2; ++q) {
      words[q] = pair(4 * q) | (pair(4 * q + 1) << 16) | (pair(4 * q + 2) << 32) | (pair(4 * q + 3) << 48);
    }
  }
}

// 0xFF in each of the 16 drawing positions whose colour index is 0 (transparent), one byte per
// position. Drawing position 2k is the high nibble of byte k (the low one when mirrored, after the
// byte reversal).
[[gnu::always_inline]] inline __m128i row_transparent_bytes(uint64_t bytes, bool mirrored) {
  const __m128i packed = _mm_cvtsi64_si128(static_cast<long long>(bytes));
  const __m128i low = _mm_and_si128(packed, _mm_set1_epi8(0x0F));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(packed, 4), _mm_set1_epi8(0x0F));
  const __m128i indices = mirrored ? _mm_unpacklo_epi8(low, high) : _mm_unpacklo_epi8(high, low);
  return _mm_cmpeq_epi8(indices, _mm_setzero_si128());
}

// A full-width opaque row through the pair table: drawing pair k is byte k (byte 7 - k with its
// two pixels swapped when mirrored); written with 64-bit stores of four 16-bit or eight 8-bit pixels.
template <int Depth>
inline void draw_row_wide(const uint8_t* row, bool mirrored, const void* table, uint8_t* out) {
  uint64_t bytes;
  std::memcpy(&bytes, row, 8);
  if (mirrored) bytes = __builtin_bswap64(bytes);
  uint64_t words[4];
  row_colour_words<Depth>(bytes, mirrored, table, words);
  for (int q = 0; q < (Depth == 0 ? 4 : 2); ++q) std::memcpy(out + 8 * q, &words[q], 8);
}

// A full-width row with transparent pixels: the colours come from the pair table as for an
// opaque row, and a byte mask of the zero indices (in drawing order) keeps the destination
// wherever the index is 0, so exactly the non-zero pixels are written.
template <int Depth>
inline void draw_row_wide_tested(const uint8_t* row, bool mirrored, const void* table, uint8_t* out) {
  uint64_t bytes;
  std::memcpy(&bytes, row, 8);
  if (bytes == 0) return;
  if (mirrored) bytes = __builtin_bswap64(bytes);
  const __m128i clear = row_transparent_bytes(bytes, mirrored);  // 0xFF where transparent
  uint64_t words[4];
  row_colour_words<Depth>(bytes, mirrored, table, words);
  if constexpr (Depth == 0) {
    for (int q = 0; q < 2; ++q) {
      const __m128i colours =
          _mm_set_epi64x(static_cast<long long>(words[2 * q + 1]), static_cast<long long>(words[2 * q]));
      const __m128i keep_old = q == 0 ? _mm_unpacklo_epi8(clear, clear) : _mm_unpackhi_epi8(clear, clear);
      __m128i* dst = reinterpret_cast<__m128i*>(out + 16 * q);
      const __m128i old = _mm_loadu_si128(dst);
      _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(keep_old, old), _mm_andnot_si128(keep_old, colours)));
    }
  } else {
    const __m128i colours =
        _mm_set_epi64x(static_cast<long long>(words[1]), static_cast<long long>(words[0]));
    __m128i* dst = reinterpret_cast<__m128i*>(out);
    const __m128i old = _mm_loadu_si128(dst);
    _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, colours)));
  }
}

// Positions kept by a selection, in drawing order (its popcount entries are meaningful).
template <uint32_t Keep>
constexpr std::array<int, 16> kept_positions() {
  std::array<int, 16> a{};
  int n = 0;
  for (int j = 0; j < 16; ++j) {
    if (Keep & (1u << j)) a[n++] = j;
  }
  return a;
}

// A shrunk row (7 to 14 kept positions) through the pair table: the 16 colours of the row are
// formed in drawing order, the kept ones moved to consecutive lanes with constant shifts, and the
// result blended into the destination. Lanes that must not change (index 0 when Tested, and every
// lane past the row's width) keep the destination, so the row writes exactly what the plain one does.
template <int Depth, uint32_t Keep, bool Tested, bool Mirrored>
inline void draw_row_compact(const uint8_t* row, const void* table, uint8_t* out) {
  using Pixel = std::conditional_t<Depth == 0, uint16_t, uint8_t>;
  constexpr int kBits = 8 * sizeof(Pixel);
  constexpr int kLanes = 64 / kBits;   // pixels per 64-bit word
  constexpr int kWords = 16 / kLanes;  // words for all 16 positions
  constexpr uint64_t kLane = (uint64_t{1} << kBits) - 1;
  constexpr int kCount = std::popcount(Keep);
  constexpr int kOutWords = (kCount + kLanes - 1) / kLanes;
  constexpr std::array<int, 16> kSel = kept_positions<Keep>();

  uint64_t bytes;
  std::memcpy(&bytes, row, 8);
  if (Tested && bytes == 0) return;
  if (Mirrored) bytes = __builtin_bswap64(bytes);
  uint64_t colours[4];
  row_colour_words<Depth>(bytes, Mirrored, table, colours);

  // Keep-the-destination mask of the 16 positions (all lanes 0 for an opaque row).
  uint64_t clear[kWords] = {};
  if constexpr (Tested) {
    const __m128i zero = row_transparent_bytes(bytes, Mirrored);
    alignas(16) uint64_t words[4];
    if constexpr (Depth == 0) {
      _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi8(zero, zero));
      _mm_store_si128(reinterpret_cast<__m128i*>(words + 2), _mm_unpackhi_epi8(zero, zero));
    } else {
      _mm_store_si128(reinterpret_cast<__m128i*>(words), zero);
    }
    for (int q = 0; q < kWords; ++q) clear[q] = words[q];
  }

  uint64_t packed_colours[4] = {0, 0, 0, 0};
  uint64_t keep_old[4] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
#pragma GCC unroll 16
  for (int c = 0; c < kCount; ++c) {
    const int j = kSel[c];
    const int from = kBits * (j % kLanes);
    const int to = kBits * (c % kLanes);
    packed_colours[c / kLanes] |= ((colours[j / kLanes] >> from) & kLane) << to;
    keep_old[c / kLanes] &= ~(kLane << to) | (((clear[j / kLanes] >> from) & kLane) << to);
  }

  if constexpr (kOutWords == 1) {
    uint64_t old;
    std::memcpy(&old, out, 8);
    const uint64_t w = (old & keep_old[0]) | (packed_colours[0] & ~keep_old[0]);
    std::memcpy(out, &w, 8);
  } else {
#pragma GCC unroll 2
    for (int v = 0; v < (kOutWords + 1) / 2; ++v) {
      const __m128i colour_v = _mm_set_epi64x(static_cast<long long>(packed_colours[2 * v + 1]),
                                              static_cast<long long>(packed_colours[2 * v]));
      const __m128i keep_v = _mm_set_epi64x(static_cast<long long>(keep_old[2 * v + 1]),
                                            static_cast<long long>(keep_old[2 * v]));
      __m128i* dst = reinterpret_cast<__m128i*>(out + 16 * v);
      const __m128i old = _mm_loadu_si128(dst);
      _mm_storeu_si128(dst, _mm_or_si128(_mm_and_si128(keep_v, old), _mm_andnot_si128(keep_v, colour_v)));
    }
  }
}

// The draw routine of one depth (0 = 16-bit, 1 = 8-bit), width class, flip and renderer.
template <int Depth, int Class, int Flip, bool Vector>
uint32_t draw_tile(const uint8_t* tile, uint32_t row_flags, uint32_t row_mask, uint32_t column_mask,
                   uint32_t base, uint8_t* out) {
  constexpr bool mirrored = (Flip & 1) != 0;
  constexpr bool vflip = (Flip & 2) != 0;
  constexpr int h = Class == 0 ? 0 : Class + 6;
  constexpr size_t line_bytes = WORK_LINE_BYTES;
  // 8-bit narrow routines without the vertical flip read the row mask from bit 15 down.
  constexpr bool mask_from_top = Depth == 1 && Class == 0 && !vflip;
  constexpr bool vector_opaque = Vector && Class == 9 && !(Depth == 1 && mirrored);
  constexpr bool vector_shrunk_opaque = Vector && Class != 0 && Class != 9 && !(Depth == 1 && mirrored);
  constexpr uint32_t kKeepOpaque = Class == 0 ? 0 : 0xFFFF & ~dropped_positions(Depth, h, mirrored, true);
  constexpr uint32_t kKeepTested = Class == 0 ? 0 : 0xFFFF & ~dropped_positions(Depth, h, mirrored, false);

  if constexpr (Class == 9) {
    if (row_mask == 0xFFFF && row_flags == SPRITE_ROWS_ALL_OPAQUE) {
      [[maybe_unused]] const void* table = Vector ? pair_table<Depth>(base) : nullptr;
      for (int i = 0; i < 16; ++i) {
        const uint8_t* row = tile + 8 * (vflip ? 15 - i : i);
        if constexpr (Vector) {
          draw_row_wide<Depth>(row, mirrored, table, out);
        } else {
          draw_row_selected<Depth, false>(row, 0xFFFF, mirrored, base, out);
        }
        out += line_bytes;
      }
      return 16;
    }
  }

  uint32_t keep_opaque, keep_tested;
  if constexpr (Class == 0) {
    keep_opaque = keep_tested = narrow_positions(Depth, column_mask, mirrored);
  } else {
    keep_opaque = 0xFFFF & ~dropped_positions(Depth, h, mirrored, true);
    keep_tested = 0xFFFF & ~dropped_positions(Depth, h, mirrored, false);
  }

  [[maybe_unused]] const void* table = nullptr;
  uint32_t lines = 0;
  for (int i = 0; i < 16; ++i) {
    const int bit = mask_from_top ? 15 - i : i;
    if (!(row_mask & (1u << bit))) continue;
    const int source_row = vflip ? 15 - i : i;
    const uint32_t flags = (row_flags >> (2 * source_row)) & 3;
    const uint8_t* row = tile + 8 * source_row;
    if constexpr (Class == 0) {
      if (flags == 1) {
        draw_row_sparse<Depth, false>(row, keep_opaque, mirrored, base, out);
      } else if (flags == 0) {
        draw_row_sparse<Depth, true>(row, keep_tested, mirrored, base, out);
      }
    } else if (flags == 1) {
      if constexpr (vector_opaque) {
        if (table == nullptr) table = pair_table<Depth>(base);
        draw_row_wide<Depth>(row, mirrored, table, out);
      } else if constexpr (vector_shrunk_opaque) {
        if (table == nullptr) table = pair_table<Depth>(base);
        draw_row_compact<Depth, kKeepOpaque, false, mirrored>(row, table, out);
      } else {
        draw_row_selected<Depth, false>(row, keep_opaque, mirrored, base, out);
      }
    } else if (flags == 0) {
      if constexpr (Vector && Class == 9) {
        if (table == nullptr) table = pair_table<Depth>(base);
        draw_row_wide_tested<Depth>(row, mirrored, table, out);
      } else if constexpr (Vector && Class != 0) {
        if (table == nullptr) table = pair_table<Depth>(base);
        draw_row_compact<Depth, kKeepTested, true, mirrored>(row, table, out);
      } else {
        draw_row_selected<Depth, true>(row, keep_tested, mirrored, base, out);
      }
    }
    out += line_bytes;
    ++lines;
  }
  return lines;
}

template <bool Vector, size_t... I>
constexpr std::array<SpriteDrawRoutine, 80> make_table(std::index_sequence<I...>) {
  return {&draw_tile<static_cast<int>(I / 40), static_cast<int>((I % 40) / 4), static_cast<int>(I % 4),
                     Vector>...};
}

}  // namespace

const std::array<SpriteDrawRoutine, 80> render_jump_tables[2] = {
    make_table<false>(std::make_index_sequence<80>{}), make_table<true>(std::make_index_sequence<80>{})};

namespace {

// What the walk hands on for every tile that is drawn.
struct TileDraw {
  uint32_t tile;         // tile number (offset / 128)
  const uint8_t* bytes;  // its 128 bytes
  uint32_t row_flags;
  int32_t line;  // slot line of the top
  int32_t x;
  uint32_t lines;
  uint32_t row_mask;
  uint32_t width_class;
  uint32_t column_mask;  // class 0 only
  uint32_t flip;
  uint32_t palette;
};

bool frame_slot_usable() {
  return work_buffer != nullptr && frame_slot_line >= 16 &&
         (static_cast<uint64_t>(frame_slot_line) + 240) * WORK_LINE_BYTES <= WORK_BUFFER_SIZE;
}

// The sprite walk; calls on_tile for every tile that would be drawn, in drawing order.
template <int Depth, typename OnTile>
void sprite_walk(OnTile&& on_tile) {
  sprite_chain_count = 0;
  const uint32_t anim8 = anim_counter8;
  const uint32_t anim12 = anim_counter12;
  const uint32_t store_size = rom_set.sprite_tiles_size;
  const uint8_t* store = sprite_tiles;
  const uint32_t* row_flags_table = rom_set.sprite_row_flags;
  const bool have_store = store != nullptr && row_flags_table != nullptr && store_size >= 128;
  const uint32_t bank_mask = video_tile_bank_mask;
  const uint32_t wrap = video_tile_wrap;
  const bool keep_count = video_keep_tile_count != 0;
  constexpr int64_t ppl = Depth == 0 ? 512 : 1024;  // pixels per work-buffer line
  constexpr int64_t top = -15 * ppl;
  constexpr int64_t bottom = 224 * ppl;

  for (uint32_t n = 0; n < 384; ++n) {
    const uint32_t y_word = video_ram[0x8200 + n];
    if (y_word == 0 || (y_word & 0x40)) continue;
    const uint32_t v = video_ram[0x8000 + n] & 0xFF;
    const uint32_t size = y_word & 0x3F;
    if (v == 0 || size == 0) continue;

    const uint8_t chain = sprite_chain_count++;
    const bool hidden = sprite_hide_enable != 0 && ((sprite_hide_bits[chain >> 5] >> (chain & 31)) & 1);

    int32_t x = static_cast<int32_t>(video_ram[0x8400 + n] >> 7);
    if (x >= 320) x -= 512;
    int32_t y = 0x1F0 - static_cast<int32_t>(y_word >> 7);
    if (y > 256) y -= 512;

    int mode;
    uint32_t count;
    if (size < 32) {
      mode = 0;
      count = (keep_count || v == 0xFF) ? size : (size * 256 + v) / (v + 1);
      if (count > 32) count = 32;
    } else if (size == 32 && v < 0xFF) {
      mode = 1;
      count = 32;
    } else {
      mode = 2;
      count = 32;
      while (y < -16) y += static_cast<int32_t>((v + 1) * 2);
    }
    const int32_t loop_lines = static_cast<int32_t>((v + 1) * 2);

    uint32_t m = n;
    for (;;) {
      if (x >= 320) x -= 512;
      const uint32_t h = (video_ram[0x8000 + m] >> 8) & 0x0F;
      if (!hidden && x >= -7 && x < 312) {
        const uint32_t width_class = sprite_width_class(h);
        const uint32_t column_mask = h <= 6 ? (Depth == 0 ? shrink_masks[h] : shrink_masks8[h]) : 0;
        int32_t acc = 16;
        int32_t line = y;
        for (uint32_t t = 0; t < count; ++t) {
          uint32_t lines = 16, row_mask = 0xFFFF;
          if (v != 0xFF) {
            int32_t r = static_cast<int32_t>(v >> 4);
            acc -= 15 - static_cast<int32_t>(v & 15);
            if (acc < 0) {
              acc += 16;
              r -= 1;
            }
            if (r < 0) {
              lines = 0;
            } else {
              lines = static_cast<uint32_t>(r) + 1;
              row_mask = shrink_masks[r];
            }
          }
          if (mode == 1 && t == 16) line -= loop_lines;
          if (lines == 0) continue;

          const int64_t p = static_cast<int64_t>(line) * ppl + x;
          if (p < top) {
            line += static_cast<int32_t>(lines);
            continue;
          }
          if (p > bottom) {
            if (mode == 0) line -= 512;
            else if (mode == 2) line -= loop_lines;
            line += static_cast<int32_t>(lines);
            continue;
          }
          const uint32_t attributes = video_ram[64 * m + 2 * t + 1];
          const uint32_t palette = attributes >> 8;
          if (v != 0xFF && palette == 0) {
            line += static_cast<int32_t>(lines);
            continue;
          }
          uint32_t tile = video_ram[64 * m + 2 * t];
          switch ((attributes >> 2) & 3) {
            case 1: tile ^= anim8 & 3; break;
            case 2: tile ^= anim8 & 7; break;
            case 3: tile ^= anim12 & 15; break;
            default: break;
          }
          tile += (attributes & 0xFF & bank_mask) * 4096;
          uint32_t offset = tile * 128;
          if (offset >= store_size) {
            offset -= wrap;
            if (offset >= store_size) offset = 0;
          }
          // A tile must lie wholly inside the store; without a store nothing is drawn.
          if (!have_store || offset > store_size - 128) {
            line += static_cast<int32_t>(lines);
            continue;
          }
          const uint32_t row_flags = row_flags_table[offset / 128];
          if (row_flags == SPRITE_ROWS_ALL_EMPTY) {
            line += static_cast<int32_t>(lines);
            continue;
          }
          on_tile(TileDraw{offset / 128, store + offset, row_flags, line, x, lines, row_mask, width_class,
                           column_mask, attributes & 3, palette});
          line += static_cast<int32_t>(lines);
        }
      }
      x += static_cast<int32_t>(h) + 1;
      if (m + 1 < 384 && (video_ram[0x8200 + m + 1] & 0x40)) {
        ++m;
      } else {
        break;
      }
    }
    n = m;
  }
}

template <int Depth>
void fill_backdrop_and_guards() {
  constexpr int bytes = Depth == 0 ? 2 : 1;
  uint8_t* slot = work_buffer + static_cast<size_t>(frame_slot_line) * WORK_LINE_BYTES;
  // Neighbours that the blitters read around the picture: the line above, the line below and the
  // pixels right of each line start cleared, so a frame never shows what an older frame left there.
  std::memset(slot - WORK_LINE_BYTES, 0, 320 * bytes);
  std::memset(slot + FRAME_LINES * WORK_LINE_BYTES, 0, 320 * bytes);
  for (uint32_t y = 0; y < FRAME_LINES; ++y) {
    uint8_t* line = slot + y * WORK_LINE_BYTES;
    std::memset(line + 312 * bytes, 0, 8 * bytes);
    if constexpr (Depth == 0) {
      const uint16_t colour = static_cast<uint16_t>(converted_palette.slot[4095]);
      uint16_t* px = reinterpret_cast<uint16_t*>(line);
      for (uint32_t x = PICTURE_FIRST_PIXEL; x < PICTURE_FIRST_PIXEL + PICTURE_WIDTH; ++x) px[x] = colour;
    } else {
      std::memset(line + PICTURE_FIRST_PIXEL, converted_palette.index[4095], PICTURE_WIDTH);
    }
  }
}

template <int Depth, bool Vector>
void render_sprites() {
  if (!frame_slot_usable()) return;
  fill_backdrop_and_guards<Depth>();
  const std::array<SpriteDrawRoutine, 80>& table = render_jump_tables[Vector ? 1 : 0];
  uint8_t* slot = work_buffer + static_cast<size_t>(frame_slot_line) * WORK_LINE_BYTES;
  sprite_walk<Depth>([&](const TileDraw& d) {
    if (draw_log != nullptr && draw_log->count < draw_log->capacity) {
      draw_log->records[draw_log->count++] =
          SpriteDrawRecord{d.tile, d.line, d.x, d.lines, d.row_mask, d.width_class, d.flip, d.palette};
    }
    uint8_t* out = slot + static_cast<ptrdiff_t>(d.line) * WORK_LINE_BYTES +
                   static_cast<ptrdiff_t>(d.x) * (Depth == 0 ? 2 : 1);
    table[Depth * 40 + d.width_class * 4 + d.flip](d.bytes, d.row_flags, d.row_mask, d.column_mask,
                                                   d.palette * 16, out);
  });
}

}  // namespace

void video_set_sprite_draw_log(SpriteDrawLog* log) { draw_log = log; }

namespace {
template <bool Vector>
void render_sprites_at_depth() {
  if (video_flags & VIDEO_FLAG_8BIT) {
    render_sprites<1, Vector>();
  } else {
    render_sprites<0, Vector>();
  }
}
}  // namespace

void video_render_sprites() { render_sprites_at_depth<false>(); }
void video_render_sprites_mmx() { render_sprites_at_depth<true>(); }

namespace {
inline void add_used_palette(uint32_t palette) {
  for (uint32_t i = pal8_used_count; i-- > 0;) {
    if (pal8_used_list[i] == palette) return;
  }
  if (pal8_used_count < 256) pal8_used_list[pal8_used_count++] = static_cast<uint8_t>(palette);
}
}  // namespace

void pal8_collect_sprite_palettes() {
  pal8_used_count = 0;
  sprite_walk<1>([](const TileDraw& d) { add_used_palette(d.palette); });
}

void pal8_collect_fix_palettes() {
  const uint8_t* flags = rom_set.fix_tile_flags;
  if (flags == nullptr || fix_tiles_active == nullptr) return;
  const uint32_t base =
      (fix_tiles != nullptr && fix_tiles_active == fix_tiles + FIX_TILES_HALF_BYTES) ? 16384 : 0;
  for (uint32_t c = 0; c < 40; ++c) {
    for (uint32_t r = 2; r < 30; ++r) {
      const uint32_t cell = video_ram[0x7000 + 32 * c + r];
      if (flags[base + (cell & 0xFFF)] & FIX_TILE_EMPTY) continue;
      add_used_palette(cell >> 12);
    }
  }
}
