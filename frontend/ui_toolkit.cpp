// The menu's drawing toolkit: every routine draws into a 640x480 16-bit picture.
#include "frontend/ui.h"

#include <cctype>
#include <cstring>

#include "board/rom_set.h"
#include "common/app_state.h"
#include "frontend/menu.h"
#include "platform/platform.h"
#include "video/display.h"
#include "video/video.h"

namespace {

// Each font set is 256 glyphs of 64 bytes (8 rows of 8 one-byte pixels), 16384 bytes in all; set n
// starts n × 16384 bytes past the system half of fix_tiles.
constexpr size_t kSystemFontOffset = 0x100000;  // the system half of the fix store
constexpr size_t kFontSetBytes = 16384;
// This caps both the drawing loop and text_length, so a hit box is never wider than the text that
// can be drawn.
constexpr int kMaxTextChars = 80;

// A pixel of the picture at (x, y), ignoring anything outside it.
inline void plot(uint16_t* picture, int x, int y, uint16_t colour) {
    // Anything outside the 640x480 picture is dropped, so the bounded line helpers may start or
    // run off its edges.
    if (x < 0 || y < 0 || x >= kMenuWidth || y >= kMenuHeight) return;
    picture[y * kMenuWidth + x] = colour;
}

// Bounded horizontal and vertical lines in the same conventions as ui_hline and ui_vline.
void hline_at(uint16_t* picture, int x, int y, int length, uint16_t colour) {
    // A negative length runs left and ends on the start pixel: x = 10, length = -3 gives first = 8
    // and plots 8, 9 and 10, the same pixels as ui_hline.
    if (length == 0 || length > kMenuWidth || length < -kMenuWidth) return;
    const int first = length > 0 ? x : x + length + 1;
    const int count = length > 0 ? length : -length;
    for (int k = 0; k < count; ++k) plot(picture, first + k, y, colour);
}

// A negative length runs upward and ends on the start pixel, as in hline_at, and each pixel is
// clipped by plot.
void vline_at(uint16_t* picture, int x, int y, int length, uint16_t colour) {
    if (length == 0 || length > kMenuHeight || length < -kMenuHeight) return;
    const int first = length > 0 ? y : y + length + 1;
    const int count = length > 0 ? length : -length;
    for (int k = 0; k < count; ++k) plot(picture, x, first + k, colour);
}

// A null text measures 0, and a longer text measures 80, which is the most ui_draw_text draws.
int text_length(const char* text) { return text ? static_cast<int>(strnlen(text, kMaxTextChars)) : 0; }

void play_click() {
    if (click_sound) click_sound->play(false);
}

// All four bounds are inclusive, so a box from x to x + 8n covers one column past the last
// character.
bool mouse_in(int left, int top, int right, int bottom) {
    return mouse_state.x >= left && mouse_state.x <= right && mouse_state.y >= top && mouse_state.y <= bottom;
}

}  // namespace

// Each channel's entry holds only that channel's bits, so OR combines them; a level outside 0-15,
// such as -1, leaves that channel at zero. For example, (0, 0, -1) gives full red and green with
// no blue.
uint16_t ui_rgb_level(int red, int green, int blue) {
    uint16_t pixel = 0;
    const int levels[3] = {red, green, blue};
    for (int channel = 0; channel < 3; ++channel) {
        if (levels[channel] >= 0 && levels[channel] < 16) pixel |= colour_levels[channel][levels[channel]];
    }
    return pixel;
}

uint16_t ui_white() { return ui_rgb_level(0, 0, 0); }
uint16_t ui_yellow() { return ui_rgb_level(0, 0, -1); }
uint16_t ui_grey(int level) { return ui_rgb_level(level, level, level); }

uint16_t* ui_menu_picture() { return reinterpret_cast<uint16_t*>(work_buffer); }

