// The menu screen: background with its panels and buttons, the game list and scroll bar, the
// event log, the options panel, the preview picture and the pointer.
#include "frontend/menu_screen.h"

#include <cstdio>
#include <cstring>

#include "common/app_state.h"
#include "common/machine_state.h"
#include "common/message_log.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/preview.h"
#include "platform/platform.h"
#include "savedata/frontend_links.h"
#include "video/display.h"
#include "video/video.h"

// Each panel holds four corner points as x,y pairs, here (10,305), (210,305), (210,10) and
// (10,10); menu_draw_screen shades and outlines all four panels from these points.
const UiPanel kPanelGames = {{10, 305, 210, 305, 210, 10, 10, 10}};
const UiPanel kPanelPreview = {{10, 465, 210, 465, 210, 320, 10, 320}};
const UiPanel kPanelEvents = {{230, 465, 630, 465, 630, 320, 230, 320}};
const UiPanel kPanelOptions = {{230, 280, 630, 280, 630, 10, 230, 10}};
const char* const kMenuButtonCaption[3] = {"JUGAR", "DETECT", "SALIR"};

int32_t scroll_thumb_pos = 0;
int32_t scroll_thumb_len = 0;

namespace {

// The count shown in the games caption and given to the scroll bar; it can exceed the table, which
// is why the list rows go through shown_records instead.
uint32_t game_total() { return menu_state.game_list_builtin + menu_state.game_list_extra; }

// Records that rows may show: the list's total, never past the table.
int32_t shown_records() {
    const uint32_t total = game_total();
    // With a total past this limit the rows stop at the limit, so game_list[i] in
    // menu_draw_game_list stays inside the table.
    const uint32_t limit = kGameListBuiltin + kGameListExtraSlots;
    return static_cast<int32_t>(total < limit ? total : limit);
}

// The panel outline and menu_draw_games_caption both write this text, so the two agree; it needs
// at most 32 characters (10 fixed plus two ints of up to 11), which the 40-byte buffers hold.
void format_games_caption(char* caption, size_t size) {
    std::snprintf(caption, size, "JUEGOS (%d/%d)", static_cast<int>(menu_state.game_list_found),
                  static_cast<int>(game_total()));
}

// The scroll bar's three shades from ui_rgb_level, built again on each draw of the bar.
uint16_t light_blue() { return ui_rgb_level(-1, 5, 0); }
uint16_t mid_blue() { return ui_rgb_level(-1, 10, 0); }
uint16_t dark_blue() { return ui_rgb_level(-1, -1, 8); }

}  // namespace

// Nothing is drawn without the work buffer. Button faces are redrawn into the background only
// after the opening animation, and only when the wanted state (2 greyed while a game is suspended,
// else 1 if pressed_button names the button, else 0) differs from button_drawn_state; the start
// value -1 makes the first pass draw all three.
void menu_draw_screen(int32_t intro_count) {
    if (!work_buffer) return;
    uint16_t* picture = ui_menu_picture();
    if (intro_count == 0 && menu_background) {
        for (int b = 0; b < 3; ++b) {
            int32_t wanted = 0;
            if (game_suspended) wanted = 2;
            else if (menu_state.pressed_button == static_cast<uint32_t>(b + 1)) wanted = 1;
            if (wanted != menu_state.button_drawn_state[b]) {
                ui_button(menu_background, kMenuButtonX[b], kMenuButtonY, 80, 20, kMenuButtonCaption[b],
                          wanted);
                menu_state.button_drawn_state[b] = wanted;
            }
        }
    }
    ui_copy_background();
    // The log, list, scroll bar, options panel and preview appear only once the opening animation
    // is over; during it only the background, outlines and pointer are drawn.
    if (intro_count == 0) {
        log_draw();
        menu_draw_game_list(menu_state.list_top, 20, 16);
        menu_draw_scrollbar(game_total(), picture + 15 * kMenuWidth + 194);
        menu_options_run();
        if (menu_state.preview_loaded == 1 && !game_suspended) preview_blit();
        // panels_shaded keeps the shading to the first frame after the animation; menu_reset_state
        // zeroes it with the rest of the state, so the panels are shaded again after a reset.
        if (!menu_state.panels_shaded) {
            ui_panel_shade(kPanelGames);
            ui_panel_shade(kPanelPreview);
            ui_panel_shade(kPanelEvents);
            ui_panel_shade(kPanelOptions);
            menu_state.panels_shaded = 1;
        }
    }
    char caption[40];
    format_games_caption(caption, sizeof caption);
    if (menu_background) {
        // The outlines run on every frame, during the animation too, take intro_count, and write
        // into menu_background rather than the frame's picture.
        ui_panel_outline(kPanelGames, intro_count, menu_background, caption);
        ui_panel_outline(kPanelPreview, intro_count, menu_background, "PREVIOS");
        ui_panel_outline(kPanelEvents, intro_count, menu_background, "EVENTOS");
        ui_panel_outline(kPanelOptions, intro_count, menu_background, "MENU");
    }
    // Set on the first frame with intro_count 0; nothing here clears it again.
    if (intro_count == 0) menu_state.intro_done = 1;
    // While the menu is busy the busy image (size argument 30) at (310,225) takes the pointer's
    // place, so the pointer is not drawn.
    if (menu_state.menu_busy == 1) ui_draw_sprite20(310, 225, menu_busy_image, 30);
    else ui_draw_sprite20(mouse_state.x, mouse_state.y, menu_pointer_image, 20);
}

