// What the sound CPU link uses from its neighbours: the sound chip's Z80 ports and renderer and
// the output streams (sound/), and the frame driver's scanline, the 68000 cycles per line and the
// on-screen message (common/machine_state.h).
#pragma once

#include <cstdint>

#include "common/machine_state.h"
#include "sound/sound_device.h"  // sound_enabled: switched off here on a Z80 error
#include "sound/stream.h"
#include "sound/ym2610.h"
