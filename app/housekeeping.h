// Per-frame housekeeping: sprite auto-animation counters and the rewriting of a game's
// busy-wait loops into the 68000 core's idle-branch opcodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/machine_state.h"  // anim_counter12

extern uint8_t anim_frame_count;  // frames since the last animation step; never reset at game start
// Host address of the PC at the end of the previous frame (only ever compared, never used to
// reach memory), and the count of later frames that ended there.
extern uintptr_t idle_patch_pc;
extern uint32_t idle_patch_frames;

void emu_frame_housekeeping();

// The animation step alone (reads and writes anim_speed, anim_counter8, anim_counter12, anim_frame_count).
void housekeeping_animation_step();

// The idle-loop rewrite on one host image of 16-bit host-order words: `offset` is the byte
// offset of the opcode word at which the 68000 stopped. Words outside the image match nothing;
// an offset outside the image (or odd) does nothing and resets the tracking.
void housekeeping_idle_rewrite(uint8_t* image, size_t image_bytes, size_t offset);
