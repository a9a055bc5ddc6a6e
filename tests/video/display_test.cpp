// The display object over scripted headless answers: retry rules, modes, palette, bitmaps.
#include "shell_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// SetUp runs the shell setup and then builds and creates a fresh display, whose create must return
// 0. Each test sets its own mode.
class DisplayTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    display_construct();
    ASSERT_EQ(display_create(1), 0);
  }
};

// Before any mode is set, the display reports 1280 wide, 480 high, pitch 1280 and no primary
// surface, and locking that null primary yields null.
TEST_F(DisplayTest, ConstructionValues) {
  display_construct();
  EXPECT_EQ(display.pitch, 1280);
  EXPECT_EQ(display.width, 1280);
  EXPECT_EQ(display.height, 480);
  EXPECT_EQ(display.primary, nullptr);
  EXPECT_EQ(display_lock(display.primary), nullptr);
  display_release();  // nothing created: does nothing
}

TEST_F(DisplayTest, LockRetryRules) {
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  // The answers are queued results the headless back end hands out in order. An empty queue means
  // success, which is why "plain" locks once.
  struct Case {
    const char* name;
    std::vector<int32_t> lock_answers, restore_answers;
    bool gives_pointer;
    int locks, restores;
  } cases[] = {
      {"plain", {}, {}, true, 1, 0},
      {"still drawing twice", {kDisplayStillDrawing, kDisplayStillDrawing}, {}, true, 3, 0},
      {"lost, restored", {kDisplaySurfaceLost}, {}, true, 2, 1},
      {"lost, restore still drawing, start over", {kDisplaySurfaceLost}, {kDisplayStillDrawing}, true, 2, 1},
      {"lost, restore fails", {kDisplaySurfaceLost}, {kResultFail}, false, 1, 1},
      {"lost, restored, lost again", {kDisplaySurfaceLost, kDisplaySurfaceLost}, {}, false, 2, 1},
      {"other failure", {kResultFail}, {}, false, 1, 0},
  };
  for (const auto& c : cases) {
    backend.lock_answers.assign(c.lock_answers.begin(), c.lock_answers.end());
    backend.restore_answers.assign(c.restore_answers.begin(), c.restore_answers.end());
    backend.lock_calls = backend.restore_calls = 0;
    void* pixels = display_lock(display.primary);
    EXPECT_EQ(pixels != nullptr, c.gives_pointer) << c.name;
    EXPECT_EQ(backend.lock_calls, c.locks) << c.name;
    EXPECT_EQ(backend.restore_calls, c.restores) << c.name;
    if (pixels) display_unlock(display.primary);
  }
  // A surface that never stops drawing: the loop gives up.
  backend.lock_answers.assign(kDisplayRetryLimit + 5, kDisplayStillDrawing);
  backend.lock_calls = 0;
  EXPECT_EQ(display_lock(display.primary), nullptr);
  EXPECT_EQ(backend.lock_calls, kDisplayRetryLimit);
  EXPECT_EQ(display_lock(nullptr), nullptr);
}

TEST_F(DisplayTest, FailedModeSetLeavesNothingToLock) {
  ASSERT_EQ(display_set_mode(320, 240, 16, 3), 0);
  ASSERT_NE(display.back, nullptr);
  // Two answers are queued because a refused mode set is tried twice, first at the asked refresh
  // and then at the default one, as the next test shows. Both fail here.
  backend.set_mode_answers = {kDisplayUnsupportedMode, kDisplayUnsupportedMode};
  EXPECT_EQ(display_set_mode(320, 480, 16, 3), kDisplayUnsupportedMode);
  EXPECT_EQ(display.primary, nullptr);
  EXPECT_EQ(display.back, nullptr);
  EXPECT_EQ(display.present_by_flip, 0);
  EXPECT_EQ(display_lock(display.primary), nullptr);
  EXPECT_EQ(display_lock(display.back), nullptr);
  // The failed mode set also dropped the surfaces of the earlier 320x240 mode, so no surface
  // remains alive in the back end.
  EXPECT_EQ(backend.live_surfaces, 0);
  display_present(0);  // nothing to flip
  EXPECT_EQ(backend.flip_calls, 0);
}

TEST_F(DisplayTest, ModeSetFallsBackToTheDefaultRefresh) {
  backend.set_mode_answers = {kDisplayUnsupportedMode};
  // The first attempt is refused and the retry asks for refresh 0. The second call succeeds at
  // once with 60.
  EXPECT_EQ(display_set_mode(640, 480, 16, 1), 0);
  EXPECT_EQ(backend.mode_refresh, 0);
  EXPECT_EQ(display_set_mode(640, 480, 16, 1), 0);
  EXPECT_EQ(backend.mode_refresh, 60);
}

