// Stand-ins for the save states and the slot menus until they are written: saving and loading
// do nothing, a slot menu closes at once.
#include <cstring>

#include "app/frame_driver.h"
#include "app/function_keys.h"
#include "app/timer.h"
#include "savedata/save_state.h"
#include "savedata/slot_menu.h"
#include "sound/stream.h"

uint32_t state_reserved_word = 0;
void state_save(int) {}
void state_load(int) {}

char slot_labels[8][28] = {};
uint32_t slot_menu_cursor = 0;
uint32_t slot_menu_entered = 0;

namespace {
void close_menu(uint32_t& open_flag) {
    slot_menu_cursor = 0;
    open_flag = 0;
    if (slot_menu_entered) {
        sound_volume = sound_volume_saved;
        stream_apply_master_volume();
    }
    slot_menu_entered = 0;
    frame_clock = timer_now();
}
}  // namespace

void state_menu_save() { close_menu(save_menu_open); }
void state_menu_load() { close_menu(load_menu_open); }
void state_slot_label(int, char* out) { std::strcpy(out, "---"); }

