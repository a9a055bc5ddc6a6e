// Save and load slot menus drawn over the frozen game: eight slots with the time of their file,
// and "REGRESR" (back). One call is one frame: draw, then handle the first key that is down
// (the frame that opens a menu takes none).
#include "savedata/slot_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "board/rom_set.h"
#include "common/app_state.h"
#include "common/machine_state.h"
#include "common/timer.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"
#include "savedata/osd.h"
#include "savedata/save_state.h"
#include "sound/stream.h"

char slot_labels[8][28] = {};
uint32_t slot_menu_cursor = 0;
uint32_t slot_menu_entered = 0;

namespace {

constexpr uint32_t kBack = 8;
constexpr uint8_t kKeyDown = 0x28, kKeyUp = 0x26, kKeyEnter = 0x0D, kKeyEscape = 0x1B;

bool take(uint8_t key) {
    if (!key_state[key]) return false;
    key_state[key] = 0;
    return true;
}

void close_menu(uint32_t& open_flag) {
    slot_menu_cursor = 0;
    open_flag = 0;
    // The menu muted the sound on its opening frame; nothing else is the menu's to give back.
    if (slot_menu_entered) {
        sound_volume = sound_volume_saved;
        stream_apply_master_volume();
    }
    slot_menu_entered = 0;
    frame_clock = timer_now();
}

void menu_frame(const char* title, void (*action)(int), uint32_t& open_flag) {
    osd_draw_window(10, 10, 284, 204);
    osd_draw_text(title, 120, 31, 0);
    for (int k = 0; k < 8; ++k) {
        char text[8];
        std::snprintf(text, sizeof text, "SLOT %d", k + 1);
        osd_draw_text(text, 30, 50 + 20 * k, 0);
        osd_draw_text(slot_labels[k], 95, 50 + 20 * k, 0);
    }
    osd_draw_text("REGRESR", 144, 215, 0);
    if (slot_menu_cursor < kBack) osd_draw_select_box(90, 31 + 20 * int(slot_menu_cursor), 202, 12);
    else osd_draw_select_box(85, 196, 150, 12);

    if (!slot_menu_entered) {
        // The opening frame mutes, reads the labels and takes no key: a menu key that was down
        // as the menu opened (Enter held with F11 or F12) is dropped, so only a fresh press acts.
        slot_menu_entered = 1;
        sound_volume_saved = sound_volume;
        sound_volume = -100;
        stream_apply_master_volume();
        path_ensure_backslash(path_settings.state_path);
        for (int k = 0; k < 8; ++k) state_slot_label(k + 1, slot_labels[k]);
        for (uint8_t key : {kKeyDown, kKeyUp, kKeyEnter, kKeyEscape}) key_state[key] = 0;
        return;
    }
    if (take(kKeyDown)) {
        slot_menu_cursor = slot_menu_cursor >= kBack ? 0 : slot_menu_cursor + 1;
    } else if (take(kKeyUp)) {
        slot_menu_cursor = slot_menu_cursor == 0 || slot_menu_cursor > kBack ? kBack : slot_menu_cursor - 1;
    } else if (take(kKeyEnter)) {
        if (slot_menu_cursor < kBack) action(int(slot_menu_cursor) + 1);
        close_menu(open_flag);
    } else if (take(kKeyEscape)) {
        close_menu(open_flag);
    }
}

}  // namespace

void state_slot_label(int slot, char* out) {
    std::strcpy(out, "---");
    const std::string path = state_file_name(slot);
    if (path.empty()) return;
    const auto when = file_time(path);
    if (!when) return;
    const std::time_t t = std::time_t(*when);
    std::tm local{};
    char text[64];
    if (!localtime_r(&t, &local) || !asctime_r(&local, text)) return;
    text[std::min<size_t>(strcspn(text, "\n"), 27)] = 0;
    std::memcpy(out, text, std::strlen(text) + 1);
}

void state_menu_close() {
    if (load_menu_open) close_menu(load_menu_open);
    if (save_menu_open) close_menu(save_menu_open);
}

void state_menu_save() { menu_frame("SALVR STATE", state_save, save_menu_open); }
void state_menu_load() { menu_frame("CARGR STATE", state_load, load_menu_open); }
