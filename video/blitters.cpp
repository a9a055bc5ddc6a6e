// Blitters: copy the 304x224 picture of the frame slot to the locked surface at `blit_dest`, in one
// of seven looks. The "_mmx" routines are the vectorised ones (SSE2); the others are plain C++.
//
// Every routine writes only the picture rectangle and steps lines by the display's pitch. Source
// neighbours outside the picture (the pixel right of a line, the line below the slot, the last pixel
// of the line above the slot) are cleared or drawn by the sprite renderer of the same frame.
//
// The routines of one look share a template over the pixel type; each public routine is one
// instance, so no option is tested inside the loops.
#include <emmintrin.h>

#include <cassert>
#include <cstdint>
#include <cstring>

#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

constexpr int kWidth = 304;
constexpr int kLines = 224;

// Where a blitter reads and writes: the frame slot, the surface and its pitch.
template <typename Pixel>
struct Blit {
  const uint8_t* src;  // picture pixel 0 of slot line 0
  uint8_t* dst;        // first pixel of the surface
  ptrdiff_t pitch;
  uint32_t mask;  // blend_mask (low half used per 16-bit pixel)

  // Picture pixel 0 of slot line y (y may be -1 or 224: the neighbour lines).
  const Pixel* source(int y) const {
    return reinterpret_cast<const Pixel*>(src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES);
  }
  Pixel* display(int line, int column) const {
    return reinterpret_cast<Pixel*>(dst + line * pitch + column * static_cast<ptrdiff_t>(sizeof(Pixel)));
  }
};

template <typename Pixel>
Blit<Pixel> blit_setup() {
  Blit<Pixel> b;
  b.src = work_buffer + static_cast<size_t>(frame_slot_line) * WORK_LINE_BYTES +
          PICTURE_FIRST_PIXEL * sizeof(Pixel);
  b.dst = blit_dest;
  b.pitch = video_display_pitch();
  b.mask = blend_mask;
  return b;
}

// The 1x looks: source line y goes to display line 8 + y, or 16 + 2y on the 320x480 scanline display.
inline int copy_line_of(int y, bool scanlines) { return scanlines ? 16 + 2 * y : 8 + y; }

// The 2x looks: line(y, source line, upper display line, lower display line) for every picture line;
// source line y goes to display lines 16 + 2y and 17 + 2y from column 16.
template <typename Pixel, typename Line>
inline void for_each_doubled_line(const Blit<Pixel>& b, Line&& line) {
  for (int y = 0; y < kLines; ++y) line(y, b.source(y), b.display(16 + 2 * y, 16), b.display(17 + 2 * y, 16));
}

// The 8-bit vectorised routines expect the first line of the picture on a 32-byte boundary, as on
// the surfaces the platform layer allocates. They never move the picture to reach one: on any
// other destination they draw at the defined place all the same (Debug builds stop here).
[[maybe_unused]] constexpr uintptr_t kLineAlignment = 32;  // read only by the assert
inline void expect_aligned_first_line(const void* line) {
  assert((reinterpret_cast<uintptr_t>(line) & (kLineAlignment - 1)) == 0 &&
         "8-bit vectorised blit to a first line that is not 32-byte aligned");
  (void)line;
}

