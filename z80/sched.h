// Emulated sound time and the event-timer queue.
//
// Sound time is counted in Z80 cycles from the start of the current frame (sched_frame_cycles).
// Events (the sound chip's two timers) are kept in a sorted array of 32 records; the sound CPU's
// slice loop runs the Z80 up to the head event, takes it out of the queue and then runs its
// callback. A timer's event is thus gone before its callback queues the next one, so the queue
// never holds more than one event per chip timer and a timer's reschedule always finds room.
#pragma once

#include <cstddef>
#include <cstdint>

using TimerCallback = void (*)(uint32_t parameter);

// A queued event. Saved as the 16-byte layout of sched_walk_event (callback written as 0; the
// loader installs the callback from the event's kind byte).
struct TimerEvent {
  uint32_t id = 0;
  int32_t expiry = 0;  // Z80 cycles from the start of the current frame
  uint32_t parameter = 0;
  TimerCallback callback = nullptr;
};

inline constexpr size_t kTimerEventSize = 16;
inline constexpr uint32_t kSchedQueueSize = 32;

// The board clocks the 68000 at three times the Z80's rate (12 MHz against 4 MHz).
inline constexpr int32_t kM68kCyclesPerZ80Cycle = 3;
// Z80 cycles a second for each 68000 cycle of a line: a frame is 256 lines at 60 frames a
// second, and the Z80 runs a third as many cycles.
inline constexpr int32_t kZ80ClockPerLineCycle = 256 * 60 / kM68kCyclesPerZ80Cycle;
static_assert(kZ80ClockPerLineCycle == 5120);

// The two-way seam with the sound chip (sound/ym2610.h), the one place where a lower layer
// calls up: the chip keeps its timers in this queue (sched_timer_add, sched_timer_remove,
// sched_timer_pending), reads the clock and the frame's position, and asks for the catch-up,
// which renders through the chip. sound/ does not name kolvanta_z80; whatever links the chip's
// calls links this library (or a stand-in, as the chip's own tests do).
extern uint32_t z80_clock;             // Z80 cycles per emulated second (6,000,000 at start-up)
extern uint32_t z80_cycles_per_frame;  // z80_clock / 60
extern int32_t sched_frame_cycles;     // Z80 cycles run since the start of the current frame
extern int32_t sched_second_cycles;    // cycles of the current second before the current frame
extern double sched_seconds;           // whole emulated seconds before that
extern int32_t sched_slice_cycles;     // length of the slice now running
extern uint32_t sched_timer_pending;   // a new event ended the running slice early
extern TimerEvent sched_timer_queue[kSchedQueueSize];
extern uint32_t sched_timer_count;
extern uint32_t sched_last_timer_id;

// The one place that sets the clock: z80_clock = clock and z80_cycles_per_frame = clock / 60,
// truncated (a second whose clock is no multiple of 60 then lasts 61 frames). The start-up
// step and game start call it.
void sched_set_clock(uint32_t clock);

void sched_reset_time();
void sched_end_frame();
double sched_now_seconds();
// Queues an event in expiry order (after those of equal expiry) and returns its id, never 0;
// on a full queue nothing is queued and the result is 0.
uint32_t sched_timer_add(double expiry, uint32_t parameter, TimerCallback callback);
void sched_timer_remove(uint32_t id);
void sched_sound_catch_up(int32_t minimum, int32_t end_of_frame);

// The kind byte that stands for an event's callback in a saved state, and back. The scheduler
// owns the mapping because it owns the callbacks' use: an empty slot is kEventEmpty, and a
// kind that names no callback gives none.
enum : uint8_t { kEventEmpty = 0, kEventCommand = 1, kEventChipTimer = 2 };
uint8_t sched_event_kind(const TimerEvent& event);
TimerCallback sched_kind_callback(uint8_t kind);

// 0 id, 4 expiry, 8 parameter, 12 callback (always 0 in the file, never read back).
template <class W>
void sched_walk_event(W& w, TimerEvent& e) {
  w.u32(e.id);
  w.i32(e.expiry);
  w.u32(e.parameter);
  w.zeros(4);
}

// The time base and the queue as a saved state holds them. Slots from timer_count on are empty.
struct SchedState {
  int32_t frame_cycles = 0;
  int32_t second_cycles = 0;
  uint32_t last_timer_id = 0;
  double seconds = 0;
  uint32_t timer_count = 0;
  TimerEvent queue[kSchedQueueSize];
};

// Stored form (568 bytes): 0 frame cycles, 4 second cycles, 8 last id, 12 seconds (double),
// 20 count, 24 the 32 events of sched_walk_event, 536 one kind byte per event.
inline constexpr size_t kSchedStateSize =
    4 + 4 + 4 + 8 + 4 + kSchedQueueSize * kTimerEventSize + kSchedQueueSize;
static_assert(kSchedStateSize == 568);
template <class W>
void sched_walk_state(W& w, SchedState& s) {
  w.i32(s.frame_cycles);
  w.i32(s.second_cycles);
  w.u32(s.last_timer_id);
  w.f64(s.seconds);
  w.u32(s.timer_count);
  for (TimerEvent& e : s.queue) sched_walk_event(w, e);
  for (TimerEvent& e : s.queue) {
    uint8_t kind = sched_event_kind(e);
    w.u8(kind);
    e.callback = sched_kind_callback(kind);
  }
}

SchedState sched_capture();
// True when the saved time base fits the running clock: cycle counts within a frame's range,
// whole seconds finite and not negative, at most 32 events, each a chip timer's (the only
// events the running program queues) with an expiry a chip timer can have, in expiry order,
// and an id other than 0 handed out no later than the saved last id.
bool sched_state_valid(const SchedState& s);
void sched_restore(const SchedState& s);
