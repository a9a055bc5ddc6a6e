// Stand-in bodies so other subsystems can link while the chip and streams are built.
#include "sound/stream.h"
#include "sound/ym2610.h"

SoundChipInterface ym2610_interface = {1, 8000000, 100, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, 0, 0};
Ym2610State* ym2610_chip = nullptr;
int ym2610_stream = -1;
uint32_t ym2610_timer_ids[4] = {};
int32_t fm_output_sums[4] = {};
int32_t fm_link_sums[3] = {};
int32_t* fm_tl_table = nullptr;
SsgChip ssg_chips[1] = {};

int ym2610_start(const SoundChipInterface*) { return 1; }
void ym2610_stop() {}
uint8_t ym2610_read_status_a() { return 0; }
uint8_t ym2610_read_data_a() { return 0; }
uint8_t ym2610_read_status_b() { return 0; }
void ym2610_write_address_a(int, uint8_t) {}
void ym2610_write_data_a(int, uint8_t) {}
void ym2610_write_address_b(int, uint8_t) {}
void ym2610_write_data_b(int, uint8_t) {}
uint8_t ym2610_write(int, int, int) { return 0; }
uint8_t ym2610_read(int, int) { return 0; }
void ym2610_update_request() {}
void ym2610_schedule_timer(int, int, int, double) {}
void ym2610_timer_expired(uint32_t) {}
uint8_t ym2610_timer_over(int, int) { return 0; }
void ym2610_clear_timer_ids() {}
int ym2610_init(int, int, int, const uint8_t*, const uint8_t*, uint32_t, uint32_t) { return -1; }
void ym2610_reset() {}
void ym2610_shutdown() {}
void ym2610_update(int, void*, int) {}

StreamSlot stream_slots[kStreamSlots] = {};
uint32_t stream_push_segment = 1;
uint32_t stream_gen_segment = 0;
uint32_t stream_rendered_samples = 0;
int32_t sound_volume = 80;
std::FILE* wav_file = nullptr;

int stream_init(int, int, int, int, StreamRenderRoutine) { return -1; }
void stream_set_volume(int, int) {}
void stream_set_pan(int, int) {}
int stream_reset_all(int) { return 1; }
void stream_clear_state() {}
void stream_stop_all(int) {}
void stream_free_buffers() {}
void stream_apply_master_volume() {}
int stream_push_frame() { return 0; }
int stream_write_segment(int, const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  return 1;
}
uint32_t stream_frame_bytes(int) { return 0; }
uint8_t* stream_sample_pointer(int, uint32_t, uint32_t) { return nullptr; }
int wav_start_recording(std::FILE*) { return 0; }
void wav_fix_header() {}
