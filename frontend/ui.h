// The menu's drawing toolkit over 640x480 16-bit pictures (1280 bytes per line).
#pragma once

#include <cstdint>

// Text in the system font; mode 0 opaque, 1 transparent, 2 shadow; font set 0-2.
void ui_draw_text(const char* text, uint16_t* picture, int x, int y, uint16_t colour, uint16_t background, int mode,
                  int font_set);
// Copies the menu picture (start of the work buffer) to a locked display surface.
void ui_present(uint8_t* surface_pixels);
