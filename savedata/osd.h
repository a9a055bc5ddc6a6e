// On-screen drawing over the running game: text in the system font, framed windows and the
// selection box, straight into the frame picture of the work buffer (lines of 1024 bytes).
#pragma once

#include <cstdint>

// Draws `text` (at most 80 characters) in white on black at work-buffer column x, line y,
// in the current colour depth, with font bank `bank`. What falls outside the text's lines or
// the buffer is not drawn: a text never runs on into the next line.
void osd_draw_text(const char* text, int x, int y, int bank);
void osd_draw_text8(const char* text, uint8_t* buffer, int x, int y, uint8_t colour, uint8_t background,
                    int bank);
void osd_draw_text16(const char* text, uint8_t* buffer, int x, int y, uint16_t colour, uint16_t background,
                     int bank);

// Framed window at picture coordinates (work-buffer column x + 8, line y + 17), darkening the
// picture behind it.
void osd_draw_window(int x, int y, int w, int h);
// Selection box at work-buffer column x, line y + 17.
void osd_draw_select_box(int x, int y, int w, int h);

// The work buffer's geometry for these routines.
constexpr int kOsdLineBytes = 1024;
constexpr int kOsdBufferBytes = 0x100000;
constexpr int kOsdFrameFirstLine = 17;
constexpr int kOsdFrameLines = 224;
