// Blitters: copy the 304x224 picture of the frame slot to the locked surface at `blit_dest`, in one
// of seven looks. The "_mmx" routines are the vectorised ones (SSE2); the others are plain C++.
//
// Every routine writes only the picture rectangle and steps lines by the display's pitch. Source
// neighbours outside the picture (the pixel right of a line, the line below the slot, the last pixel
// of the line above the slot) are cleared or drawn by the sprite renderer of the same frame.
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

struct Blit {
  const uint8_t* src;   // picture pixel 0 of slot line 0
  uint8_t* dst;         // first pixel of the surface
  ptrdiff_t pitch;
  uint32_t mask;        // blend_mask (low half used per 16-bit pixel)
};

template <int Bytes>
Blit blit_setup() {
  Blit b;
  b.src = work_buffer + static_cast<size_t>(frame_slot_line) * WORK_LINE_BYTES + PICTURE_FIRST_PIXEL * Bytes;
  b.dst = blit_dest;
  b.pitch = video_display_pitch();
  b.mask = blend_mask;
  return b;
}

inline const uint16_t* src16(const Blit& b, int y) {
  return reinterpret_cast<const uint16_t*>(b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES);
}
inline uint16_t* dst16(const Blit& b, int line, int column) {
  return reinterpret_cast<uint16_t*>(b.dst + line * b.pitch + column * 2);
}

inline uint16_t avg16(uint32_t a, uint32_t b, uint32_t m) {
  return static_cast<uint16_t>((a & b) + (((a ^ b) & m) >> 1));
}
inline uint16_t half16(uint32_t p, uint32_t m) { return static_cast<uint16_t>((p & m) >> 1); }
// Two pixels in one 32-bit word (the plain routines' way of blending).
inline uint32_t avg32(uint32_t a, uint32_t b, uint32_t m) { return (a & b) + (((a ^ b) & m) >> 1); }
inline uint32_t half32(uint32_t p, uint32_t m) { return (p & m) >> 1; }

inline uint32_t load32(const void* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline __m128i vavg16(__m128i a, __m128i b, __m128i m) {
  return _mm_add_epi16(_mm_and_si128(a, b), _mm_srli_epi16(_mm_and_si128(_mm_xor_si128(a, b), m), 1));
}
inline __m128i vhalf16(__m128i p, __m128i m) { return _mm_srli_epi16(_mm_and_si128(p, m), 1); }
inline __m128i vload(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void vstore(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// ---- plain interpolated line: H[2s] = p(s), H[2s+1] = avg(p(s), p(s+1)), s = 0..303 ----
inline void interp_line_plain(const uint16_t* p, uint16_t* h, uint32_t m) {
  const uint32_t m2 = m;   // both halves
  for (int s = 0; s < kWidth; s += 2) {
    // pixels s and s+1 as one word pair, neighbours s+1 and s+2 as the other
    const uint32_t here = static_cast<uint32_t>(p[s]) | (static_cast<uint32_t>(p[s + 1]) << 16);
    const uint32_t next = static_cast<uint32_t>(p[s + 1]) | (static_cast<uint32_t>(p[s + 2]) << 16);
    const uint32_t mid = avg32(here, next, m2);
    h[2 * s] = p[s];
    h[2 * s + 1] = static_cast<uint16_t>(mid);
    h[2 * s + 2] = p[s + 1];
    h[2 * s + 3] = static_cast<uint16_t>(mid >> 16);
  }
}

// ---- vectorised interpolated line; the last pixel H[607] is black ----
inline void interp_line_mmx(const uint16_t* p, uint16_t* h, __m128i m) {
  for (int s = 0; s < kWidth; s += 8) {
    const __m128i here = vload(p + s);
    const __m128i next = vload(p + s + 1);
    const __m128i mid = vavg16(here, next, m);
    vstore(h + 2 * s, _mm_unpacklo_epi16(here, mid));
    vstore(h + 2 * s + 8, _mm_unpackhi_epi16(here, mid));
  }
  h[2 * kWidth - 1] = 0;
}

inline int copy_line_of(int y, bool scanlines) { return scanlines ? 16 + 2 * y : 8 + y; }

// The 8-bit vectorised routines expect the first line of the picture on a 32-byte boundary, as on
// the surfaces the platform layer allocates. They never move the picture to reach one: on any
// other destination they draw at the defined place all the same (Debug builds stop here).
constexpr uintptr_t kLineAlignment = 32;
inline void expect_aligned_first_line(const uint8_t* line) {
  assert((reinterpret_cast<uintptr_t>(line) & (kLineAlignment - 1)) == 0 &&
         "8-bit vectorised blit to a first line that is not 32-byte aligned");
  (void)line;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Copies
// ------------------------------------------------------------------------------------------------

void blit_copy16() {
  const Blit b = blit_setup<2>();
  const bool scan = (video_flags & VIDEO_FLAG_SCANLINES) != 0;
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* s = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    uint8_t* d = b.dst + copy_line_of(y, scan) * b.pitch + 8 * 2;
    for (int x = 0; x < kWidth * 2; x += 32) {   // 16 pixels per step
      uint32_t v[8];
      std::memcpy(v, s + x, 32);
      std::memcpy(d + x, v, 32);
    }
  }
}

void blit_copy16_mmx() {
  const Blit b = blit_setup<2>();
  const bool scan = (video_flags & VIDEO_FLAG_SCANLINES) != 0;
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* s = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    uint8_t* d = b.dst + copy_line_of(y, scan) * b.pitch + 8 * 2;
    for (int x = 0; x < kWidth * 2; x += 16) vstore(d + x, vload(s + x));   // 8 pixels per step
  }
}

void blit_copy8() {
  const Blit b = blit_setup<1>();
  const bool scan = (video_flags & VIDEO_FLAG_SCANLINES) != 0;
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* s = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    uint8_t* d = b.dst + copy_line_of(y, scan) * b.pitch + 8;
    for (int x = 0; x < kWidth; x += 16) {
      uint32_t v[4];
      std::memcpy(v, s + x, 16);
      std::memcpy(d + x, v, 16);
    }
  }
}

void blit_copy8_mmx() {
  const Blit b = blit_setup<1>();
  const bool scan = (video_flags & VIDEO_FLAG_SCANLINES) != 0;
  expect_aligned_first_line(b.dst + copy_line_of(0, scan) * b.pitch);
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* s = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    uint8_t* d = b.dst + copy_line_of(y, scan) * b.pitch + 8;
    for (int x = 0; x < kWidth; x += 16) vstore(d + x, vload(s + x));
  }
}