void ui_draw_text(const char* text, uint16_t* picture, int x, int y, uint16_t colour, uint16_t background,
                  int mode, int font_set, int right) {
    // Nothing is drawn for a null or empty text, a missing picture or missing font tiles.
    if (!text || !text[0] || !picture || !fix_tiles) return;
    // Sets 0-63 keep the glyph reads inside the megabyte that follows the start of the system
    // half.
    if (font_set < 0 || font_set > 63) return;
    const uint8_t* font = fix_tiles + kSystemFontOffset + static_cast<size_t>(font_set) * kFontSetBytes;
    if (right > kMenuWidth) right = kMenuWidth;
    // Each row of a cell stays on its own picture line: a pixel left of the picture, at or past
    // `right`, or outside the picture's lines is not drawn (a text never runs on into the next
    // line), and a character whose cell would reach past `right` is not drawn at all.
    auto put = [&](int px, int py, uint16_t value) {
        if (px >= 0 && px < right && py >= 0 && py < kMenuHeight) picture[py * kMenuWidth + px] = value;
    };
    for (int k = 0; k < kMaxTextChars && text[k]; ++k) {
        const int cell_x = x + k * 8;
        // With x = 600 and right = 640, character 4 (cell 632-639) is drawn and character 5 (cell
        // 640) ends the text.
        if (cell_x + 8 > right) break;
        const uint8_t* glyph = font + static_cast<uint8_t>(text[k]) * 64;
        for (int row = 0; row < 8; ++row) {
            const uint8_t* source = glyph + row * 8;
            for (int column = 0; column < 8; ++column) {
                const uint8_t value = source[column];
                const int px = cell_x + column, py = y + row;
                // In opaque mode a font byte of 2 takes the background colour and every other byte
                // takes the text colour, so the whole 8x8 cell is overwritten.
                if (mode == 0) {
                    put(px, py, value == 2 ? background : colour);
                } else if (value & 0x0D) {
                    put(px, py, colour);
                    if (mode == 2) {
                        // The two shadow pixels go right of the stroke before the next columns are
                        // drawn, so a later foreground pixel of the same row covers them.
                        put(px + 1, py, 0);
                        put(px + 2, py, 0);
                    }
                }
            }
        }
    }
}

void ui_present(uint8_t* surface_pixels) {
    if (!surface_pixels || !work_buffer) return;
    // Only a 640x480 16-bit surface can take the menu picture (the display may still be in a
    // game's mode, as after a failed mode change).
    if (display.width < kMenuWidth || display.height < kMenuHeight || display.bpp != 16 ||
        display.pitch < kMenuWidth * 2) {
        return;
    }
    // Source rows are 1280 bytes apart in the work buffer, while destination rows follow
    // display.pitch, which can be wider.
    for (int row = 0; row < kMenuHeight; ++row) {
        std::memcpy(surface_pixels + static_cast<ptrdiff_t>(row) * display.pitch, work_buffer + row * 1280,
                    1280);
    }
}

// Each call uses up one step of the slide. With start_y = 220 and the counter at 20, the call
// returns 20 + 200 × 0.05 × 19 = 210; the call that brings the counter to 0 returns 20.
int ui_slide_offset(int start_y) {
    if (menu_state.slide_counter == 0) return 20;
    --menu_state.slide_counter;
    return 20 + static_cast<int>((start_y - 20) * 0.05 * static_cast<double>(menu_state.slide_counter));
}

void ui_link_item(const char* text, int x, int y, uint32_t target_page, int slide) {
    uint16_t colour = 0xFFFF;
    // The hit box is 8 pixels per character wide and covers both 8-pixel halves of the big font.
    if (mouse_in(x, y, x + 8 * text_length(text), y + 16)) {
        colour = ui_yellow();
        // The page changes only on click_state 2; merely hovering only turns the text yellow.
        if (menu_state.click_state == 2) {
            play_click();
            menu_state.options_page = target_page;
            if (slide) menu_state.slide_counter = 20;
        }
    }
    uint16_t* picture = ui_menu_picture();
    // The big font is two stacked small cells: set 1 draws the top half and set 2 the bottom half,
    // both transparent.
    ui_draw_text(text, picture, x, y, colour, 0, 1, 1);
    ui_draw_text(text, picture, x, y + 8, colour, 0, 1, 2);
}

void ui_option_item(const char* text, int x, int y, uint32_t item_id) {
    uint16_t colour = 0xFFFF;
    // The box reaches one pixel beyond the 8-pixel text on every side.
    if (mouse_in(x - 1, y - 1, x + 8 * text_length(text) + 1, y + 9)) {
        colour = ui_yellow();
        if (menu_state.click_state == 2) menu_state.selected_item = item_id;
    }
    ui_draw_text(text, ui_menu_picture(), x, y, colour, 0, 1, 0);
}

