// ADPCM-A (six channels at a fixed rate) and ADPCM-B (one channel at a
// programmable rate, with looping): register writes, decoding and the mix.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/sound_device.h"
#include "sound/ym2610_internal.h"

// Filled by adpcm_a_init_step_table as 49 rows of 16 signed step values. A channel's step_index is
// a row number times 16, so adding a nibble (0..15) picks the entry.
int32_t adpcm_a_step_table[49 * 16];
// Row moves per nibble, in table units of 16. Codes 0..3 (and 8..11) drop one row; codes 4..7 (and
// 12..15) climb 2, 5, 7 or 9 rows. The clamp to 0..768 in adpcm_a_render keeps the row within
// 0..48.
const int32_t adpcm_a_index_steps[16] = {-16, -16, -16, -16, 32, 80, 112, 144,
                                         -16, -16, -16, -16, 32, 80, 112, 144};
// Odd multiples of the current step; bit 3 of the nibble gives the sign.
const int32_t adpcm_b_deltas[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};
// Factors in 64ths applied to step_index after each nibble: 57 shrinks it to about 0.89, 153 grows
// it to about 2.39.
const int32_t adpcm_b_scales[16] = {57, 57, 57, 57, 77, 102, 128, 153, 57, 57, 57, 57, 77, 102, 128, 153};

void adpcm_a_init_step_table() {
  for (int s = 0; s < 49; ++s) {
    // Each row is 1.1 times the last, rounded down: row 0 is 16, row 1 is floor(17.6) = 17.
    const int step = static_cast<int>(std::floor(16.0 * std::pow(1.1, s)));
    for (int n = 0; n < 16; ++n) {
      // Magnitude is (2m + 1) / 8 of the step for the low three bits m. With step 16 and n = 3
      // this is 7 * 16 / 8 = 14; n = 11 gives -14.
      int value = ((2 * (n & 7) + 1) * step) / 8;
      adpcm_a_step_table[s * 16 + n] = (n & 8) ? -value : value;
    }
  }
}

namespace {

constexpr int kAdpcmB = 6;

// An index past 16383, or no table yet, reads 0, which silences the channel.
int32_t tl_entry(uint32_t index) { return index < 16384 && fm_tl_table ? fm_tl_table[index] : 0; }

void adpcm_a_set_volume(Ym2610State* chip, AdpcmChannel& a) {
  // adpcm_a_tl_base / 4 is 32 per master attenuation step, the same spacing as 32 * level. Full
  // master level with channel level 0 reads entry 0.
  a.volume = tl_entry(chip->adpcm_a_tl_base / 4 + 32 * a.level) / 1024;
  // Recomputed here so a volume change is heard at once, not only at the next decoded nibble.
  a.output_value = a.accumulator * a.volume;
}

// One nibble of a sample ROM, high nibble first; outside the ROM reads 0.
inline int read_nibble(const uint8_t* rom, uint32_t size, AdpcmChannel& a) {
  // nibble_address counts nibbles, so two share a byte; an even address takes the high nibble.
  const uint32_t byte = a.nibble_address >> 1;
  uint8_t value = 0;
  if (rom && byte < size) value = rom[byte];
  a.last_byte = value;
  const int nibble = (a.nibble_address & 1) ? (value & 0x0F) : (value >> 4);
  ++a.nibble_address;
  return nibble;
}

// Lowers an end address past the ROM to its last byte.
void clamp_end(AdpcmChannel& a, uint32_t rom_size) {
  // end is the inclusive last byte; a ROM size of 0 leaves it as written.
  if (rom_size != 0 && a.end >= rom_size) a.end = rom_size - 1;
}

}  // namespace

