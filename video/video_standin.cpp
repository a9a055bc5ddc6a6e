// Stand-in bodies so that other subsystems can link before the real routines land.
#include "video/video.h"

uint32_t video_normalise_flags(uint32_t flags) { return flags & 0xFFFF; }
int video_set_mode() { blitter = blit_none; page_flipping = 0; return 0; }
void video_select_blitter16() { blitter = blit_none; }

void blit_copy16_mmx() {}
void blit_copy16() {}
void blit_copy8_mmx() {}
void blit_copy8() {}
void blit_double16_mmx() {}
void blit_double16() {}
void blit_double8_mmx() {}
void blit_double8() {}
void blit_double_scan50_16_mmx() {}
void blit_interp_scan16_mmx() {}
void blit_interp_scan16() {}
void blit_interp_scan50_16_mmx() {}
void blit_interp_scan50_16() {}
void blit_interp_smooth16_mmx() {}
void blit_interp_smooth16() {}
void blit_edge16_mmx() {}
void blit_edge8_mmx() {}

void video_build_colour_table16() {}
void video_refresh_all_palettes16() {}
void video_refresh_dirty_palettes16() {}
void pal8_build_rgb_table() {}
void pal8_collect_sprite_palettes() { pal8_used_count = 0; }
void pal8_collect_fix_palettes() {}
void pal8_allocate() { pal8_changed_range = {255, 0}; }

void video_build_fix_tile_flags() {}
void video_build_sprite_row_flags() {}

const uint32_t shrink_masks[16] = {0x0100, 0x1010, 0x2084, 0x2222, 0x4892, 0x4A52, 0x552A, 0x5555,
                                   0xAAD5, 0xADB5, 0xB6ED, 0xBBBB, 0xEF7B, 0xEFFB, 0xFF7F, 0xFFFF};
const uint32_t shrink_masks8[8] = {0x1010, 0x2222, 0x5252, 0x5555, 0xD5D5, 0xDBDB, 0xF7F7, 0xFFFF};

void video_render_sprites() {}
void video_render_sprites_mmx() {}
void video_draw_fix_layer16() {}
void video_draw_fix_layer8() {}