// Runs after a rescan so the new counts show. Five colours are drawn as mirrored lines from x 20,
// 180 pixels wide: k 0 fills rows 5 and 14, k 4 rows 9 and 10, so rows 5-14 are covered before the
// caption is written at (25,5).
void menu_draw_games_caption() {
    if (!menu_background) return;
    // The first four shades are the display format's blue mask minus 18, 12, 7 and 3, so they
    // follow the display's pixel format.
    const uint32_t b = display.pixel_format.blue_mask;
    const uint16_t bar[5] = {static_cast<uint16_t>(b - 18), static_cast<uint16_t>(b - 12),
                             static_cast<uint16_t>(b - 7), static_cast<uint16_t>(b - 3), colour_levels[2][0]};
    for (int k = 0; k < 5; ++k) {
        ui_hline(menu_background + (5 + k) * kMenuWidth + 20, 180, bar[k]);
        ui_hline(menu_background + (14 - k) * kMenuWidth + 20, 180, bar[k]);
    }
    char caption[40];
    format_games_caption(caption, sizeof caption);
    ui_draw_text(caption, menu_background, 25, 5, ui_white(), 0, 1, 0);
}

// Index i runs over the 19 rows from top and skips any index outside 0..shown_records()-1, so a
// top near the end leaves blank rows. Row y is y + 15*(i - top): with y 16 and top 3, record 5
// sits at 46, and its hit box is x in (x, x+174) and y in (44, 58).
void menu_draw_game_list(int32_t top, int x, int y) {
    uint16_t* picture = ui_menu_picture();
    if (!picture) return;
    const int32_t records = shown_records();
    // Selecting, the hover colour and the hover preview all need idle: no suspended game and no
    // busy menu.
    const bool idle = !game_suspended && menu_state.menu_busy == 0;
    int32_t hovered = -1;
    for (int32_t i = top; i < top + kGameListRows; ++i) {
        if (i < 0 || i >= records) continue;
        const GameListEntry& entry = game_list[i];
        const int row_y = y + kGameListRowHeight * (i - top);
        const bool over = mouse_state.x > x && mouse_state.x < x + 174 && mouse_state.y > row_y - 2 &&
                          mouse_state.y < row_y + 12;
        if (over) hovered = i;
        // The selected row is drawn with its own colour arguments. A double click over it starts
        // the staged load at stage 6 as request_load does, but not while a load is already pending
        // (menu_action 2).
        if (i == menu_state.selected_game) {
            ui_draw_text(entry.title, picture, x, row_y, 0, ui_yellow(), 0, 0);
            if (mouse_state.double_click && menu_state.menu_action != 2 && over && idle) {
                menu_state.menu_action = 2;
                menu_state.load_stage = 6;
                menu_state.photo_refresh = 1;
                log_addf("Cargand %s...", entry.title);
            }
            continue;
        }
        uint16_t colour;
        if (over) {
            // A found row under the pointer selects itself while bit 0 of the buttons is set,
            // playing the click sound when there is one and logging the choice.
            if (entry.found && idle) {
                colour = ui_yellow();
                if (mouse_state.buttons & 1) {
                    if (click_sound) click_sound->play(false);
                    menu_state.selected_game = i;
                    log_addf("%s seleccionado", entry.title);
                }
            } else if (entry.found && menu_state.menu_busy == 1 && !game_suspended) {
                colour = ui_white();
            } else {
                colour = ui_grey(6);
            }
        } else {
            colour = entry.found && !game_suspended ? ui_white() : ui_grey(6);
        }
        ui_draw_text(entry.title, picture, x, row_y, colour, 0, 2, 0);
    }
    // Cleared on every call, so a double click that no selected row took in this frame is dropped.
    mouse_state.double_click = 0;

    // The preview follows the row under the pointer, else the selected game.
    const int32_t wanted = hovered >= 0 && idle ? hovered : menu_state.selected_game;
    if (wanted >= 0 && wanted != menu_state.previewed_game) {
        menu_state.previewed_game = wanted;
        menu_state.preview_loaded = static_cast<uint32_t>(preview_load());
    }
}

