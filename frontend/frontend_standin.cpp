// Stand-ins for the front end until the menu, the configuration file and the game list are
// built: the menu shows its background and pointer, and Escape leaves through the menu's exit.
#include "app/app.h"
#include "board/rom_set.h"
#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/message_log.h"
#include "frontend/preview.h"
#include "frontend/ui.h"
#include "video/display.h"

#include <cstring>

namespace {
MenuState menu_start_state() {
    MenuState state{};
    state.intro_count = 190;
    state.previewed_game = -1;
    state.selected_game = -1;
    for (auto& drawn : state.button_drawn_state) drawn = -1;
    return state;
}
}  // namespace

MenuState menu_state = menu_start_state();
uint32_t quit_requested = 0;
GameListEntry game_list[kGameListBuiltin + kGameListExtraSlots + 1] = {};

namespace {
struct GameListInit {
    GameListInit() {
        for (auto& entry : game_list) entry.id = kGameListEnd;
    }
} game_list_init;
}  // namespace

uint32_t game_list_count() {
    uint32_t count = 0;
    while (count < std::size(game_list) && game_list[count].id != kGameListEnd) ++count;
    return count;
}

void menu_reset_state() {
    menu_state = menu_start_state();
    quit_requested = 0;
}

void menu_exit() {
    ini_write_all();
    quit_requested = 1;
}

void menu_frame() {
    if (message_log.log_hold_frames) --message_log.log_hold_frames;
    menu_state.menu_action = 0;
    if (!work_buffer) return;
    auto* picture = reinterpret_cast<uint16_t*>(work_buffer);
    if (menu_background) std::memcpy(picture, menu_background, 640 * 480 * 2);
    const uint16_t* sprite = menu_pointer_image;
    if (sprite) {
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                int px = mouse_state.x + x, py = mouse_state.y + y;
                uint16_t pixel = sprite[y * 20 + x];
                if (pixel && px < 640 && py < 480) picture[py * 640 + px] = pixel;
            }
        }
    }
    for (int line = 0; line < message_log.log_count; ++line) {
        ui_draw_text(message_log.log_lines[line], picture, 16, 16 + line * 10, 0xFFFF, 0, 1, 0);
    }
    if (auto* pixels = static_cast<uint8_t*>(display_lock(display.primary))) {
        ui_present(pixels);
        display_unlock(display.primary);
    }
    if (key_state[0x1B]) {
        key_state[0x1B] = 0;
        menu_exit();
    }
}

int preview_load() { return 0; }
int ini_read() { return 0; }
void ini_write_all() {}

void ui_draw_text(const char* text, uint16_t* picture, int x, int y, uint16_t colour, uint16_t background, int mode,
                  int) {
    if (!text || !picture || !fix_tiles) return;
    const uint8_t* font = fix_tiles + 0x100000;
    for (int k = 0; k < 80 && text[k]; ++k) {
        const uint8_t* glyph = font + static_cast<uint8_t>(text[k]) * 64;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                int px = x + k * 8 + column, py = y + row;
                if (px < 0 || py < 0 || px >= 640 || py >= 480) continue;
                uint8_t value = glyph[row * 8 + column];
                uint16_t& pixel = picture[py * 640 + px];
                if (mode == 0) pixel = value == 2 ? background : colour;
                else if (value != 0 && value != 2) pixel = colour;
            }
        }
    }
}

void ui_present(uint8_t* surface_pixels) {
    if (!surface_pixels || !work_buffer) return;
    for (int row = 0; row < 480; ++row) {
        std::memcpy(surface_pixels + static_cast<size_t>(row) * display.pitch, work_buffer + row * 1280, 1280);
    }
}