TEST_F(DisplayTest, ModesDepthsAndBuffers) {
  struct Case {
    int width, height, bpp, buffers;
    int stored_bpp, flip;
    uint32_t red_mask;
  } cases[] = {
      {320, 240, 8, 1, 8, 0, 0},        {320, 240, 16, 3, 16, 1, 0xF800}, {320, 480, 16, 1, 16, 0, 0xF800},
      {640, 480, 15, 1, 16, 0, 0xF800}, {640, 480, 8, 3, 8, 1, 0},
  };
  // The pixel format is wiped before each mode, so the mask check sees only what that mode wrote.
  // 15 bpp is stored as 16 with 565 masks, 8 bpp has no red mask, and three buffers bring a back
  // buffer and flipping.
  for (const auto& c : cases) {
    display.pixel_format = PixelFormat{0, 0, 0, 0};
    ASSERT_EQ(display_set_mode(c.width, c.height, c.bpp, c.buffers), 0);
    EXPECT_EQ(display.width, c.width);
    EXPECT_EQ(display.height, c.height);
    EXPECT_EQ(display.bpp, c.stored_bpp);
    EXPECT_EQ(display.present_by_flip, c.flip);
    EXPECT_EQ(display.back != nullptr, c.flip == 1);
    EXPECT_GE(display.pitch, c.width * c.stored_bpp / 8);
    EXPECT_EQ(display.pixel_format.red_mask, c.red_mask);
  }
  // With the back end reporting 555, the stored masks follow it.
  backend.use_rgb555 = true;
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  EXPECT_EQ(display.pixel_format.red_mask, 0x7C00u);
  EXPECT_EQ(display.pixel_format.green_mask, 0x03E0u);
}

TEST_F(DisplayTest, PresentFlipsAndDropsABusyFlip) {
  ASSERT_EQ(display_set_mode(320, 240, 16, 3), 0);
  // With three buffers every present flips, whatever its argument. A still-drawing flip is dropped
  // for that frame and not retried.
  display_present(1);
  EXPECT_EQ(backend.flip_calls, 1);
  backend.flip_answers = {kDisplayStillDrawing};
  display_present(0);
  EXPECT_EQ(backend.flip_calls, 2);  // not retried in this frame
  display_present(0);
  EXPECT_EQ(backend.flip_calls, 3);
  backend.flip_answers = {kDisplaySurfaceLost};
  // Lost flip, then restore, then one more flip: two calls. When the restore fails, only the first
  // flip is made.
  display_present(0);
  EXPECT_EQ(backend.restore_calls, 1);
  EXPECT_EQ(backend.flip_calls, 5);  // restored and flipped again
  backend.flip_answers = {kDisplaySurfaceLost};
  backend.restore_answers = {kResultFail};
  display_present(0);
  EXPECT_EQ(backend.flip_calls, 6);  // gave up
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  display_present(1);
  EXPECT_EQ(backend.flip_calls, 6);  // one buffer: nothing to flip
}

TEST_F(DisplayTest, PaletteEntriesAreAppliedAtPresent) {
  ASSERT_EQ(display_set_mode(320, 240, 8, 1), 0);
  display.entries[0] = {1, 2, 3, 0};
  // Entry 0 is {1,2,3} when the palette is created; pixel 0 uses entry 5 and pixel 1 uses entry 0.
  ASSERT_EQ(display_create_palette(), 1);
  auto* pixels = static_cast<uint8_t*>(display_lock(display.primary));
  ASSERT_NE(pixels, nullptr);
  pixels[0] = 5;
  pixels[1] = 0;
  display.entries[5] = {255, 0, 0, 0};
  // Entries 1-255 pushed; entry 0 keeps what the palette was made with.
  display.entries[0] = {9, 9, 9, 0};
  // Starting at entry 1 for 255 entries pushes entries 1-255. Entry 0 keeps the creation value, so
  // pixel 1 shows 0x010203 and not 9,9,9.
  ASSERT_EQ(display_set_palette(1, 255), 1);
  display_unlock(display.primary);
  // Palette changes show up when the surface is unlocked and presented.
  EXPECT_EQ(backend.presented[0], 0xFF0000u);
  EXPECT_EQ(backend.presented[1], 0x010203u);
  display.entries[5] = {0, 0, 255, 0};
  ASSERT_EQ(display_set_palette(5, 1), 1);
  display_lock(display.primary);
  display_unlock(display.primary);
  EXPECT_EQ(backend.presented[0], 0x0000FFu);
  // 200 + 57 = 257 entries runs past entry 255, so the call is refused with 0.
  EXPECT_EQ(display_set_palette(200, 57), 0);  // past the last entry
}

