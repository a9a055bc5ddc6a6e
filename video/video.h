// The video subsystem's face: option word, display-mode selection, blitters, colour conversion
// (16-bit tables and the 8-bit host palette), tile flag tables, the sprite renderers and the fix layer.
//
// Everything here is fixed global state used on the main thread only. The display object itself
// lives in video/display.h.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Option word
// ---------------------------------------------------------------------------------------------

// Bits of `video_flags` (a 16-bit option word kept in 32 bits).
inline constexpr uint32_t VIDEO_FLAG_8BIT = 1u << 0;            // 8-bit colour (else 16-bit)
inline constexpr uint32_t VIDEO_FLAG_SCANLINES = 1u << 1;       // black lines between picture lines
inline constexpr uint32_t VIDEO_FLAG_SCANLINES50 = 1u << 2;     // half-bright lines between
inline constexpr uint32_t VIDEO_FLAG_INTERPOLATION = 1u << 3;   // horizontal/both-way interpolation
inline constexpr uint32_t VIDEO_FLAG_320_WIDE = 1u << 4;        // set by video_set_mode only
inline constexpr uint32_t VIDEO_FLAG_VSYNC = 1u << 5;           // wait for vertical sync when flipping
inline constexpr uint32_t VIDEO_FLAG_MMX = 1u << 6;             // the processor has MMX
inline constexpr uint32_t VIDEO_FLAG_FIX_HIDDEN = 1u << 7;      // fix layer hidden (photo page)
inline constexpr uint32_t VIDEO_FLAG_EDGE = 1u << 8;            // 2x2 edge enhancement
inline constexpr uint32_t VIDEO_FLAG_TRIPLE_BUFFER = 1u << 9;   // flipping chain of three buffers
inline constexpr uint32_t VIDEO_FLAG_PLAIN_SPRITES = 1u << 10;  // plain sprite renderer (MMX one off)

extern uint32_t video_flags;

// Returns `flags` brought to the four rules the mode choice relies on: scanlines and 50% scanlines
// never both (50% wins); edge enhancement never with scanlines or interpolation and only with MMX
// (edge is dropped); 8-bit colour never with 50% scanlines (they become plain scanlines) or
// interpolation (dropped). Bits above 15 are cleared. Used on flags read from a file.
uint32_t video_normalise_flags(uint32_t flags);

// The scanline option's next step, as the in-game key and the video options page cycle it: off,
// full, 50% and off again in 16-bit colour; off and full in 8-bit colour. Scanlines turn edge
// enhancement off.
uint32_t video_cycle_scanlines(uint32_t flags);

// ---------------------------------------------------------------------------------------------
// Work buffer layout, display mode and blitter choice
// ---------------------------------------------------------------------------------------------

inline constexpr uint32_t WORK_BUFFER_SIZE = 1u << 20;  // the 1 MB work buffer (owned by app/)
inline constexpr uint32_t WORK_LINE_BYTES = 1024;       // one frame line: 512 16-bit or 1024 8-bit pixels
inline constexpr uint32_t FRAME_SLOT_PLAY_LINE = 17;    // frame slot's first line during play
inline constexpr uint32_t FRAME_SLOT_MENU_LINE = 625;   // where menu code renders a frame
inline constexpr uint32_t FRAME_LINES = 224;            // lines of the emulated picture
inline constexpr uint32_t PICTURE_WIDTH = 304;          // visible pixels per line, from pixel 8
inline constexpr uint32_t PICTURE_FIRST_PIXEL = 8;

// First work-buffer line of the frame slot; 17 during play.
extern uint32_t frame_slot_line;

// A blit routine copies the finished picture from the frame slot to `blit_dest`.
using BlitRoutine = void (*)();

// The selected blit routine. Starts as `blit_none`, so nothing is ever drawn through an unset routine.
extern BlitRoutine blitter;
// First pixel of the locked surface that the blitter writes (or the work buffer for a photo).
extern uint8_t* blit_dest;
// Host 16-bit pixel mask without the lowest bit of each channel, in both halves.
extern uint32_t blend_mask;
// 1 when the display is a flipping chain: the frame driver locks the back buffer and the main loop
// presents each frame. Follows what the display really set; 0 while no mode is set.
extern uint32_t page_flipping;

// Picks and sets the display mode for play from `video_flags`, prepares colour conversion, selects
// `blitter`, clears the surfaces and puts the frame slot at line 17. Returns 1 when ready, else 0
// (then `blitter` is `blit_none` and `page_flipping` 0).
int video_set_mode();

// Rebuilds the 16-bit colour table and `blend_mask` and picks the 16-bit blitter for a picture
// written into the work buffer at the menu's format (the photo page).
void video_select_blitter16();

