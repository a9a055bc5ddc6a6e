// The program shell: entry, start-up and shut-down, the full-screen window and its window
// procedure, and the main loop. The tables the window procedure fills for every other part of
// the program (keys, mouse, last typed character) are in common/app_state.h.
#pragma once

#include "common/app_state.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
void app_release_frontend();

// colour_shifts and colour_levels from the display's 16-bit channel masks.
void app_compute_colour_levels(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask);

// The path of a user close (window closed, host quit): a running or held game leaves as with
// Escape, then the menu's exit runs (configuration written) and quit_requested is set.
void app_user_close();

// The first picture of an ICO image (32 bits per pixel) as 0xAARRGGBB pixels, top row first.
// False for anything else or a damaged image.
bool app_decode_icon(const uint8_t* image, size_t bytes, int* width, int* height,
                     std::vector<uint32_t>* pixels);

// The set-up made once at start, before anything else runs: installs the menu's calls into the
// machine (menu_machine, frontend/menu.h) and the file layer's report hook, then sets the Z80
// frame length, the display's start values and the joystick mask tables, in that order.
void app_static_init();

// The BIOS loader the start-up step calls (the board's bios_load; tests may replace it).
extern int (*app_bios_loader)();
int app_load_bios();  // the default: bios_load with the start-up ROM folders

// Start-up state of the shell for tests: every shell global back to its start value.
void app_reset_state();
