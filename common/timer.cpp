#include "common/timer.h"

#include "platform/platform.h"

uint32_t timer_uses_qpc = 0;
uint32_t timer_frequency = 0xFFFFFFFFu;
uint32_t frame_period = 166;
uint32_t frame_clock = 0;

uint32_t timer_init() {
    if (timer_frequency != 0xFFFFFFFFu) return 0;
    uint64_t frequency = 0;
    if (platform().counter_frequency(&frequency) && static_cast<uint32_t>(frequency) != 0) {
        timer_uses_qpc = 1;
        frame_period = 166;
        timer_frequency = static_cast<uint32_t>(frequency);
        return 0;
    }
    timer_uses_qpc = 0;
    timer_frequency = 1000;
    return platform().timer_begin_period(1) == 97 ? 1 : 0;
}

uint32_t timer_now() {
    if (timer_uses_qpc) {
        // Only the counter's low 32 bits are divided, so the result falls back towards 0 when
        // they wrap; users resynchronise on such a jump. A counter slower than 10 kHz would
        // give a divisor of 0: count one tick per count instead.
        uint32_t divisor = timer_frequency / 10000;
        if (divisor == 0) divisor = 1;
        return static_cast<uint32_t>(platform().counter_now()) / divisor;
    }
    return platform().milliseconds_now() * 10u;
}

int32_t timer_wait_until(uint32_t due) {
    for (;;) {
        const int32_t d = static_cast<int32_t>(timer_now() - due);
        if (d >= 0 || d <= -4096) return d;
        platform().sleep_us(static_cast<uint32_t>(-d) * 100u);
    }
}

void timer_pace_frame() {
    if (static_cast<int32_t>(timer_now() - frame_clock) < -2) timer_wait_until(frame_clock);
    frame_clock = timer_now() + frame_period;
}

uint32_t timer_shutdown() {
    if (timer_frequency != 0xFFFFFFFFu && !timer_uses_qpc) {
        platform().timer_end_period(1);
        return 1;
    }
    return 0;
}

void timer_reset() {
    timer_uses_qpc = 0;
    timer_frequency = 0xFFFFFFFFu;
    frame_period = 166;
    frame_clock = 0;
}
