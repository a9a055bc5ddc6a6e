// What the video routines read and write of other subsystems: the emulated memories, decoded
// tiles and per-game values of board/; the work buffer, clock, animation counter and on-screen
// message of the shared base (common/).
#pragma once

#include <cstdint>

#include "board/board.h"
#include "common/app_state.h"
#include "common/machine_state.h"
#include "common/timer.h"
