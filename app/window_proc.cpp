// The window procedure: keyboard and mouse messages into key_state, mouse_state and
// last_typed_char, and the close and destroy path.
#include "app/app.h"

#include "app/frame_driver.h"
#include "app/game_start.h"
#include "board/rom_set.h"
#include "common/timer.h"
#include "frontend/menu.h"

#include <cstring>

namespace {

// The left/right entry a shift or control key's scan code stands for, or 0.
uint8_t side_entry(uint32_t scan_code) {
    switch (scan_code) {
        case 0x2A: return 0xA0;
        case 0x36: return 0xA1;
        case 0x1D: return 0xA2;
        case 0x11D: return 0xA3;
        default: return 0;
    }
}

// Keys whose every key-down is one step of a setting or a cursor, so that held they step on
// with the keyboard's repeats: the volume down and up in play ('5', '6') and a slot menu's
// cursor (Down, Up). A step creates nothing and leaves nothing behind.
constexpr uint8_t kStepKeys[] = {'5', '6', 0x28, 0x26};

bool steps_on_repeat(uint8_t code) {
    for (uint8_t key : kStepKeys)
        if (key == code) return true;
    return false;
}

void key_down(uintptr_t wparam, intptr_t lparam) {
    // An auto-repeat (bit 30: the key was already down) is the press still going on, not a new
    // one: the key's byte is set from its first press until its release or until the code that
    // acted on it cleared it, and a repeat must not set it again, or Escape, Tab, the function
    // and digit keys and the slot menu's Enter would act once per repeat. Repeats count only for
    // the step keys above and in a menu text field being edited, where a held key types on
    // (text_field_editing).
    const bool repeat = (lparam & (intptr_t{1} << 30)) != 0;
    const uint8_t side = side_entry(static_cast<uint32_t>(lparam >> 16) & 0x1FF);
    const uint8_t code = side ? side : static_cast<uint8_t>(wparam & 0xFF);
    if (repeat && !text_field_editing && !steps_on_repeat(code)) return;
    key_state[code] = 1;
}

void key_up(uintptr_t wparam, intptr_t lparam) {
    uint8_t code = wparam & 0xFF;
    uint8_t side = side_entry(static_cast<uint32_t>(lparam >> 16) & 0x1FF);
    if (side) {
        key_state[side] = 0;
        key_state[code] = 0;
    } else if (code != kKeyPause) {
        key_state[code] = 0;
    }
}

}  // namespace

void app_user_close() {
    if (app_shutdown_done) return;
    if (!app_first_init_ok) {
        message_post(main_window, kMsgClose, 0, 0);
        return;
    }
    emu_leave_game();
    if (game_suspended && !no_game_loaded) {
        rom_unload();
        game_suspended = 0;
    }
    if (!quit_requested) menu_exit();
}

intptr_t win_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case kMsgCreate:
        case kMsgActivateApp:
            if (message == kMsgActivateApp && wparam == 0) {
                // Focus lost: no key-up will come for keys held now, so none may stay down.
                // A pending Pause press is kept for its consumer.
                uint8_t pause = key_state[kKeyPause];
                std::memset(key_state, 0, sizeof key_state);
                key_state[kKeyPause] = pause;
                mouse_state.buttons = 0;
            }
            return 0;
        case kMsgClose: message_post(window, kMsgDestroy, 0, 0); return 0;
        case kMsgUserClose: app_user_close(); return 0;
        case kMsgDestroy:
            app_shutdown();
            cursor_show(true);
            message_post_quit(0);
            return 0;
        case kMsgSetCursor: cursor_show(false); return 1;
        case kMsgKeyDown: key_down(wparam, lparam); return 0;
        case kMsgKeyUp: key_up(wparam, lparam); return 0;
        case kMsgSysKeyUp:
            // A key released while Alt is held must not stay down; system keys never set a byte.
            key_up(wparam, lparam);
            return window_default_procedure(window, message, wparam, lparam);
        case kMsgChar: last_typed_char = static_cast<uint8_t>(wparam & 0xFF); return 0;
        case kMsgMouseMove:
            mouse_state.x = static_cast<uint16_t>(lparam & 0xFFFF);
            mouse_state.y = static_cast<uint16_t>((lparam >> 16) & 0xFFFF);
            mouse_state.buttons = static_cast<uint16_t>(wparam & 0xFFFF);
            return 0;
        case kMsgLeftButtonDown: {
            uint32_t now = timer_now();
            if (now - mouse_state.last_press_time < 15 * frame_period) mouse_state.double_click = 1;
            mouse_state.last_press_time = now;
            mouse_state.buttons = 1;
            return 0;
        }
        case kMsgLeftButtonUp: mouse_state.buttons = 0; return 0;
        default: return window_default_procedure(window, message, wparam, lparam);
    }
}
