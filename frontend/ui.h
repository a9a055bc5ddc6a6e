// The menu's drawing toolkit over 640x480 16-bit pictures (1280 bytes per line): text in the
// system font, links and option items, a one-line text field, panel outlines and shading,
// buttons, lines and rectangles, 20-pixel sprites, the background copy, the copy to the
// display, the thumbnail of an emulated frame and a cross marker.
//
// Colours come from colour_levels (video/video.h): entry 0 of a channel is full intensity,
// entry 15 black; the colours below combine one entry of each channel by OR.
#pragma once

#include <cstdint>

constexpr int kMenuWidth = 640;
constexpr int kMenuHeight = 480;
constexpr int kMenuPixels = kMenuWidth * kMenuHeight;
constexpr uint32_t kMenuPictureBytes = kMenuPixels * 2;  // 614,400

// Text in the system font; mode 0 opaque, 1 transparent, 2 shadow; font set 0-2. The text is cut
// at the last whole 8-pixel character left of column `right` (the picture's right edge unless a
// panel's inner edge is given), and nothing of it is drawn past `right` or on another line.
void ui_draw_text(const char* text, uint16_t* picture, int x, int y, uint16_t colour, uint16_t background,
                  int mode, int font_set, int right = kMenuWidth);
// Copies the menu picture (start of the work buffer) to a locked display surface.
void ui_present(uint8_t* surface_pixels);

// A panel: bottom-left, bottom-right, top-right, top-left, each x then y.
struct UiPanel {
    int32_t point[8];
};

// Title y of a page sliding in from `start_y` (20 once the slide is over).
int ui_slide_offset(int start_y);
// Big-font link; hovered yellow; a release over it plays the click, switches options_page to
// `target_page` and, with `slide`, starts a 20-frame slide.
void ui_link_item(const char* text, int x, int y, uint32_t target_page, int slide);
// Small-font option item; a release over it stores `item_id` in selected_item.
void ui_option_item(const char* text, int x, int y, uint32_t item_id);
// One-line editor over `text` (upper case, at most `max_length` characters); 1 when Tab or
// Enter ends the edit, else 0.
int ui_text_field(char* text, int x, int y, int max_length);
// The glowing outline of a panel as the opening animation grows it, then its caption.
void ui_panel_outline(const UiPanel& panel, int32_t intro_count, uint16_t* picture, const char* caption);
// Button: state 0 normal, 1 pressed, 2 disabled.
void ui_button(uint16_t* picture, int x, int y, int width, int height, const char* caption, int state);
// Darkens menu_background inside the panel (5 pixels in from its outline).
void ui_panel_shade(const UiPanel& panel);
// menu_background -> the menu picture.
void ui_copy_background();
// A 20-pixel-wide image (0 transparent) of `height` rows into the menu picture.
void ui_draw_sprite20(int x, int y, const uint16_t* pixels, int height);
// Lines of |length| pixels from `pixel`: right (down) for a positive length, left (up) with the
// start pixel for a negative one; 0 or more than 640 (480) draws nothing.
void ui_hline(uint16_t* pixel, int length, uint16_t colour);
void ui_vline(uint16_t* pixel, int length, uint16_t colour);
void ui_fill_rect(uint16_t* pixel, int width, int height, uint16_t colour);
// 228x168 thumbnail of the frame rendered at work-buffer line 625, written from `pixel`.
void ui_draw_frame_thumbnail(uint16_t* pixel);
// 6x6 cross.
void ui_draw_marker(uint16_t* pixel, uint16_t colour);

// Colours of the menu from colour_levels.
uint16_t ui_rgb_level(int red, int green, int blue);  // level per channel, -1 leaves it out
uint16_t ui_white();                                  // red, green and blue level 0
uint16_t ui_yellow();                                 // red and green level 0
uint16_t ui_grey(int level);                          // red, green and blue at `level`
// The menu picture at the start of the work buffer (null without one).
uint16_t* ui_menu_picture();
