// The running machine's shared flags and counters, with their start-up values.
#include "common/machine_state.h"

#include <cstdarg>
#include <cstdio>

uint32_t current_scanline = 0;
uint32_t m68k_cycles_per_line = 813;

uint32_t speed_flags = kSpeedAutoSkip;
// Starts on automatic, which matches speed_flags holding kSpeedAutoSkip at start-up.
uint32_t frameskip_setting = 12;
uint32_t palette_bank_seen = 0;

uint32_t emulation_running = 0;
uint32_t emulation_paused = 0;
uint32_t save_menu_open = 0;
uint32_t load_menu_open = 0;
// Zero-filled, so the message reads as empty before the first osd_message_set.
char osd_message[44] = {};
uint32_t osd_message_frames = 0;

// vsnprintf cuts the text to the buffer and always terminates it; the duration is stored whatever
// the formatting returned.
void osd_message_set(uint32_t frames, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(osd_message, sizeof osd_message, format, args);
    va_end(args);
    osd_message_frames = frames;
}

int32_t game_cpu_clock = 0;
uint32_t no_game_loaded = 1;
uint32_t game_suspended = 0;

uint8_t anim_counter12 = 0;
int32_t sound_volume_saved = 0;
