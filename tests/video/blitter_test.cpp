// Blitters: every routine against an oracle written from the looks' definitions, on surfaces whose
// pitch is larger than a line, with canary bytes all round; the plain routines against the
// vectorised ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "video/display.h"
#include "video_test_support.h"

namespace {

enum class Look { Copy, Double, Double50, InterpScan, InterpScan50, Smooth, Edge };

struct Routine {
  const char* name;
  BlitRoutine routine;
  int depth;  // 16 or 8
  Look look;
  bool black_last;  // the vectorised interpolations make the last column black
};

const Routine kRoutines[] = {
    {"copy16_mmx", blit_copy16_mmx, 16, Look::Copy, false},
    {"copy16", blit_copy16, 16, Look::Copy, false},
    {"copy8_mmx", blit_copy8_mmx, 8, Look::Copy, false},
    {"copy8", blit_copy8, 8, Look::Copy, false},
    {"double16_mmx", blit_double16_mmx, 16, Look::Double, false},
    {"double16", blit_double16, 16, Look::Double, false},
    {"double8_mmx", blit_double8_mmx, 8, Look::Double, false},
    {"double8", blit_double8, 8, Look::Double, false},
    {"double_scan50_16_mmx", blit_double_scan50_16_mmx, 16, Look::Double50, false},
    {"interp_scan16_mmx", blit_interp_scan16_mmx, 16, Look::InterpScan, true},
    {"interp_scan16", blit_interp_scan16, 16, Look::InterpScan, false},
    {"interp_scan50_16_mmx", blit_interp_scan50_16_mmx, 16, Look::InterpScan50, true},
    {"interp_scan50_16", blit_interp_scan50_16, 16, Look::InterpScan50, false},
    {"interp_smooth16_mmx", blit_interp_smooth16_mmx, 16, Look::Smooth, true},
    {"interp_smooth16", blit_interp_smooth16, 16, Look::Smooth, false},
    {"edge16_mmx", blit_edge16_mmx, 16, Look::Edge, false},
    {"edge8_mmx", blit_edge8_mmx, 8, Look::Edge, false},
};

constexpr uint8_t kCanary = 0xE7;

// A surface with a pitch wider than its lines and canary bytes before, after and beside.
struct Surface {
  Surface(int width, int height, int bytes, int extra_pitch, int misalign = 0)
      : pitch(width * bytes + extra_pitch),
        lines(height),
        storage(static_cast<size_t>(pitch) * (height + 2) + 64, kCanary) {
    // First pixel 32-byte aligned (or `misalign` bytes past such a boundary), one line of canary before it.
    uintptr_t at = reinterpret_cast<uintptr_t>(storage.data()) + static_cast<uintptr_t>(pitch);
    at = (at + 31) & ~static_cast<uintptr_t>(31);
    first = reinterpret_cast<uint8_t*>(at) + misalign;
  }
  uint32_t get(int line, int x, int bytes) const {
    const uint8_t* p = first + static_cast<ptrdiff_t>(line) * pitch + x * bytes;
    return bytes == 2 ? static_cast<uint32_t>(p[0] | (p[1] << 8)) : p[0];
  }
  int pitch;
  int lines;
  std::vector<uint8_t> storage;
  uint8_t* first;
};

uint32_t avg(uint32_t a, uint32_t b, uint32_t m) { return ((a & b) + (((a ^ b) & m) >> 1)) & 0xFFFF; }
uint32_t half(uint32_t p, uint32_t m) { return ((p & m) >> 1) & 0xFFFF; }

// Expected surface content, 640x480 pixels, -1 where the routine must not write.
struct Picture {
  std::vector<int32_t> pixels = std::vector<int32_t>(640 * 480, -1);
  int32_t& operator[](std::pair<int, int> at) {
    return pixels[static_cast<size_t>(at.first) * 640 + at.second];
  }
};
Picture oracle(const Routine& r, const VideoWorld& world, bool scanlines, uint32_t m) {
  Picture out;
  auto p = [&](int s, int y) -> uint32_t {
    return r.depth == 16 ? world.pixel16(y, 8 + s) : world.pixel8(y, 8 + s);
  };
  auto H = [&](int y, int i) -> uint32_t {
    if (y < 0) return 0;
    if (r.black_last && i == 607) return 0;
    const int s = i / 2;
    return (i & 1) ? avg(p(s, y), p(s + 1, y), m) : p(s, y);
  };
  for (int y = 0; y < 224; ++y) {
    const int up = 16 + 2 * y, low = 17 + 2 * y;
    switch (r.look) {
      case Look::Copy:
        for (int s = 0; s < 304; ++s) out[{scanlines ? up : 8 + y, 8 + s}] = static_cast<int32_t>(p(s, y));
        break;
      case Look::Double:
      case Look::Double50:
        for (int s = 0; s < 304; ++s) {
          out[{up, 16 + 2 * s}] = out[{up, 17 + 2 * s}] = static_cast<int32_t>(p(s, y));
          if (r.look == Look::Double50) {
            out[{low, 16 + 2 * s}] = out[{low, 17 + 2 * s}] = static_cast<int32_t>(half(p(s, y), m));
          }
        }
        break;
      case Look::InterpScan:
      case Look::InterpScan50:
        for (int i = 0; i < 608; ++i) {
          out[{up, 16 + i}] = static_cast<int32_t>(H(y, i));
          if (r.look == Look::InterpScan50) out[{low, 16 + i}] = static_cast<int32_t>(half(H(y, i), m));
        }
        break;
      case Look::Smooth:
        for (int i = 0; i < 608; ++i) {
          out[{low, 16 + i}] = static_cast<int32_t>(H(y, i));
          out[{up, 16 + i}] = static_cast<int32_t>(avg(H(y, i), H(y - 1, i), m));
        }
        break;
      case Look::Edge:
        for (int s = 0; s < 304; ++s) {
          const uint32_t P = p(s, y), B = p(s + 1, y), D = p(s, y + 1);
          const uint32_t A = s == 0 ? p(303, y - 1) : p(s - 1, y);
          out[{up, 16 + 2 * s}] = out[{up, 17 + 2 * s}] = static_cast<int32_t>(P);
          out[{low, 16 + 2 * s}] = static_cast<int32_t>(D == A ? D : P);
          out[{low, 17 + 2 * s}] = static_cast<int32_t>(D == B ? D : P);
        }
        break;
    }
  }
  return out;
}

// Random picture with runs of equal pixels (so the edge tests fire), including the neighbours
// around the picture that some looks read.
void random_picture(VideoWorld& world, int depth, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = -1; y <= 224; ++y) {
    uint32_t value = 0;
    for (int x = 0; x < 320; ++x) {
      if (rng() % 3 == 0) value = rng() & (depth == 16 ? 0xFFFF : 0xFF);
      uint8_t* at = world.work.data() + static_cast<size_t>(frame_slot_line + y) * WORK_LINE_BYTES;
      if (depth == 16) {
        at[2 * x] = static_cast<uint8_t>(value);
        at[2 * x + 1] = static_cast<uint8_t>(value >> 8);
      } else {
        at[x] = static_cast<uint8_t>(value);
      }
    }
  }
}

