/*
 * Opens the host sound device through the platform layer in the format the sound option word asks
 * for. It then publishes the format the device actually took through the output globals, the WAV
 * header fields and the option bits themselves. wav_parse_riff walks RIFF WAVE images, and
 * dsound_load_wave_resource copies a program resource and points a WaveResource into that copy.
 * dsound_create_effect_buffer turns such a record into a static device buffer, copying the samples
 * in through lock and unlock. Buffers can only be made after dsound_init has opened a device, and
 * dsound_release deletes the primary buffer before the device.
 */
#include "sound/sound_device.h"

#include "common/heap.h"
#include "common/le_bytes.h"
#include "resources/resources.h"

#include <cstring>

AudioDevice* dsound_device = nullptr;
AudioBuffer* dsound_primary = nullptr;
uint32_t dsound_output_rate = 22050;
uint32_t sound_sample_bits = 8;
uint32_t sound_stereo = 1;
uint32_t sound_channels = 1;
uint16_t sound_chip_rate = 0;
uint32_t sound_flags = SOUND_FLAGS_START;
uint32_t sound_enabled = 1;

// RIFF header, "fmt " chunk (PCM) and "data" chunk; the lengths at 4 and 40 are written when
// a recording ends, the format fields by dsound_init.
uint8_t wav_header[44] = {
    'R', 'I', 'F',  'F',  0, 0, 0,    0,    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
    1,   0,   0x22, 0x56, 0, 0, 0x44, 0xAC, 0,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0,
};

// Returns 0 without touching the current device when the platform cannot open one; the window
// argument is not used.
int dsound_init(WindowHandle, const char* device, uint32_t rate) {
  AudioDevice* opened = nullptr;
  if (platform().audio_open(device, &opened) != kResultOk || !opened) return 0;
  // A device left open by an earlier init is replaced (its buffers were released before).
  delete dsound_device;
  dsound_device = opened;

  AudioFormat request;
  request.format_tag = 1;
  request.channels = (sound_flags & SOUND_FLAG_STEREO) ? 2 : 1;
  request.samples_per_second = rate;
  request.bits_per_sample = (sound_flags & SOUND_FLAG_16BIT) ? 16 : 8;
  // For example, 16-bit stereo at 44100 gives block_align 2 × 2 = 4 and bytes_per_second 176400.
  request.block_align = static_cast<uint16_t>(request.bits_per_sample / 8 * request.channels);
  request.bytes_per_second = request.block_align * rate;
  dsound_device->set_format(request);

  AudioFormat taken;
  // If the device cannot report its format, the request is taken as granted.
  if (dsound_device->get_format(&taken) != kResultOk) taken = request;
  // Anything but exactly 2 channels or 16 bits is published as mono or 8-bit.
  uint32_t channels = taken.channels == 2 ? 2 : 1;
  uint32_t bits = taken.bits_per_sample == 16 ? 16 : 8;
  sound_sample_bits = bits;
  sound_stereo = channels == 2 ? 1 : 0;
  sound_channels = channels;
  dsound_output_rate = taken.samples_per_second;
  // The chip rate stays 22050 whatever the output rate, and the header below records at that rate
  // too.
  sound_chip_rate = 22050;

  le::put16(wav_header + 22, static_cast<uint16_t>(channels));
  le::put32(wav_header + 24, 22050);
  le::put16(wav_header + 34, static_cast<uint16_t>(bits));
  // The header byte rate follows the chip rate: 16-bit stereo gives block 4 and 2 × 44100 = 88200
  // = 22050 × 4 bytes per second, while 8-bit mono gives 1 and 22050.
  if (bits == 16) {
    le::put16(wav_header + 32, static_cast<uint16_t>(channels * 2));
    le::put32(wav_header + 28, channels * 44100);
  } else {
    le::put16(wav_header + 32, static_cast<uint16_t>(channels));
    le::put32(wav_header + 28, channels * 22050);
  }

  // The option bits are rewritten to what was taken, so a request for 44100 that the device
  // answered with 22050 clears SOUND_FLAG_44KHZ, and later readers of sound_flags see the real
  // format.
  sound_flags = bits == 16 ? (sound_flags | SOUND_FLAG_16BIT) : (sound_flags & ~SOUND_FLAG_16BIT);
  sound_flags = channels == 2 ? (sound_flags | SOUND_FLAG_STEREO) : (sound_flags & ~SOUND_FLAG_STEREO);
  sound_flags = taken.samples_per_second == 44100 ? (sound_flags | SOUND_FLAG_44KHZ)
                                                  : (sound_flags & ~SOUND_FLAG_44KHZ);
  return 1;
}

// Deleting null pointers does nothing, so this may run when nothing was opened.
void dsound_release() {
  delete dsound_primary;
  dsound_primary = nullptr;
  delete dsound_device;
  dsound_device = nullptr;
}

