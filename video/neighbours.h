// What the video routines read and write of other subsystems: the emulated memories, decoded
// tiles and per-game values of board/, the work buffer, clock and on-screen message of app/.
#pragma once

#include <cstdint>

#include "app/frame_driver.h"
#include "app/housekeeping.h"
#include "board/board.h"

// Stand-in declarations until app/ publishes the timer and heap face.
extern uint8_t* work_buffer;
uint32_t timer_now();
extern uint32_t frame_period;
extern uint32_t frame_clock;
