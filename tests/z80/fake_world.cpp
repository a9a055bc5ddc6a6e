/*
 * Fakes the sound CPU link's neighbours: the globals the link reads, plus recorders for the sound
 * chip, message and stream functions. Chip reads and writes append ChipCall entries to fake in
 * call order, and writes also go to on_chip_write when one is set. fake_world_reset must run
 * before each test, because it rebuilds slot 0 and its buffer and restores the globals.
 */
#include "fake_world.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "z80/neighbours.h"

FakeWorld fake;

uint32_t sound_enabled = 1;
uint32_t current_scanline = 0;
uint32_t m68k_cycles_per_line = 813;
StreamSlot stream_slots[kStreamSlots];
uint32_t stream_gen_segment = 0;
uint32_t stream_rendered_samples = 0;

namespace {
std::vector<uint8_t> slot_buffer;
}

void osd_message_set(uint32_t frames, const char* format, ...) {
  // The 44-byte buffer cuts longer messages to 43 characters plus the terminator.
  char text[44];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fake.message = text;
  fake.message_frames = frames;
}

uint8_t* stream_sample_pointer(int slot, uint32_t segment, uint32_t sample) {
  if (slot != 0 || !stream_slots[0].sample_buffer) return nullptr;
  // For 16-bit stereo a frame takes 16 / 8 * 2 = 4 bytes. Segment 1, sample 10 is then at (367 +
  // 10) * 4 = 1508, and any position past buffer_bytes gives nullptr.
  uint64_t frame_bytes = stream_slots[0].width / 8 * stream_slots[0].channels;
  uint64_t at = (uint64_t(segment) * stream_slots[0].samples_per_frame + sample) * frame_bytes;
  if (at >= stream_slots[0].buffer_bytes) return nullptr;
  return stream_slots[0].sample_buffer + at;
}

void stream_finish_segment() {
  stream_rendered_samples = 0;
  // The segment index wraps back to 0 after kStreamSegments.
  stream_gen_segment = (stream_gen_segment + 1) % kStreamSegments;
}

uint8_t ym2610_read_status_a() {
  fake.chip_calls.push_back({"status_a", 0});
  return fake.status_a;
}
uint8_t ym2610_read_data_a() {
  // The recorded name differs from the write's "data_a", so a read and a write stay apart in
  // chip_calls.
  fake.chip_calls.push_back({"data_a?", 0});
  return fake.data_a;
}
uint8_t ym2610_read_status_b() {
  fake.chip_calls.push_back({"status_b", 0});
  return fake.status_b;
}
static void record_write(const char* name, uint8_t value) {
  fake.chip_calls.push_back({name, value});
  if (fake.on_chip_write) fake.on_chip_write(name, value);
}
void ym2610_write_address_a(int, uint8_t value) { record_write("address_a", value); }
void ym2610_write_data_a(int, uint8_t value) { record_write("data_a", value); }
void ym2610_write_address_b(int, uint8_t value) { record_write("address_b", value); }
void ym2610_write_data_b(int, uint8_t value) { record_write("data_b", value); }

// The chip timers' event callback: the saved queue's kind mapping names it.
void ym2610_timer_expired(uint32_t parameter) {
  fake.chip_calls.push_back({"timer_expired", uint8_t(parameter)});
}

void ym2610_update(int chip, void* buffer, int n) {
  if (chip != 0 || n <= 0) return;
  fake.rendered.push_back(n);
  // Writes n * 4 bytes, one 16-bit stereo frame per sample, which must fit in the slot's space.
  std::memset(buffer, 0x11, size_t(n) * 4);  // 16-bit stereo: writes must stay inside the slot
}

void fake_world_reset() {
  fake = FakeWorld{};
  sound_enabled = 1;
  current_scanline = 0;
  m68k_cycles_per_line = 813;
  // There is room for four segments of 367 four-byte frames, plus 4 spare bytes.
  slot_buffer.assign(4 * 367 * 4 + 4, 0);
  stream_slots[0] = StreamSlot{};
  stream_slots[0].samples_per_frame = 367;
  stream_slots[0].sample_buffer = slot_buffer.data();
  stream_slots[0].width = 16;
  stream_slots[0].channels = 2;
  stream_slots[0].buffer_bytes = uint32_t(slot_buffer.size());
  stream_gen_segment = 0;
  stream_rendered_samples = 0;
}
