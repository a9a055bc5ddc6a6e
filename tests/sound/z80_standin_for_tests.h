// A small stand-in for the sound CPU's time base and interrupt line, used only by
// the sound tests: the event queue behaves as the real one (sorted, 32 entries,
// rebased at frame ends), and a "CPU" that executes nothing but time lets the
// tests run emulated seconds and count the chip's interrupts.
#pragma once

#include <cstdint>
#include <functional>

namespace test_z80 {

// Resets the time base and the counters below; clock in Z80 cycles per second.
void reset(uint32_t clock);
// Runs `frames` emulated frames: slices end at the next queued event, whose callback
// leaves the queue and then runs; at each frame end the queue is rebased and the
// frame's sound rendered.
void run_frames(int frames);
// Called whenever the IRQ line goes from 0 to 1 (after the count is taken).
extern std::function<void()> on_irq;
extern int irq_raises;           // 0 -> 1 transitions of the IRQ line
extern int irq_level;            // the level last driven
extern int release_calls;        // z80_release_timeslice calls
extern int catch_up_calls;       // sched_sound_catch_up calls
extern int64_t total_cycles;     // Z80 cycles run since reset
extern int64_t last_irq_cycle;   // total_cycles at the last raise
extern int32_t elapsed_in_exec;  // what z80_get_elapsed_cycles reports (a running exec's cycles)

}  // namespace test_z80
