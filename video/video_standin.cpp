// Stand-ins until the display object lands: the display facts come from these variables.
#include "video/video.h"
#include "video/video_internal.h"

// Returned by video_display_pitch. The masks below are a 5-6-5 layout (red bits 11-15, green 5-10,
// blue 0-4), a layout that colour_build_table16 accepts.
int32_t video_standin_pitch = 1280;
uint32_t video_standin_masks[3] = {0xF800, 0x07E0, 0x001F};
uint32_t video_standin_entries[256];

int32_t video_display_pitch() { return video_standin_pitch; }
void video_display_masks(uint32_t& red, uint32_t& green, uint32_t& blue) {
  red = video_standin_masks[0];
  green = video_standin_masks[1];
  blue = video_standin_masks[2];
}
// Both entry calls wrap the index to 0-255, so no index leaves the 256 entries. Setting an entry
// also drops bits above 23, which leaves the flags byte 0.
uint32_t video_display_entry(uint32_t index) { return video_standin_entries[index & 255]; }
void video_display_set_entry(uint32_t index, uint32_t rgb) { video_standin_entries[index & 255] = rgb & 0xFFFFFF; }

// This version only clears bits above 15. The mode calls below always leave blitter at blit_none,
// and video_set_mode always reports failure.
uint32_t video_normalise_flags(uint32_t flags) { return flags & 0xFFFF; }
int video_set_mode() { blitter = blit_none; page_flipping = 0; return 0; }
void video_select_blitter16() { blitter = blit_none; }
