// Colour conversion: the 16-bit table against SDL's own pixel mapping, the blends against a
// per-channel oracle, the palette refreshes, and the 8-bit RGB table.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "video_test_support.h"

namespace {

// 5-bit channel intensities of a colour word, written from the word's documented layout.
int red5(uint32_t w) { return static_cast<int>((((w >> 8) & 15) << 1) | ((w >> 14) & 1)); }
// Bits 4-7 become the top four bits and bit 13 the lowest. For example, 0x2000 gives 1, and 0x7FFF
// gives 31.
int green5(uint32_t w) { return static_cast<int>((((w >> 4) & 15) << 1) | ((w >> 13) & 1)); }
int blue5(uint32_t w) { return static_cast<int>(((w & 15) << 1) | ((w >> 12) & 1)); }

struct FormatCase {
  const char* name;
  uint32_t sdl_format;
};

class ColourTableVsSdl : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ColourTableVsSdl, EveryColourWordMapsLikeSdl) {
  SDL_PixelFormat* fmt = SDL_AllocFormat(GetParam().sdl_format);
  ASSERT_NE(fmt, nullptr);
  ASSERT_TRUE(colour_build_table16(fmt->Rmask, fmt->Gmask, fmt->Bmask));
  // Bit 15 is read by none of red5, green5 or blue5, so w and w|0x8000 must map alike. This runs
  // over all 65536 words.
  for (uint32_t w = 0; w < 65536; ++w) {
    const uint32_t expected =
        SDL_MapRGB(fmt, static_cast<Uint8>(red5(w) << 3), static_cast<Uint8>(green5(w) << 3),
                   static_cast<Uint8>(blue5(w) << 3));
    ASSERT_EQ(colour_table.host16[w], expected) << GetParam().name << " word " << std::hex << w;
  }
  SDL_FreeFormat(fmt);
}

INSTANTIATE_TEST_SUITE_P(Formats, ColourTableVsSdl,
                         ::testing::Values(FormatCase{"RGB565", SDL_PIXELFORMAT_RGB565},
                                           FormatCase{"RGB555", SDL_PIXELFORMAT_RGB555},
                                           FormatCase{"BGR565", SDL_PIXELFORMAT_BGR565}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourTable, KnownWords) {
  ASSERT_TRUE(colour_build_table16(0xF800, 0x07E0, 0x001F));
  // 0x7FFF has every channel at 31, which becomes 248 after <<3. In RGB565 that gives red 31
  // (0xF800), green 248>>2 = 62 (0x07C0) and blue 31, so 0xFFDF and not 0xFFFF. 0xFFFF and 0x8000
  // differ only in bit 15.
  EXPECT_EQ(colour_table.host16[0x7FFF], 0xFFDF);
  EXPECT_EQ(colour_table.host16[0xFFFF], 0xFFDF);
  EXPECT_EQ(colour_table.host16[0x0000], 0);
  EXPECT_EQ(colour_table.host16[0x8000], 0);
  ASSERT_TRUE(colour_build_table16(0x7C00, 0x03E0, 0x001F));
  // 0x4F00 in RGB555: red5 = (0xF<<1)|bit14 = 31, while green and blue read only zero bits, so the
  // result is pure red 0x7C00.
  EXPECT_EQ(colour_table.host16[0x4F00], 0x7C00);
}

TEST(ColourTable, RefusedMasksLeaveBlackAndDoNotHang) {
  struct Case {
    uint32_t r, g, b;
  } cases[] = {{0, 0, 0},
               {0xF800, 0, 0x1F},
               {0xF800, 0x07E0, 0x003F},
               {0xF00, 0xF0, 0xF},
               {0xFF0000, 0xFF00, 0xFF},
               {0xF800, 0x0FE0, 0x001F},
               {0xF800, 0x07A0, 0x001F},
               {0xFC00, 0x03E0, 0x001F}};
  for (const Case& c : cases) {
    // A non-zero sentinel is written before each refused build, so the check proves the build
    // cleared the table rather than left it as it was.
    colour_table.host16[0x7FFF] = 0x1234;
    EXPECT_FALSE(colour_build_table16(c.r, c.g, c.b)) << std::hex << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(colour_table.host16[0x7FFF], 0);
  }
}

// avg and half of the blitters, on whole pixels with blend_mask, against per-channel arithmetic.
TEST(BlendMask, AverageAndHalfMatchPerChannelArithmetic) {
  struct Case {
    const char* name;
    uint32_t r, g, b;
  } cases[] = {
      {"565", 0xF800, 0x07E0, 0x001F}, {"555", 0x7C00, 0x03E0, 0x001F}, {"bgr565", 0x001F, 0x07E0, 0xF800}};
  for (const Case& c : cases) {
    const uint32_t m = colour_blend_mask(c.r, c.g, c.b);
    // The mask repeats its low 16 bits in its high 16 bits.
    EXPECT_EQ(m >> 16, m & 0xFFFF);
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
      // A fixed linear congruential step makes every run draw the same pairs. Bits from 8 upward
      // are then cut to the channel bits.
      seed = seed * 1103515245u + 12345u;
      const uint32_t a = (seed >> 8) & (c.r | c.g | c.b);
      seed = seed * 1103515245u + 12345u;
      const uint32_t b = (seed >> 8) & (c.r | c.g | c.b);
      // a&b keeps the shared bits and ((a^b)&m)>>1 adds half of the differing ones. m must clear
      // each channel's lowest bit so that the shift spills nothing into the channel below. Example
      // in one 5-bit channel: a=3 and b=0 give 0 + (2>>1) = 1 = (3+0)/2.
      const uint32_t avg = (a & b) + (((a ^ b) & m) >> 1);
      const uint32_t half = (a & m) >> 1;
      uint32_t want_avg = 0, want_half = 0;
      for (uint32_t mask : {c.r, c.g, c.b}) {
        // The position of the mask's lowest set bit is where the channel starts. Every mask in the
        // cases is non-zero.
        const int shift = __builtin_ctz(mask);
        const uint32_t ca = (a & mask) >> shift, cb = (b & mask) >> shift;
        want_avg |= ((ca + cb) / 2) << shift;
        want_half |= (ca / 2) << shift;
      }
      ASSERT_EQ(avg & 0xFFFF, want_avg) << c.name;
      ASSERT_EQ(half & 0xFFFF, want_half) << c.name;
    }
  }
}

