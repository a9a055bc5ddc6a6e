// Storage of the video subsystem's global state (declared in video/video.h).
#include "video/video.h"

uint32_t video_flags = 0;
uint32_t frame_slot_line = FRAME_SLOT_PLAY_LINE;
// blit_none is defined at the end of this file, so blitter can be called before any mode is set.
BlitRoutine blitter = blit_none;
uint8_t* blit_dest = nullptr;
uint32_t blend_mask = 0;
uint32_t page_flipping = 0;

alignas(64) ColourTable colour_table;
alignas(64) ConvertedPalette converted_palette;
uint16_t colour_levels[3][16];
// -1 for every channel until the first colour-table build stores real shifts.
int32_t colour_table_top_bits[3] = {-1, -1, -1};

uint32_t pal8_frame_palette[256];
uint32_t pal8_match_mask = 0xF8F8F8;
uint8_t pal8_used_list[256];
uint32_t pal8_used_count = 0;
uint8_t pal8_previous_list[256];
uint32_t pal8_previous_count = 0;
// first above last is the empty range; allocation widens it.
Pal8ChangedRange pal8_changed_range = {255, 0};

// Zero as statics: no chain is hidden, and the walk ignores these bits while sprite_hide_enable is
// 0.
uint32_t sprite_hide_bits[8];
uint8_t sprite_hide_enable = 0;
uint8_t sprite_chain_count = 0;

uint32_t fix_flags_base = 0;

void blit_none() {}
