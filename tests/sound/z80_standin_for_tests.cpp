/*
 * Supplies the scheduler and CPU entry points the sound code calls, all backed by globals that
 * test_z80::reset clears, so each test must call reset before anything else. run_frames advances
 * the frame's cycle count slice by slice up to the next queued event, then removes that event and
 * runs its callback. At each frame end it rebases the remaining expiries, advances the second
 * counter and renders the frame's sound through sched_sound_catch_up. Timer events sit in a fixed
 * array sorted by expiry, and their ids are never 0, so 0 can mean "no timer". z80_set_irq_line
 * counts rising edges and calls on_irq on each one.
 */
#include "z80_standin_for_tests.h"

#include "sound/stream.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/z80.h"

uint32_t z80_clock = 6000000;
uint32_t z80_cycles_per_frame = 100000;
int32_t sched_frame_cycles = 0;
int32_t sched_second_cycles = 0;
double sched_seconds = 0;
int32_t sched_slice_cycles = 0;
uint32_t sched_timer_pending = 0;
TimerEvent sched_timer_queue[kSchedQueueSize];
uint32_t sched_timer_count = 0;
uint32_t sched_last_timer_id = 0;

namespace test_z80 {
std::function<void()> on_irq;
int irq_raises = 0;
int irq_level = 0;
int release_calls = 0;
int catch_up_calls = 0;
int64_t total_cycles = 0;
int64_t last_irq_cycle = 0;
int32_t elapsed_in_exec = 0;
}  // namespace test_z80

// Reports whatever the test set, so a test can place a register write partway through a running
// exec.
int32_t z80_get_elapsed_cycles(int32_t) { return test_z80::elapsed_in_exec; }
void z80_release_timeslice() { ++test_z80::release_calls; }
// Only a 0-to-1 edge is counted. The early return keeps a handler that lowers the line inside
// on_irq from being overwritten back to 1 by the final assignment.
void z80_set_irq_line(uint8_t level) {
  if (level && !test_z80::irq_level) {
    ++test_z80::irq_raises;
    test_z80::last_irq_cycle = test_z80::total_cycles;
    test_z80::irq_level = 1;
    if (test_z80::on_irq) test_z80::on_irq();
    return;
  }
  test_z80::irq_level = level ? 1 : 0;
}

// Returns 0 when the queue is full. This is an insertion sort from the back, and shifting stops at
// a strictly later expiry, so equal expiries keep their insertion order. With expiries 10 and 30
// queued, adding 20 moves 30 to slot 2 and puts 20 in slot 1.
uint32_t sched_timer_add(double expiry, uint32_t parameter, TimerCallback callback) {
  if (sched_timer_count >= kSchedQueueSize) return 0;
  uint32_t id = ++sched_last_timer_id;
  // Skips 0 when the counter wraps, since 0 means "no timer".
  if (id == 0) id = ++sched_last_timer_id;
  uint32_t i = sched_timer_count;
  while (i > 0 && sched_timer_queue[i - 1].expiry > expiry) {
    sched_timer_queue[i] = sched_timer_queue[i - 1];
    --i;
  }
  sched_timer_queue[i] = TimerEvent{id, static_cast<int32_t>(expiry), parameter, callback};
  ++sched_timer_count;
  return id;
}

// An unknown id is ignored, and shifting down keeps the queue sorted.
void sched_timer_remove(uint32_t id) {
  for (uint32_t i = 0; i < sched_timer_count; ++i) {
    if (sched_timer_queue[i].id != id) continue;
    for (uint32_t j = i; j + 1 < sched_timer_count; ++j) sched_timer_queue[j] = sched_timer_queue[j + 1];
    --sched_timer_count;
    return;
  }
}

double sched_now_seconds() {
  return sched_seconds +
         double(uint32_t(z80_get_elapsed_cycles(0) + sched_frame_cycles + sched_second_cycles)) / z80_clock;
}

void sched_sound_catch_up(int32_t minimum, int32_t end_of_frame) {
  ++test_z80::catch_up_calls;
  const int32_t c =
      static_cast<int32_t>((sched_now_seconds() - sched_seconds) * z80_clock) - sched_second_cycles;
  const uint32_t s = stream_slots[0].samples_per_frame;
  int32_t due =
      c > int32_t(z80_cycles_per_frame) - 5 ? int32_t(s) : int32_t(double(c) / z80_cycles_per_frame * s);
  if (due > int32_t(s)) due = int32_t(s);
  if (due - int32_t(stream_rendered_samples) > minimum) {
    uint8_t* at = stream_sample_pointer(0, stream_gen_segment, stream_rendered_samples);
    if (at) ym2610_update(0, at, due - int32_t(stream_rendered_samples));
    stream_rendered_samples = uint32_t(due);
  }
  if (end_of_frame) stream_finish_segment();
}

void sched_end_frame() {
  // When a whole second is reached, it moves into sched_seconds and the cycle count restarts at
  // zero.
  sched_second_cycles += int32_t(z80_cycles_per_frame);
  if (uint32_t(sched_second_cycles) >= z80_clock) {
    sched_seconds += 1;
    sched_second_cycles = 0;
  }
}

namespace test_z80 {

void reset(uint32_t clock) {
  z80_clock = clock;
  z80_cycles_per_frame = clock / 60;
  sched_frame_cycles = sched_second_cycles = 0;
  sched_seconds = 0;
  sched_slice_cycles = 0;
  sched_timer_pending = 0;
  sched_timer_count = 0;
  sched_last_timer_id = 0;
  irq_raises = irq_level = release_calls = catch_up_calls = 0;
  total_cycles = last_irq_cycle = 0;
  elapsed_in_exec = 0;
  on_irq = nullptr;
}

void run_frames(int frames) {
  for (int f = 0; f < frames; ++f) {
    const int32_t target = int32_t(z80_cycles_per_frame);
    while (sched_frame_cycles < target) {
      int32_t end = target;
      // The slice ends early only at an event that falls due within this frame.
      if (sched_timer_count > 0 && sched_timer_queue[0].expiry <= target) end = sched_timer_queue[0].expiry;
      sched_slice_cycles = end - sched_frame_cycles;
      // Running at least one cycle lets an event that is already due make progress, so the loop
      // cannot stall.
      int32_t ran = sched_slice_cycles > 0 ? sched_slice_cycles : 1;
      sched_frame_cycles += ran;
      total_cycles += ran;
      sched_slice_cycles = 0;
      if (sched_timer_count > 0 && sched_frame_cycles >= sched_timer_queue[0].expiry) {
        const TimerEvent e = sched_timer_queue[0];
        // The event leaves the queue before its callback runs, so a callback that re-adds a timer
        // finds a free slot and keeps its new entry.
        sched_timer_remove(e.id);
        e.callback(e.parameter);
      }
    }
    // Expiries become relative to the next frame's start.
    for (uint32_t i = 0; i < sched_timer_count; ++i)
      sched_timer_queue[i].expiry -= int32_t(z80_cycles_per_frame);
    sched_end_frame();
    // This runs while sched_frame_cycles still holds the frame end, so the whole frame renders;
    // the subtraction afterwards carries any overshoot into the next frame.
    sched_sound_catch_up(0, 1);
    sched_frame_cycles -= int32_t(z80_cycles_per_frame);
  }
}

}  // namespace test_z80