TEST_F(DisplayTest, FillRetryRules) {
  ASSERT_EQ(display_set_mode(320, 240, 16, 3), 0);
  struct Case {
    std::vector<int32_t> fill_answers, restore_answers;
    // Fill follows the lock rules: retries on still-drawing, one restore after a loss, and 0 on
    // any other failure.
    int result, fills;
  } cases[] = {
      {{}, {}, 1, 1},
      {{kDisplayStillDrawing, kDisplayStillDrawing}, {}, 1, 3},
      {{kDisplaySurfaceLost}, {}, 1, 2},
      {{kDisplaySurfaceLost}, {kResultFail}, 0, 1},
      {{kResultFail}, {}, 0, 1},
  };
  for (const auto& c : cases) {
    backend.fill_answers.assign(c.fill_answers.begin(), c.fill_answers.end());
    backend.restore_answers.assign(c.restore_answers.begin(), c.restore_answers.end());
    backend.fill_calls = 0;
    EXPECT_EQ(display_fill(display.back, 0x12345678), c.result);
    EXPECT_EQ(backend.fill_calls, c.fills);
  }
  auto* pixels = static_cast<uint16_t*>(display_lock(display.back));
  ASSERT_NE(pixels, nullptr);
  // The fill used 0x12345678 on a 16-bit surface, and only 0x5678 lands in the pixel.
  EXPECT_EQ(pixels[0], 0x5678);  // the low 16 bits of the colour
  display_unlock(display.back);
  // Restores that keep succeeding on a surface that stays lost: bounded.
  backend.fill_answers.assign(kDisplayRetryLimit + 5, kDisplaySurfaceLost);
  EXPECT_EQ(display_fill(display.back, 0), 0);
  EXPECT_EQ(display_fill(nullptr, 0), 0);
}

// A 3x2 24-bit BMP: top row red, green, blue; bottom row white, black, grey.
std::vector<uint8_t> small_bmp() {
  // The 14-byte file header and 40-byte info header give 54 bytes. Each row is 3*3 = 9 pixel bytes
  // padded to 12, so 24 pixel bytes. The positive height makes the file bottom-up, so the bottom
  // row is written first, each pixel as blue, green, red.
  const uint32_t top[3] = {0xFF0000, 0x00FF00, 0x0000FF};
  const uint32_t bottom[3] = {0xFFFFFF, 0x000000, 0x808080};
  std::vector<uint8_t> out = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
  };
  put32(54 + 24);
  put32(0);
  put32(54);
  put32(40);
  put32(3);
  put32(2);
  put16(1);
  put16(24);
  for (int i = 0; i < 6; ++i) put32(0);
  for (const uint32_t* row : {bottom, top}) {
    for (int x = 0; x < 3; ++x) {
      out.push_back(row[x] & 0xFF);
      out.push_back((row[x] >> 8) & 0xFF);
      out.push_back((row[x] >> 16) & 0xFF);
    }
    for (int pad = 0; pad < 3; ++pad) out.push_back(0);
  }
  return out;
}

// Reads one 16-bit pixel by locking, copying two bytes at y*pitch + 2x, and unlocking.
uint16_t pixel_at(DisplaySurface* surface, int x, int y) {
  int32_t pitch = display_surface_pitch(surface);
  auto* pixels = static_cast<uint8_t*>(display_lock(surface));
  uint16_t value = 0;
  std::memcpy(&value, pixels + y * pitch + 2 * x, 2);
  display_unlock(surface);
  return value;
}

TEST_F(DisplayTest, LoadsBitmapsFromResourcesAndFiles) {
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  static std::vector<uint8_t> bmp = small_bmp();
  resource_override(ResourceType::Bitmap, 500, bmp);
  DisplaySurface* surface = display_load_bitmap({500, nullptr}, 0, 0);
  ASSERT_NE(surface, nullptr);
  // Grey 0x80 in RGB565 is (0x80>>3)<<11 | (0x80>>2)<<5 | 0x80>>3 = 0x8000|0x0400|0x0010 = 0x8410.
  const uint16_t expect[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel_at(surface, x, y), expect[y][x]) << x << "," << y;
  display_release_surface(surface);
  // Stretched to 6x4: each source pixel covers two by two.
  surface = display_load_bitmap({500, nullptr}, 6, 4);
  ASSERT_NE(surface, nullptr);
  // Pixel (5,1) comes from source (2,0), blue, and (2,3) from source (1,1), black.
  EXPECT_EQ(pixel_at(surface, 5, 1), 0x001F);
  EXPECT_EQ(pixel_at(surface, 2, 3), 0x0000);
  display_release_surface(surface);

  // A file of that name when no resource has it; damaged files give nothing.
  auto path = std::filesystem::temp_directory_path() / "kolvanta_display_test.bmp";
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bmp.data(), 1, bmp.size(), file);
  std::fclose(file);
  // Resource id 0 with a path loads from the file.
  surface = display_load_bitmap({0, path.c_str()}, 0, 0);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(pixel_at(surface, 2, 1), 0x8410);
  display_release_surface(surface);
  file = std::fopen(path.c_str(), "wb");
  // Cutting off the last 10 bytes leaves a damaged file. The missing file and the unknown id 999
  // must also give null, and none of the three failures may leave a surface alive.
  std::fwrite(bmp.data(), 1, bmp.size() - 10, file);
  std::fclose(file);
  int before = backend.live_surfaces;
  EXPECT_EQ(display_load_bitmap({0, path.c_str()}, 0, 0), nullptr);
  std::filesystem::remove(path);
  EXPECT_EQ(display_load_bitmap({0, path.c_str()}, 0, 0), nullptr);
  EXPECT_EQ(display_load_bitmap({999, nullptr}, 0, 0), nullptr);
  EXPECT_EQ(backend.live_surfaces, before);
}

