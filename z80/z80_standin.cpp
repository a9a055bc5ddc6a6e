// Stand-in bodies so that other subsystems can compile and link against the faces; replaced as
// the real code lands.
#include "z80/soundcpu.h"

// Defines the Z80, scheduler and sound-CPU globals with their starting values and gives every
// entry point a body that either does nothing or returns a fixed result. Context get and set copy
// the whole struct, timer adds hand out fresh ids, and nothing else changes state.
Z80Context z80_context;
Z80RunState z80_run_state;
uint32_t z80_irq_accepted = 0;
int32_t z80_bank_offsets[8] = {};
uint8_t z80_bank_index[65536] = {};

void z80_build_bank_index() {}
void z80_get_context(Z80Context* out) { *out = z80_context; }
void z80_set_context(const Z80Context* in) { z80_context = *in; }
// Reports kZ80ContextSize converted to int.
int z80_get_context_size() { return int(kZ80ContextSize); }
void z80_reset() {}
// Returns kZ80ExecOk whatever cycle count is asked for.
int32_t z80_exec(int32_t) { return kZ80ExecOk; }
int32_t z80_get_elapsed_cycles(int32_t) { return 0; }
void z80_release_timeslice() {}
// Returns 1 for every IRQ vector.
int32_t z80_raise_irq(uint8_t) { return 1; }
int32_t z80_nmi() { return 0; }
void z80_set_irq_line(uint8_t) {}
void z80_context_save(uint8_t*) {}
void z80_context_load(const uint8_t*) {}
void z80_run_state_save(uint8_t*) {}
void z80_run_state_load(const uint8_t*) {}
int z80_defined_slot_count(int) { return 0; }
bool z80_slot_defined(int, int) { return false; }

uint32_t z80_clock = 6000000;
// With the clock default these give 6000000 / 100000 = 60.
uint32_t z80_cycles_per_frame = 100000;
int32_t sched_frame_cycles = 0;
int32_t sched_second_cycles = 0;
double sched_seconds = 0;
int32_t sched_slice_cycles = 0;
uint32_t sched_timer_pending = 0;
TimerEvent sched_timer_queue[kSchedQueueSize];
uint32_t sched_timer_count = 0;
uint32_t sched_last_timer_id = 0;
void sched_set_clock(uint32_t) {}
void sched_reset_time() {}
void sched_end_frame() {}
double sched_now_seconds() { return 0; }
// Pre-increment makes the first id 1, then 2, and so on; nothing is queued, so sched_timer_count
// stays 0.
uint32_t sched_timer_add(double, uint32_t, TimerCallback) { return ++sched_last_timer_id; }
void sched_timer_remove(uint32_t) {}
void sched_sound_catch_up(int32_t, int32_t) {}
void sched_timer_event_save(const TimerEvent&, uint8_t*) {}
// Returns a value-initialised TimerEvent and ignores both arguments.
TimerEvent sched_timer_event_load(const uint8_t*, TimerCallback) { return {}; }

uint8_t sound_command = 0;
uint8_t sound_command_pending = 0;
uint8_t sound_reply = 0;
uint8_t sound_command_last = 0;
uint32_t sound_nmi_enabled = 1;
Z80PortHandler z80_port_read_list[2];
Z80PortHandler z80_port_write_list[2];
Z80Context z80_start_context;
void soundcpu_run_until(int32_t, int32_t) {}
// Masks to the low byte, so port 0x1234 reads as 0x34.
uint32_t soundcpu_port_read(uint32_t port, const Z80PortHandler*) { return port & 0xFF; }
void soundcpu_port_write(uint32_t, uint32_t, const Z80PortHandler*) {}
// Returns 200 for every command and cycle value.
int32_t soundcpu_command_write(uint8_t, int32_t) { return 200; }
void soundcpu_deliver_command(uint32_t) {}
void soundcpu_game_start(uint8_t*) {}
void soundcpu_patch_idle_loops() {}
void soundcpu_patch_idle_loops_in(uint8_t*, uint32_t) {}