struct SurfaceCase {
  int width, height, extra_pitch;
  bool scanlines;
};

class Blitters : public ::testing::TestWithParam<Routine> {};

TEST_P(Blitters, PictureLandsAsDefinedAndNothingElseIsTouched) {
  const Routine& r = GetParam();
  const int bytes = r.depth / 8;
  std::vector<SurfaceCase> cases;
  if (r.look == Look::Copy) {
    cases = {{320, 240, 0, false}, {320, 240, 96, false}, {320, 480, 64, true}};
  } else {
    cases = {{640, 480, 0, false}, {640, 480, 160, false}};
  }
  const uint32_t masks[] = {colour_blend_mask(0xF800, 0x07E0, 0x001F),
                            colour_blend_mask(0x7C00, 0x03E0, 0x001F)};
  uint32_t seed = 1;
  for (const SurfaceCase& c : cases) {
    for (uint32_t m : masks) {
      VideoWorld world(1);
      for (uint32_t slot : {FRAME_SLOT_PLAY_LINE, FRAME_SLOT_MENU_LINE}) {
        frame_slot_line = slot;
        random_picture(world, r.depth, seed++);
        Surface surface(c.width, c.height, bytes, c.extra_pitch);
        display.pitch = surface.pitch;
        blit_dest = surface.first;
        blend_mask = m;
        video_flags = c.scanlines ? VIDEO_FLAG_SCANLINES : 0;
        r.routine();
        Picture want = oracle(r, world, c.scanlines, m);
        // Every byte of the storage: the rectangle as the oracle says, canary everywhere else.
        const uint8_t* base = surface.first;
        for (size_t i = 0; i < surface.storage.size(); ++i) {
          const ptrdiff_t off = surface.storage.data() + i - base;
          const int line = static_cast<int>(off >= 0 ? off / surface.pitch : -1 - (-off - 1) / surface.pitch);
          const int in_line = static_cast<int>(off - static_cast<ptrdiff_t>(line) * surface.pitch);
          const int32_t expect = (line >= 0 && line < c.height && in_line < c.width * bytes)
                                     ? want[{line, in_line / bytes}]
                                     : -1;
          if (expect < 0) {
            ASSERT_EQ(surface.storage[i], kCanary)
                << r.name << " wrote outside the picture at line " << line << " byte " << in_line
                << " (pitch " << surface.pitch << ")";
          } else {
            const uint32_t got = surface.get(line, in_line / bytes, bytes);
            ASSERT_EQ(got, static_cast<uint32_t>(expect))
                << r.name << " line " << line << " x " << in_line / bytes << " slot " << slot;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, Blitters, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain routines against their vectorised twins on the same random pictures: identical, but
// for the last interpolated column, which the vectorised ones make black.
TEST(BlitterTwins, PlainAndVectorisedAgree) {
  struct Twin {
    BlitRoutine plain, vector;
    int bytes;
    bool last_column_differs;
  } twins[] = {{blit_copy16, blit_copy16_mmx, 2, false},
               {blit_copy8, blit_copy8_mmx, 1, false},
               {blit_double16, blit_double16_mmx, 2, false},
               {blit_double8, blit_double8_mmx, 1, false},
               {blit_interp_scan16, blit_interp_scan16_mmx, 2, true},
               {blit_interp_scan50_16, blit_interp_scan50_16_mmx, 2, true},
               {blit_interp_smooth16, blit_interp_smooth16_mmx, 2, true}};
  VideoWorld world(1);
  blend_mask = colour_blend_mask(0xF800, 0x07E0, 0x001F);
  for (int round = 0; round < 4; ++round) {
    for (const Twin& t : twins) {
      random_picture(world, t.bytes * 8, 100 + round);
      video_flags = round % 2 ? VIDEO_FLAG_SCANLINES : 0;
      Surface a(640, 480, t.bytes, 32), b(640, 480, t.bytes, 32);
      display.pitch = a.pitch;
      blit_dest = a.first;
      t.plain();
      blit_dest = b.first;
      t.vector();
      for (int line = 0; line < 480; ++line) {
        for (int x = 0; x < 640; ++x) {
          if (t.last_column_differs && x == 623) {
            if (b.get(line, x, t.bytes) != kCanary * 0x101u) { ASSERT_EQ(b.get(line, x, t.bytes), 0u); }
            continue;
          }
          ASSERT_EQ(a.get(line, x, t.bytes), b.get(line, x, t.bytes)) << "line " << line << " x " << x;
        }
      }
    }
  }
}

// The 8-bit vectorised routines expect the first line of the picture on a 32-byte boundary and stop
// Debug builds when it is not; they never move the picture to reach one: on a destination a few
// bytes off such a boundary every byte lands exactly where it lands on an aligned one.
TEST(BlitterAlignment, EightBitVectorisedNeverShiftThePicture) {
  struct Case {
    const char* name;
    BlitRoutine routine;
    int width, height;
    bool scanlines;
  } cases[] = {{"copy8_mmx", blit_copy8_mmx, 320, 240, false},
               {"copy8_mmx scanlines", blit_copy8_mmx, 320, 480, true},
               {"double8_mmx", blit_double8_mmx, 640, 480, false},
               {"edge8_mmx", blit_edge8_mmx, 640, 480, false}};
  VideoWorld world(1);
  random_picture(world, 8, 77);
  for (const Case& c : cases) {
    for (int misalign : {1, 8, 16}) {
      video_flags = c.scanlines ? VIDEO_FLAG_SCANLINES : 0;
      Surface aligned(c.width, c.height, 1, 0), shifted(c.width, c.height, 1, 0, misalign);
      display.pitch = aligned.pitch;
      blit_dest = aligned.first;
      c.routine();
      blit_dest = shifted.first;
      EXPECT_DEBUG_DEATH(c.routine(), "32-byte aligned") << c.name << " off by " << misalign;
#ifdef NDEBUG
      // The line before the picture area and every byte of the surface, canaries included.
      for (int line = -1; line < c.height; ++line) {
        for (int x = 0; x < c.width; ++x) {
          ASSERT_EQ(shifted.get(line, x, 1), aligned.get(line, x, 1))
              << c.name << " off by " << misalign << " line " << line << " x " << x;
        }
      }
#endif
    }
  }
}

TEST(BlitterLooks, DocumentedExamples) {
  VideoWorld world(1);
  blend_mask = colour_blend_mask(0xF800, 0x07E0, 0x001F);
  Surface surface(640, 480, 2, 0);
  display.pitch = surface.pitch;
  // One-colour picture through both-way interpolation: first line at half brightness.
  for (int y = -1; y <= 224; ++y) {
    for (int x = 0; x < 320; ++x) {
      world.work[static_cast<size_t>(frame_slot_line + y) * WORK_LINE_BYTES + 2 * x] = 0xFF;
      world.work[static_cast<size_t>(frame_slot_line + y) * WORK_LINE_BYTES + 2 * x + 1] = 0xFF;
    }
  }
  blit_dest = surface.first;
  blit_interp_smooth16();
  EXPECT_EQ(surface.get(16, 100, 2), 0x7BEFu);
  for (int line = 17; line < 464; ++line) ASSERT_EQ(surface.get(line, 100, 2), 0xFFFFu) << line;
  // 50% scanlines of white: each channel's maximum halved, rounded down.
  blit_double_scan50_16_mmx();
  EXPECT_EQ(surface.get(17, 100, 2), (15u << 11) | (31u << 5) | 15u);
}

}  // namespace
