// The menu frame: one pass of the full-screen menu while no game runs, with its pending
// actions (rescan, staged load, photo, one emulated frame) and its three buttons.
#include "frontend/menu.h"

#include "common/app_state.h"
#include "common/machine_state.h"
#include "common/message_log.h"
#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/options.h"
#include "frontend/romscan.h"
#include "frontend/ui.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/display.h"
#include "video/video.h"

namespace {

MenuState menu_start_state() {
    MenuState state{};
    state.intro_count = 190;
    state.previewed_game = -1;
    state.selected_game = -1;
    for (auto& drawn : state.button_drawn_state) drawn = -1;
    state.game_list_builtin = kGameListBuiltin;
    return state;
}

void resume_suspended_game() {
    photo_restore_backdrop();
    if (!video_set_mode()) {
        log_add("Falla al iniciarse el modo de video electo");
        log_add("Please undo any changes and retry again!");
        return;
    }
    app_click_sound_release();
    if (sound_enabled) stream_reset_all(1);
    menu_state.photo_refresh = 1;
    emulation_running = 1;
}

void request_load() {
    if (menu_state.selected_game < 0) {
        log_add("Seleccione el juego!");
        return;
    }
    menu_state.load_stage = 6;
    menu_state.photo_refresh = 1;
    menu_state.menu_action = 2;
    log_addf("Cargand %s...", game_list[menu_state.selected_game].title);
}

}  // namespace

MenuState menu_state = menu_start_state();
uint32_t quit_requested = 0;
char menu_text[512];
MenuMachine menu_machine = {};

void menu_reset_state() {
    menu_state = menu_start_state();
    quit_requested = 0;
    menu_text[0] = '\0';
}

void menu_exit() {
    ini_write_all();
    quit_requested = 1;
}

void menu_hit_test_buttons() {
    MenuState& s = menu_state;
    switch (s.click_state) {
        case 1: {
            if (game_suspended) break;
            s.pressed_button = 0;
            const int x = mouse_state.x, y = mouse_state.y;
            if (y > kButtonTop && y < kButtonBottom) {
                for (int button = 0; button < 3; ++button) {
                    if (x > kButtonLeft[button] && x < kButtonLeft[button] + kButtonWidth) {
                        s.pressed_button = static_cast<uint32_t>(button + 1);
                    }
                }
            }
            break;
        }
        case 2:
            if (s.pressed_button < 4) s.button_clicked[s.pressed_button] = 1;
            break;
        default:
            if (s.pressed_button < 4) s.button_clicked[s.pressed_button] = 0;
            s.pressed_button = 0;
            break;
    }
}

void menu_frame() {
    MenuState& s = menu_state;
    // The one place the text field's flag ends: a field that goes on editing in this frame sets
    // it again, and one that ended or is no longer shown leaves it clear.
    text_field_editing = 0;

    // 1. Opening animation; the log hold only counts once it is over.
    if (s.intro_count != 0) {
        --s.intro_count;
        if (s.click_state == 2 || key_state[kMenuKeyEnter] || key_state[kMenuKeySpace]) s.intro_count = 0;
    } else if (message_log.log_hold_frames != 0) {
        --message_log.log_hold_frames;
    }

    // 2. At most one step of the pending action.
    if (message_log.log_hold_frames == 0) {
        switch (s.menu_action) {
            case 1:
                romscan_rescan();
                menu_draw_games_caption();
                break;
            case 2:
                if (menu_load_step() == 1) return;
                break;
            case 3: menu_save_photo(); break;
            case 4: {
                s.menu_busy = 1;
                s.menu_action = 0;
                const uint32_t flags = video_flags;
                video_flags &= ~VIDEO_FLAG_8BIT;
                menu_machine.run_frame();
                video_flags = flags;
                s.photo_refresh = 1;
                break;
            }
            default: s.menu_busy = 0; break;
        }
    }
    if (message_log.log_hold_frames != 0 && s.menu_action != 0) s.menu_busy = 1;

    // 3-5. Buttons under the mouse, the picture, and its presentation.
    menu_hit_test_buttons();
    menu_draw_screen(s.intro_count);
    blit_dest = static_cast<uint8_t*>(display_lock(display.primary));
    if (blit_dest) {
        ui_present(blit_dest);
        display_unlock(display.primary);
    }

    // 6. Buttons and keys.
    if (!game_suspended) {
        if (s.menu_busy == 0) {
            if (s.button_clicked[1]) {
                request_load();
            } else if (s.button_clicked[2]) {
                s.menu_action = 1;
                log_add("Buscando mas roms... Un momento!");
            } else if (s.button_clicked[3] || key_state[kMenuKeyEscape]) {
                key_state[kMenuKeyEscape] = 0;
                menu_exit();
            }
        }
    } else if (key_state[kMenuKeyTab] || key_state[kMenuKeyEscape]) {
        key_state[kMenuKeyTab] = 0;
        key_state[kMenuKeyEscape] = 0;
        resume_suspended_game();
    }

    // 7. The mouse button as seen at the end of this frame.
    if (mouse_state.buttons != 0) s.click_state = 1;
    else s.click_state = s.click_state == 1 ? 2 : 0;
}
