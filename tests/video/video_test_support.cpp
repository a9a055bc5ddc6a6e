/*
 * Gives the video tests a prepared world. VideoWorld points the video module's globals (work
 * buffer, sprite and fix stores, rom_set flag tables) at its own vectors and zeroes video RAM,
 * palette RAM and the drawing state. Its destructor nulls those pointers, so nothing keeps using
 * the freed vectors after a test. The free helpers pack sprite and tile entries into video_ram,
 * fill converted_palette with recognisable values and hash bytes. The pixel readers index the work
 * buffer relative to frame_slot_line, so they follow whatever slot line the code under test
 * leaves.
 */
#include "video_test_support.h"

#include <cstdio>
#include <cstring>

// The work buffer starts as 0xA5 bytes, so pixels nothing drew stand apart from drawn zeros. Each
// sprite tile takes 128 bytes at two pixels per byte, and row_flags holds one word per tile.
VideoWorld::VideoWorld(uint32_t sprite_tile_count)
    : work(WORK_BUFFER_SIZE, 0xA5),
      sprites(static_cast<size_t>(sprite_tile_count) * 128, 0),
      row_flags(sprite_tile_count, 0),
      fix(0x200000, 0),
      fix_flags(0x8000, 0) {
  work_buffer = work.data();
  sprite_tiles = sprites.data();
  fix_tiles = fix.data();
  fix_tiles_active = fix.data();
  rom_set = RomSet{};
  // The size is in bytes: 4 tiles give 512.
  rom_set.sprite_tiles_size = sprite_tile_count * 128;
  rom_set.sprite_row_flags = row_flags.data();
  rom_set.fix_tile_flags = fix_flags.data();
  std::memset(video_ram, 0, sizeof video_ram);
  std::memset(palette_ram, 0, sizeof palette_ram);
  std::memset(palette_dirty, 0, sizeof palette_dirty);
  palette_bank = 0;
  anim_counter8 = 0;
  anim_counter12 = 0;
  video_tile_bank_mask = 0;
  video_tile_wrap = 0;
  video_keep_tile_count = 0;
  video_flags = 0;
  frame_slot_line = FRAME_SLOT_PLAY_LINE;
  std::memset(sprite_hide_bits, 0, sizeof sprite_hide_bits);
  sprite_hide_enable = 0;
  std::memset(&converted_palette, 0, sizeof converted_palette);
  video_set_sprite_draw_log(nullptr);
}

VideoWorld::~VideoWorld() {
  video_set_sprite_draw_log(nullptr);
  work_buffer = nullptr;
  sprite_tiles = nullptr;
  fix_tiles = nullptr;
  fix_tiles_active = nullptr;
  rom_set = RomSet{};
}

void VideoWorld::set_sprite_pixel(uint32_t tile, int x, int y, uint8_t value) {
  // Each row is 8 bytes, with even x in the high nibble and odd x in the low one. For example x =
  // 3, y = 2 is the low nibble of byte 17.
  uint8_t& b = sprite_tile(tile)[8 * y + x / 2];
  if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (value & 15));
  else b = static_cast<uint8_t>((b & 0x0F) | ((value & 15) << 4));
}

uint8_t VideoWorld::sprite_pixel(uint32_t tile, int x, int y) {
  const uint8_t b = sprite_tile(tile)[8 * y + x / 2];
  return (x & 1) ? (b & 15) : (b >> 4);
}

void VideoWorld::fill_sprite_tile(uint32_t tile, uint8_t value) {
  // Multiplying by 0x11 copies the value into both nibbles, so 3 fills the tile with 0x33.
  std::memset(sprite_tile(tile), (value & 15) * 0x11, 128);
}

void VideoWorld::build_flags() {
  video_build_sprite_row_flags();
  video_build_fix_tile_flags();
}

uint16_t VideoWorld::pixel16(int y, int x) const {
  // The line is frame_slot_line + y, so a negative y reads above the slot. Each pixel is 2 bytes
  // wide, and memcpy avoids an unaligned 16-bit load.
  const size_t at =
      (static_cast<size_t>(frame_slot_line + y) * WORK_LINE_BYTES) + 2 * static_cast<ptrdiff_t>(x);
  uint16_t v;
  std::memcpy(&v, work.data() + at, 2);
  return v;
}

uint8_t VideoWorld::pixel8(int y, int x) const {
  return work[static_cast<size_t>(frame_slot_line + y) * WORK_LINE_BYTES + x];
}

void vram_put_sprite(const SpriteEntry& e) {
  // Three words per sprite index, in blocks at 0x8000, 0x8200 and 0x8400. The first holds h in the
  // high byte and v in the low one. The second holds y_field shifted up 7, 0x40 when sticky, and
  // size in the low bits. The third holds x_field shifted up 7.
  video_ram[0x8000 + e.index] = static_cast<uint16_t>((e.h << 8) | e.v);
  video_ram[0x8200 + e.index] = static_cast<uint16_t>((e.y_field << 7) | (e.sticky ? 0x40 : 0) | e.size);
  video_ram[0x8400 + e.index] = static_cast<uint16_t>(e.x_field << 7);
}

void vram_put_tile(uint32_t n, uint32_t t, uint32_t tile, uint32_t palette, uint32_t flip, uint32_t anim,
                   uint32_t bank_bits) {
  // Sprite n's tile map starts at word 64 * n, with two words per entry: the tile number, then
  // palette, bank bits, anim and flip packed together.
  video_ram[64 * n + 2 * t] = static_cast<uint16_t>(tile);
  video_ram[64 * n + 2 * t + 1] =
      static_cast<uint16_t>((palette << 8) | (bank_bits << 4) | (anim << 2) | flip);
}

uint16_t test_colour16(uint32_t slot) { return static_cast<uint16_t>(0x1000 + slot); }
uint8_t test_colour8(uint32_t slot) {
  const uint8_t v = static_cast<uint8_t>(slot * 7 + 1);
  // The product is cut to 8 bits and a zero becomes 1, so index 0 never appears. For example slot
  // 73 gives 512, which truncates to 0 and becomes 1.
  return v != 0 ? v : 1;
}

void fill_test_converted_palette() {
  if (video_flags & VIDEO_FLAG_8BIT) {
    for (uint32_t i = 0; i < 4096; ++i) converted_palette.index[i] = test_colour8(i);
  } else {
    for (uint32_t i = 0; i < 4096; ++i) converted_palette.slot[i] = test_colour16(i);
  }
}

uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t seed) {
  uint64_t h = seed;
  for (size_t i = 0; i < size; ++i) {
    // Each byte is xored in first and then multiplied by the 64-bit FNV prime.
    h ^= data[i];
    h *= 1099511628211ull;
  }
  return h;
}
