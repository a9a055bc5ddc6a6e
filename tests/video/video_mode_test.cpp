// Display-mode selection on a headless display that refuses chosen modes: the mode set, bit 4,
// the blitter, the fallback message, the surface clears and flips, and page_flipping.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "platform/headless_platform.h"
#include "video/display.h"
#include "video_test_support.h"

namespace {

using Mode = std::tuple<int, int, int>;

// A headless display that turns down chosen modes and palettes. A mode listed in refused bumps
// set_mode_calls and returns kDisplayUnsupportedMode; every other mode goes to the base platform.
class RefusingDisplay : public HeadlessPlatform {
 public:
  // Keys are (width, height, bpp); the refresh rate is not part of the check.
  std::set<Mode> refused;
  bool refuse_palette = false;
  bool clock_runs = false;
  int32_t display_set_mode(int width, int height, int bpp, int refresh) override {
    if (refused.count({width, height, bpp})) {
      ++set_mode_calls;
      return kDisplayUnsupportedMode;
    }
    return HeadlessPlatform::display_set_mode(width, height, bpp, refresh);
  }
  int32_t display_create_palette(const PaletteEntry* entries, DisplayPalette** out) override {
    if (refuse_palette) {
      *out = nullptr;
      return kResultFail;
    }
    return HeadlessPlatform::display_create_palette(entries, out);
  }
  uint64_t counter_now() override {
    // With the clock running, each reading moves the counter on by 1000, so a wait on the counter
    // ends. Frozen, it never moves, which FrozenClockDoesNotHang depends on.
    if (clock_runs) counter += 1000;  // one tick per reading
    return counter;
  }
};

// A short alias for the flag most table rows set.
constexpr uint32_t M = VIDEO_FLAG_MMX;

// One expectation row for a second call to video_set_mode. wide320 says whether
// VIDEO_FLAG_320_WIDE stays set, message whether the fallback text appears, fills and flips the
// host's counts during that call, and flipping the page_flipping value afterwards.
struct ModeCase {
  const char* name;
  uint32_t flags;
  std::set<Mode> refused;
  int result;
  Mode mode;  // the mode in place afterwards (when result is 1)
  bool wide320;
  BlitRoutine blitter;
  bool message;
  int fills, flips;
  uint32_t flipping;
};

// For example, in No320x240FallsBackWithMessage the refused 320x240x16 leads to 640x480x16 with
// the doubling routine, bit 4 clear and the message shown. Triple-buffered rows expect 3 fills, 2
// flips and flipping 1, other successful rows 1 fill, and failing rows no fills and blit_none. The
// HandEdited rows give flag sets that video_normalise_flags rewrites and expect the rewritten
// form. 8-bit with half scanlines acts as 8-bit scanlines at 320x480, and edge without MMX acts as
// plain copy at 320x240.
const ModeCase kCases[] = {
    {"Plain320x240", M, {}, 1, {320, 240, 16}, true, blit_copy16_mmx, false, 1, 0, 0},
    {"No320x240FallsBackWithMessage",
     M,
     {{320, 240, 16}},
     1,
     {640, 480, 16},
     false,
     blit_double16_mmx,
     true,
     1,
     0,
     0},
    {"No320x240No640x480Fails", M, {{320, 240, 16}, {640, 480, 16}}, 0, {}, false, blit_none, true, 0, 0, 0},
    {"Scanlines320x480",
     M | VIDEO_FLAG_SCANLINES,
     {},
     1,
     {320, 480, 16},
     true,
     blit_copy16_mmx,
     false,
     1,
     0,
     0},
    {"ScanlinesNo320x480",
     M | VIDEO_FLAG_SCANLINES,
     {{320, 480, 16}},
     1,
     {640, 480, 16},
     false,
     blit_double16_mmx,
     false,
     1,
     0,
     0},
    {"HalfScanlines",
     M | VIDEO_FLAG_SCANLINES50,
     {},
     1,
     {640, 480, 16},
     false,
     blit_double_scan50_16_mmx,
     false,
     1,
     0,
     0},
    {"Interpolation",
     M | VIDEO_FLAG_INTERPOLATION,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_smooth16_mmx,
     false,
     1,
     0,
     0},
    {"InterpolationScanlines",
     M | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_scan16_mmx,
     false,
     1,
     0,
     0},
    {"InterpolationHalfScanlines",
     M | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES50,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_scan50_16_mmx,
     false,
     1,
     0,
     0},
    {"InterpolationRefused",
     M | VIDEO_FLAG_INTERPOLATION,
     {{640, 480, 16}},
     0,
     {},
     false,
     blit_none,
     false,
     0,
     0,
     0},
    {"Edge16", M | VIDEO_FLAG_EDGE, {}, 1, {640, 480, 16}, false, blit_edge16_mmx, false, 1, 0, 0},
    {"Edge8",
     M | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT,
     {},
     1,
     {640, 480, 8},
     false,
     blit_edge8_mmx,
     false,
     1,
     0,
     0},
    {"EdgeRefused",
     M | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT,
     {{640, 480, 8}},
     0,
     {},
     false,
     blit_none,
     false,
     0,
     0,
     0},
    {"Eight320x240", M | VIDEO_FLAG_8BIT, {}, 1, {320, 240, 8}, true, blit_copy8_mmx, false, 1, 0, 0},
    {"EightScanlines320x480",
     M | VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES,
     {},
     1,
     {320, 480, 8},
     true,
     blit_copy8_mmx,
     false,
     1,
     0,
     0},
    {"EightNo320x240",
     M | VIDEO_FLAG_8BIT,
     {{320, 240, 8}},
     1,
     {640, 480, 8},
     false,
     blit_double8_mmx,
     true,
     1,
     0,
     0},
    {"PlainCopy16", 0, {}, 1, {320, 240, 16}, true, blit_copy16, false, 1, 0, 0},
    {"PlainDouble16", 0, {{320, 240, 16}}, 1, {640, 480, 16}, false, blit_double16, true, 1, 0, 0},
    {"PlainHalfScanlines",
     VIDEO_FLAG_SCANLINES50,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_scan50_16,
     false,
     1,
     0,
     0},
    {"PlainInterpolation",
     VIDEO_FLAG_INTERPOLATION,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_smooth16,
     false,
     1,
     0,
     0},
    {"PlainInterpScan",
     VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_scan16,
     false,
     1,
     0,
     0},
    {"PlainInterpScan50",
     VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES50,
     {},
     1,
     {640, 480, 16},
     false,
     blit_interp_scan50_16,
     false,
     1,
     0,
     0},
    {"PlainCopy8", VIDEO_FLAG_8BIT, {}, 1, {320, 240, 8}, true, blit_copy8, false, 1, 0, 0},
    {"PlainDouble8",
     VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES,
     {{320, 480, 8}},
     1,
     {640, 480, 8},
     false,
     blit_double8,
     false,
     1,
     0,
     0},
    {"HandEditedEightWithInterpolation",
     M | VIDEO_FLAG_8BIT | VIDEO_FLAG_INTERPOLATION,
     {},
     1,
     {320, 240, 8},
     true,
     blit_copy8_mmx,
     false,
     1,
     0,
     0},
    {"HandEditedEightWithHalfScanlines",
     M | VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES50,
     {},
     1,
     {320, 480, 8},
     true,
     blit_copy8_mmx,
     false,
     1,
     0,
     0},
    {"HandEditedEdgeWithoutMmx", VIDEO_FLAG_EDGE, {}, 1, {320, 240, 16}, true, blit_copy16, false, 1, 0, 0},
    {"TripleBuffering",
     M | VIDEO_FLAG_TRIPLE_BUFFER,
     {},
     1,
     {320, 240, 16},
     true,
     blit_copy16_mmx,
     false,
     3,
     2,
     1},
    {"TripleBufferingEight",
     M | VIDEO_FLAG_TRIPLE_BUFFER | VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES,
     {},
     1,
     {320, 480, 8},
     true,
     blit_copy8_mmx,
     false,
     3,
     2,
     1},
};

// The host is installed before the timer and display calls so they reach it. The OSD message is
// cleared so each test sees only its own. TearDown releases the display before uninstalling the
// host.
class VideoMode : public ::testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    platform_install(&host);
    host.quiet = true;
    timer_reset();
    timer_init();
    display_construct();
    ASSERT_EQ(display_create(WindowHandle{}), kResultOk);
    std::memset(osd_message, 0, sizeof osd_message);
    osd_message_frames = 0;
  }
  void TearDown() override {
    display_release();
    platform_install(nullptr);
  }
  RefusingDisplay host;
  // Four sprite tiles are enough here. Construction also zeroes the video memories and state
  // before each test.
  VideoWorld world{4};
};

