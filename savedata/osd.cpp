// On-screen drawing into the frame picture of the work buffer.
#include "savedata/osd.h"

#include <cstring>

#include "board/rom_set.h"
#include "common/app_state.h"
#include "video/video.h"

namespace {

constexpr size_t kFontOffset = 0x100000;  // the system font: second megabyte of the fix store
constexpr int kMaxChars = 80;

// Writes one pixel of the given depth at a byte offset within a line; pixels outside their
// line or outside the work buffer are dropped (nothing runs on into the next line).
template <typename Pixel>
void put_at(uint8_t* buffer, int64_t line, int64_t column_byte, Pixel colour) {
    if (column_byte < 0 || column_byte + int64_t(sizeof(Pixel)) > kOsdLineBytes) return;
    if (line < 0 || line >= kOsdBufferBytes / kOsdLineBytes) return;
    std::memcpy(buffer + line * kOsdLineBytes + column_byte, &colour, sizeof(Pixel));
}

template <typename Pixel>
void put(uint8_t* buffer, int64_t column, int64_t line, Pixel colour) {
    put_at<Pixel>(buffer, line, column * int64_t(sizeof(Pixel)), colour);
}

template <typename Pixel>
void draw_text(const char* text, uint8_t* buffer, int x, int y, Pixel colour, Pixel background, int bank) {
    if (buffer == nullptr || fix_tiles == nullptr || text == nullptr) return;
    const uint8_t* font = fix_tiles + kFontOffset + size_t(bank & 63) * 16384;
    // The destination is rounded down to an even address (lines are of an even length, so
    // only the column moves).
    const int64_t first_byte = (int64_t(x) * int64_t(sizeof(Pixel))) & ~int64_t(1);
    for (int i = 0; i < kMaxChars && text[i] != 0; ++i) {
        const uint8_t* glyph = font + size_t(uint8_t(text[i])) * 64;
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const Pixel value = glyph[row * 8 + col] == 2 ? background : colour;
                put_at<Pixel>(buffer, int64_t(y) + row,
                              first_byte + int64_t(i * 8 + col) * int64_t(sizeof(Pixel)), value);
            }
        }
    }
}

bool depth8() { return (video_flags & VIDEO_FLAG_8BIT) != 0; }

void put_pixel(int64_t column, int64_t line, bool white) {
    if (work_buffer == nullptr) return;
    if (depth8()) put<uint8_t>(work_buffer, column, line, white ? 0xFF : 0x00);
    else put<uint16_t>(work_buffer, column, line, white ? 0xFFFF : 0x0000);
}

}  // namespace

void osd_draw_text8(const char* text, uint8_t* buffer, int x, int y, uint8_t colour, uint8_t background,
                    int bank) {
    draw_text<uint8_t>(text, buffer, x, y, colour, background, bank);
}

void osd_draw_text16(const char* text, uint8_t* buffer, int x, int y, uint16_t colour, uint16_t background,
                     int bank) {
    draw_text<uint16_t>(text, buffer, x, y, colour, background, bank);
}

void osd_draw_text(const char* text, int x, int y, int bank) {
    if (depth8()) osd_draw_text8(text, work_buffer, x, y, 0xFF, 0, bank);
    else osd_draw_text16(text, work_buffer, x, y, 0xFFFF, 0, bank);
}

void osd_draw_window(int x, int y, int w, int h) {
    // Checkerboard over the picture area halves the brightness behind the window.
    for (int line = 0; line < kOsdFrameLines; ++line)
        for (int column = line & 1; column < 320; column += 2)
            put_pixel(column, kOsdFrameFirstLine + line, false);
    const int64_t left = int64_t(x) + 8;
    const int64_t top = int64_t(y) + kOsdFrameFirstLine;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) put_pixel(left + col, top + row, false);
    auto white = [&](int col, int row) { put_pixel(left + col, top + row, true); };
    for (int col = 0; col < w; ++col) {
        white(col, 0);
        white(col, h - 1);
    }
    for (int row = 1; row <= h - 2; ++row) {
        white(0, row);
        white(w - 1, row);
    }
    for (int col = 2; col <= w - 3; ++col) {
        white(col, 2);
        white(col, h - 3);
        white(col, 14);
    }
    if (h >= 5) {
        for (int row = 2; row <= h - 3; ++row) {
            white(2, row);
            white(w - 3, row);
        }
    }
}

void osd_draw_select_box(int x, int y, int w, int h) {
    const int64_t top = int64_t(y) + kOsdFrameFirstLine;
    for (int col = 0; col <= w - 2; ++col) {
        put_pixel(x + col, top, true);
        put_pixel(x + col, top + h, true);
    }
    for (int col = 0; col <= w - 3; ++col) {
        put_pixel(x + col, top + 1, false);
        put_pixel(x + col, top + h - 1, false);
    }
    for (int row = 1; row <= h - 1; ++row) {
        put_pixel(x, top + row, true);
        put_pixel(x + w - 2, top + row, true);
        put_pixel(x + 1, top + row, false);
        put_pixel(x + w - 3, top + row, false);
    }
}
