// Helpers of the video tests: a work buffer, a small video-RAM builder, a sprite and fix store,
// a converted palette with recognisable entries, and PNG output of frames for failed golden checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "png_file.h"
#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

// Owns the 1 MB work buffer, a sprite store and the fix store for one test; clears the video
// state and memories on construction and puts everything back on destruction.
class VideoWorld {
 public:
  explicit VideoWorld(uint32_t sprite_tile_count = 64);
  ~VideoWorld();
  VideoWorld(const VideoWorld&) = delete;
  VideoWorld& operator=(const VideoWorld&) = delete;

  uint8_t* sprite_tile(uint32_t n) { return sprites.data() + 128 * n; }
  uint8_t* fix_tile(uint32_t n, bool system = false) { return fix.data() + (system ? 0x100000 : 0) + 64 * n; }
  // Sets pixel (x, y) of a sprite tile to value (0-15).
  void set_sprite_pixel(uint32_t tile, int x, int y, uint8_t value);
  uint8_t sprite_pixel(uint32_t tile, int x, int y);
  // Fills a sprite tile with a value (0 clears it).
  void fill_sprite_tile(uint32_t tile, uint8_t value);
  // Builds both flag tables from the stores.
  void build_flags();

  // Work-buffer pixel of slot line y (may be negative), column x.
  uint16_t pixel16(int y, int x) const;
  uint8_t pixel8(int y, int x) const;

  std::vector<uint8_t> work;     // the work buffer (1 MB)
  std::vector<uint8_t> sprites;  // decoded sprite store
  std::vector<uint32_t> row_flags;
  std::vector<uint8_t> fix;  // 2 MB fix store
  std::vector<uint8_t> fix_flags;
};

// Video-RAM builder for sprite scenes.
struct SpriteEntry {
  uint32_t index;  // sprite entry 0-383
  uint32_t y_field = 0x1F0;
  bool sticky = false;
  uint32_t size = 1;
  uint32_t x_field = 0;
  uint32_t v = 0xFF;
  uint32_t h = 15;
};
void vram_put_sprite(const SpriteEntry& e);
// Tile map entry t of sprite n.
void vram_put_tile(uint32_t n, uint32_t t, uint32_t tile, uint32_t palette, uint32_t flip = 0,
                   uint32_t anim = 0, uint32_t bank_bits = 0);
// X field of a signed x position.
constexpr uint32_t x_field_of(int x) { return static_cast<uint32_t>(x) & 0x1FF; }
// Y field that puts the top at slot line y.
constexpr uint32_t y_field_of(int y) { return static_cast<uint32_t>(0x1F0 - y) & 0x1FF; }

// Fills converted_palette with distinct recognisable values: 16-bit slot i = 0x1000 + i when
// 16-bit, 8-bit index i = (i * 7 + 1) & 0xFF (never 0) when 8-bit.
void fill_test_converted_palette();
uint16_t test_colour16(uint32_t slot);
uint8_t test_colour8(uint32_t slot);

// FNV-1a over bytes.
uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t seed = 1469598103934665603ull);