TEST_P(VideoMode, ChoosesModeBlitterAndClears) {
  const ModeCase& c = GetParam();
  // A previous mode with a flipping chain and a chosen routine, and a moved frame slot.
  host.refused.clear();
  // A triple-buffered mode goes first, so page_flipping is 1 and the frame slot has been moved.
  // The call under test must put both back.
  video_flags = M | VIDEO_FLAG_TRIPLE_BUFFER;
  ASSERT_EQ(video_set_mode(), 1);
  ASSERT_EQ(page_flipping, 1u);
  frame_slot_line = FRAME_SLOT_MENU_LINE;

  host.refused = c.refused;
  // The counters are zeroed so they count only the call under test.
  host.fill_calls = host.flip_calls = 0;
  // Setting bit 4 beforehand shows that rows expecting it clear get it cleared, not kept.
  video_flags = c.flags | VIDEO_FLAG_320_WIDE;  // a stale bit 4 is cleared first
  frame_clock = timer_now() + 1000;             // no wait needed
  EXPECT_EQ(video_set_mode(), c.result);
  EXPECT_EQ(blitter, c.blitter);
  EXPECT_EQ(page_flipping, c.flipping);
  EXPECT_EQ((video_flags & VIDEO_FLAG_320_WIDE) != 0, c.wide320);
  EXPECT_EQ(host.fill_calls, c.fills);
  EXPECT_EQ(host.flip_calls, c.flips);
  if (c.message) {
    EXPECT_STREQ(osd_message, "NO 320X240 RES! FORCING 640X480 WITH SCANLI");
    EXPECT_EQ(osd_message_frames, 200u);
  } else {
    EXPECT_EQ(osd_message_frames, 0u);
  }
  if (c.result == 1) {
    // The host remembers the last mode it accepted.
    EXPECT_EQ(Mode(host.mode_width, host.mode_height, host.mode_bpp), c.mode);
    EXPECT_EQ(display.present_by_flip, static_cast<int32_t>(c.flipping));
    EXPECT_EQ(frame_slot_line, FRAME_SLOT_PLAY_LINE);
    EXPECT_NE(display.primary, nullptr);
    // Every surface the blitter may be handed starts its picture lines on a 32-byte boundary,
    // which the 8-bit vectorised routines expect.
    for (DisplaySurface* surface : {display.primary, display.present_by_flip ? display.back : nullptr}) {
      if (surface == nullptr) continue;
      const auto* first = static_cast<const uint8_t*>(display_lock(surface));
      ASSERT_NE(first, nullptr);
      for (int line : {0, 8, 16}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first + line * display.pitch) % 32, 0u) << "line " << line;
      }
      display_unlock(surface);
    }
  } else {
    EXPECT_EQ(display.primary, nullptr);
  }
}