// The fallback message when 320x240 is refused (cut to the on-screen message buffer).
inline constexpr const char* VIDEO_MSG_NO_320X240 = "NO 320X240 RES! FORCING 640X480 WITH SCANLINES.";

// ---------------------------------------------------------------------------------------------
// Blitters. None takes arguments; each reads the frame slot, `blit_dest` and the display's pitch.
// ---------------------------------------------------------------------------------------------

void blit_none();  // draws nothing
void blit_copy16_mmx();
void blit_copy16();
void blit_copy8_mmx();
void blit_copy8();
void blit_double16_mmx();
void blit_double16();
void blit_double8_mmx();
void blit_double8();
void blit_double_scan50_16_mmx();
void blit_interp_scan16_mmx();
void blit_interp_scan16();
void blit_interp_scan50_16_mmx();
void blit_interp_scan50_16();
void blit_interp_smooth16_mmx();
void blit_interp_smooth16();
void blit_edge16_mmx();
void blit_edge8_mmx();

// ---------------------------------------------------------------------------------------------
// Colour conversion (16-bit displays) and the 8-bit host palette
// ---------------------------------------------------------------------------------------------

// 16-bit mode: host pixel per colour word (65,536 entries). 8-bit mode: red, green, blue, 0 bytes
// (lowest first) per colour word AND 0x7FFF. Whichever set-up ran last owns the storage.
union ColourTable {
  uint16_t host16[65536];
  uint32_t rgb8[32768];
};
extern ColourTable colour_table;

// 16-bit mode: 4,096 slots (palette x 16 + colour) whose low 16 bits hold the host pixel.
// 8-bit mode: one host palette index byte per colour.
union ConvertedPalette {
  uint32_t slot[4096];
  uint8_t index[4096];
};
extern ConvertedPalette converted_palette;

// The menu's colour ramps: red, green, blue; entry 0 full intensity, entry 15 zero. Filled by the
// first-run initialisation of app/ from the display's pixel format.
extern uint16_t colour_levels[3][16];

// Shifts of the red, green and blue channels stored by the last colour-table build: the position
// of each channel mask's highest bit (15 = top), or -1 for an empty mask.
extern int32_t colour_table_top_bits[3];

void video_build_colour_table16();
void video_refresh_all_palettes16();
void video_refresh_dirty_palettes16();

// 8-bit host palette.
struct Pal8ChangedRange {
  uint8_t first;  // starts at 255
  uint8_t last;   // starts at 0; nothing to push when 0
};
extern uint32_t pal8_frame_palette[256];
extern uint32_t pal8_match_mask;
extern uint8_t pal8_used_list[256];
extern uint32_t pal8_used_count;
extern uint8_t pal8_previous_list[256];
extern uint32_t pal8_previous_count;  // set to 0 to make the next allocation assign every palette afresh
extern Pal8ChangedRange pal8_changed_range;

void pal8_build_rgb_table();
void pal8_collect_sprite_palettes();
void pal8_collect_fix_palettes();
void pal8_allocate();

// ---------------------------------------------------------------------------------------------
// Tile flag tables (built at game start, after the per-game fixes)
// ---------------------------------------------------------------------------------------------

inline constexpr uint8_t FIX_TILE_EMPTY = 0x01;   // all 64 pixels 0
inline constexpr uint8_t FIX_TILE_OPAQUE = 0x02;  // no pixel 0
inline constexpr uint32_t SPRITE_ROWS_ALL_OPAQUE = 0x55555555u;
inline constexpr uint32_t SPRITE_ROWS_ALL_EMPTY = 0xAAAAAAAAu;

void video_build_fix_tile_flags();
void video_build_sprite_row_flags();

// ---------------------------------------------------------------------------------------------
// Sprites and fix layer
// ---------------------------------------------------------------------------------------------

extern uint32_t sprite_hide_bits[8];  // bit c % 32 of word c / 32 hides chain c
extern uint8_t sprite_hide_enable;    // the walk tests the bits only when not 0
extern uint8_t sprite_chain_count;    // chains counted by the last walk

// Row-selection masks: entry r has r + 1 bits set (also the 16-bit narrow pixel masks).
extern const uint32_t shrink_masks[16];
// Byte-selection masks of the 8-bit narrow draw routines.
extern const uint32_t shrink_masks8[8];

// Draws one frame of sprites into the frame slot (backdrop first), in the depth of `video_flags` bit 0.
void video_render_sprites();
// The same walk with the vectorised full-width routines; identical output.
void video_render_sprites_mmx();

// Offset into `fix_tile_flags` of the active fix half (0 or 16384), computed by each fix-layer call.
extern uint32_t fix_flags_base;

void video_draw_fix_layer16();
void video_draw_fix_layer8();
