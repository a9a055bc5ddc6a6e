// Stand-in bodies for the stream output until it is built.
#include "sound/stream.h"

// Every slot starts zeroed.
StreamSlot stream_slots[kStreamSlots] = {};
// The push segment starts at 1 and the generation segment at 0.
uint32_t stream_push_segment = 1;
uint32_t stream_gen_segment = 0;
uint32_t stream_rendered_samples = 0;
// The volume starts at 80.
int32_t sound_volume = 80;
std::FILE* wav_file = nullptr;

// Always reports -1, whatever the arguments, and never calls the render routine.
int stream_init(int, int, int, int, StreamRenderRoutine) { return -1; }
void stream_set_volume(int, int) {}
void stream_set_pan(int, int) {}
int stream_reset_all(int) { return 1; }
void stream_clear_state() {}
void stream_stop_all(int) {}
void stream_free_buffers() {}
void stream_apply_master_volume() {}
// No frame is pushed; frame sizes are 0 and sample pointers null.
int stream_push_frame() { return 0; }
int stream_write_segment(int, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return 1;
}
uint32_t stream_frame_bytes(int) { return 0; }
uint8_t* stream_sample_pointer(int, uint32_t, uint32_t) { return nullptr; }
// Returns 0 and writes nothing to the file.
int wav_start_recording(std::FILE*) { return 0; }
void wav_fix_header() {}