// Each row runs under its own name, for example
// Table/VideoMode.ChoosesModeBlitterAndClears/Plain320x240.
INSTANTIATE_TEST_SUITE_P(Table, VideoMode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Reuses the fixture's host, display and world for tests that are not table-driven.
class VideoModeMisc : public VideoMode {};

TEST_F(VideoModeMisc, EightBitPaletteRefusedFails) {
  host.refuse_palette = true;
  video_flags = M | VIDEO_FLAG_8BIT;
  EXPECT_EQ(video_set_mode(), 0);
  EXPECT_EQ(blitter, blit_none);
  EXPECT_EQ(page_flipping, 0u);
}

TEST_F(VideoModeMisc, EightBitModePushesEntries1To255AndKeepsEntry0Black) {
  video_flags = M | VIDEO_FLAG_8BIT;
  // With the colour-word formula used further down, 0x7FFF gives a red of 31. The test expects
  // entry 255 to show this as 31 << 3 = 0xF8. pal8_match_mask keeps the top five bits of each
  // 8-bit channel.
  palette_ram[4095] = 0x7FFF;
  ASSERT_EQ(video_set_mode(), 1);
  EXPECT_EQ(display.entries[0].red | display.entries[0].green | display.entries[0].blue, 0);
  EXPECT_EQ(display.entries[255].red, 0xF8);
  EXPECT_EQ(pal8_match_mask, 0xF8F8F8u);
}

TEST_F(VideoModeMisc, SixteenBitModeConvertsTheBankAndSetsBlendMask) {
  host.use_rgb555 = true;
  // Through the same formula, 0x4F00 gives red 31, green 0 and blue 0, which is 31 << 10 = 0x7C00
  // in 555. The blend mask is the 555 mask with the low bit of each channel cleared, twice over
  // for two pixels.
  palette_ram[5] = 0x4F00;
  video_flags = M;
  ASSERT_EQ(video_set_mode(), 1);
  EXPECT_EQ(converted_palette.slot[5], 0x7C00u);
  EXPECT_EQ(blend_mask, 0x7BDE7BDEu);
}

TEST_F(VideoModeMisc, WaitsOneFramePeriodOnARunningClock) {
  host.clock_runs = true;
  frame_clock = 0;
  const uint32_t before = timer_now();
  video_flags = M;
  ASSERT_EQ(video_set_mode(), 1);
  // The difference is compared as signed, so the check still holds if the 32-bit timer wraps.
  EXPECT_GE(static_cast<int32_t>(frame_clock - (before + frame_period)), 0);
}

TEST_F(VideoModeMisc, FrozenClockDoesNotHang) {
  host.clock_runs = false;
  // frame_clock lies 5000 in the past and the counter never moves, so the call must return without
  // waiting.
  frame_clock = timer_now() - 5000;
  video_flags = M;
  EXPECT_EQ(video_set_mode(), 1);
}

TEST_F(VideoModeMisc, NoDisplayDevice) {
  // With the display gone, setting a mode fails and no blitter is chosen.
  display_release();
  video_flags = M;
  EXPECT_EQ(video_set_mode(), 0);
  EXPECT_EQ(blitter, blit_none);
}

TEST_F(VideoModeMisc, PhotoBlitterChoice) {
  struct Case {
    uint32_t flags;
    BlitRoutine want;
  } cases[] = {
      {M, blit_copy16_mmx},
      {M | VIDEO_FLAG_SCANLINES, blit_double16_mmx},
      {M | VIDEO_FLAG_SCANLINES50, blit_double_scan50_16_mmx},
      {M | VIDEO_FLAG_EDGE, blit_edge16_mmx},
      {M | VIDEO_FLAG_INTERPOLATION, blit_interp_smooth16_mmx},
      {M | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES, blit_interp_scan16_mmx},
      {M | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES50, blit_interp_scan50_16_mmx},
      {M | VIDEO_FLAG_8BIT | VIDEO_FLAG_320_WIDE, blit_copy16_mmx},
      {0, blit_copy16},
      {VIDEO_FLAG_SCANLINES, blit_double16},
      {VIDEO_FLAG_SCANLINES50, blit_interp_scan50_16},
      {VIDEO_FLAG_INTERPOLATION, blit_interp_smooth16},
      {VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES, blit_interp_scan16},
      {VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES50, blit_interp_scan50_16},
  };
  // The selector is called directly with a 565 format. With bit 4 clear, scanlines pick the
  // doubling routine. The 8-bit row still gets the 16-bit copy, and the blend mask 0xF7DE clears
  // the low bit of each 565 channel.
  display.pixel_format = PixelFormat{16, 0xF800, 0x07E0, 0x001F};
  for (const Case& c : cases) {
    video_flags = c.flags;
    blitter = blit_none;
    video_select_blitter16();
    EXPECT_EQ(blitter, c.want) << std::hex << c.flags;
    EXPECT_EQ(blend_mask, 0xF7DEF7DEu);
  }
}

// A whole drawn frame through the display object: mode set, palette, render, fix layer, lock,
// blitter, unlock; the picture the display shows has the colours of the scene's colour words.
TEST_F(VideoModeMisc, DrawnFrameReachesTheDisplay) {
  // The first pass draws in 16-bit mode, the second in 8-bit edge mode.
  for (int eight = 0; eight < 2; ++eight) {
    world.fill_sprite_tile(1, 3);
    std::memset(world.fix_tile(1), 5, 64);
    world.build_flags();
    vram_put_sprite({.index = 3, .y_field = 0x1F0, .size = 1, .x_field = 40});
    vram_put_tile(3, 0, 1, 2);
    video_ram[0x7000 + 32 * 10 + 4] = static_cast<uint16_t>(0x1000 | 1);
    const uint16_t sprite_word = 0x4F80, fix_word = 0x20F5, backdrop_word = 0x1234;
    // Palette words sit at palette * 16 + colour: sprite colour 3 of palette 2, fix colour 5 of
    // palette 1, and 4095 as the backdrop.
    palette_ram[2 * 16 + 3] = sprite_word;
    palette_ram[1 * 16 + 5] = fix_word;
    palette_ram[4095] = backdrop_word;
    video_flags = eight ? (M | VIDEO_FLAG_8BIT | VIDEO_FLAG_EDGE) : M;
    frame_clock = timer_now() + 1000;
    ASSERT_EQ(video_set_mode(), 1);
    if (eight) {
      pal8_collect_sprite_palettes();
      pal8_collect_fix_palettes();
      pal8_allocate();
      video_render_sprites();
      video_draw_fix_layer8();
      // Only the changed span is pushed. For example, first 1 and last 3 push 3 entries starting
      // at 1.
      if (pal8_changed_range.last != 0) {
        display_set_palette(pal8_changed_range.first,
                            pal8_changed_range.last - pal8_changed_range.first + 1u);
      }
    } else {
      video_refresh_dirty_palettes16();
      video_render_sprites_mmx();
      video_draw_fix_layer16();
    }
    // The blitter copies the work buffer into the locked primary surface. After unlock the host
    // holds one presented value per display pixel.
    blit_dest = static_cast<uint8_t*>(display_lock(display.primary));
    ASSERT_NE(blit_dest, nullptr);
    blitter();
    display_unlock(display.primary);
    ASSERT_EQ(host.presented.size(), static_cast<size_t>(display.width) * display.height);
    // Work-buffer pixel x of slot line y on the display: 1x at (x, 8 + y), doubled at (2x, 16 + 2y).
    auto shown = [&](int x, int y) {
      const size_t at =
          eight ? static_cast<size_t>(16 + 2 * y) * 640 + 2 * x : static_cast<size_t>(8 + y) * 320 + x;
      return host.presented[at];
    };
    auto five_bits = [&](uint32_t rgb) {
      // Reduces each 8-bit channel of a presented 0xRRGGBB value to its top five bits.
      return ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
    };
    auto expected = [](uint16_t w) {
      // Each channel takes four bits of the word, shifted left once, plus one extra bit as its
      // lowest. For example, 0x4F80 gives red 30 | 1 = 31, green 16, blue 0, so 0x7E00.
      const uint32_t r = ((w >> 7) & 0x1E) | ((w >> 14) & 1), g = ((w >> 3) & 0x1E) | ((w >> 13) & 1),
                     b = ((w << 1) & 0x1E) | ((w >> 12) & 1);
      return r << 10 | g << 5 | b;
    };
    // Points (40, 0) and (55, 15) are opposite corners of the 16-pixel sprite. (56, 0) lies just
    // right of it and (200, 100) is empty, so both show the backdrop. (84, 20) falls on the fix
    // tile.
    EXPECT_EQ(five_bits(shown(40, 0)), expected(sprite_word)) << "eight " << eight;
    EXPECT_EQ(five_bits(shown(55, 15)), expected(sprite_word)) << "eight " << eight;
    EXPECT_EQ(five_bits(shown(84, 20)), expected(fix_word)) << "eight " << eight;
    EXPECT_EQ(five_bits(shown(200, 100)), expected(backdrop_word)) << "eight " << eight;
    EXPECT_EQ(five_bits(shown(56, 0)), expected(backdrop_word)) << "eight " << eight;
  }
}

// Each input is normalised and then checked against the four rules. When SCANLINES50 and SCANLINES
// are both set, SCANLINES50 wins. Edge mode drops the bits in 0xE and needs MMX. In 8-bit mode the
// bits in 0xC are dropped, and half scanlines become scanlines. Bits above the low 16 are dropped.
TEST(VideoFlags, NormalisedToTheFourRules) {
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50, VIDEO_FLAG_SCANLINES50},
      {VIDEO_FLAG_EDGE, 0},
      {VIDEO_FLAG_EDGE | M, VIDEO_FLAG_EDGE | M},
      {VIDEO_FLAG_EDGE | M | VIDEO_FLAG_SCANLINES, M | VIDEO_FLAG_SCANLINES},
      {VIDEO_FLAG_EDGE | M | VIDEO_FLAG_INTERPOLATION, M | VIDEO_FLAG_INTERPOLATION},
      {VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES50, VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES},
      {VIDEO_FLAG_8BIT | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_SCANLINES,
       VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES},
      {0xFFFF0000u | VIDEO_FLAG_VSYNC, VIDEO_FLAG_VSYNC},
      {0x7FF, 0x7FF & ~(VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_EDGE)},
  };
  for (const Case& c : cases) {
    const uint32_t got = video_normalise_flags(c.in);
    EXPECT_EQ(got, c.out) << std::hex << c.in;
    EXPECT_FALSE((got & VIDEO_FLAG_SCANLINES) && (got & VIDEO_FLAG_SCANLINES50));
    EXPECT_FALSE((got & VIDEO_FLAG_EDGE) && (got & 0xE));
    EXPECT_FALSE((got & VIDEO_FLAG_8BIT) && (got & 0xC));
    EXPECT_FALSE((got & VIDEO_FLAG_EDGE) && !(got & M));
    // A second pass must change nothing, so the result is already normalised.
    EXPECT_EQ(video_normalise_flags(got), got);
  }
}

}  // namespace