void adpcm_a_write(int, int r, int v) {
  Ym2610State* chip = ym2610_chip;
  if (!chip || r < 0 || r >= 0x30) return;
  v &= 0xFF;
  chip->adpcm_a_regs[r] = static_cast<uint32_t>(v);
  const int c = r & 7;
  // Register 0: bits 0..5 pick channels; with bit 7 set they stop, otherwise they restart from
  // their start address.
  if (r == 0x00) {
    chip->adpcm_a_last_key = static_cast<uint32_t>(v);
    for (int i = 0; i < 6; ++i) {
      if (!(v & (1 << i))) continue;
      AdpcmChannel& a = chip->adpcm[i];
      if (v & 0x80) {
        a.playing = 0;
        continue;
      }
      // Step is 16.16 fixed point: nibbles per output sample, derived from frequency_base / 12288.
      a.step = static_cast<uint32_t>(std::trunc(chip->frequency_base * 65536.0 / 12288.0));
      a.nibble_address = a.start * 2;
      // Primed so the first sample's add of step reaches 0x10000 and reads the first nibble at
      // once.
      a.fraction = 0x10000 - a.step;
      a.accumulator = a.step_index = a.output_value = 0;
      a.playing = 1;
      if (!adpcm_a_rom_data || adpcm_a_rom_size == 0) {
        a.playing = 0;
      } else {
        clamp_end(a, adpcm_a_rom_size);
        if (a.start >= adpcm_a_rom_size) a.playing = 0;
      }
    }
  } else if (r == 0x01) {
    // The inverted six-bit master attenuation times 128.
    chip->adpcm_a_tl_base = static_cast<uint32_t>(32 * ((~v) & 0x3F) * 4);
    for (int i = 0; i < 6; ++i) adpcm_a_set_volume(chip, chip->adpcm[i]);
  } else if (r >= 0x08 && r <= 0x0D) {
    AdpcmChannel& a = chip->adpcm[c];
    // Level is the inverted low five bits; bits 6..7 are the routing that route() reads.
    a.level = static_cast<uint32_t>((~v) & 0x1F);
    a.target = static_cast<uint32_t>((v >> 6) & 3);
    adpcm_a_set_volume(chip, a);
  } else if ((r >= 0x10 && r <= 0x15) || (r >= 0x18 && r <= 0x1D)) {
    AdpcmChannel& a = chip->adpcm[c];
    // Byte address in 256-byte units: high register 0x12 and low 0x34 give 0x123400.
    a.start = ((chip->adpcm_a_regs[0x18 + c] << 8) | chip->adpcm_a_regs[0x10 + c]) << 8;
    // A start past the ROM stops a playing channel.
    if (a.playing && a.start >= adpcm_a_rom_size) a.playing = 0;
  } else if ((r >= 0x20 && r <= 0x25) || (r >= 0x28 && r <= 0x2D)) {
    AdpcmChannel& a = chip->adpcm[c];
    // Adding 255 makes end the last byte of its 256-byte block.
    a.end = (((chip->adpcm_a_regs[0x28 + c] << 8) | chip->adpcm_a_regs[0x20 + c]) << 8) + 255;
    clamp_end(a, adpcm_a_rom_size);
  }
}

