/*
 * Holds the one display state and runs its surfaces through the platform layer: display_construct
 * sets defaults, display_create opens the device, display_set_mode makes the primary (and a back
 * buffer when flipping), and display_release tears it all down. Locking, filling and presenting
 * recover from lost surfaces with a bounded number of retries. The palette is created from the
 * shared entries array and updated in ranges of it. Bitmaps are decoded from BMP resources or
 * files into 0x00RRGGBB pixels and scaled into new offscreen surfaces.
 */
#include "video/display.h"

#include "common/le_bytes.h"
#include "platform/files.h"
#include "resources/resources.h"

#include <cstring>
#include <memory>
#include <vector>

// The state every function here shares; display_construct gives its defaults and display_set_mode
// fills in surfaces, pitch, size and depth.
Display display;

namespace {

// Deletes through the reference and clears it, so releasing the same field again deletes null.
template <typename T>
void release(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

void display_construct() {
  display.primary = nullptr;
  display.back = nullptr;
  display.palette = nullptr;
  display.pixel_format = PixelFormat{0, 0, 0, 0};
  std::memset(display.entries, 0, sizeof display.entries);
  // Until a mode is set, pitch and size describe a 1280x480 surface and bpp 0 marks that no mode
  // exists.
  display.pitch = 1280;
  display.width = 1280;
  display.height = 480;
  display.bpp = 0;
  display.created = 0;
  display.present_by_flip = 0;
}

int32_t display_create(WindowHandle window) {
  int32_t result = platform().display_open(window);
  // created is set only on success; display_set_mode, display_create_palette, display_release and
  // display_release_surface all check it.
  if (result == kResultOk) display.created = 1;
  return result;
}

int32_t display_set_mode(int32_t width, int32_t height, int32_t bpp, int32_t buffers) {
  // The old surfaces go first, so a failed mode set leaves no primary (and no stale back
  // buffer) for anyone to lock.
  release(display.primary);
  release(display.palette);
  // back is cleared without being deleted; it is obtained from the primary's back_buffer call.
  display.back = nullptr;
  display.present_by_flip = 0;
  if (!display.created) return kDisplayNoDevice;

  // A 60 Hz mode is asked for first; if the platform refuses, the same mode is asked for again
  // with refresh 0.
  int32_t result = platform().display_set_mode(width, height, bpp, 60);
  if (result != kResultOk) result = platform().display_set_mode(width, height, bpp, 0);
  if (result != kResultOk) return result;

  DisplaySurface* primary = nullptr;
  result = platform().display_create_primary(buffers > 1 ? buffers : 1, &primary);
  if (result != kResultOk) return result;
  display.primary = primary;
  // With more than one buffer, frames reach the screen by flipping; with one, present_by_flip
  // stays 0 and display_present does nothing.
  if (buffers > 1) {
    DisplaySurface* back = nullptr;
    result = primary->back_buffer(&back);
    if (result != kResultOk) return result;
    display.back = back;
    display.present_by_flip = 1;
  }
  display.pitch = display_surface_pitch(display.primary);
  display.width = width;
  display.height = height;
  // A 15-bit request is recorded as 16 bits per pixel; at 8 bits or less the pixel format is not
  // read.
  display.bpp = bpp == 15 ? 16 : bpp;
  if (display.bpp <= 8) return result;
  PixelFormat format{};
  if (display.primary->pixel_format(&format) == kResultOk) display.pixel_format = format;
  return result;
}

void display_release() {
  if (!display.created) return;
  release(display.primary);
  display.back = nullptr;
  display.present_by_flip = 0;
  release(display.palette);
  platform().display_close();
  display.created = 0;
}

void* display_lock(DisplaySurface* surface) {
  if (!surface) return nullptr;
  // Bounded: a surface that keeps answering "lost" or "still drawing" gives up and the
  // caller skips this frame's copy.
  for (int attempt = 0; attempt < kDisplayRetryLimit; ++attempt) {
    void* pixels = nullptr;
    int32_t pitch = 0;
    int32_t result = surface->lock(&pixels, &pitch);
    if (result == kDisplaySurfaceLost) {
      result = surface->restore();
      if (result == kResultOk) result = surface->lock(&pixels, &pitch);
    }
    if (result == kResultOk) return pixels;
    // Any result other than ok or still drawing, including a failed restore or relock, ends the
    // attempts at once with null.
    if (result != kDisplayStillDrawing) return nullptr;
  }
  return nullptr;
}

void display_unlock(DisplaySurface* surface) {
  if (surface) surface->unlock();
}

int32_t display_surface_pitch(DisplaySurface* surface) {
  if (!surface) return 0;
  int32_t pitch = 0;
  if (surface->describe(nullptr, nullptr, &pitch) != kResultOk) return 0;
  return pitch;
}

void display_present(int32_t wait) {
  if (display.present_by_flip != 1 || !display.primary) return;
  int32_t result = display.primary->flip(wait != 0);
  // The second flip's result is not checked; a failure there drops this frame's present.
  if (result == kDisplaySurfaceLost && display.primary->restore() == kResultOk)
    display.primary->flip(wait != 0);
}

int display_create_palette() {
  if (!display.created || !display.primary) return 0;
  DisplayPalette* palette = nullptr;
  // The new palette is made from display.entries before the old one is released, so on failure the
  // old palette stays attached.
  if (platform().display_create_palette(display.entries, &palette) != kResultOk || !palette) return 0;
  release(display.palette);
  display.palette = palette;
  display.primary->attach_palette(palette);
  return 1;
}

int display_set_palette(uint32_t first, uint32_t count) {
  // Written as count > 256 - first so first + count cannot wrap: first 250 allows count up to 6,
  // and first 256 only count 0.
  if (!display.palette || first > 256 || count > 256 - first) return 0;
  return display.palette->set_entries(first, count, display.entries + first) == kResultOk ? 1 : 0;
}

void display_release_surface(DisplaySurface* surface) {
  if (display.created && surface) delete surface;
}

namespace {

// A decoded picture that owns its pixels.
struct OwnedBitmap {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Uncompressed BMP (BITMAPINFOHEADER or later) at 8, 16 (555), 24 or 32 bits, bounded by the
// real length of the image.
bool decode_bmp(const uint8_t* data, size_t size, OwnedBitmap* out) {
  auto u16 = [&](size_t at) { return le::get16(data + at); };
  auto u32 = [&](size_t at) { return le::get32(data + at); };
  // 54 bytes cover the file header and a 40-byte info header, so every fixed-offset header read
  // below lies inside the data.
  if (size < 54 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t pixel_offset = u32(10);
  uint32_t header_size = u32(14);
  if (header_size < 40 || 14 + static_cast<size_t>(header_size) > size) return false;
  int32_t width = static_cast<int32_t>(u32(18));
  int32_t height = static_cast<int32_t>(u32(22));
  uint32_t bits = u16(28);
  uint32_t compression = u32(30);
  uint32_t colours_used = u32(46);
  if (width <= 0 || width > 8192 || height == 0 || height < -8192 || height > 8192) return false;
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return false;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  bool top_down = height < 0;
  int32_t rows = top_down ? -height : height;
  // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96, a stride of 12
  // bytes.
  size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (pixel_offset > size || stride * rows > size - pixel_offset) return false;
  uint32_t palette[256] = {};
  if (bits == 8) {
    size_t entries = colours_used ? colours_used : 256;
    if (entries > 256) return false;
    size_t palette_at = 14 + header_size;
    // The palette follows the info header and must end before the pixel data begins.
    if (palette_at + entries * 4 > pixel_offset) return false;
    for (size_t i = 0; i < entries; ++i) palette[i] = u32(palette_at + i * 4) & 0xFFFFFF;
  }
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (compression == 3) {
    // The three masks follow the 40-byte header at offsets 54, 58 and 62, so pixel data must start
    // at 66 or later.
    if (14 + 40 + 12 > static_cast<size_t>(pixel_offset)) return false;
    masks[0] = u32(54);
    masks[1] = u32(58);
    masks[2] = u32(62);
  } else if (bits == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  // Scales a masked field to 0..255 by truncation: with a 5-bit field, 31 gives 255 and 16 gives
  // 16*255/31 = 131.
  auto channel = [](uint32_t value, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    // 64-bit: a mask wider than 24 bits would overflow the product.
    return static_cast<uint32_t>(uint64_t{(value & mask) >> shift} * 255 / max);
  };
  out->width = width;
  out->height = rows;
  out->pixels.assign(static_cast<size_t>(width) * rows, 0);
  for (int32_t y = 0; y < rows; ++y) {
    // Bottom-up images store the last row first, so output row y reads file row rows-1-y; the
    // output is top-down either way.
    const uint8_t* row = data + pixel_offset + stride * static_cast<size_t>(top_down ? y : rows - 1 - y);
    uint32_t* dest = out->pixels.data() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      switch (bits) {
        case 8: dest[x] = palette[row[x]]; break;
        // 24-bit pixels are stored blue, green, red: the little-endian 16-bit read yields green
        // and blue, and red is placed above them.
        case 24: dest[x] = le::get16(row + 3 * x) | uint32_t{row[3 * x + 2]} << 16; break;
        case 16: {
          uint32_t value = le::get16(row + 2 * x);
          dest[x] =
              (channel(value, masks[0]) << 16) | (channel(value, masks[1]) << 8) | channel(value, masks[2]);
          break;
        }
        default: {
          uint32_t value = le::get32(row + 4 * x);
          dest[x] =
              (channel(value, masks[0]) << 16) | (channel(value, masks[1]) << 8) | channel(value, masks[2]);
          break;
        }
      }
    }
  }
  return true;
}

bool load_bitmap(BitmapName name, OwnedBitmap* out) {
  // A resource of that name wins over a file of that name.
  if (name.resource_id != 0) {
    auto image = resource_find(ResourceType::Bitmap, name.resource_id);
    if (!image.empty() && decode_bmp(image.data(), image.size(), out)) return true;
  }
  if (name.file_name) {
    // The file read is capped at 64 MiB; a resource that fails to decode falls through to this
    // file.
    auto file = file_read_all(name.file_name, 64u << 20);
    if (file && decode_bmp(file->data(), file->size(), out)) return true;
  }
  return false;
}

uint32_t pack_channel(uint32_t value8, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  // Rounds the 8-bit value to the channel's width: 255 into a 5-bit mask gives (7905+127)/255 =
  // 31, and 128 gives 16.
  return ((value8 * max + 127) / 255) << shift;
}

}  // namespace

DisplaySurface* display_load_bitmap(BitmapName name, int32_t cx, int32_t cy) {
  OwnedBitmap bitmap;
  if (!load_bitmap(name, &bitmap)) return nullptr;
  // A size of zero or less takes the bitmap's own size; otherwise display_copy_bitmap scales the
  // whole bitmap to cx by cy.
  int32_t width = cx > 0 ? cx : bitmap.width;
  int32_t height = cy > 0 ? cy : bitmap.height;
  DisplaySurface* surface = nullptr;
  if (platform().display_create_offscreen(width, height, &surface) != kResultOk || !surface) return nullptr;
  Bitmap view{bitmap.width, bitmap.height, bitmap.pixels.data()};
  if (display_copy_bitmap(surface, &view, 0, 0, 0, 0) != kResultOk) {
    // A copy that failed gives no picture: report it and release what was made.
    delete surface;
    return nullptr;
  }
  return surface;
}

int32_t display_copy_bitmap(DisplaySurface* surface, const Bitmap* bitmap, int32_t x, int32_t y, int32_t w,
                            int32_t h) {
  if (!surface || !bitmap || !bitmap->pixels || bitmap->width <= 0 || bitmap->height <= 0) return kResultFail;
  surface->restore();
  // w or h of 0 means the rest of the bitmap from x or y; the rectangle must then lie fully inside
  // the bitmap.
  if (w == 0) w = bitmap->width;
  if (h == 0) h = bitmap->height;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > bitmap->width || y + h > bitmap->height)
    return kResultFail;
  int32_t surface_width = 0, surface_height = 0, pitch = 0;
  int32_t result = surface->describe(&surface_width, &surface_height, &pitch);
  if (result != kResultOk) return result;
  PixelFormat format{};
  surface->pixel_format(&format);
  void* pixels = nullptr;
  result = surface->lock(&pixels, &pitch);
  if (result != kResultOk) return result;
  auto* base = static_cast<uint8_t*>(pixels);
  for (int32_t row = 0; row < surface_height; ++row) {
    // Nearest-neighbour scaling of the source rectangle onto the whole surface, with a 64-bit
    // product: h 240 onto 480 rows maps rows 0 and 1 to y, and row 479 to y + 239.
    int32_t source_y = y + static_cast<int32_t>(static_cast<int64_t>(row) * h / surface_height);
    const uint32_t* source = bitmap->pixels + static_cast<size_t>(source_y) * bitmap->width;
    uint8_t* dest = base + static_cast<size_t>(row) * pitch;
    for (int32_t column = 0; column < surface_width; ++column) {
      int32_t source_x = x + static_cast<int32_t>(static_cast<int64_t>(column) * w / surface_width);
      uint32_t rgb = source[source_x];
      if (format.bits == 8) {
        // 8-bit surfaces get the grey level; the program's bitmaps are loaded in 16-bit modes.
        dest[column] = static_cast<uint8_t>(((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3);
      } else {
        // Each channel is packed by the surface's masks; the result is written as one 16-bit
        // pixel.
        uint16_t pixel = static_cast<uint16_t>(pack_channel(rgb >> 16 & 0xFF, format.red_mask) |
                                               pack_channel(rgb >> 8 & 0xFF, format.green_mask) |
                                               pack_channel(rgb & 0xFF, format.blue_mask));
        std::memcpy(dest + 2 * column, &pixel, 2);
      }
    }
  }
  surface->unlock();
  return kResultOk;
}

int display_fill(DisplaySurface* surface, uint32_t colour) {
  if (!surface) return 0;
  for (int attempt = 0; attempt < kDisplayRetryLimit; ++attempt) {
    // Only the low 16 bits of colour are passed to the fill.
    int32_t result = surface->fill(colour & 0xFFFF);
    if (result == kResultOk) return 1;
    if (result == kDisplaySurfaceLost) {
      // Restoring the primary restores the whole chain, the back buffer included.
      DisplaySurface* primary = display.primary ? display.primary : surface;
      if (primary->restore() != kResultOk) return 0;
      // After a successful restore the fill is tried again within the same attempt budget; when no
      // primary exists the surface restores itself.
      continue;
    }
    if (result != kDisplayStillDrawing) return 0;
  }
  return 0;
}