// ------------------------------------------------------------------------------------------------
// Doubling
// ------------------------------------------------------------------------------------------------

void blit_double16() {
  const Blit b = blit_setup<2>();
  for (int y = 0; y < kLines; ++y) {
    const uint16_t* p = src16(b, y);
    uint8_t* d = b.dst + (16 + 2 * y) * b.pitch + 16 * 2;
    for (int s = 0; s < kWidth; s += 4) {   // 4 source pixels per step
      for (int k = 0; k < 4; ++k) store32(d + 4 * (s + k), p[s + k] * 0x10001u);
    }
  }
}

void blit_double16_mmx() {
  const Blit b = blit_setup<2>();
  for (int y = 0; y < kLines; ++y) {
    const uint16_t* p = src16(b, y);
    uint16_t* d = dst16(b, 16 + 2 * y, 16);
    for (int s = 0; s < kWidth; s += 8) {
      const __m128i v = vload(p + s);
      vstore(d + 2 * s, _mm_unpacklo_epi16(v, v));
      vstore(d + 2 * s + 8, _mm_unpackhi_epi16(v, v));
    }
  }
}

void blit_double8() {
  const Blit b = blit_setup<1>();
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* p = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    uint8_t* d = b.dst + (16 + 2 * y) * b.pitch + 16;
    for (int s = 0; s < kWidth; s += 8) {   // 8 source pixels per step
      for (int k = 0; k < 8; ++k) {
        d[2 * (s + k)] = p[s + k];
        d[2 * (s + k) + 1] = p[s + k];
      }
    }
  }
}

void blit_double8_mmx() {
  const Blit b = blit_setup<1>();
  expect_aligned_first_line(b.dst + 16 * b.pitch);
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* p = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    uint8_t* d = b.dst + (16 + 2 * y) * b.pitch + 16;
    for (int s = 0; s < kWidth; s += 16) {
      const __m128i v = vload(p + s);
      vstore(d + 2 * s, _mm_unpacklo_epi8(v, v));
      vstore(d + 2 * s + 16, _mm_unpackhi_epi8(v, v));
    }
  }
}

