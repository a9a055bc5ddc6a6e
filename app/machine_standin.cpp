// Stand-in bodies for the running machine's faces until the real code lands.
#include "app/frame_driver.h"
#include "app/function_keys.h"
#include "app/game_start.h"
#include "app/housekeeping.h"
#include "app/input.h"

#include <cstdarg>
#include <cstdio>

FrameSkipState frame_skip_state{};
// Entry n has n of its low 11 bits set, spread across the word. For example, 0x249 has 4 bits set
// and 0x7DF has 10.
const uint32_t frameskip_patterns[12] = {0x0, 0x1, 0x21, 0x111, 0x249, 0x4A5, 0x555, 0x5AD, 0x6DB, 0x777, 0x7DF, 0x7FF};
uint32_t speed_flags = kSpeedAutoSkip;
uint32_t frameskip_setting = 12;
uint32_t current_scanline = 0;
uint32_t palette_bank_seen = 0;
uint32_t emulation_running = 0;
uint32_t emulation_paused = 0;
uint32_t save_menu_open = 0;
uint32_t load_menu_open = 0;
// Holds up to 43 characters plus the terminator.
char osd_message[44] = {};
uint32_t osd_message_frames = 0;
FrameCpu frame_cpu{};

// vsnprintf truncates a longer message to the buffer. The frame count is stored even when the text
// was cut.
void osd_message_set(uint32_t frames, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(osd_message, sizeof osd_message, format, args);
    va_end(args);
    osd_message_frames = frames;
}
void emu_run_frame() {}
void emu_init_frame_cycles() {}
FrameCpu frame_cpu_default() { return FrameCpu{}; }
void frame_run_m68k_slices() {}
// Accepts a PC below 0x2FFFFF, or strictly between 0xC00000 and 0xC20000. Both bounds of the
// second range are excluded.
bool frame_pc_valid(uint32_t pc) { return pc < 0x2FFFFF || (pc > 0xC00000 && pc < 0xC20000); }

char file_path_buffer[256] = {};
uint32_t wav_file_number = 0;
int32_t sound_volume_saved = 0;
void emu_function_keys() {}

int32_t game_cpu_clock = 0;
uint32_t no_game_loaded = 1;
uint32_t game_suspended = 0;
int emu_start_game() { return 1; }
int32_t game_start_cycles_from_clock(int32_t) { return 0; }

uint8_t anim_frame_count = 0;
uint8_t anim_counter12 = 0;
const void* idle_patch_image = nullptr;
size_t idle_patch_offset = 0;
uint32_t idle_patch_frames = 0;
void emu_frame_housekeeping() {}
void housekeeping_animation_step() {}
void housekeeping_idle_rewrite(uint8_t*, size_t, size_t) {}

InputPorts input_ports{0xFF, 0xFF, 0xFE, 0xFF, 0x03, 0x02, 0x80, 0x01};
// These are the same values app_first_init writes: player 1 with a joystick, and player 2 on the
// keyboard reader's default argument.
PlayerDevice player_devices[2] = {0x00010001u, 0x80000002u};
KeyMap key_map{};
// Each 0x0F mask clears bits 4 to 7 of a controller byte.
uint8_t hotkey_masks[2][4] = {{0x0F, 0x0F, 0x0F, 0x0F}, {0x0F, 0x0F, 0x0F, 0x0F}};
JoyMaskTable joy_mask_tables[2]{};
JoyFunctionMap joy_function_maps[2]{};
uint32_t joy_button_bits[2][10]{};
uint32_t joystick_ids[16]{};
uint32_t joystick_count = 0;
uint32_t autofire_flags = 0;
uint8_t autofire_counters[2]{};
JoystickSource joystick_source{};
uint32_t input_detect_joysticks() { return 0; }
int input_read_joystick(uint32_t, int) { return 0; }
int input_read_keyboard(uint32_t) { return 1; }
void input_init_joy1_masks() {}
void input_init_joy2_masks() {}
void input_reset_ports() {}
void input_reset_defaults() {}