inline uint32_t avg32(uint32_t a, uint32_t b, uint32_t m) { return (a & b) + (((a ^ b) & m) >> 1); }
inline uint32_t half32(uint32_t p, uint32_t m) { return (p & m) >> 1; }
// Two 16-bit pixels as one 32-bit word, the first lowest (the plain routines' way of blending).
inline uint32_t pair16(const uint16_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 16);
}
inline void put_pair16(uint16_t* p, uint32_t v) {
  p[0] = static_cast<uint16_t>(v);
  p[1] = static_cast<uint16_t>(v >> 16);
}
inline void store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline __m128i vavg16(__m128i a, __m128i b, __m128i m) {
  return _mm_add_epi16(_mm_and_si128(a, b), _mm_srli_epi16(_mm_and_si128(_mm_xor_si128(a, b), m), 1));
}
inline __m128i vhalf16(__m128i p, __m128i m) { return _mm_srli_epi16(_mm_and_si128(p, m), 1); }
inline __m128i vload(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void vstore(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Packed operations on 16-bit and 8-bit pixels (eight or sixteen per 128-bit value).
template <typename Pixel>
struct Lanes;
template <>
struct Lanes<uint16_t> {
  static constexpr int kPixels = 8;
  static __m128i unpacklo(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
  static __m128i unpackhi(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
  static __m128i cmpeq(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
  // v moved up by one pixel, `first` in pixel 0.
  static __m128i shift_in(__m128i v, uint16_t first) {
    return _mm_insert_epi16(_mm_slli_si128(v, 2), first, 0);
  }
};
template <>
struct Lanes<uint8_t> {
  static constexpr int kPixels = 16;
  static __m128i unpacklo(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
  static __m128i unpackhi(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
  static __m128i cmpeq(__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); }
  static __m128i shift_in(__m128i v, uint8_t first) {
    return _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(first));
  }
};

// Stores a and b interleaved pixel by pixel (a0 b0 a1 b1 ...) at out: two 128-bit values.
template <typename Pixel>
inline void store_interleaved(Pixel* out, __m128i a, __m128i b) {
  vstore(out, Lanes<Pixel>::unpacklo(a, b));
  vstore(out + Lanes<Pixel>::kPixels, Lanes<Pixel>::unpackhi(a, b));
}

// ---- interpolated line H: H[2s] = p(s), H[2s+1] = avg(p(s), p(s+1)), s = 0..303 ----
inline void interp_line_plain(const uint16_t* p, uint16_t* h, uint32_t m) {
  for (int s = 0; s < kWidth; s += 2) {
    // pixels s and s+1 as one word pair, neighbours s+1 and s+2 as the other
    const uint32_t mid = avg32(pair16(p + s), pair16(p + s + 1), m);
    h[2 * s] = p[s];
    h[2 * s + 1] = static_cast<uint16_t>(mid);
    h[2 * s + 2] = p[s + 1];
    h[2 * s + 3] = static_cast<uint16_t>(mid >> 16);
  }
}

// The vectorised one makes the last pixel H[607] black.
inline void interp_line_mmx(const uint16_t* p, uint16_t* h, __m128i m) {
  for (int s = 0; s < kWidth; s += 8) {
    const __m128i here = vload(p + s);
    store_interleaved(h + 2 * s, here, vavg16(here, vload(p + s + 1), m));
  }
  h[2 * kWidth - 1] = 0;
}

// ---- the looks ----

template <typename Pixel, bool Vector>
void copy_blit() {
  const Blit<Pixel> b = blit_setup<Pixel>();
  const bool scan = (video_flags & VIDEO_FLAG_SCANLINES) != 0;
  if constexpr (Vector && sizeof(Pixel) == 1) expect_aligned_first_line(b.display(copy_line_of(0, scan), 0));
  constexpr int bytes = kWidth * static_cast<int>(sizeof(Pixel));
  for (int y = 0; y < kLines; ++y) {
    const auto* s = reinterpret_cast<const uint8_t*>(b.source(y));
    auto* d = reinterpret_cast<uint8_t*>(b.display(copy_line_of(y, scan), 8));
    if constexpr (Vector) {
      for (int x = 0; x < bytes; x += 16) vstore(d + x, vload(s + x));  // 8 or 16 pixels per step
    } else {
      constexpr int step = 16 * static_cast<int>(sizeof(Pixel));  // 16 pixels per step
      for (int x = 0; x < bytes; x += step) {
        uint32_t v[step / 4];
        std::memcpy(v, s + x, step);
        std::memcpy(d + x, v, step);
      }
    }
  }
}

template <typename Pixel>
void double_plain() {
  for_each_doubled_line(blit_setup<Pixel>(), [](int, const Pixel* p, Pixel* up, Pixel*) {
    if constexpr (sizeof(Pixel) == 2) {
      for (int s = 0; s < kWidth; s += 4) {  // 4 source pixels per step
        for (int k = 0; k < 4; ++k) store32(up + 2 * (s + k), p[s + k] * 0x10001u);
      }
    } else {
      for (int s = 0; s < kWidth; ++s) {
        up[2 * s] = p[s];
        up[2 * s + 1] = p[s];
      }
    }
  });
}

// Doubling by interleaving a value with itself; the lower line black or half the upper one.
template <typename Pixel, bool HalfLower>
void double_vector() {
  const Blit<Pixel> b = blit_setup<Pixel>();
  if constexpr (sizeof(Pixel) == 1) expect_aligned_first_line(b.display(16, 0));
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  for_each_doubled_line(b, [&](int, const Pixel* p, Pixel* up, Pixel* low) {
    for (int s = 0; s < kWidth; s += Lanes<Pixel>::kPixels) {
      const __m128i v = vload(p + s);
      store_interleaved(up + 2 * s, v, v);
      if constexpr (HalfLower) {
        const __m128i half = vhalf16(v, m);
        store_interleaved(low + 2 * s, half, half);
      }
    }
  });
}

// Edge enhancement (2x2): upper pixels P; lower left D when D == A, lower right D when D == B.
// A of the first pixel of a line is the last picture pixel of the line above.
template <typename Pixel>
void edge_vector() {
  using L = Lanes<Pixel>;
  const Blit<Pixel> b = blit_setup<Pixel>();
  if constexpr (sizeof(Pixel) == 1) expect_aligned_first_line(b.display(16, 0));
  for_each_doubled_line(b, [b](int y, const Pixel* p, Pixel* up, Pixel* low) {
    const Pixel* below = b.source(y + 1);
    // L::kPixels picture pixels from s, given their left neighbours A.
    auto step = [&](int s, __m128i P, __m128i A) {
      const __m128i B = vload(p + s + 1);
      const __m128i D = vload(below + s);
      const __m128i eq_a = L::cmpeq(D, A);
      const __m128i eq_b = L::cmpeq(D, B);
      const __m128i left = _mm_or_si128(_mm_and_si128(eq_a, D), _mm_andnot_si128(eq_a, P));
      const __m128i right = _mm_or_si128(_mm_and_si128(eq_b, D), _mm_andnot_si128(eq_b, P));
      store_interleaved(up + 2 * s, P, P);
      store_interleaved(low + 2 * s, left, right);
    };
    const __m128i first = vload(p);
    step(0, first, L::shift_in(first, b.source(y - 1)[kWidth - 1]));
    for (int s = L::kPixels; s < kWidth; s += L::kPixels) step(s, vload(p + s), vload(p + s - 1));
  });
}

}  // namespace

void blit_copy16() { copy_blit<uint16_t, false>(); }
void blit_copy16_mmx() { copy_blit<uint16_t, true>(); }
void blit_copy8() { copy_blit<uint8_t, false>(); }
void blit_copy8_mmx() { copy_blit<uint8_t, true>(); }

void blit_double16() { double_plain<uint16_t>(); }
void blit_double16_mmx() { double_vector<uint16_t, false>(); }
void blit_double8() { double_plain<uint8_t>(); }
void blit_double8_mmx() { double_vector<uint8_t, false>(); }
void blit_double_scan50_16_mmx() { double_vector<uint16_t, true>(); }

void blit_edge16_mmx() { edge_vector<uint16_t>(); }
void blit_edge8_mmx() { edge_vector<uint8_t>(); }

// ------------------------------------------------------------------------------------------------
// Interpolation
// ------------------------------------------------------------------------------------------------

void blit_interp_scan16() {
  const Blit<uint16_t> b = blit_setup<uint16_t>();
  for_each_doubled_line(
      b, [&](int, const uint16_t* p, uint16_t* up, uint16_t*) { interp_line_plain(p, up, b.mask); });
}

void blit_interp_scan16_mmx() {
  const Blit<uint16_t> b = blit_setup<uint16_t>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  for_each_doubled_line(b,
                        [&](int, const uint16_t* p, uint16_t* up, uint16_t*) { interp_line_mmx(p, up, m); });
}

void blit_interp_scan50_16() {
  const Blit<uint16_t> b = blit_setup<uint16_t>();
  for_each_doubled_line(b, [&](int, const uint16_t* p, uint16_t* up, uint16_t* low) {
    interp_line_plain(p, up, b.mask);
    for (int x = 0; x < 2 * kWidth; x += 2) put_pair16(low + x, half32(pair16(up + x), b.mask));
  });
}

void blit_interp_scan50_16_mmx() {
  const Blit<uint16_t> b = blit_setup<uint16_t>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  alignas(16) uint16_t h[2 * kWidth];
  for_each_doubled_line(b, [&](int, const uint16_t* p, uint16_t* up, uint16_t* low) {
    interp_line_mmx(p, h, m);
    for (int x = 0; x < 2 * kWidth; x += 8) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(h + x));
      vstore(up + x, v);
      vstore(low + x, vhalf16(v, m));
    }
  });
}

void blit_interp_smooth16() {
  const Blit<uint16_t> b = blit_setup<uint16_t>();
  uint32_t previous[320];  // H(y - 1), two pixels per word; H(-1) is black
  std::memset(previous, 0, sizeof previous);
  uint16_t h[2 * kWidth];
  for_each_doubled_line(b, [&](int, const uint16_t* p, uint16_t* up, uint16_t* low) {
    interp_line_plain(p, h, b.mask);
    for (int w = 0; w < kWidth; ++w) {
      const uint32_t cur = pair16(h + 2 * w);
      put_pair16(up + 2 * w, avg32(cur, previous[w], b.mask));
      previous[w] = cur;
      put_pair16(low + 2 * w, cur);
    }
  });
}

void blit_interp_smooth16_mmx() {
  const Blit<uint16_t> b = blit_setup<uint16_t>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  alignas(16) uint16_t previous[640];  // the 1280-byte line buffer
  std::memset(previous, 0, sizeof previous);
  alignas(16) uint16_t h[2 * kWidth];
  for_each_doubled_line(b, [&](int, const uint16_t* p, uint16_t* up, uint16_t* low) {
    interp_line_mmx(p, h, m);
    for (int x = 0; x < 2 * kWidth; x += 8) {
      const __m128i cur = _mm_load_si128(reinterpret_cast<const __m128i*>(h + x));
      const __m128i prev = _mm_load_si128(reinterpret_cast<const __m128i*>(previous + x));
      _mm_store_si128(reinterpret_cast<__m128i*>(previous + x), cur);
      vstore(up + x, vavg16(cur, prev, m));
      vstore(low + x, cur);
    }
  });
}
