// The one full-screen display: the current mode's surfaces and palette over the platform
// display, and the facts about the mode (pitch, size, depth, channel masks) that the blitters,
// the colour conversion and the screenshot writer read.
//
// Results: operations that talk to the display return its 32-bit result (0 success, negative
// failure); the others 1 for success and 0 for failure.
#pragma once

#include "platform/platform.h"

#include <cstdint>

struct Display {
  DisplaySurface* primary;    // front of the chain; null while no mode is set
  DisplaySurface* back;       // back buffer of the chain (not owned); meaningful while present_by_flip
  DisplayPalette* palette;    // 8-bit modes only
  PixelFormat pixel_format;   // read after every mode set above 8 bits
  PaletteEntry entries[256];  // the host palette as the program wants it
  int32_t pitch;              // bytes per line of the primary; 0 when reading it failed
  int32_t height;
  int32_t bpp;  // 15 is stored as 16
  int32_t width;
  int32_t created;          // 1 between display_create and display_release
  int32_t present_by_flip;  // 1 for a flipping chain
};

extern Display display;

// Bounds of the retry loops (a display that keeps answering "lost" or "still drawing").
constexpr int kDisplayRetryLimit = 1000;

// Start-up: null surfaces, pitch 1280, width 1280, height 480.
void display_construct();
int32_t display_create(WindowHandle window);
int32_t display_set_mode(int32_t width, int32_t height, int32_t bpp, int32_t buffers);
void display_release();
void* display_lock(DisplaySurface* surface);  // first pixel, or null
void display_unlock(DisplaySurface* surface);
int32_t display_surface_pitch(DisplaySurface* surface);
void display_present(int32_t wait);
int display_create_palette();
int display_set_palette(uint32_t first, uint32_t count);
void display_release_surface(DisplaySurface* surface);

// A bitmap: our own resource (an integer id) or, failing that, a BMP file.
struct BitmapName {
  int resource_id;        // 0: none
  const char* file_name;  // null: none
};
// A new offscreen surface holding the bitmap (stretched to cx x cy when both are non-zero),
// or null; nothing made is left behind on failure.
DisplaySurface* display_load_bitmap(BitmapName name, int32_t cx, int32_t cy);

// A decoded picture: 0xRRGGBB pixels, top row first.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* pixels = nullptr;
};
// Stretches (x, y, w, h) of the bitmap (w or h 0: the whole bitmap) over the whole surface.
int32_t display_copy_bitmap(DisplaySurface* surface, const Bitmap* bitmap, int32_t x, int32_t y, int32_t w,
                            int32_t h);
int display_fill(DisplaySurface* surface, uint32_t colour);
