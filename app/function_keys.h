// In-game function keys: pause, reset, sound and display options, screenshots, slot menus,
// volume, WAV recording, FPS text and turbo.
#pragma once

#include <cstdint>

#include "common/machine_state.h"  // sound_volume_saved

extern char file_path_buffer[256];  // scratch for file names and labels
extern uint32_t wav_file_number;    // number of the last WAV file name tried

// Acts on at most one key per call (see function_keys.cpp); clears only that key's byte.
void emu_function_keys();