void blit_double_scan50_16_mmx() {
  const Blit b = blit_setup<2>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  for (int y = 0; y < kLines; ++y) {
    const uint16_t* p = src16(b, y);
    uint16_t* up = dst16(b, 16 + 2 * y, 16);
    uint16_t* low = dst16(b, 17 + 2 * y, 16);
    for (int s = 0; s < kWidth; s += 8) {
      const __m128i v = vload(p + s);
      const __m128i lo = _mm_unpacklo_epi16(v, v);
      const __m128i hi = _mm_unpackhi_epi16(v, v);
      vstore(up + 2 * s, lo);
      vstore(up + 2 * s + 8, hi);
      vstore(low + 2 * s, vhalf16(lo, m));
      vstore(low + 2 * s + 8, vhalf16(hi, m));
    }
  }
}

// ------------------------------------------------------------------------------------------------
// Interpolation
// ------------------------------------------------------------------------------------------------

void blit_interp_scan16() {
  const Blit b = blit_setup<2>();
  for (int y = 0; y < kLines; ++y) interp_line_plain(src16(b, y), dst16(b, 16 + 2 * y, 16), b.mask);
}

void blit_interp_scan16_mmx() {
  const Blit b = blit_setup<2>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  for (int y = 0; y < kLines; ++y) interp_line_mmx(src16(b, y), dst16(b, 16 + 2 * y, 16), m);
}

void blit_interp_scan50_16() {
  const Blit b = blit_setup<2>();
  for (int y = 0; y < kLines; ++y) {
    uint16_t* up = dst16(b, 16 + 2 * y, 16);
    uint16_t* low = dst16(b, 17 + 2 * y, 16);
    interp_line_plain(src16(b, y), up, b.mask);
    for (int x = 0; x < 2 * kWidth; x += 2) {
      const uint32_t two = static_cast<uint32_t>(up[x]) | (static_cast<uint32_t>(up[x + 1]) << 16);
      const uint32_t h = half32(two, b.mask);
      low[x] = static_cast<uint16_t>(h);
      low[x + 1] = static_cast<uint16_t>(h >> 16);
    }
  }
}

void blit_interp_scan50_16_mmx() {
  const Blit b = blit_setup<2>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  alignas(16) uint16_t h[2 * kWidth];
  for (int y = 0; y < kLines; ++y) {
    uint16_t* up = dst16(b, 16 + 2 * y, 16);
    uint16_t* low = dst16(b, 17 + 2 * y, 16);
    interp_line_mmx(src16(b, y), h, m);
    for (int x = 0; x < 2 * kWidth; x += 8) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(h + x));
      vstore(up + x, v);
      vstore(low + x, vhalf16(v, m));
    }
  }
}

void blit_interp_smooth16() {
  const Blit b = blit_setup<2>();
  uint32_t previous[320];   // H(y - 1), two pixels per word; H(-1) is black
  std::memset(previous, 0, sizeof previous);
  uint16_t h[2 * kWidth];
  for (int y = 0; y < kLines; ++y) {
    uint16_t* up = dst16(b, 16 + 2 * y, 16);
    uint16_t* low = dst16(b, 17 + 2 * y, 16);
    interp_line_plain(src16(b, y), h, b.mask);
    for (int w = 0; w < kWidth; ++w) {
      const uint32_t cur = static_cast<uint32_t>(h[2 * w]) | (static_cast<uint32_t>(h[2 * w + 1]) << 16);
      const uint32_t mixed = avg32(cur, previous[w], b.mask);
      previous[w] = cur;
      up[2 * w] = static_cast<uint16_t>(mixed);
      up[2 * w + 1] = static_cast<uint16_t>(mixed >> 16);
      low[2 * w] = h[2 * w];
      low[2 * w + 1] = h[2 * w + 1];
    }
  }
}

