// Sound streams: a software ring of four frame segments per slot, handed once per
// frame to a looping output ring of the platform audio device (with optional 2x
// interpolation), and WAV recording of the 22,050 Hz segments.
#pragma once

#include <cstdint>
#include <cstdio>

class AudioBuffer;  // the platform's looping output ring

using StreamRenderRoutine = void (*)(int chip, void* buffer, int samples);

inline constexpr int kStreamSlots = 16;
inline constexpr int kStreamSegments = 4;

struct StreamSlot {
  uint32_t samples_per_frame;   // rate / 60: 367 at 22,050 Hz
  AudioBuffer* device_buffer;   // created by the first write
  uint32_t ring_write_segment;  // 0-3
  uint32_t started;             // 1 once the output ring exists and plays
  uint32_t pan;                 // 0 centre, 1 left, 2 right
  uint8_t* sample_buffer;       // four frame segments plus 4 spare bytes
  uint32_t rate;                // source samples per second
  uint32_t width;               // bits per sample of the buffer, fixed at stream_init
  uint32_t volume;              // 0-100
  uint32_t channels;            // channels of the buffer, fixed at stream_init
  uint32_t buffer_bytes;        // size of sample_buffer
};

extern StreamSlot stream_slots[kStreamSlots];
extern uint32_t stream_push_segment;      // oldest finished segment not yet handed over; equal to
                                          // the generation segment when none waits (start-up 0)
extern uint32_t stream_gen_segment;       // segment being rendered this frame
extern uint32_t stream_rendered_samples;  // samples of the current frame already rendered
extern int32_t sound_volume;              // master volume 0-100 (-100 = silent), start-up 80
extern std::FILE* wav_file;               // the open recording, or none
extern uint64_t wav_recorded_bytes;       // length of the open recording (header included)

int stream_init(int count, int rate, int width, int unused, StreamRenderRoutine render);
void stream_set_volume(int slot, int volume);
void stream_set_pan(int slot, int pan);
int stream_reset_all(int keep);
void stream_clear_state();
void stream_stop_all(int keep);
void stream_free_buffers();
void stream_apply_master_volume();
// Ends the frame's segment (the time base calls it at each frame end): generation moves to
// the next segment, dropping the oldest waiting one when the output has fallen four behind.
void stream_finish_segment();
// Hands the oldest waiting segment to the output: 1 when it went out or the output ring was
// made (the segment then still waits), 0 when none waits or the device is playing where it
// would go.
int stream_push_frame();
int stream_write_segment(int slot, const uint8_t* source, uint32_t bytes, uint32_t rate, uint32_t volume,
                         uint32_t pan, uint32_t width);

// Bytes of one sample frame (width / 8 x channels) of a slot as it was set up; 0
// for a slot that is out of range or has no buffer. Catch-up rendering uses it to
// place samples in the slot's buffer.
uint32_t stream_frame_bytes(int slot);
// The slot's buffer at sample `sample` (0 to samples per frame) of segment
// `segment`, or null when that does not lie inside the segment.
uint8_t* stream_sample_pointer(int slot, uint32_t segment, uint32_t sample);

// 2x interpolation of one segment of `frames` source frames into 2 x frames
// output frames: each source frame, then the halfway frame towards the next (the
// last frame is followed by a copy of itself). Plain and vector variants give the
// same bytes.
void stream_interpolate_16_stereo(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_16_mono(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_8_stereo(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_8_mono(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_16_stereo_mmx(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_16_mono_mmx(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_8_stereo_mmx(const uint8_t* source, uint8_t* out, uint32_t frames);
void stream_interpolate_8_mono_mmx(const uint8_t* source, uint8_t* out, uint32_t frames);

// WAV recording. Starting takes an opened file, writes the 44-byte header
// template (both lengths 0) through to the file and sets the recording flag; 1
// on success. When the header cannot be written that is reported and 0 returned,
// and the file stays the caller's, as for any other failure. `name` names the
// file in reports: the first write that fails (full disk, ...) is reported once
// per recording on standard error and in the menu's log; the recording goes on,
// lacking what could not be written.
int wav_start_recording(std::FILE* file, const char* name = nullptr);
// Finish and close the recording: file length - 8 at offset 4, file length - 44
// at offset 40. Harmless when nothing is recorded. Clears the recording flag.
// A failure of these last writes is reported as above. True when a recording was
// closed and every byte of it reached its file; false when nothing was recorded
// or a write of this recording failed.
bool wav_fix_header();
