// The display facts that the video routines read, taken from the display object.
#include "video/display.h"
#include "video/video_internal.h"

// Bytes per line of the display's primary surface, or 0 when reading it failed.
int32_t video_display_pitch() { return display.pitch; }

void video_display_masks(uint32_t& red, uint32_t& green, uint32_t& blue) {
  red = display.pixel_format.red_mask;
  green = display.pixel_format.green_mask;
  blue = display.pixel_format.blue_mask;
}

// The index wraps at 256, so any value reads an entry; red is packed lowest, e.g. red 0x10, green
// 0x20, blue 0x30 gives 0x302010.
uint32_t video_display_entry(uint32_t index) {
  const PaletteEntry& e = display.entries[index & 255];
  return static_cast<uint32_t>(e.red) | (static_cast<uint32_t>(e.green) << 8) |
         (static_cast<uint32_t>(e.blue) << 16);
}

// This is the inverse of video_display_entry: bits above 23 are dropped and the flags byte is
// cleared.
void video_display_set_entry(uint32_t index, uint32_t rgb) {
  PaletteEntry& e = display.entries[index & 255];
  e.red = static_cast<uint8_t>(rgb);
  e.green = static_cast<uint8_t>(rgb >> 8);
  e.blue = static_cast<uint8_t>(rgb >> 16);
  e.flags = 0;
}