int ui_text_field(char* text, int x, int y, int max_length) {
    if (!text) return 0;
    // Each set key flag is consumed, but the character inserted comes from last_typed_char, not
    // from the key code.
    for (int code = 1; code < 256; ++code) {
        if (!key_state[code]) continue;
        key_state[code] = 0;
        size_t length = std::strlen(text);
        // Code 8 removes the last character only while last_typed_char is nonzero, and it then
        // clears that character.
        if (code == 8) {
            if (last_typed_char != 0 && length > 0) text[length - 1] = 0;
            last_typed_char = 0;
        } else if (code == 9 || code == 13) {
            // Tab or Enter returns at once, so key flags with higher codes stay set for the next
            // call and the field is not drawn this frame.
            return 1;
        } else {
            // The text buffer must hold max_length + 1 bytes, because a character is added only
            // while the length is below max_length.
            if (last_typed_char >= 0x20 && last_typed_char <= 0x7F && static_cast<int>(length) < max_length) {
                text[length] = static_cast<char>(last_typed_char);
                text[length + 1] = 0;
                // The whole text is upper-cased after each insertion, not just the new character.
                for (char* c = text; *c; ++c)
                    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
            }
            // Clearing last_typed_char means several key flags in one call insert the typed
            // character only once.
            last_typed_char = 0;
        }
    }
    // The edit goes on: for the frame to come a held key repeats (the window procedure lets
    // its auto-repeats through). Each menu frame starts with the flag clear, so every way out
    // of the field (Tab or Enter, another page, a game started) ends the repeats at once.
    text_field_editing = 1;
    uint16_t* picture = ui_menu_picture();
    if (!picture) return 0;
    ui_draw_text(text, picture, x, y, 0xFFFF, 0, 1, 0);
    // The cursor is a 7-pixel line under the next character's cell; for "AB" at x = 100 it covers
    // columns 116-122 on line y + 8.
    hline_at(picture, x + 8 * static_cast<int>(std::strlen(text)), y + 8, 7, 0xFFFF);
    return 0;
}

void ui_panel_outline(const UiPanel& panel, int32_t intro_count, uint16_t* picture, const char* caption) {
    // Once intro_done is set, neither the outline nor the caption is drawn.
    if (menu_state.intro_done || !picture) return;
    const int32_t* p = panel.point;
    const int bl_x = p[0], bl_y = p[1], br_x = p[2], br_y = p[3], tr_x = p[4], tr_y = p[5], tl_x = p[6],
              tl_y = p[7];
    // The edges are listed in the order the outline grows: bottom, right, top, left.
    const int edge_length[4] = {br_x - bl_x, br_y - tr_y, tr_x - tl_x, bl_y - tl_y};
    const int path = edge_length[0] + edge_length[1] + edge_length[2] + edge_length[3];
    const float f = 1.0f / 190.0f;
    // step is the path covered per intro frame, and total = (step + 1) × (190 - intro_count). For
    // a 200x100 panel the path is 600 and step is about 3.16; intro_count 140 gives total = 207,
    // which is the whole bottom edge and 7 pixels of the right.
    const float step = static_cast<float>(path) * f;
    const int total = static_cast<int>((step + 1.0f) * static_cast<float>(190 - intro_count));
    const int s = static_cast<int>(step);

    const uint32_t b = display.pixel_format.blue_mask;
    // The first entry is full blue. The others are the blue mask lowered by 3, 7, 12 and 18, used
    // for the glow lines farther from the edge.
    const uint16_t shade[5] = {colour_levels[2][0], static_cast<uint16_t>(b - 3),
                               static_cast<uint16_t>(b - 7), static_cast<uint16_t>(b - 12),
                               static_cast<uint16_t>(b - 18)};
    const int start_x[4] = {bl_x, br_x, tr_x, tl_x};
    const int start_y[4] = {bl_y, br_y, tr_y, tl_y};

    int remaining = total;
    for (int edge = 0; edge < 4 && remaining > 0; ++edge) {
        const int length = edge_length[edge];
        const int n = remaining < length ? remaining : length;
        // An edge that total has passed by at least one more step is not drawn, except when
        // intro_count is 0; then every edge is drawn in full.
        const bool complete = remaining >= length + s && intro_count != 0;
        if (!complete) {
            const int x = start_x[edge], y = start_y[edge];
            switch (edge) {
                case 0:  // bottom, to the right
                    hline_at(picture, x, y, n, shade[0]);
                    // The outer glow lines, k pixels out, grow by 2k to meet at the corners. The
                    // inner lines shrink by 2k and are left out once they would have no length.
                    for (int k = 1; k <= 5; ++k) hline_at(picture, x - k, y + k, n + 2 * k, shade[k - 1]);
                    for (int k = 1; k <= 4; ++k)
                        if (n > 2 * k) hline_at(picture, x + k, y - k, n - 2 * k, shade[k]);
                    break;
                case 1:  // right, upward
                    // -(n + 1) draws n + 1 pixels upward, because a negative length includes the
                    // start pixel.
                    vline_at(picture, x, y, -(n + 1), shade[0]);
                    for (int k = 1; k <= 5; ++k)
                        vline_at(picture, x + k, y + k, -(n + 1 + 2 * k), shade[k - 1]);
                    for (int k = 1; k <= 4; ++k) vline_at(picture, x - k, y - k, -(n + 1), shade[k]);
                    break;
                case 2:  // top, to the left
                    hline_at(picture, x, y, -(n + 1), shade[0]);
                    for (int k = 1; k <= 5; ++k)
                        hline_at(picture, x + k, y - k, -(n + 1 + 2 * k), shade[k - 1]);
                    for (int k = 1; k <= 4; ++k) hline_at(picture, x - k, y + k, -(n + 1), shade[k]);
                    break;
                default:  // left, downward
                    vline_at(picture, x, y, n, shade[0]);
                    for (int k = 1; k <= 5; ++k) vline_at(picture, x - k, y - k, n + 2 * k, shade[k - 1]);
                    for (int k = 1; k <= 4; ++k)
                        if (n > 2 * k) vline_at(picture, x + k, y + k, n - 2 * k, shade[k]);
                    break;
            }
        }
        // The full edge length is taken off even when the edge was drawn only in part, so every
        // later edge gets nothing this frame.
        remaining -= length;
    }
    // The caption appears only once total covers the whole path, 15 pixels right of and 5 above
    // the top-left corner.
    if (total >= path) ui_draw_text(caption, picture, tl_x + 15, tl_y - 5, 0xFFFF, 0, 1, 0);
}

