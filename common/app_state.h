// The shell's shared state: the tables the window procedure fills for every other part of the
// program to poll (keys, mouse, last typed character), the window and instance handles, the work
// buffer and the menu's pictures, and the flags of the first-run initialisation. The shell
// (app/) sets them; any layer may read them.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

class AudioBuffer;

// Mouse as the window procedure saw it, in the 640x480 menu space.
struct MouseState {
    uint16_t x;
    uint16_t y;
    uint16_t buttons;  // bit 0: left button down
    uint32_t
        double_click;  // set by a left press within 15 frame periods of the previous; its reader clears it
    uint32_t last_press_time;  // timer_now of the last left press
};

// One byte per virtual-key code, 1 while the key is down. The code that acts on a key clears
// its byte, and it stays clear until the key is released and pressed again (auto-repeats set
// nothing but for the step keys), so each press acts once. Left/right shift and control live
// only in 0xA0-0xA3; the Pause byte (0x13) is not cleared on release but by play acting on it,
// or at the end of a menu frame (a Pause pressed in the menu does not carry into the game).
extern uint8_t key_state[256];
inline constexpr uint8_t kKeyPause = 0x13;
// 1 while a menu text field is being edited: each menu frame starts with it cleared, and the
// field sets it in a frame in which its edit goes on (not in the one where Tab or Enter ends
// it), so it lasts from that frame to the next. Only there does a held key's auto-repeat count
// as a press, as in any text box: Backspace held erases on, a letter held types on. Elsewhere a
// repeat is the same press going on and sets no key, but for the few keys whose each press is
// one step (the window procedure's list).
extern uint8_t text_field_editing;
extern MouseState mouse_state;
extern uint8_t last_typed_char;

extern InstanceHandle app_instance;
extern WindowHandle main_window;
extern PlatformMessage app_message;  // the loop's message; after the quit message its wparam is the exit code

extern char cpu_vendor[13];

constexpr size_t kWorkBufferBytes = 0x100000;  // 1 MB
constexpr size_t kFixTilesBytes = 0x200000;    // 2 MB: game fix tiles, then the system tiles
extern uint8_t* work_buffer;                   // the WorkBuffer: menu picture, emulated frame slot, scratch
// fix_tiles and fix_tiles_active (board/rom_set.h) are allocated and freed here, kFixTilesBytes.

extern uint16_t* menu_background;     // 640 x 480 16-bit pixels
extern uint16_t* menu_pointer_image;  // 20 x 20
extern uint16_t* menu_busy_image;     // 20 x 30

extern int32_t colour_shifts[3];  // red, green, blue: top bit of the channel mask minus 3
// colour_levels (video/video.h) is filled from colour_shifts by the first-run initialisation.

extern AudioBuffer* click_sound;  // the menu click (WAVE 116), or null
extern uint32_t dsound_ready;     // 1 once the sound device started

extern uint32_t app_first_init_ok;  // 1 after the first-run initialisation succeeded
extern uint32_t app_shutdown_done;  // 1 once app_shutdown ran
extern uint32_t app_frames_run;     // frames run by the main loop (menu or emulated)