void adpcm_b_write(int, int r, int v) {
  Ym2610State* chip = ym2610_chip;
  if (!chip || r < 0x10 || r >= 0x20) return;
  v &= 0xFF;
  chip->adpcm_b_regs[r] = static_cast<uint32_t>(v);
  AdpcmChannel& a = chip->adpcm[kAdpcmB];
  const uint32_t* regs = chip->adpcm_b_regs;
  switch (r) {
    case 0x10:
      // Bit 7 starts playback; only bits 7 and 4 are kept, and bit 4 is the repeat flag
      // adpcm_b_render reads.
      if (v & 0x80) {
        chip->adpcm_b_control = static_cast<uint32_t>(v & 0x90);
        a.slope_factor = static_cast<int32_t>(std::trunc(double(a.volume) * a.step / 65536.0));
        a.nibble_address = a.start * 2;
        a.fraction = 0x10000 - a.step;
        a.accumulator = 0;
        a.output_value = 0;
        // 127 is the smallest step_index the decode clamp allows.
        a.step_index = 127;
        a.midpoint = 0;
        a.playing = 1;
        // A zero step (delta-N still 0) leaves the channel stopped and the control cleared.
        if (a.step == 0) {
          a.playing = 0;
          chip->adpcm_b_control = 0;
        }
        if (!adpcm_b_rom_data || adpcm_b_rom_size == 0) {
          a.playing = 0;
          chip->adpcm_b_control = 0;
        } else {
          clamp_end(a, adpcm_b_rom_size);
          if (a.start >= adpcm_b_rom_size) {
            a.playing = 0;
            chip->adpcm_b_control = 0;
          }
        }
      } else if (v & 0x01) {
        a.playing = 0;
        chip->adpcm_b_control = 0;
      }
      break;
    case 0x11:
      chip->adpcm_b_control2 = static_cast<uint32_t>(v);
      a.target = static_cast<uint32_t>((v >> 6) & 3);
      break;
    case 0x12:
    case 0x13:
      a.start = ((regs[0x13] << 8) | regs[0x12]) << 8;
      if (a.playing && a.start >= adpcm_b_rom_size) {
        a.playing = 0;
        chip->adpcm_b_control = 0;
      }
      break;
    case 0x14:
    case 0x15:
      a.end = (((regs[0x15] << 8) | regs[0x14]) << 8) + 255;
      clamp_end(a, adpcm_b_rom_size);
      break;
    case 0x19:
    case 0x1A:
      a.delta_n = (regs[0x1A] << 8) | regs[0x19];
      // Delta-N of 4096 gives a step of frequency_base; the slope factor follows the new step.
      a.step = static_cast<uint32_t>(std::trunc(chip->frequency_base * double(a.delta_n) / 4096.0));
      a.slope_factor = static_cast<int32_t>(std::trunc(double(a.volume) * a.step / 65536.0));
      // Only before the first nibble is read: the fraction is re-primed so that nibble still
      // arrives on the first sample.
      if (a.nibble_address == a.start * 2) a.fraction = 0x10000 - a.step;
      break;
    case 0x1B: {
      // Level 0..255 becomes 0..4080, the range adpcm_keep_in_range allows.
      const int32_t fresh = v * 16;
      const int32_t old = a.volume;
      if (old != 0) {
        // Raising the level multiplies by up to 255: the result is held to the renderer's range.
        const auto rescale = [&](int32_t value) {
          // Output and slope scale in proportion to the level change. Going from 1600 to 3200
          // doubles both, so the running ramp carries on at the new level.
          const double scaled = std::trunc(double(value) / old * fresh);
          return static_cast<int32_t>(
              std::clamp(scaled, -double(kAdpcmBOutputLimit), double(kAdpcmBOutputLimit)));
        };
        a.output_value = rescale(a.output_value);
        a.slope = rescale(a.slope);
      }
      a.volume = fresh;
      a.slope_factor = static_cast<int32_t>(std::trunc(double(a.step) * fresh / 65536.0));
      break;
    }
    case 0x1C:
      // A set bit disables that end flag and clears it now.
      chip->end_flag_mask = static_cast<uint8_t>(~v);
      chip->end_flags &= static_cast<uint8_t>(~v);
      break;
    default: break;
  }
}

namespace {

// Adds value into the mix buffer(s) the channel is routed to.
struct Router {
  int32_t* left;
  int32_t* right;
  bool both;
};

// Mono sends everything left. In stereo, target 3 feeds both sides, 2 only left, and 0 or 1 only
// right.
inline Router route(const AdpcmChannel& a, bool stereo) {
  if (!stereo) return {adpcm_mix_left, nullptr, false};
  if (a.target == 3) return {adpcm_mix_left, adpcm_mix_right, true};
  if (a.target == 2) return {adpcm_mix_left, nullptr, false};
  return {adpcm_mix_right, nullptr, false};
}

// A one-sided route keeps its buffer in `left`, so only a both-sides route writes `right`.
inline void add(const Router& r, int i, int32_t value) {
  r.left[i] += value;
  if (r.both) r.right[i] += value;
}

}  // namespace