void ui_button(uint16_t* picture, int x, int y, int width, int height, const char* caption, int state) {
    if (!picture || width < 1 || height < 1) return;
    uint16_t text_colour, fill, light, dark;
    // A disabled button is drawn in greys; every other state uses blue shades.
    if (state == 2) {
        text_colour = ui_grey(8);
        fill = ui_grey(12);
        light = ui_grey(1);
        dark = ui_grey(14);
    } else {
        text_colour = ui_white();
        fill = ui_rgb_level(-1, -1, 0);
        light = ui_rgb_level(-1, 5, 0);
        dark = ui_rgb_level(-1, -1, 8);
    }
    // The fill is drawn before the bevel so the edge lines stay on top. A pressed button puts the
    // dark edge on top and left and flattens bottom and right to the fill colour.
    for (int row = 0; row < height; ++row) hline_at(picture, x, y + row, width, fill);
    if (state == 1) {
        vline_at(picture, x, y, height, dark);
        hline_at(picture, x, y, width, dark);
        vline_at(picture, x + width - 1, y + 1, height - 1, fill);
        hline_at(picture, x + 1, y + height - 1, width - 1, fill);
    } else {
        vline_at(picture, x, y, height, light);
        hline_at(picture, x, y, width, light);
        vline_at(picture, x + width - 1, y, height, dark);
        hline_at(picture, x, y + height - 1, width, dark);
    }
    const int pressed = state == 1 ? 1 : 0;
    // The caption is centred: width 80 with "OK" gives x + 32. When pressed it moves one pixel
    // right and one down.
    const int text_x = x + (width - 8 * text_length(caption)) / 2 + pressed;
    const int text_y = y + (height - 8) / 2 + pressed;
    ui_draw_text(caption, picture, text_x, text_y, text_colour, 0, 1, 0);
}

void ui_panel_shade(const UiPanel& panel) {
    if (!menu_background) return;
    const int32_t* p = panel.point;
    // Only the top-left x and y, the top-right x and the bottom-left y are used, so the shaded
    // area is an upright rectangle.
    const int left = p[6] + 5, right = p[4] - 5, top = p[7] + 5, bottom = p[1] - 5;
    for (int y = top; y <= bottom; ++y) {
        if (y < 0 || y >= kMenuHeight) continue;
        for (int x = left; x <= right; ++x) {
            if (x < 0 || x >= kMenuWidth) continue;
            uint16_t& pixel = menu_background[y * kMenuWidth + x];
            uint16_t shaded = 0;
            for (int channel = 0; channel < 3; ++channel) {
                const int shift = colour_shifts[channel];
                if (shift < 0) continue;
                const int v = (pixel & colour_levels[channel][0]) >> shift;
                // A channel value below 6 gives a level past 15, which leaves that channel at
                // zero.
                const int level = 21 - v;
                if (level <= 15) shaded |= colour_levels[channel][level];
            }
            pixel = shaded;
        }
    }
}