// Input needs more than 19 records, bit 0 of the buttons, x in (194,206), no suspended game and an
// idle menu, and it repeats on each frame the button is held. The arrows move top by one and the
// track beside the thumb by 19, always within 0..count-19: with 50 records and top 20, a page down
// gives 39, clamped to 31.
void menu_draw_scrollbar(uint32_t count, uint16_t* dest) {
    if (!dest) return;
    bool up_pressed = false, down_pressed = false;
    const int32_t total = static_cast<int32_t>(count);
    if (count > 19 && (mouse_state.buttons & 1) && mouse_state.x > 194 && mouse_state.x < 206 &&
        !game_suspended && menu_state.menu_busy == 0) {
        const int my = mouse_state.y;
        int32_t& top = menu_state.list_top;
        if (my > 16 && my < 26) {
            top = top - 1 < 0 ? 0 : top - 1;
            up_pressed = true;
        } else if (my > 290 && my < 300) {
            top = top + 1 > total - 19 ? total - 19 : top + 1;
            down_pressed = true;
        } else if (my > scroll_thumb_pos + scroll_thumb_len + 26 && my < 290) {
            top = top + 19 > total - 19 ? total - 19 : top + 19;
        } else if (my > 26 && my < scroll_thumb_pos + 26) {
            top = top - 19 < 0 ? 0 : top - 19;
        }
    }
    // Fewer than 19 records count as 19. 4978 is 262*19, so the thumb length is 262*19/count: 19
    // records give 262, 38 give 131. The position scales list_top over 0..count-19 onto
    // 0..262-length: 38 records at top 19 give (262-131)*19/19 = 131, so the thumb ends at 262.
    const double shown = count < 19 ? 19.0 : static_cast<double>(count);
    scroll_thumb_len = static_cast<int32_t>(4978.0 / shown);
    if (shown == 19.0) scroll_thumb_pos = 0;
    else
        scroll_thumb_pos =
            static_cast<int32_t>((262.0 - scroll_thumb_len) * menu_state.list_top / (shown - 19.0));

    const uint16_t white = ui_white(), light = light_blue(), mid = mid_blue(), dark = dark_blue();
    ui_fill_rect(dest + 12 * kMenuWidth, 12, 263, white);
    // The thumb stays on the track whatever list_top holds.
    int32_t thumb_row = 12 + scroll_thumb_pos;
    int32_t thumb_len = scroll_thumb_len;
    // The track fills rows 12-274 of the bar; a negative position starts at row 12, the length is
    // cut at row 275, and a thumb left with no length is not drawn.
    if (thumb_row < 12) thumb_row = 12;
    if (thumb_row + thumb_len > 275) thumb_len = 275 - thumb_row;
    if (thumb_len > 0) {
        // Mid-blue body with light left and top edges and a dark bottom edge.
        uint16_t* thumb = dest + thumb_row * kMenuWidth;
        ui_fill_rect(thumb, 12, thumb_len, mid);
        ui_vline(thumb, thumb_len, light);
        ui_hline(thumb, 12, light);
        ui_hline(thumb + (thumb_len - 1) * kMenuWidth, 12, dark);
    }
    // Draws a 12x12 arrow box from bar row 0 or 274; the fill starts one pixel in, one row lower
    // for the bottom box. Pressed, the edges darken and the white triangle moves one pixel right
    // and down. The triangle's lines are centred on x 6: widths 1, 3, 5 on rows 4-6 point up,
    // widths 5, 3, 1 on rows 275-277 point down; width 5 spans x 4-8.
    auto arrow_box = [&](int row, bool pressed, bool up) {
        uint16_t* box = dest + row * kMenuWidth;
        ui_fill_rect(box + (row == 0 ? 0 : kMenuWidth) + 1, 11, 11, mid);
        ui_vline(box, 12, pressed ? dark : light);
        ui_hline(box, 12, pressed ? dark : light);
        ui_hline(box + 11 * kMenuWidth, 12, pressed ? mid : dark);
        const int shift = pressed ? 1 : 0;
        for (int k = 0; k < 3; ++k) {
            const int width = up ? 1 + 2 * k : 5 - 2 * k;
            const int triangle_row = (up ? 4 : 275) + k + shift;
            ui_hline(dest + triangle_row * kMenuWidth + 6 - width / 2 + shift, width, white);
        }
    };
    arrow_box(0, up_pressed, true);
    arrow_box(274, down_pressed, false);
}

