// Emulated sound time and the event-timer queue.
//
// Sound time is counted in Z80 cycles from the start of the current frame (sched_frame_cycles).
// Events (the sound chip's two timers) are kept in a sorted array of 32 records; the sound CPU's
// slice loop runs the Z80 up to the head event and then runs its callback.
#pragma once

#include <cstddef>
#include <cstdint>

using TimerCallback = void (*)(uint32_t parameter);

// A queued event. Saved as the 16-byte layout of sched_timer_event_save (callback written as 0;
// the loader installs the callback from a kind byte).
struct TimerEvent {
  uint32_t id = 0;
  int32_t expiry = 0;  // Z80 cycles from the start of the current frame
  uint32_t parameter = 0;
  TimerCallback callback = nullptr;
};

inline constexpr size_t kTimerEventSize = 16;
inline constexpr uint32_t kSchedQueueSize = 32;

extern uint32_t z80_clock;              // Z80 cycles per emulated second (6,000,000 at start-up)
extern uint32_t z80_cycles_per_frame;   // z80_clock / 60
extern int32_t sched_frame_cycles;      // Z80 cycles run since the start of the current frame
extern int32_t sched_second_cycles;     // cycles of the current second before the current frame
extern double sched_seconds;            // whole emulated seconds before that
extern int32_t sched_slice_cycles;      // length of the slice now running
extern uint32_t sched_timer_pending;    // a new event ended the running slice early
extern TimerEvent sched_timer_queue[kSchedQueueSize];
extern uint32_t sched_timer_count;
extern uint32_t sched_last_timer_id;

// Sets z80_cycles_per_frame from z80_clock (the start-up step and game start call it).
void sched_set_clock(uint32_t clock);

void sched_reset_time();
void sched_end_frame();
double sched_now_seconds();
uint32_t sched_timer_add(double expiry, uint32_t parameter, TimerCallback callback);
void sched_timer_remove(uint32_t id);
void sched_sound_catch_up(int32_t minimum, int32_t end_of_frame);

// 0 id, 4 expiry, 8 parameter, 12 callback (always 0 in the file).
void sched_timer_event_save(const TimerEvent& event, uint8_t out[kTimerEventSize]);
TimerEvent sched_timer_event_load(const uint8_t in[kTimerEventSize], TimerCallback callback);
