// Stand-in bodies for the saved-data faces until the real code lands.
#include "savedata/backup_ram.h"
#include "savedata/osd.h"
#include "savedata/save_state.h"
#include "savedata/screenshot.h"
#include "savedata/slot_menu.h"

const PackMask backup_ram_mask = {0x4B, 0x56, 0x54, 0x42};
size_t zrun_pack(const uint8_t*, size_t, uint8_t*, size_t, const PackMask) { return 0; }
size_t zrun_unpack(uint8_t*, size_t, uint8_t*, size_t, const PackMask) { return 0; }
void sram_save_file() {}
void sram_load_file() {}
const char* sram_file_name(char* out, size_t out_size) {
    if (out_size) out[0] = 0;
    return out;
}
void osd_draw_text(const char*, int, int, int) {}
void osd_draw_text8(const char*, uint8_t*, int, int, uint8_t, uint8_t, int) {}
void osd_draw_text16(const char*, uint8_t*, int, int, uint16_t, uint16_t, int) {}
void osd_draw_window(int, int, int, int) {}
void osd_draw_select_box(int, int, int, int) {}
void state_save(int) {}
void state_load(int) {}
char slot_labels[8][28] = {};
uint32_t slot_menu_cursor = 0;
uint32_t slot_menu_entered = 0;
void state_menu_save() {}
void state_menu_load() {}
void state_slot_label(int, char* out) { out[0] = '-', out[1] = '-', out[2] = '-', out[3] = 0; }
int shot_write_bmp(const void*, int, int, int, int, char* label_out) {
    label_out[0] = 0;
    return 0;
}
void shot_make_preview8() {}
