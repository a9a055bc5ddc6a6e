// Sound streams: the software ring of frame segments, the looping output ring of
// the audio device, 2x interpolation on the way, and WAV recording.
#include "sound/stream.h"

#include <emmintrin.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/heap.h"
#include "common/le_bytes.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sound/sound_device.h"

StreamSlot stream_slots[kStreamSlots] = {};
uint32_t stream_push_segment = 0;
uint32_t stream_gen_segment = 0;
uint32_t stream_rendered_samples = 0;
int32_t sound_volume = 80;
std::FILE* wav_file = nullptr;
uint64_t wav_recorded_bytes = 0;

namespace {

constexpr uint32_t kRingFlags = 0x180E0;       // frequency, pan, volume, global focus, accurate cursor
constexpr uint64_t kWavLimit = 0xFFFFFFFFull;  // the RIFF lengths are 32-bit

bool valid_slot(int slot) { return slot >= 0 && slot < kStreamSlots; }

// The open recording's name for reports, and whether its failure was already reported: a
// stream written every frame reports once.
std::string wav_name;
bool wav_failure_reported = false;

void wav_report_failure(int error_number) {
  if (wav_failure_reported) return;
  wav_failure_reported = true;
  file_report_failure(FileFailure::Write, wav_name.empty() ? std::string("the sound recording") : wav_name,
                      error_number ? error_number : EIO);
}

// Device gain in hundredths of a decibel, inside the device's range.
int32_t master_gain() {
  int64_t gain = int64_t(sound_volume) * 50 - 5000;
  if (gain > 0) gain = 0;
  if (gain < -10000) gain = -10000;
  return static_cast<int32_t>(gain);
}

int32_t pan_value(uint32_t pan) { return pan == 1 ? -10000 : (pan == 2 ? 10000 : 0); }

void release_buffer(StreamSlot& s) {
  if (s.device_buffer) {
    s.device_buffer->stop();
    delete s.device_buffer;
    s.device_buffer = nullptr;
  }
}

// ---- interpolation ----
// The halfway frame, rounding down: a + floor((b - a) / 2) = (a & b) + ((a ^ b) >> 1).

template <typename T, int kChannels>
void interpolate_plain(const uint8_t* source, uint8_t* out, uint32_t frames) {
  if (frames == 0) return;
  const size_t frame_bytes = sizeof(T) * kChannels;
  for (uint32_t i = 0; i < frames; ++i) {
    T a[kChannels], b[kChannels], m[kChannels];
    std::memcpy(a, source + i * frame_bytes, frame_bytes);
    std::memcpy(b, source + (i + 1 < frames ? i + 1 : i) * frame_bytes, frame_bytes);
    for (int c = 0; c < kChannels; ++c) {
      const int x = a[c], y = b[c];
      m[c] = static_cast<T>(x + ((y - x) >> 1));
    }
    std::memcpy(out + 2 * i * frame_bytes, a, frame_bytes);
    std::memcpy(out + (2 * i + 1) * frame_bytes, m, frame_bytes);
  }
}

// Vector form: 16 source bytes per step, each frame followed by its mean with the
// next (32 bytes out), then the plain routine for the tail, whose next frame may
// be the repeated last one.
template <int kWidth, int kChannels>
void interpolate_vector(const uint8_t* source, uint8_t* out, uint32_t frames) {
  constexpr uint32_t kFrameBytes = kWidth / 8 * kChannels;
  constexpr uint32_t kFramesPerStep = 16 / kFrameBytes;
  uint32_t i = 0;
  for (; i + kFramesPerStep < frames; i += kFramesPerStep) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * kFrameBytes));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + (i + 1) * kFrameBytes));
    __m128i m;
    if constexpr (kWidth == 16) {
      m = _mm_add_epi16(_mm_and_si128(a, b), _mm_srai_epi16(_mm_xor_si128(a, b), 1));
    } else {
      // floor((a + b) / 2) for unsigned bytes: the rounding-up average minus the odd bit.
      m = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    }
    __m128i lo, hi;
    if constexpr (kFrameBytes == 4) {
      lo = _mm_unpacklo_epi32(a, m);
      hi = _mm_unpackhi_epi32(a, m);
    } else if constexpr (kFrameBytes == 2) {
      lo = _mm_unpacklo_epi16(a, m);
      hi = _mm_unpackhi_epi16(a, m);
    } else {
      lo = _mm_unpacklo_epi8(a, m);
      hi = _mm_unpackhi_epi8(a, m);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i * kFrameBytes), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i * kFrameBytes + 16), hi);
  }
  if (i < frames) {
    using T = std::conditional_t<kWidth == 16, int16_t, uint8_t>;
    interpolate_plain<T, kChannels>(source + i * kFrameBytes, out + 2 * i * kFrameBytes, frames - i);
  }
}

