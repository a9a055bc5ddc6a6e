// The program shell: entry, start-up and shut-down, the full-screen window and its window
// procedure, the main loop, and the tables the window procedure fills for every other part
// of the program to poll (keys, mouse, last typed character).
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AudioBuffer;

// ---- shared state (kolvanta_appbase: links without the rest of the shell) ----------------

// Mouse as the window procedure saw it, in the 640x480 menu space.
struct MouseState {
    uint16_t x;
    uint16_t y;
    uint16_t buttons;          // bit 0: left button down
    uint32_t double_click;     // set by a left press within 15 frame periods of the previous; its reader clears it
    uint32_t last_press_time;  // timer_now of the last left press
};

// One byte per virtual-key code, 1 while the key is down. The code that acts on a key clears
// its byte. Left/right shift and control live only in 0xA0-0xA3; the Pause byte (0x13) is not
// cleared on release.
extern uint8_t key_state[256];
extern MouseState mouse_state;
extern uint8_t last_typed_char;

extern InstanceHandle app_instance;
extern WindowHandle main_window;
extern PlatformMessage app_message;  // the loop's message; after the quit message its wparam is the exit code

extern char cpu_vendor[13];

constexpr size_t kWorkBufferBytes = 0x100000;  // 1 MB
constexpr size_t kFixTilesBytes = 0x200000;    // 2 MB: game fix tiles, then the system tiles
extern uint8_t* work_buffer;       // the WorkBuffer: menu picture, emulated frame slot, scratch
// fix_tiles and fix_tiles_active (board/rom_set.h) are allocated and freed here, kFixTilesBytes.

extern uint16_t* menu_background;     // 640 x 480 16-bit pixels
extern uint16_t* menu_pointer_image;  // 20 x 20
extern uint16_t* menu_busy_image;     // 20 x 30

extern int32_t colour_shifts[3];  // red, green, blue: top bit of the channel mask minus 3
// colour_levels (video/video.h) is filled from colour_shifts by the first-run initialisation.

extern AudioBuffer* click_sound;  // the menu click (WAVE 116), or null
extern uint32_t dsound_ready;     // 1 once the sound device started

// ---- the shell's routines (kolvanta_app) -------------------------------------------------

// The exit status of a run that ended because something it needs is missing or refused (memory,
// the BIOS, the window, the display, the menu's display mode or pictures); standard error has a
// line that names it.
constexpr int kExitStartupFailed = 1;

int win_main(InstanceHandle instance, InstanceHandle previous, const char* command_line, int show_command);
int app_startup();
void app_shutdown();  // runs once; a second call does nothing
int app_alloc_buffers();
void app_free_buffers();
int win_create_main_window(InstanceHandle instance, int show_command);
intptr_t win_window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void app_main_loop();
int app_first_init();
// The menu background (with its "Kolvanta" label), pointer and busy picture from the resources
// into the three buffers, which must exist; 0 when a resource cannot be read.
int app_load_menu_pictures();
void app_detect_cpu();
void app_patch_backslash_glyph();
int app_set_menu_display_mode();
// Loads bitmap resource `resource` stretched to width x height and copies it into `picture`
// (width x height 16-bit pixels of the display's format); 0 when it cannot be loaded.
int app_load_menu_picture(int resource, int width, int height, uint16_t* picture);
int app_click_sound_create();
void app_click_sound_release();
void app_release_frontend();

// colour_shifts and colour_levels from the display's 16-bit channel masks.
void app_compute_colour_levels(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);

// The path of a user close (window closed, host quit): a running or held game leaves as with
// Escape, then the menu's exit runs (configuration written) and quit_requested is set.
void app_user_close();

// The first picture of an ICO image (32 bits per pixel) as 0xAARRGGBB pixels, top row first.
// False for anything else or a damaged image.
bool app_decode_icon(const uint8_t* image, size_t bytes, int* width, int* height, std::vector<uint32_t>* pixels);

// The start-up calls that stand for the original's static initialisers, in their order.
void app_static_init();

// The BIOS loader the start-up step calls (the board's bios_load; tests may replace it).
extern int (*app_bios_loader)();
int app_load_bios();  // the default: bios_load with the start-up ROM folders

// Start-up state of the shell for tests: every shell global back to its start value.
void app_reset_state();
extern uint32_t app_first_init_ok;   // 1 after the first-run initialisation succeeded
extern uint32_t app_shutdown_done;   // 1 once app_shutdown ran
extern uint32_t app_frames_run;      // frames run by the main loop (menu or emulated)