// Lines land at y 326, 341 and so on to 446, each cut at kLogRight.
void log_draw() {
    uint16_t* picture = ui_menu_picture();
    if (!picture) return;
    for (int line = 0; line < 9; ++line) {
        ui_draw_text(message_log.log_lines[line], picture, kLogX, kLogY + 15 * line, ui_white(), 0, 2, 0,
                     kLogRight);
    }
}

// Loads the preview of previewed_game into the work buffer; 1 on success, else 0. The first try is
// the zip name without its last four characters plus "1.bmp" ("abc.zip" gives "abc1.bmp"), skipped
// for names of four characters or fewer; the second is the id in lowercase hex, 0x2A giving
// "2a.bmp". Both are looked up under image_path, which gets its final backslash first.
int preview_load() {
    const int32_t index = menu_state.previewed_game;
    if (!work_buffer || index < 0 || index >= kGameListBuiltin + kGameListExtraSlots) return 0;
    const GameListEntry& entry = game_list[index];
    path_ensure_backslash(path_settings.image_path);
    char name[200];
    DisplaySurface* surface = nullptr;
    const size_t zip_length = strnlen(entry.zip_name, sizeof entry.zip_name);
    if (zip_length > 4) {
        std::snprintf(name, sizeof name, "%s%.*s1.bmp", path_settings.image_path,
                      static_cast<int>(zip_length - 4), entry.zip_name);
        surface = display_load_bitmap(BitmapName{0, name}, kPreviewWidth, kPreviewHeight);
    }
    if (!surface) {
        std::snprintf(name, sizeof name, "%s%x.bmp", path_settings.image_path, entry.id);
        surface = display_load_bitmap(BitmapName{0, name}, kPreviewWidth, kPreviewHeight);
    }
    if (!surface) return 0;
    // A surface whose lock fails or whose rows are narrower than 384 bytes (192 pixels of two
    // bytes) is released and gives 0. Rows are stored 384 bytes apart without the surface's pitch
    // padding: 137 rows take 52608 bytes from offset 0xC0000.
    const auto* pixels = static_cast<const uint8_t*>(display_lock(surface));
    const int32_t pitch = display_surface_pitch(surface);
    if (!pixels || pitch < kPreviewWidth * 2) {
        if (pixels) display_unlock(surface);
        display_release_surface(surface);
        return 0;
    }
    for (int row = 0; row < kPreviewHeight; ++row) {
        std::memcpy(work_buffer + kPreviewOffset + row * kPreviewWidth * 2,
                    pixels + static_cast<ptrdiff_t>(row) * pitch, kPreviewWidth * 2);
    }
    display_unlock(surface);
    display_release_surface(surface);
    return 1;
}

// Copies the 192x137 preview to (14,324), filling x 14-205 and y 324-460 inside the preview panel
// (x 10-210, y 320-465).
void preview_blit() {
    uint16_t* picture = ui_menu_picture();
    if (!picture) return;
    for (int row = 0; row < kPreviewHeight; ++row) {
        std::memcpy(picture + (324 + row) * kMenuWidth + 14,
                    work_buffer + kPreviewOffset + row * kPreviewWidth * 2, kPreviewWidth * 2);
    }
}