int wav_parse_riff(const uint8_t* image, size_t image_bytes, const uint8_t** format_out,
                   uint32_t* format_size_out, const uint8_t** data_out, uint32_t* size_out) {
  // Outputs are cleared first, so every failure path leaves null pointers and zero sizes.
  if (format_out) *format_out = nullptr;
  if (format_size_out) *format_size_out = 0;
  if (data_out) *data_out = nullptr;
  if (size_out) *size_out = 0;
  // At least the 12-byte RIFF/WAVE header must be present.
  if (!image || image_bytes < 12 || std::memcmp(image, "RIFF", 4) != 0 ||
      std::memcmp(image + 8, "WAVE", 4) != 0)
    return 0;
  // The chunks end at 8 + the RIFF size, but never past the real image.
  size_t end = 8 + static_cast<size_t>(le::get32(image + 4));
  // For example, a RIFF size of 1000 in a 500-byte image limits the walk to 500.
  if (end > image_bytes) end = image_bytes;
  bool want_format = format_out || format_size_out;
  bool want_data = data_out || size_out;
  bool have_format = false, have_data = false;
  size_t at = 12;
  // A chunk header needs 8 bytes; a trailing fragment shorter than that ends the walk.
  while (at + 8 <= end) {
    const uint8_t* chunk = image + at;
    uint32_t chunk_size = le::get32(chunk + 4);
    size_t contents = at + 8;
    // Comparing against the room left, rather than adding the size to the offset, keeps a huge
    // size from wrapping.
    if (chunk_size > end - contents) return 0;  // a chunk running past the end is damage
    // Only the first fmt and data chunks count, and only when the caller asked for them.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && want_format && !have_format) {
      // The effect buffer reads format fields up to byte 13.
      if (chunk_size < 14) return 0;
      if (format_out) *format_out = image + contents;
      if (format_size_out) *format_size_out = chunk_size;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && want_data && !have_data) {
      if (data_out) *data_out = image + contents;
      if (size_out) *size_out = chunk_size;
      have_data = true;
    }
    // Stops as soon as every requested output is set; with no output requested this returns 1 at
    // the first whole chunk, and an image with no chunk returns 0.
    if ((!want_format || have_format) && (!want_data || have_data)) return 1;
    // Chunks are padded to even length: a 7-byte chunk's contents are followed by the next header
    // 8 bytes later.
    at = contents + chunk_size + (chunk_size & 1);
  }
  return 0;
}

uint8_t* dsound_load_wave_resource(uint16_t id, WaveResource* record) {
  auto bytes = resource_find(ResourceType::Wave, id);
  if (bytes.empty() || !record) return nullptr;
  // The record points into this copy, so the copy must outlive every use of the record; the caller
  // frees it.
  auto* copy = static_cast<uint8_t*>(mem_alloc(bytes.size()));
  if (!copy) return nullptr;
  std::memcpy(copy, bytes.data(), bytes.size());
  const uint8_t* format = nullptr;
  const uint8_t* data = nullptr;
  uint32_t format_size = 0, data_size = 0;
  if (!wav_parse_riff(copy, bytes.size(), &format, &format_size, &data, &data_size)) {
    // On a bad image the copy is freed and record is left unchanged.
    mem_free(copy);
    return nullptr;
  }
  record->data_size = data_size;
  record->format = format;
  record->format_size = format_size;
  record->data = data;
  return copy;
}

int32_t dsound_create_effect_buffer(uint16_t id, AudioBuffer** out) {
  if (!out) return kResultFail;
  *out = nullptr;
  // With no opened device this returns kSoundNoDriver and *out stays null.
  if (!dsound_device) return kSoundNoDriver;
  WaveResource record{};
  uint8_t* copy = dsound_load_wave_resource(id, &record);
  if (!copy) return kResultFail;
  AudioFormat format;
  format.format_tag = le::get16(record.format);
  format.channels = le::get16(record.format + 2);
  format.samples_per_second = le::get32(record.format + 4);
  format.bytes_per_second = le::get32(record.format + 8);
  format.block_align = le::get16(record.format + 12);
  // A 14-byte fmt chunk has no bits field and is treated as 8-bit.
  format.bits_per_sample = record.format_size >= 16 ? le::get16(record.format + 14) : 8;
  // Only PCM (tag 1) with nonzero channels, block alignment and data size is built.
  if (format.format_tag != 1 || format.channels == 0 || format.block_align == 0 || record.data_size == 0) {
    mem_free(copy);
    return kResultFail;
  }
  AudioBuffer* buffer = nullptr;
  // The buffer is static, sized to the data, with frequency, pan and volume control so the caller
  // can set its volume afterwards.
  int32_t result = dsound_device->create_buffer(
      format, record.data_size,
      kAudioBufferStatic | kAudioBufferCtrlFrequency | kAudioBufferCtrlPan | kAudioBufferCtrlVolume, &buffer);
  if (result != kResultOk || !buffer) {
    mem_free(copy);
    return result != kResultOk ? result : kResultFail;
  }
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  // The lock may return the region in two parts; both are filled from consecutive stretches of the
  // data.
  result = buffer->lock(0, record.data_size, &part1, &bytes1, &part2, &bytes2);
  if (result != kResultOk) {
    mem_free(copy);
    delete buffer;
    return result;
  }
  std::memcpy(part1, record.data, bytes1);
  if (part2 && bytes2) std::memcpy(part2, record.data + bytes1, bytes2);
  // The resource copy is no longer needed once the samples are in the buffer.
  mem_free(copy);
  result = buffer->unlock(part1, bytes1, part2, bytes2);
  *out = buffer;
  return result;
}