void interpolate(const uint8_t* source, uint8_t* out, uint32_t bytes, uint32_t width, uint32_t channels) {
  const uint32_t frame_bytes = width / 8 * channels;
  const uint32_t frames = frame_bytes ? bytes / frame_bytes : 0;
  if (width == 16) {
    if (channels == 2) stream_interpolate_16_stereo_mmx(source, out, frames);
    else stream_interpolate_16_mono_mmx(source, out, frames);
  } else {
    if (channels == 2) stream_interpolate_8_stereo_mmx(source, out, frames);
    else stream_interpolate_8_mono_mmx(source, out, frames);
  }
}

// Appends a segment to the recording; a recording about to outgrow its 32-bit
// lengths is finished first.
void wav_append(const uint8_t* source, uint32_t bytes) {
  if (!wav_file) return;
  if (wav_recorded_bytes + bytes > kWavLimit) {
    wav_fix_header();
    return;
  }
  const size_t written = std::fwrite(source, 1, bytes, wav_file);
  wav_recorded_bytes += written;
  if (written != bytes) wav_report_failure(errno);
}

}  // namespace

void stream_interpolate_16_stereo(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_plain<int16_t, 2>(s, o, n);
}
void stream_interpolate_16_mono(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_plain<int16_t, 1>(s, o, n);
}
void stream_interpolate_8_stereo(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_plain<uint8_t, 2>(s, o, n);
}
void stream_interpolate_8_mono(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_plain<uint8_t, 1>(s, o, n);
}
void stream_interpolate_16_stereo_mmx(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_vector<16, 2>(s, o, n);
}
void stream_interpolate_16_mono_mmx(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_vector<16, 1>(s, o, n);
}
void stream_interpolate_8_stereo_mmx(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_vector<8, 2>(s, o, n);
}
void stream_interpolate_8_mono_mmx(const uint8_t* s, uint8_t* o, uint32_t n) {
  interpolate_vector<8, 1>(s, o, n);
}

// ---- slots ------------------------------------------------------------------------

int stream_init(int count, int rate, int width, int, StreamRenderRoutine) {
  if (count > kStreamSlots) count = kStreamSlots;
  const uint32_t bits = width == 16 ? 16 : 8;
  const uint32_t channels = sound_channels == 2 ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    StreamSlot& s = stream_slots[i];
    const uint32_t per_frame = rate > 0 ? static_cast<uint32_t>(std::trunc(rate * (1.0 / 60.0))) : 0;
    const uint32_t bytes = kStreamSegments * per_frame * (bits / 8) * channels + 4;
    mem_free(s.sample_buffer);  // a buffer of an earlier start is not needed any more
    s.sample_buffer = static_cast<uint8_t*>(mem_alloc(bytes));
    if (!s.sample_buffer) {
      s.buffer_bytes = 0;
      return -1;
    }
    std::memset(s.sample_buffer, bits == 16 ? 0 : 0x80, bytes);
    s.buffer_bytes = bytes;
    s.samples_per_frame = per_frame;
    s.rate = static_cast<uint32_t>(rate > 0 ? rate : 0);
    s.width = bits;
    s.channels = channels;
    s.volume = static_cast<uint32_t>(sound_volume > 0 ? (sound_volume > 100 ? 100 : sound_volume) : 0);
    s.pan = 0;
  }
  return 0;
}

void stream_set_volume(int slot, int volume) {
  if (!valid_slot(slot)) return;
  if (volume > 100) volume = volume * 25 / 255;
  if (volume < 0) volume = 0;
  stream_slots[slot].volume = static_cast<uint32_t>(volume);
}

void stream_set_pan(int slot, int pan) {
  if (!valid_slot(slot)) return;
  stream_slots[slot].pan = static_cast<uint32_t>(pan >= 0 && pan <= 2 ? pan : 0);
}

int stream_reset_all(int keep) {
  for (StreamSlot& s : stream_slots) {
    // A ring still held here would go on playing its old contents: let it go.
    release_buffer(s);
    s.started = 0;
    s.ring_write_segment = 0;
  }
  if (!keep) stream_clear_state();
  return 1;
}

void stream_clear_state() {
  stream_free_buffers();
  stream_rendered_samples = 0;
  stream_gen_segment = 0;
  stream_push_segment = 0;
}

