// Emulated sound time and the event-timer queue.
#include "z80/sched.h"

#include <cmath>

#include "z80/neighbours.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

uint32_t z80_clock = 6000000;
uint32_t z80_cycles_per_frame = 6000000 / 60;
int32_t sched_frame_cycles = 0;
int32_t sched_second_cycles = 0;
double sched_seconds = 0;
int32_t sched_slice_cycles = 0;
uint32_t sched_timer_pending = 0;
TimerEvent sched_timer_queue[kSchedQueueSize];
uint32_t sched_timer_count = 0;
uint32_t sched_last_timer_id = 0;

void sched_set_clock(uint32_t clock) {
  z80_clock = clock;
  z80_cycles_per_frame = clock / 60;
}

void sched_reset_time() {
  sched_second_cycles = 0;
  sched_seconds = 0;
  sched_timer_count = 0;
  sched_last_timer_id = 0;
  sched_frame_cycles = 0;
}

void sched_end_frame() {
  sched_second_cycles += int32_t(z80_cycles_per_frame);
  if (uint32_t(sched_second_cycles) >= z80_clock) {
    sched_seconds += 1;
    sched_second_cycles = 0;  // what lay beyond the second is dropped
  }
}

double sched_now_seconds() {
  uint32_t cycles =
      uint32_t(z80_get_elapsed_cycles(0)) + uint32_t(sched_frame_cycles) + uint32_t(sched_second_cycles);
  return sched_seconds + double(cycles) / double(z80_clock);
}

uint32_t sched_timer_add(double expiry, uint32_t parameter, TimerCallback callback) {
  // A full queue takes nothing and answers 0, which no event has: the caller keeps no id for it.
  if (sched_timer_count >= kSchedQueueSize) return 0;
  uint32_t id = ++sched_last_timer_id;
  if (id == 0) id = ++sched_last_timer_id;  // past the wrap too
  uint32_t i = sched_timer_count;
  while (i > 0 && double(sched_timer_queue[i - 1].expiry) > expiry) {
    sched_timer_queue[i] = sched_timer_queue[i - 1];
    --i;
  }
  // Truncated towards zero; a value outside the 32-bit range is held at its end.
  double clamped = std::isnan(expiry) ? 0.0 : std::fmin(std::fmax(expiry, -2147483648.0), 2147483647.0);
  sched_timer_queue[i] = {id, int32_t(clamped), parameter, callback};
  ++sched_timer_count;
  return id;
}

void sched_timer_remove(uint32_t id) {
  for (uint32_t i = 0; i < sched_timer_count; ++i) {
    if (sched_timer_queue[i].id != id) continue;
    for (uint32_t k = i + 1; k < sched_timer_count; ++k) sched_timer_queue[k - 1] = sched_timer_queue[k];
    --sched_timer_count;
    sched_timer_queue[sched_timer_count] = {};
    return;
  }
}

void sched_sound_catch_up(int32_t minimum, int32_t end_of_frame) {
  double into_frame = (sched_now_seconds() - sched_seconds) * double(z80_clock);
  int64_t cycles = int64_t(into_frame) - sched_second_cycles;
  int64_t per_frame = int64_t(stream_slots[0].samples_per_frame);
  int64_t due;
  if (cycles > int64_t(z80_cycles_per_frame) - 5) {
    due = per_frame;
  } else {
    due = int64_t(double(cycles) / double(z80_cycles_per_frame) * double(per_frame));
  }
  int64_t count = due - int64_t(stream_rendered_samples);
  if (count > minimum) {
    // Only into a stream that was set up, and only inside its segment.
    uint8_t* destination = stream_sample_pointer(0, stream_gen_segment, stream_rendered_samples);
    if (destination && due <= per_frame) ym2610_update(0, destination, int(count));
    stream_rendered_samples = uint32_t(due);
  }
  if (end_of_frame) stream_finish_segment();
}

uint8_t sched_event_kind(const TimerEvent& event) {
  if (event.callback == soundcpu_deliver_command) return kEventCommand;
  if (event.callback == ym2610_timer_expired) return kEventChipTimer;
  return kEventEmpty;
}

TimerCallback sched_kind_callback(uint8_t kind) {
  switch (kind) {
    case kEventCommand: return soundcpu_deliver_command;
    case kEventChipTimer: return ym2610_timer_expired;
    default: return nullptr;
  }
}

SchedState sched_capture() {
  SchedState s;
  s.frame_cycles = sched_frame_cycles;
  s.second_cycles = sched_second_cycles;
  s.last_timer_id = sched_last_timer_id;
  s.seconds = sched_seconds;
  s.timer_count = sched_timer_count;
  for (uint32_t i = 0; i < sched_timer_count && i < kSchedQueueSize; ++i) s.queue[i] = sched_timer_queue[i];
  return s;
}

bool sched_state_valid(const SchedState& s) {
  const int64_t frame = z80_cycles_per_frame;
  // A chip timer falls due at most 4096 counts of 18 us ahead (under five frames); an event
  // left over at a frame's end is at most a frame late.
  const int64_t latest = 8 * frame;
  if (s.frame_cycles < -frame || s.frame_cycles > frame) return false;
  if (s.second_cycles < 0 || int64_t(s.second_cycles) >= int64_t(z80_clock)) return false;
  if (!std::isfinite(s.seconds) || s.seconds < 0 || s.seconds > 4294967296.0) return false;
  if (s.timer_count > kSchedQueueSize) return false;
  for (uint32_t i = 0; i < s.timer_count; ++i) {
    const TimerEvent& e = s.queue[i];
    // Only the chip's two timers queue events while the program runs (a command write delivers
    // its command at once), so a command-delivery record is never saved by it; the chip's
    // check pairs each timer event with its timer and allows one per timer.
    if (e.callback != ym2610_timer_expired || (e.parameter != 0 && e.parameter != 0x80)) return false;
    if (e.expiry < -frame || e.expiry > latest) return false;
    if (i > 0 && e.expiry < s.queue[i - 1].expiry) return false;
    // Ids are handed out in rising order and never 0: a queued one was handed out no later than
    // the saved last id (counted modulo 2^32, across a wrap). A later one would be handed out
    // again while its event is queued, and removing the new event would remove the old one.
    if (e.id == 0 || s.last_timer_id - e.id >= 0x80000000u) return false;
  }
  return true;
}

void sched_restore(const SchedState& s) {
  sched_frame_cycles = s.frame_cycles;
  sched_second_cycles = s.second_cycles;
  sched_last_timer_id = s.last_timer_id;
  sched_seconds = s.seconds;
  sched_timer_count = s.timer_count;
  for (uint32_t i = 0; i < kSchedQueueSize; ++i)
    sched_timer_queue[i] = i < s.timer_count ? s.queue[i] : TimerEvent{};
}