TEST(PaletteRefresh, DirtyPalettesOnlyAndBankSwitchConvertsAll) {
  VideoWorld world;
  ASSERT_TRUE(colour_build_table16(0xF800, 0x07E0, 0x001F));
  for (uint32_t i = 0; i < 8192; ++i) palette_ram[i] = static_cast<uint16_t>(i * 37 + 5);
  // The full refresh converts the first 4096 palette words at the start bank. Bit 15 is ignored
  // through the & 0x7FFF.
  video_refresh_all_palettes16();
  for (uint32_t i = 0; i < 4096; ++i)
    ASSERT_EQ(converted_palette.slot[i], colour_table.host16[palette_ram[i] & 0x7FFF]);

  // A palette holds 16 colours, so 3*16+4 is colour 4 of palette 3.
  palette_ram[3 * 16 + 4] = 0x7FFF;
  palette_ram[9 * 16 + 0] = 0x7FFF;
  palette_ram[10 * 16 + 1] = 0x7FFF;  // changed but not marked: stays stale
  palette_dirty[3] = 1;
  palette_dirty[9] = 1;
  video_refresh_dirty_palettes16();
  EXPECT_EQ(converted_palette.slot[3 * 16 + 4], 0xFFDFu);
  EXPECT_EQ(converted_palette.slot[9 * 16 + 0], 0xFFDFu);  // colour 0 is converted too
  EXPECT_NE(converted_palette.slot[10 * 16 + 1], 0xFFDFu);
  EXPECT_EQ(palette_dirty[3], 0);
  EXPECT_EQ(palette_dirty[9], 0);

  palette_dirty[5] = 1;
  // With palette_bank at 0xFF, the full refresh converts palette_ram[4096..8191] into the same
  // 4096 slots.
  palette_bank = 0xFF;
  video_refresh_all_palettes16();
  for (uint32_t i = 0; i < 4096; ++i)
    ASSERT_EQ(converted_palette.slot[i], colour_table.host16[palette_ram[4096 + i] & 0x7FFF]);
  EXPECT_EQ(palette_dirty[5], 1) << "a full refresh leaves the dirty bytes";
}

TEST(Rgb8Table, ChannelsAreFiveBitIntensitiesTimesEight) {
  // Red goes in the low byte, green in the next and blue in the third. For example, word 0x7FFF
  // gives 248 in each of them.
  pal8_build_rgb_table();
  for (uint32_t w = 0; w < 32768; ++w) {
    const uint32_t e = colour_table.rgb8[w];
    ASSERT_EQ(e & 0xFF, static_cast<uint32_t>(red5(w) << 3));
    ASSERT_EQ((e >> 8) & 0xFF, static_cast<uint32_t>(green5(w) << 3));
    ASSERT_EQ((e >> 16) & 0xFF, static_cast<uint32_t>(blue5(w) << 3));
    ASSERT_EQ(e >> 24, 0u);
  }
}

}  // namespace
