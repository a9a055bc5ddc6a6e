// What the sound CPU link uses from its neighbours: the sound chip's Z80 ports and renderer, the
// output streams, the frame driver's scanline and on-screen message, the 68000 cycles per line.
#pragma once

#include <cstdint>

#include "app/frame_driver.h"
#include "board/gamefix.h"
#include "sound/sound_device.h"  // sound_enabled: switched off here on a Z80 error
#include "sound/stream.h"
#include "sound/ym2610.h"
