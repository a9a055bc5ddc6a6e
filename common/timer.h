// Real time in ticks of 0.1 ms: the time source, the frame period and the pacing of frames that
// catch nothing up.
#pragma once

#include <cstdint>

extern uint32_t timer_uses_qpc;   // 1: the high-resolution counter is the source; 0: the millisecond timer
extern uint32_t timer_frequency;  // 0xFFFFFFFF until timer_init; counter frequency (low 32 bits) or 1000
extern uint32_t frame_period;     // ticks per emulated frame: 166 and 167 alternately
extern uint32_t frame_clock;      // due time of the next frame in ticks

// Chooses the time source once; later calls return 0. Returns 1 only when the millisecond
// timer refused its 1 ms period (callers ignore it).
uint32_t timer_init();
// Current time in 0.1 ms ticks. Wraps; every user treats a due time 4096 ticks or more ahead
// of now as a jump of the clock and resynchronises.
uint32_t timer_now();
// Waits until `due` (ticks) by sleeping, and returns the last now - due: 0 or more once due,
// or -4096 or less at once when `due` lies that far ahead (the clock jumped; nothing to wait for).
int32_t timer_wait_until(uint32_t due);
// Paces a frame that catches nothing up (menu, pause, slot menus): when the frame is more than
// 0.2 ms early it waits for frame_clock (unless the clock jumped), then frame_clock = now +
// frame_period.
void timer_pace_frame();
// Ends the millisecond timer's period when that timer is in use: 1, else 0.
uint32_t timer_shutdown();
// Forgets the chosen time source (tests).
void timer_reset();
