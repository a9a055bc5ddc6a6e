// The host sound device's globals, until the device code is in the library.
#include "sound/device_link.h"

uint32_t sound_sample_bits = 16;
uint32_t sound_stereo = 1;
uint32_t sound_channels = 2;
uint16_t sound_chip_rate = 22050;
uint32_t dsound_output_rate = 22050;
uint32_t sound_flags = 0x0B;
uint8_t wav_header[44] = {};
