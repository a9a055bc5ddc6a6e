// The running machine's shared flags and counters. The frame driver, game start and the in-game
// keys (app/) keep them; the layers below read or set them: the board's I/O ports (scanline), the
// sound CPU link (scanline, cycles per line, message), the video routines (animation counter,
// message), the slot menus and save states, and the menu (speed, frame skip, the loaded game).
#pragma once

#include <cstdint>

// ---- timing of the running frame -----------------------------------------------------------

extern uint32_t current_scanline;  // 0..255, the line the 68000 is running
// 68000 cycles per scanline: 813 default; 909 for a set not in the fix table; 1125 for some
// rows; set at every game start by the per-game fixes (board/gamefix.h) and the game's clock.
extern uint32_t m68k_cycles_per_line;

// ---- speed and frame skipping --------------------------------------------------------------

constexpr uint32_t kSpeedAutoSkip = 0x1;  // speed_flags bit 0: automatic frame skip
constexpr uint32_t kSpeedTurbo = 0x2;     // bit 1: turbo (no pacing, no skipping)
constexpr uint32_t kSpeedShowFps = 0x8;   // bit 3: FPS text

extern uint32_t speed_flags;        // start-up value 0x1
extern uint32_t frameskip_setting;  // 0..11 fixed; 12 stands for automatic
extern uint32_t palette_bank_seen;  // palette_bank at the last drawn frame

// ---- states that stop emulation and the one on-screen message ------------------------------

extern uint32_t emulation_running;  // set by game start, cleared when play returns to the menu
extern uint32_t emulation_paused;
extern uint32_t save_menu_open;
extern uint32_t load_menu_open;
extern char osd_message[44];         // at most 43 characters and the terminator
extern uint32_t osd_message_frames;  // running frames the message stays

// Writes the on-screen message (cut to 43 characters) and its duration.
void osd_message_set(uint32_t frames, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- the loaded game -----------------------------------------------------------------------

// Set by the front end from the game list before the start: the game's 68000 clock in Hz,
// 0 = keep the per-game fixes' cycles per line.
extern int32_t game_cpu_clock;

// 1 while no set is loaded (set by rom_unload, cleared by game start).
extern uint32_t no_game_loaded;

// 1 while a game stays loaded behind the menu (left with Tab).
extern uint32_t game_suspended;

// ---- kept across frames ----------------------------------------------------------------------

extern uint8_t anim_counter12;      // sprite auto-animation counter 0..11 (the housekeeping advances it)
extern int32_t sound_volume_saved;  // volume kept while paused or in a slot menu
