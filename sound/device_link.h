// Globals of the host sound device that the chip and the streams read.
#pragma once

#include <cstdint>

extern uint32_t sound_sample_bits;   // 8 or 16, what the device took
extern uint32_t sound_stereo;        // 1 when the device took two channels
extern uint32_t sound_channels;      // 1 or 2
extern uint16_t sound_chip_rate;     // 22050 once the device was opened
extern uint32_t dsound_output_rate;  // 22050 or 44100
extern uint32_t sound_flags;         // shared sound option word
extern uint8_t wav_header[44];       // WAV header template