// A 1x1 32-bit BMP with colour masks (BI_BITFIELDS): the red mask given, green and blue none.
std::vector<uint8_t> bitfields_bmp(uint32_t red_mask, uint32_t pixel) {
  // The total is 14 + 40 + 12 bytes of masks + 4 bytes of pixel = 70, so the pixels start at 66.
  // The five zero words fill out the 40-byte info header before the masks.
  std::vector<uint8_t> out = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xFF);
  };
  put32(70);  // file size
  put32(0);
  put32(66);  // pixels after the headers and the three masks
  put32(40);
  put32(1);             // width
  put32(1);             // height
  put32(1 | 32 << 16);  // planes, bits per pixel
  put32(3);             // compression: bit fields
  for (int i = 0; i < 5; ++i) put32(0);
  put32(red_mask);
  put32(0);
  put32(0);
  put32(pixel);
  return out;
}

// A channel is scaled from its mask's width to 8 bits, however wide the mask (a product of
// 32-bit values would wrap past 24 bits of mask).
TEST_F(DisplayTest, BitfieldMasksOfAnyWidth) {
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  const struct {
    const char* name;
    uint32_t mask, pixel;
    uint16_t expected;  // RGB565
  } cases[] = {
      {"8-bit mask, full", 0x00FF0000, 0x00FF0000, 0xF800},
      {"24-bit mask, full", 0xFFFFFF00, 0xFFFFFF00, 0xF800},
      {"31-bit mask, full", 0xFFFFFFFE, 0xFFFFFFFE, 0xF800},
      {"32-bit mask, full", 0xFFFFFFFF, 0xFFFFFFFF, 0xF800},
      {"32-bit mask, half", 0xFFFFFFFF, 0x80000000, 0x7800},  // 127 of 255
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bmp = bitfields_bmp(c.mask, c.pixel);
    resource_override(ResourceType::Bitmap, 501, bmp);
    DisplaySurface* surface = display_load_bitmap({501, nullptr}, 0, 0);
    // Overrides are cleared on each pass, so every case's bytes are the only ones under id 501.
    resource_clear_overrides();
    ASSERT_NE(surface, nullptr) << c.name;
    EXPECT_EQ(pixel_at(surface, 0, 0), c.expected) << c.name;
    display_release_surface(surface);
  }
}

TEST_F(DisplayTest, FailedCopyReportsFailureAndKeepsNothing) {
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  int before = backend.live_surfaces;
  // The one queued lock failure hits while the generated pointer is drawn, so loading returns null
  // with no surface kept.
  backend.lock_answers = {kResultFail};
  EXPECT_EQ(display_load_bitmap({kResourcePointer, nullptr}, 20, 20), nullptr);
  EXPECT_EQ(backend.live_surfaces, before);
  Bitmap empty{};
  // A null bitmap, an empty bitmap or a null surface are each refused with kResultFail.
  EXPECT_EQ(display_copy_bitmap(display.primary, nullptr, 0, 0, 0, 0), kResultFail);
  EXPECT_EQ(display_copy_bitmap(display.primary, &empty, 0, 0, 0, 0), kResultFail);
  EXPECT_EQ(display_copy_bitmap(nullptr, &empty, 0, 0, 0, 0), kResultFail);
}

TEST_F(DisplayTest, GeneratedMenuPicturesLoad) {
  ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
  struct Case {
    int id, width, height;
  } cases[] = {{kResourceMenuBackground, 640, 480}, {kResourcePointer, 20, 20}, {kResourceBusy, 20, 30}};
  for (const auto& c : cases) {
    DisplaySurface* surface = display_load_bitmap({c.id, nullptr}, c.width, c.height);
    ASSERT_NE(surface, nullptr) << c.id;
    int32_t width = 0, height = 0;
    // describe fills in width and height; its third output is not asked for.
    surface->describe(&width, &height, nullptr);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    display_release_surface(surface);
  }
}

}  // namespace
