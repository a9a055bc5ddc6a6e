// The frame driver: one pass of the running machine per call (paced 1/60 s frame of 256
// scanline slices, sound, controllers, frame skipping and drawing), and the settings and
// states that steer it.
#pragma once

#include <cstdint>

#include "common/machine_state.h"  // speed and skip settings, scanline, run states, the message

// Frame skipping and FPS-text state; persists across games.
struct FrameSkipState {
    uint32_t frames_skipped;    // frames not drawn in this window (the fixed setting in fixed mode)
    uint32_t window_frames;     // frames emulated in this window
    uint32_t skip_shift;        // fixed-mode pattern, shifted right once per emulated frame
    uint32_t fps_history[4];    // drawn-frame counts of the previous four windows (automatic mode)
    uint32_t fps_index;         // 0..3
    uint32_t fps_window_start;  // timer_now at the end of the previous window (fixed and turbo)
};

extern FrameSkipState frame_skip_state;

// Fixed-skip patterns for settings 0..11: bit k set = frame k+1 of a 12-frame window is not drawn.
extern const uint32_t frameskip_patterns[12];

// One pass of the emulation (see the frame driver's notes in frame_driver.cpp).
void emu_run_frame();
// Leaves the running game as Escape does (recording closed, backup RAM saved, set unloaded),
// closing an open slot menu first: a frame with one open only redraws it. Nothing when no game
// runs.
void emu_leave_game();

// Start-up initialiser: the Z80 frame length from the start-up clock (100,000 cycles for 6 MHz).
void emu_init_frame_cycles();

// The 68000 as the slice loops see it. The default binds to the real core; tests swap in
// a recording CPU.
struct FrameCpu {
    void (*interrupt)(int level);
    void (*execute)(int32_t cycles);
    int32_t (*get_balance)();
    void (*set_balance)(int32_t balance);
    uint32_t (*get_pc)();
    void (*set_pc)(uint32_t pc);
    uint8_t (*idle_flag)();
    void (*clear_idle_flag)();
};
extern FrameCpu frame_cpu;
FrameCpu frame_cpu_default();

// The 256 scanline slices of one frame, and the program-counter check that follows them.
void frame_run_m68k_slices();
// True when the 68000 program counter lies in a fetch region: program ROM, work RAM, the banked
// window or the BIOS (0xC00000 itself excepted).
bool frame_pc_valid(uint32_t pc);
