// The host sound device: opening it in the format the sound options ask for, publishing the
// format it really took (the stream output and the WAV header follow it), and static effect
// buffers made from the program's WAVE resources (the menu click).
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

extern AudioDevice* dsound_device;   // null while closed
extern AudioBuffer* dsound_primary;  // unused on this host: the device's own format stands for it
extern uint32_t dsound_output_rate;  // samples per second the device took (22050 or 44100)
extern uint32_t sound_sample_bits;   // 8 or 16; 8 before the first init
extern uint32_t sound_stereo;        // 1 for two channels; 1 before the first init
extern uint32_t sound_channels;      // 1 or 2
extern uint16_t sound_chip_rate;     // the rate the chip is emulated and recorded at: 22050 once opened
extern uint8_t wav_header[44];       // WAV header template of the recordings

// Bits of `sound_flags`, the shared sound option word.
inline constexpr uint32_t SOUND_FLAG_ADPCM = 1u << 0;  // the ADPCM units sound
inline constexpr uint32_t SOUND_FLAG_FM = 1u << 1;     // the FM and SSG sections sound
// The chip-part field: 0 silent, 1 ADPCM only, 2 FM only, 3 both; F2 and the sound page count
// through it, and no part on means no sound emulation for the game.
inline constexpr uint32_t SOUND_FLAG_CHIP_PARTS = SOUND_FLAG_ADPCM | SOUND_FLAG_FM;
inline constexpr uint32_t SOUND_FLAG_16BIT = 1u << 2;          // 16-bit samples (else 8-bit)
inline constexpr uint32_t SOUND_FLAG_STEREO = 1u << 3;         // two channels (else one)
inline constexpr uint32_t SOUND_FLAG_44KHZ = 1u << 4;          // output at 44,100 Hz (else 22,050)
inline constexpr uint32_t SOUND_FLAG_INTERPOLATION = 1u << 5;  // with 44KHZ: chip samples interpolated
inline constexpr uint32_t SOUND_FLAG_RECORDING = 1u << 6;      // a WAV recording is on
// Start-up value: both chip parts, 8-bit, stereo, 22,050 Hz, no interpolation.
inline constexpr uint32_t SOUND_FLAGS_START = SOUND_FLAG_CHIP_PARTS | SOUND_FLAG_STEREO;

extern uint32_t sound_flags;
extern uint32_t sound_enabled;  // sound emulation on

// `flags` with the chip-part field stepped by `step` (mod 4: 1 forward, 3 back); the other bits kept.
inline uint32_t sound_flags_step_chip_parts(uint32_t flags, uint32_t step) {
  return (flags & ~SOUND_FLAG_CHIP_PARTS) | ((flags + step) & SOUND_FLAG_CHIP_PARTS);
}
// The output rate that `flags` ask the device for.
inline uint32_t sound_flags_output_rate(uint32_t flags) { return (flags & SOUND_FLAG_44KHZ) ? 44100 : 22050; }

// What a WAVE image holds (pointers into the image).
struct WaveResource {
  uint32_t data_size;
  const uint8_t* format;  // the "fmt " chunk's contents (at least 14 bytes)
  const uint8_t* data;
  uint32_t format_size;  // bytes of the "fmt " chunk
};

// 1 ok, 0 failure. device null = the default device; rate 22050 or 44100.
int dsound_init(WindowHandle window, const char* device, uint32_t rate);
void dsound_release();
// A heap copy of WAVE resource `id` (free with mem_free) with `record` pointing into it, or null.
uint8_t* dsound_load_wave_resource(uint16_t id, WaveResource* record);
// Walks a RIFF WAVE image of `image_bytes`; 1 when every requested output was found.
int wav_parse_riff(const uint8_t* image, size_t image_bytes, const uint8_t** format_out,
                   uint32_t* format_size_out, const uint8_t** data_out, uint32_t* size_out);
// A static buffer holding WAVE resource `id`; 0 and *out set on success.
int32_t dsound_create_effect_buffer(uint16_t id, AudioBuffer** out);

// The menu click (click_sound, common/app_state.h) from WAVE resource 116 at -7 dB: 1 when made
// or when there is nothing to make (no device, or one click already); 0 when the buffer could
// not be made. The release frees it while the device runs.
int app_click_sound_create();
void app_click_sound_release();