// Channel fields restored from a saved state are outside input: keep the ones
// that feed the arithmetic below in the ranges the decoders produce.
void adpcm_keep_in_range(Ym2610State* chip) {
  for (int c = 0; c < 6; ++c) {
    AdpcmChannel& a = chip->adpcm[c];
    a.accumulator = fm_clamp(a.accumulator, kAdpcmAAccumulatorMax, kAdpcmAAccumulatorMin);
    a.volume = fm_clamp(a.volume, 65535, 0);
    // Bound is the accumulator limit times the largest volume, 65535.
    a.output_value = fm_clamp(a.output_value, -kAdpcmAAccumulatorMin * 65535, kAdpcmAAccumulatorMin * 65535);
  }
  AdpcmChannel& b = chip->adpcm[kAdpcmB];
  b.accumulator = fm_clamp(b.accumulator, 32767, -32768);
  b.midpoint = fm_clamp(b.midpoint, 32767, -32768);
  b.volume = fm_clamp(b.volume, 255 * 16, 0);
  b.slope_factor = fm_clamp(b.slope_factor, 65535, 0);
  b.output_value = fm_clamp(b.output_value, kAdpcmBOutputLimit, -kAdpcmBOutputLimit);
  b.slope = fm_clamp(b.slope, kAdpcmBOutputLimit, -kAdpcmBOutputLimit);
}

void adpcm_a_render(Ym2610State* chip, int n) {
  for (int c = 0; c < 6; ++c) {
    AdpcmChannel& a = chip->adpcm[c];
    if (!a.playing) continue;
    const Router r = route(a, ym2610_output_stereo);
    // Nibbles this block will read. With n = 100, step 0x8000 (half a nibble per sample) and
    // fraction 0x8000: (3276800 + 32768) >> 16 = 50.
    const int64_t due = (int64_t(n) * a.step + a.fraction) >> 16;
    const int64_t end2 = int64_t(a.end) * 2;
    int64_t remaining = -1;  // -1: the whole block plays
    // If the block reaches the end, the channel is marked stopped and its end flag raised up
    // front. Only `remaining` nibbles are still read, and the block's later samples add nothing.
    if (int64_t(a.nibble_address) + due >= end2) {
      remaining = end2 - int64_t(a.nibble_address);
      if (remaining < 0) remaining = 0;
      a.playing = 0;
      chip->end_flags |= a.end_flag_bit & chip->end_flag_mask;
    }
    for (int i = 0; i < n; ++i) {
      a.fraction += a.step;
      if (a.fraction >= 0x10000) {
        a.fraction -= 0x10000;
        if (remaining == 0) break;
        if (remaining > 0) --remaining;
        const int nibble = read_nibble(adpcm_a_rom_data, adpcm_a_rom_size, a);
        // step_index is already a multiple of 16, so adding the nibble indexes its row.
        a.accumulator = fm_clamp(a.accumulator + adpcm_a_step_table[a.step_index + nibble],
                                 kAdpcmAAccumulatorMax, kAdpcmAAccumulatorMin);
        a.step_index = fm_clamp(a.step_index + adpcm_a_index_steps[nibble], 768, 0);
        a.output_value = a.accumulator * a.volume;
      }
      // Each sample adds the current output, which is held between nibbles.
      add(r, i, a.output_value);
    }
  }
}