void blit_interp_smooth16_mmx() {
  const Blit b = blit_setup<2>();
  const __m128i m = _mm_set1_epi32(static_cast<int>(b.mask));
  alignas(16) uint16_t previous[640];   // the 1280-byte line buffer
  std::memset(previous, 0, sizeof previous);
  alignas(16) uint16_t h[2 * kWidth];
  for (int y = 0; y < kLines; ++y) {
    uint16_t* up = dst16(b, 16 + 2 * y, 16);
    uint16_t* low = dst16(b, 17 + 2 * y, 16);
    interp_line_mmx(src16(b, y), h, m);
    for (int x = 0; x < 2 * kWidth; x += 8) {
      const __m128i cur = _mm_load_si128(reinterpret_cast<const __m128i*>(h + x));
      const __m128i prev = _mm_load_si128(reinterpret_cast<const __m128i*>(previous + x));
      _mm_store_si128(reinterpret_cast<__m128i*>(previous + x), cur);
      vstore(up + x, vavg16(cur, prev, m));
      vstore(low + x, cur);
    }
  }
}

// ------------------------------------------------------------------------------------------------
// Edge enhancement (2x2): upper pixels P; lower left D when D == A, lower right D when D == B.
// A of the first pixel of a line is the last picture pixel of the line above.
// ------------------------------------------------------------------------------------------------

void blit_edge16_mmx() {
  const Blit b = blit_setup<2>();
  for (int y = 0; y < kLines; ++y) {
    const uint16_t* p = src16(b, y);
    const uint16_t* below = src16(b, y + 1);
    const uint16_t carried = src16(b, y - 1)[kWidth - 1];
    uint16_t* up = dst16(b, 16 + 2 * y, 16);
    uint16_t* low = dst16(b, 17 + 2 * y, 16);
    for (int s = 0; s < kWidth; s += 8) {
      const __m128i P = vload(p + s);
      __m128i A = s == 0 ? _mm_insert_epi16(_mm_slli_si128(P, 2), carried, 0) : vload(p + s - 1);
      const __m128i B = vload(p + s + 1);
      const __m128i D = vload(below + s);
      const __m128i eq_a = _mm_cmpeq_epi16(D, A);
      const __m128i eq_b = _mm_cmpeq_epi16(D, B);
      const __m128i left = _mm_or_si128(_mm_and_si128(eq_a, D), _mm_andnot_si128(eq_a, P));
      const __m128i right = _mm_or_si128(_mm_and_si128(eq_b, D), _mm_andnot_si128(eq_b, P));
      vstore(up + 2 * s, _mm_unpacklo_epi16(P, P));
      vstore(up + 2 * s + 8, _mm_unpackhi_epi16(P, P));
      vstore(low + 2 * s, _mm_unpacklo_epi16(left, right));
      vstore(low + 2 * s + 8, _mm_unpackhi_epi16(left, right));
    }
  }
}

void blit_edge8_mmx() {
  const Blit b = blit_setup<1>();
  expect_aligned_first_line(b.dst + 16 * b.pitch);
  for (int y = 0; y < kLines; ++y) {
    const uint8_t* p = b.src + static_cast<ptrdiff_t>(y) * WORK_LINE_BYTES;
    const uint8_t* below = p + WORK_LINE_BYTES;
    const uint8_t carried = p[-static_cast<ptrdiff_t>(WORK_LINE_BYTES) + kWidth - 1];
    uint8_t* up = b.dst + (16 + 2 * y) * b.pitch + 16;
    uint8_t* low = up + b.pitch;
    for (int s = 0; s < kWidth; s += 16) {
      const __m128i P = vload(p + s);
      __m128i A;
      if (s == 0) {
        A = _mm_or_si128(_mm_slli_si128(P, 1), _mm_cvtsi32_si128(carried));
      } else {
        A = vload(p + s - 1);
      }
      const __m128i B = vload(p + s + 1);
      const __m128i D = vload(below + s);
      const __m128i eq_a = _mm_cmpeq_epi8(D, A);
      const __m128i eq_b = _mm_cmpeq_epi8(D, B);
      const __m128i left = _mm_or_si128(_mm_and_si128(eq_a, D), _mm_andnot_si128(eq_a, P));
      const __m128i right = _mm_or_si128(_mm_and_si128(eq_b, D), _mm_andnot_si128(eq_b, P));
      vstore(up + 2 * s, _mm_unpacklo_epi8(P, P));
      vstore(up + 2 * s + 16, _mm_unpackhi_epi8(P, P));
      vstore(low + 2 * s, _mm_unpacklo_epi8(left, right));
      vstore(low + 2 * s + 16, _mm_unpackhi_epi8(left, right));
    }
  }
}
