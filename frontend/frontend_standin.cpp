// Stand-ins for the parts of the menu not built yet (drawing toolkit, menu screen, preview
// pictures, photo-maker page): the menu picture is the background with the event log and the
// pointer or busy picture, and no preview or photo is made.
#include "app/app.h"
#include "board/rom_set.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/message_log.h"
#include "frontend/preview.h"
#include "frontend/ui.h"
#include "video/display.h"

#include <cstring>

namespace {

constexpr int kMenuWidth = 640, kMenuHeight = 480;

// A small picture whose colour 0 is transparent, clipped to the menu picture.
void draw_sprite(uint16_t* picture, const uint16_t* sprite, int rows, int x0, int y0) {
    if (!sprite) return;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 20; ++x) {
            const int px = x0 + x, py = y0 + y;
            const uint16_t pixel = sprite[y * 20 + x];
            if (pixel && px >= 0 && py >= 0 && px < kMenuWidth && py < kMenuHeight) picture[py * kMenuWidth + px] = pixel;
        }
    }
}

}  // namespace

void menu_draw_screen(int32_t intro_count) {
    if (!work_buffer) return;
    auto* picture = reinterpret_cast<uint16_t*>(work_buffer);
    if (menu_background) std::memcpy(picture, menu_background, kMenuWidth * kMenuHeight * 2);
    if (intro_count == 0) {
        for (int line = 0; line < message_log.log_count && line < 9; ++line) {
            ui_draw_text(message_log.log_lines[line], picture, 240, 326 + line * 15, 0xFFFF, 0, 1, 0);
        }
        menu_state.intro_done = 1;
    }
    if (menu_state.menu_busy == 1) draw_sprite(picture, menu_busy_image, 30, 310, 225);
    else draw_sprite(picture, menu_pointer_image, 20, mouse_state.x, mouse_state.y);
}

void menu_draw_games_caption() {}

void menu_save_photo() { menu_state.menu_action = 0; }

int preview_load() { return 0; }

void ui_draw_text(const char* text, uint16_t* picture, int x, int y, uint16_t colour, uint16_t background, int mode,
                  int) {
    if (!text || !picture || !fix_tiles) return;
    const uint8_t* font = fix_tiles + 0x100000;
    for (int k = 0; k < 80 && text[k]; ++k) {
        const uint8_t* glyph = font + static_cast<uint8_t>(text[k]) * 64;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                int px = x + k * 8 + column, py = y + row;
                if (px < 0 || py < 0 || px >= kMenuWidth || py >= kMenuHeight) continue;
                uint8_t value = glyph[row * 8 + column];
                uint16_t& pixel = picture[py * kMenuWidth + px];
                if (mode == 0) pixel = value == 2 ? background : colour;
                else if (value != 0 && value != 2) pixel = colour;
            }
        }
    }
}

void ui_present(uint8_t* surface_pixels) {
    if (!surface_pixels || !work_buffer) return;
    for (int row = 0; row < kMenuHeight; ++row) {
        std::memcpy(surface_pixels + static_cast<size_t>(row) * display.pitch, work_buffer + row * 1280, 1280);
    }
}
