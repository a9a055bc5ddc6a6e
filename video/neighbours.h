// What the video routines read and write of other subsystems: the emulated memories, decoded
// tiles and per-game values of board/, the work buffer, clock and on-screen message of app/.
#pragma once

#include <cstdint>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/housekeeping.h"
#include "app/timer.h"
#include "board/board.h"