void stream_finish_segment() {
  stream_rendered_samples = 0;
  stream_gen_segment = (stream_gen_segment + 1) % kStreamSegments;
  // Generation is about to overwrite the oldest segment still waiting for the output: that one
  // is lost, and the next waiting one goes out first.
  if (stream_gen_segment == stream_push_segment)
    stream_push_segment = (stream_push_segment + 1) % kStreamSegments;
}

void stream_stop_all(int keep) {
  for (StreamSlot& s : stream_slots) {
    release_buffer(s);
    s.started = 0;
  }
  if (!keep) {
    // Unloading ends the recording too, with its lengths written.
    if (wav_file) wav_fix_header();
    stream_free_buffers();
  }
}

void stream_free_buffers() {
  for (StreamSlot& s : stream_slots) {
    mem_free(s.sample_buffer);
    s.sample_buffer = nullptr;
    s.buffer_bytes = 0;
  }
}

void stream_apply_master_volume() {
  for (StreamSlot& s : stream_slots)
    if (s.device_buffer) s.device_buffer->set_volume(master_gain());
}

uint32_t stream_frame_bytes(int slot) {
  if (!valid_slot(slot) || !stream_slots[slot].sample_buffer) return 0;
  return stream_slots[slot].width / 8 * stream_slots[slot].channels;
}

uint8_t* stream_sample_pointer(int slot, uint32_t segment, uint32_t sample) {
  const uint32_t frame = stream_frame_bytes(slot);
  if (frame == 0 || segment >= kStreamSegments) return nullptr;
  const StreamSlot& s = stream_slots[slot];
  if (sample > s.samples_per_frame) return nullptr;  // past the end of the segment
  const uint64_t offset = (uint64_t(segment) * s.samples_per_frame + sample) * frame;
  if (offset > s.buffer_bytes) return nullptr;
  return s.sample_buffer + offset;
}

int stream_push_frame() {
  // The segments from the push segment up to the one under generation are finished and wait for
  // the output, each to be handed over once; when the two meet, none waits.
  if (stream_push_segment == stream_gen_segment) return 0;
  StreamSlot& s = stream_slots[0];
  const uint32_t frame = stream_frame_bytes(0);
  if (frame == 0) return 0;
  const uint32_t segment_bytes = s.samples_per_frame * frame;
  // A write that finds no ring only makes one: the segment still waits.
  const bool ring_there = s.started != 0;
  const int r = stream_write_segment(0, s.sample_buffer + stream_push_segment * segment_bytes, segment_bytes,
                                     s.rate, s.volume, s.pan, s.width);
  if (r != 1) return 0;
  if (ring_there) stream_push_segment = (stream_push_segment + 1) % kStreamSegments;
  return 1;
}

