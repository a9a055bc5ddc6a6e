// The sound CPU in the machine: its port handlers (sound chip, command and reply latches, NMI
// enable, ROM bank windows), the time-sliced run loop, the 68000's sound command write, and the
// sound-driver patcher that plants the idle-skip opcodes.
#pragma once

#include <cstdint>

#include "z80/sched.h"
#include "z80/z80.h"

extern uint8_t sound_command;          // the byte the Z80 reads on port 0
extern uint8_t sound_command_pending;  // 1 after a command write, 0 after the Z80 read port 0
extern uint8_t sound_reply;            // the byte the 68000 reads from the reply port
extern uint8_t sound_command_last;     // the last byte the 68000 wrote
extern uint32_t sound_nmi_enabled;     // 1: a command write takes the Z80 NMI
// 1 from a game start that set the sound CPU up (soundcpu_game_start, after its chip started)
// until that game is unloaded; only then does the sound CPU run. A game started without sound
// has no sound ROM loaded and no chip: sound switched on while it is held (the sound page's
// retry) leaves it silent until the next game start.
extern uint32_t soundcpu_game_ready;
// True while the sound CPU of the running game runs: sound on, and its sound part set up at the
// game's start (soundcpu_game_ready). The frame's sound step, the 68000's command write and the
// recording key go by it.
bool soundcpu_active();

extern Z80PortHandler z80_port_read_list[2];
extern Z80PortHandler z80_port_write_list[2];
extern Z80Context z80_start_context;

// Runs the Z80 up to `target` cycles from the frame start (at most z80_cycles_per_frame), in
// slices that end at the next queued event. With end_of_frame set, queued expiries move back by
// one frame and the second counters advance (the caller then subtracts z80_cycles_per_frame from
// sched_frame_cycles).
void soundcpu_run_until(int32_t target, int32_t end_of_frame);

uint32_t soundcpu_port_read(uint32_t port, const Z80PortHandler* record);
void soundcpu_port_write(uint32_t port, uint32_t value, const Z80PortHandler* record);

// The 68000's write to the sound command register. Returns the 68000 cycles the write costs
// (200), which the caller takes from the running 68000 slice; cycles_left is what is left of
// that slice.
int32_t soundcpu_command_write(uint8_t command, int32_t cycles_left);

// Event callback of saved queue records of kind 1. Nothing queues such an event while the
// program runs (a command write delivers at once), so the state loader refuses a queue that
// holds one.
void soundcpu_deliver_command(uint32_t parameter);

// Game start's Z80 steps: context from z80_start_context (base = the sound ROM image of at least
// 256 KB, the two port lists), reset, bank offsets cleared and index built, NMI enabled, counters
// of an earlier game cleared; soundcpu_game_ready = 1. Does not patch (call
// soundcpu_patch_idle_loops after it).
void soundcpu_game_start(uint8_t* sound_rom);

// Plants the idle-skip opcodes ED 00-ED 0B into known sound drivers of the image at
// z80_context.base (256 KB).
void soundcpu_patch_idle_loops();
// The same on any image (for tests and tools).
void soundcpu_patch_idle_loops_in(uint8_t* image, uint32_t size);