void ui_copy_background() {
    if (!menu_background || !work_buffer) return;
    // The whole 614,400-byte picture is copied, so anything drawn earlier in the work buffer's
    // picture is replaced.
    std::memcpy(work_buffer, menu_background, kMenuPictureBytes);
}

void ui_draw_sprite20(int x, int y, const uint16_t* pixels, int height) {
    if (!pixels || !work_buffer) return;
    auto* buffer = reinterpret_cast<uint16_t*>(work_buffer);
    // The bound is the whole work buffer in pixels, not just the picture.
    constexpr long kBufferPixels = static_cast<long>(kWorkBufferBytes / 2);
    for (int row = 0; row < height; ++row) {
        const long line = static_cast<long>(y + row) * kMenuWidth;
        for (int column = 0; column < 20; ++column) {
            const int px = x + column;
            if (px >= kMenuWidth - 1) break;  // each row stops before column 639
            const uint16_t value = pixels[row * 20 + column];
            const long at = line + px;
            // Rows past the picture land in the work buffer's scratch lines, never beyond it.
            if (value && px >= 0 && at >= 0 && at < kBufferPixels) buffer[at] = value;
        }
    }
}

void ui_hline(uint16_t* pixel, int length, uint16_t colour) {
    // Unlike hline_at, this works on a raw pointer without clipping, so the caller must keep the
    // whole line inside the picture.
    if (!pixel || length == 0 || length > kMenuWidth || length < -kMenuWidth) return;
    if (length > 0) {
        for (int k = 0; k < length; ++k) pixel[k] = colour;
    } else {
        for (int k = 0; k < -length; ++k) pixel[-k] = colour;
    }
}

void ui_vline(uint16_t* pixel, int length, uint16_t colour) {
    if (!pixel || length == 0 || length > kMenuHeight || length < -kMenuHeight) return;
    if (length > 0) {
        // Each step moves down one picture line of 640 pixels.
        for (int k = 0; k < length; ++k) pixel[k * kMenuWidth] = colour;
    } else {
        for (int k = 0; k < -length; ++k) pixel[-k * kMenuWidth] = colour;
    }
}

void ui_fill_rect(uint16_t* pixel, int width, int height, uint16_t colour) {
    if (!pixel || width < 1 || height < 1) return;
    for (int row = 0; row < height; ++row) {
        // The rectangle is not clipped, so the caller must keep it inside the picture.
        uint16_t* line = pixel + row * kMenuWidth;
        for (int column = 0; column < width; ++column) line[column] = colour;
    }
}

void ui_draw_frame_thumbnail(uint16_t* pixel) {
    if (!pixel || !work_buffer) return;
    const auto* frame =
        reinterpret_cast<const uint16_t*>(work_buffer + FRAME_SLOT_MENU_LINE * WORK_LINE_BYTES);
    constexpr int kSourceStride = WORK_LINE_BYTES / 2;
    int out_row = 0;
    for (uint32_t line = 0; line < FRAME_LINES; ++line) {
        if ((line & 3) == 3) continue;
        const uint16_t* source = frame + line * kSourceStride + PICTURE_FIRST_PIXEL;
        uint16_t* dest = pixel + out_row * kMenuWidth;
        int out = 0;
        for (uint32_t column = 0; column < PICTURE_WIDTH; ++column) {
            if ((column & 3) == 2) continue;
            dest[out++] = source[column];
        }
        ++out_row;
    }
}

void ui_draw_marker(uint16_t* pixel, uint16_t colour) {
    if (!pixel) return;
    // Each row sets two mirrored pixels, which together form the two diagonals of an X. Nothing is
    // clipped, so the caller must keep the 6x6 area inside the picture.
    static constexpr int kColumns[6][2] = {{0, 5}, {1, 4}, {2, 3}, {2, 3}, {1, 4}, {0, 5}};
    for (int row = 0; row < 6; ++row) {
        pixel[row * kMenuWidth + kColumns[row][0]] = colour;
        pixel[row * kMenuWidth + kColumns[row][1]] = colour;
    }
}