int stream_write_segment(int slot, const uint8_t* source, uint32_t bytes, uint32_t rate, uint32_t,
                         uint32_t pan, uint32_t width) {
  if (!valid_slot(slot)) return 0;
  StreamSlot& s = stream_slots[slot];
  const uint32_t channels = s.channels == 2 ? 2 : 1;
  width = width == 16 ? 16 : 8;
  const bool interpolating = (sound_flags & SOUND_FLAG_44KHZ) && (sound_flags & SOUND_FLAG_INTERPOLATION);
  uint32_t out_bytes = bytes;
  if (interpolating) {
    rate = 44100;
    out_bytes = 2 * bytes;
  }
  if (sound_chip_rate == 0 || !dsound_device) return 1;

  if (!s.started) {
    release_buffer(s);
    AudioFormat format;
    format.format_tag = 1;
    format.channels = static_cast<uint16_t>(channels);
    format.samples_per_second = dsound_output_rate;
    format.bits_per_sample = static_cast<uint16_t>(width);
    format.block_align = static_cast<uint16_t>(width / 8 * channels);
    format.bytes_per_second = format.block_align * dsound_output_rate;
    AudioBuffer* buffer = nullptr;
    if (dsound_device->create_buffer(format, 4 * out_bytes, kRingFlags, &buffer) != kResultOk || !buffer) {
      s.device_buffer = nullptr;
      return 1;
    }
    s.device_buffer = buffer;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    if (buffer->lock(0, 4 * out_bytes, &p1, &b1, &p2, &b2) == kResultOk) {
      if (p1) std::memset(p1, width == 16 ? 0 : 128, b1);
      if (p2) std::memset(p2, width == 16 ? 0 : 128, b2);
      buffer->unlock(p1, b1, p2, b2);
    }
    buffer->play(true);
    buffer->set_frequency(rate);
    buffer->set_volume(master_gain());
    buffer->set_pan(pan_value(pan));
    s.ring_write_segment = 1;
    s.started = 1;
    return 1;
  }

  AudioBuffer* buffer = s.device_buffer;
  if (!buffer) {
    s.started = 0;
    return 1;
  }
  const uint32_t w = s.ring_write_segment % kStreamSegments;
  uint32_t cursor = 0, write_cursor = 0;
  buffer->position(&cursor, &write_cursor);
  if (uint64_t(w) * out_bytes <= cursor && cursor < uint64_t(w + 1) * out_bytes) return 0;

  void *p1 = nullptr, *p2 = nullptr;
  uint32_t b1 = 0, b2 = 0;
  if (buffer->lock(w * out_bytes, out_bytes, &p1, &b1, &p2, &b2) != kResultOk) {
    s.started = 0;
    s.ring_write_segment = (w + 1) % kStreamSegments;
    return 1;
  }
  if (!interpolating) {
    const uint32_t first = b1 < out_bytes ? b1 : out_bytes;
    if (p1) std::memcpy(p1, source, first);
    if (p2 && first < out_bytes) std::memcpy(p2, source + first, std::min(b2, out_bytes - first));
  } else if (p1 && b1 >= out_bytes) {
    interpolate(source, static_cast<uint8_t*>(p1), bytes, width, channels);
  } else {
    std::vector<uint8_t> scratch(out_bytes);
    interpolate(source, scratch.data(), bytes, width, channels);
    const uint32_t first = b1 < out_bytes ? b1 : out_bytes;
    if (p1) std::memcpy(p1, scratch.data(), first);
    if (p2 && first < out_bytes) std::memcpy(p2, scratch.data() + first, std::min(b2, out_bytes - first));
  }
  buffer->unlock(p1, b1, p2, b2);
  if ((sound_flags & SOUND_FLAG_RECORDING) && wav_file) wav_append(source, bytes);
  s.ring_write_segment = (w + 1) % kStreamSegments;
  return 1;
}

// ---- WAV recording ---------------------------------------------------------------------

int wav_start_recording(std::FILE* file, const char* name) {
  if (!file) return 0;
  if (wav_file) wav_fix_header();
  const std::string given = name ? name : "";
  wav_name = path_from_windows(given).value_or(given);
  wav_failure_reported = false;
  uint8_t header[44];
  std::memcpy(header, wav_header, sizeof(header));
  // The samples come from slot 0 in the format it was set up with.
  const StreamSlot& s = stream_slots[0];
  if (s.sample_buffer) {
    const uint32_t align = s.width / 8 * s.channels;
    le::put16(header + 22, s.channels);
    le::put32(header + 24, 22050);
    le::put32(header + 28, 22050 * align);
    le::put16(header + 32, align);
    le::put16(header + 34, s.width);
  }
  le::put32(header + 4, 0);
  le::put32(header + 40, 0);
  // The header must reach the file now: a recording that could not begin is no recording.
  errno = 0;
  if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header) || std::fflush(file) != 0) {
    wav_report_failure(errno);
    return 0;
  }
  wav_file = file;
  wav_recorded_bytes = sizeof(header);
  sound_flags |= SOUND_FLAG_RECORDING;
  return 1;
}

bool wav_fix_header() {
  sound_flags &= ~SOUND_FLAG_RECORDING;
  if (!wav_file) return false;
  // Every step's failure counts: what the buffer held may only now meet a full disk.
  int error_number = 0;
  auto step = [&error_number](bool ok) {
    if (!ok && error_number == 0) error_number = errno ? errno : EIO;
  };
  step(std::fflush(wav_file) == 0);
  step(std::fseek(wav_file, 0, SEEK_END) == 0);
  const long end = std::ftell(wav_file);
  const uint32_t length = end > 0 ? static_cast<uint32_t>(end) : 0;
  uint8_t field[4];
  le::put32(field, length >= 8 ? length - 8 : 0);
  step(std::fseek(wav_file, 4, SEEK_SET) == 0);
  step(std::fwrite(field, 1, 4, wav_file) == 4);
  le::put32(field, length >= 44 ? length - 44 : 0);
  step(std::fseek(wav_file, 40, SEEK_SET) == 0);
  step(std::fwrite(field, 1, 4, wav_file) == 4);
  step(std::fflush(wav_file) == 0 && !std::ferror(wav_file));
  step(std::fclose(wav_file) == 0);
  if (error_number != 0) wav_report_failure(error_number);
  wav_file = nullptr;
  wav_recorded_bytes = 0;
  return !wav_failure_reported;
}