void adpcm_b_render(Ym2610State* chip, int n) {
  AdpcmChannel& a = chip->adpcm[kAdpcmB];
  if (!a.playing) return;
  const Router r = route(a, ym2610_output_stereo);
  const bool repeat = (chip->adpcm_b_control & 0x10) != 0;
  const int64_t end2 = int64_t(a.end) * 2;
  // The fraction is a signed quantity here: 0x10000 - step is negative for steps above one nibble.
  const int64_t due = (int64_t(a.step) * n + int32_t(a.fraction)) >> 16;
  // Without repeat, the end flag (bit 7) is raised as soon as the block is known to reach the end.
  if (int64_t(a.nibble_address) + due >= end2 && !repeat) {
    a.playing = 0;
    chip->end_flags |= 0x80 & chip->end_flag_mask;
  }
  bool stopped = false;
  for (int i = 0; i < n && !stopped; ++i) {
    a.fraction += a.step;
    // Bits 16..19 of the fraction count whole nibbles due; each one is decoded in turn.
    if (a.fraction & 0xF0000) {
      int32_t before = a.midpoint;
      bool decoded = false;
      while (a.fraction & 0xF0000) {
        if (int64_t(a.nibble_address) >= end2) {
          if (!repeat) {
            stopped = true;
            break;
          }
          // Loop: restart at the start address within the same block; the
          // first nibble is decoded at the next output sample.
          a.step_index = 127;
          a.accumulator = 0;
          a.nibble_address = a.start * 2;
          a.fraction = 0x10000 - a.step;
          if (int64_t(a.nibble_address) >= end2) {
            stopped = true;  // an empty loop cannot play
            a.playing = 0;
          }
          break;
        }
        decoded = true;
        a.fraction -= 0x10000;
        const int nibble = read_nibble(adpcm_b_rom_data, adpcm_b_rom_size, a);
        const int32_t p = a.accumulator;
        a.accumulator = fm_clamp(p + adpcm_b_deltas[nibble] * (a.step_index >> 3), 32767, -32768);
        before = a.midpoint;
        // Midpoint lies halfway between the old and new accumulator and is the value the output
        // ramps through.
        a.midpoint = p + ((a.accumulator - p) >> 1);
        // Step size grows or shrinks by scale / 64, kept within 127..24576.
        a.step_index = fm_clamp((adpcm_b_scales[nibble] * a.step_index) >> 6, 24576, 127);
      }
      if (stopped) break;
      if (decoded) {
        // Per-sample slope for linear interpolation. With volume 1600 and step 0x4000,
        // slope_factor is 400; a midpoint rise of 10 gives 4000 per sample, so four samples add
        // 16000 = 10 * 1600.
        a.slope = static_cast<int32_t>(std::clamp<int64_t>(int64_t(a.midpoint - before) * a.slope_factor,
                                                           -kAdpcmBOutputLimit, kAdpcmBOutputLimit));
        a.output_value = before * a.volume;
      }
    }
    a.output_value = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(a.output_value) + a.slope, -kAdpcmBOutputLimit, kAdpcmBOutputLimit));
    add(r, i, a.output_value);
  }
}

namespace {

// Adds the ADPCM mix to the rendered FM and SSG samples, scaled down to the sample width and
// clamped to its range.
template <typename Sample, int kShift, int32_t kLimit>
void add_mix(void* buffer, int n, bool stereo) {
  Sample* s = static_cast<Sample*>(buffer);
  for (int i = 0; i < n; ++i) {
    if (stereo) {
      s[2 * i] = static_cast<Sample>(fm_clamp(s[2 * i] + (adpcm_mix_left[i] >> kShift), kLimit, -kLimit));
      s[2 * i + 1] =
          static_cast<Sample>(fm_clamp(s[2 * i + 1] + (adpcm_mix_right[i] >> kShift), kLimit, -kLimit));
    } else {
      s[i] = static_cast<Sample>(fm_clamp(s[i] + (adpcm_mix_left[i] >> kShift), kLimit, -kLimit));
    }
  }
}

}  // namespace

void adpcm_mix(Ym2610State* chip, void* buffer, int n) {
  bool any = false;
  for (const AdpcmChannel& a : chip->adpcm) any = any || a.playing;
  // With nothing playing or no mix buffer, the host samples are left untouched.
  if (!any || !adpcm_mix_left) return;
  // Samples past the mix capacity get no ADPCM this call.
  if (n > adpcm_mix_capacity) n = adpcm_mix_capacity;
  // Clamped before rendering, so fields restored from a state cannot push the arithmetic out of
  // range.
  adpcm_keep_in_range(chip);
  std::memset(adpcm_mix_left, 0, sizeof(int32_t) * static_cast<size_t>(n));
  std::memset(adpcm_mix_right, 0, sizeof(int32_t) * static_cast<size_t>(n));
  adpcm_a_render(chip, n);
  adpcm_b_render(chip, n);
  // 16-bit output shifts the mix down 12 bits and clamps to ±32760; 8-bit output shifts 20 bits
  // and clamps to ±127.
  if (ym2610_output_16bit) add_mix<int16_t, 12, 32760>(buffer, n, ym2610_output_stereo);
  else add_mix<int8_t, 20, 127>(buffer, n, ym2610_output_stereo);
}
