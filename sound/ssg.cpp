// The SSG: tone, noise and envelope generators rendered at the chip's sample
// rate. Time runs in units where one output sample is 0x8000.
#include "sound/ssg.h"

#include <cmath>
#include <cstring>

#include "sound/sound_device.h"
#include "sound/ym2610.h"

// There is a single SSG; chip_of maps index 0 here and any other index to null, which each entry
// point below rejects.
SsgChip ssg_chips[1];

namespace {

// All periods and counters count in these units, so a period of p units lasts p / 0x8000 of a
// sample.
constexpr int32_t kSampleTime = 0x8000;
// This floor for loaded periods bounds the toggles per sample at about 0x8000 / 256 = 128.
constexpr int32_t kShortestPeriod = 256;

SsgChip* chip_of(int chip) { return chip == 0 ? &ssg_chips[0] : nullptr; }

// Moves a generator to a new period while keeping the time already spent in the current
// half-cycle: counter 500 with period 1000 changed to 1500 becomes 1000. A result of 0 or less is
// set to 1, so the next render toggles at once.
void set_period(SsgChip* s, int index, int32_t period) {
  const int32_t old = s->period[index];
  s->period[index] = period;
  s->counter[index] += period - old;
  if (s->counter[index] <= 0) s->counter[index] = 1;
}

// Copies the envelope level (slot 3) into each tone channel whose volume register has the envelope
// bit set; this runs whenever that level changes.
void apply_envelope_volume(SsgChip* s) {
  for (int c = 0; c < 3; ++c)
    if (s->envelope_mode[c]) s->volume[c] = s->volume[3];
}

}  // namespace

// Returns 0 after setting up chip 0 at sound_chip_rate, which is 0 until dsound_init runs, or 1
// for a null interface or a failed init. The low byte of ssg_volume goes to the unused volume
// argument, and the next byte sets the gain.
int ssg_start(const SoundChipInterface* interface, const char* name) {
  if (!interface) return 1;
  for (int i = 0; i < interface->chip_count && i < 1; ++i) {
    if (ssg_init_chip(i, name, interface->clock, sound_chip_rate, static_cast<int>(sound_sample_bits)) != 0)
      return 1;
    ssg_build_volume_table(i, interface->ssg_volume & 0xFF, (interface->ssg_volume >> 8) & 0xFF);
  }
  return 0;
}

// Zeroes the whole chip, then sets the rate before the clock because the step is derived from the
// rate; the name and sample bits are ignored.
int ssg_init_chip(int chip, const char*, int clock, int rate, int) {
  SsgChip* s = chip_of(chip);
  if (!s) return 1;
  std::memset(s, 0, sizeof(*s));
  s->rate = rate;
  ssg_set_clock(chip, clock);
  ssg_reset(chip);
  return 0;
}

// The step is the rate times 262144 over the clock, truncated: rate 22050 and clock 2,000,000 give
// 2890. Existing periods and counters are not rescaled.
void ssg_set_clock(int chip, int clock) {
  SsgChip* s = chip_of(chip);
  if (!s || clock <= 0) return;
  s->step = static_cast<int32_t>(std::trunc(double(s->rate) * 262144.0 / clock));
  if (s->step < 2) s->step = 2;  // keeps every period above 0, so the generators always advance
}

// Entries 31 down to 1 form a geometric series: it starts at 32767 raised by gain multiplications
// of the first factor and capped at 32767, and each lower entry is the previous times the second
// factor. Gain 0 puts 32767 in entry 31, and entry 0 stays silent.
void ssg_build_volume_table(int chip, int, int gain) {
  SsgChip* s = chip_of(chip);
  if (!s) return;
  double v = 32767.0;
  for (int g = 0; g < gain; ++g) v *= 1.023292992;
  for (int i = 31; i >= 1; --i) {
    s->volume_table[i] = v > 32767.0 ? 32767 : static_cast<int32_t>(std::trunc(v));
    v *= 0.8413951419545804;
  }
  s->volume_table[0] = 0;
}

// Writing 0 to registers 0-13 through ssg_write_reg recomputes every period, the volumes and the
// envelope shape; registers 14 and 15 keep their contents.
void ssg_reset(int chip) {
  SsgChip* s = chip_of(chip);
  if (!s) return;
  s->selected_register = 0;
  s->noise_generator = 1;
  s->output[0] = s->output[1] = s->output[2] = 0;
  s->noise_output = 0xFF;
  for (int r = 0; r <= 13; ++r) ssg_write_reg(chip, r, 0);
}

// Even addresses latch a register number (its low 4 bits); odd addresses write the value to the
// latched register.
void ssg_write_port(int chip, int address, int value) {
  SsgChip* s = chip_of(chip);
  if (!s) return;
  if (address & 1) ssg_write_reg_checked(chip, static_cast<int>(s->selected_register), value);
  else s->selected_register = static_cast<uint32_t>(value & 0x0F);
}

int ssg_read_port(int chip) {
  SsgChip* s = chip_of(chip);
  return s ? ssg_read_reg(chip, static_cast<int>(s->selected_register)) : 0;
}

void ssg_write_reg_checked(int chip, int reg, int value) {
  if (reg >= 0 && reg <= 15) ssg_write_reg(chip, reg, value);
}

int ssg_read_reg(int chip, int reg) {
  SsgChip* s = chip_of(chip);
  return (s && reg >= 0 && reg <= 15) ? s->registers[reg] : 0;
}

// Stores the raw byte, then masks it to the register's width in place and derives generator state
// from it. Registers 7, 14 and 15 have no derived state; render reads register 7 directly.
void ssg_write_reg(int chip, int r, int v) {
  SsgChip* s = chip_of(chip);
  if (!s || r < 0 || r > 15) return;
  s->registers[r] = static_cast<uint8_t>(v);
  uint8_t* reg = s->registers;
  switch (r) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
      const int c = r / 2;
      reg[c * 2 + 1] &= 0x0F;
      // The 12-bit tone value times the step, where 0 plays like 1: value 0x100 at step 2890 gives
      // 739,840 units, about 22.6 samples per half-cycle.
      int32_t period = ((reg[c * 2 + 1] << 8) | reg[c * 2]) * s->step;
      if (period == 0) period = s->step;
      set_period(s, c, period);
      break;
    }
    case 6: {
      reg[6] &= 0x1F;
      int32_t period = reg[6] * s->step;
      if (period == 0) period = s->step;
      set_period(s, 3, period);
      break;
    }
    case 8:
    case 9:
    case 10: {
      const int c = r - 8;
      reg[r] &= 0x1F;
      // Bit 4 selects the envelope level. Otherwise the 4-bit level maps to odd table entries, so
      // level 15 uses entry 31 and level 1 entry 3.
      s->envelope_mode[c] = (reg[r] & 0x10) ? 1 : 0;
      if (s->envelope_mode[c]) {
        s->volume[c] = s->volume[3];
      } else {
        const int level = reg[r] & 0x0F;
        s->volume[c] = level ? s->volume_table[2 * level + 1] : s->volume_table[0];
      }
      break;
    }
    case 11:
    case 12: {
      int32_t period = ((reg[12] << 8) | reg[11]) * s->step;
      // The 16-bit envelope period; 0 becomes half a step.
      if (period == 0) period = s->step / 2;
      set_period(s, 4, period);
      break;
    }
    case 13: {
      reg[13] &= 0x0F;
      const int shape = reg[13];
      // Attack 0x1F makes the level rise from entry 0, while 0 makes it fall from 31. Without bit
      // 3 the shape plays once and holds, with alternate equal to attack, so both directions end
      // on entry 0. With bit 3, bits 0 and 1 give hold and alternate.
      s->attack = (shape & 0x04) ? 0x1F : 0;
      if (!(shape & 0x08)) {
        s->hold = 1;
        s->alternate = s->attack;
      } else {
        s->hold = shape & 0x01;
        s->alternate = (shape & 0x02) ? 1 : 0;
      }
      // Writing the shape restarts the envelope at position 31, with a full period before its
      // first step.
      s->counter[4] = s->period[4];
      s->envelope_position = 31;
      s->holding = 0;
      s->volume[3] = s->volume_table[31 ^ s->attack];
      apply_envelope_volume(s);
      break;
    }
    default: break;
  }
}

namespace {

// Renders n samples into out[] as signed values (before clamping).
template <typename Sample, int kShift, int kLimit>
void ssg_render(SsgChip* s, Sample* buffer, int n, bool stereo) {
  // A tone counter pushed past this block cannot expire during the call, since each sample
  // subtracts exactly 0x8000 from it.
  const int32_t block = n * kSampleTime;
  uint8_t* reg = s->registers;
  // Periods and counters may come from a saved state: keep them positive so that
  // every generator loop below ends.
  // (The shortest real period is half a step, over a thousand units.)
  for (int i = 0; i < 5; ++i) {
    if (s->period[i] < kShortestPeriod) s->period[i] = kShortestPeriod;
    if (s->counter[i] < 1) s->counter[i] = 1;
  }
  for (int c = 0; c < 3; ++c) {
    const bool tone_off = reg[7] & (1 << c);
    // A disabled tone or a zero volume register skips toggling for the call; a disabled tone also
    // holds the output high, so only noise gates the channel.
    if (tone_off || (reg[8 + c] == 0)) {
      if (s->counter[c] <= block) s->counter[c] += block;
      if (tone_off) s->output[c] = 1;
    }
  }
  // With noise off on all three channels, every sample runs as a single slice.
  if ((reg[7] & 0x38) == 0x38 && s->counter[3] <= block) s->counter[3] += block;

  // Bit 3 + c is set when channel c's noise is disabled or the noise output is high; only then can
  // the channel count as on.
  int mask = s->noise_output | reg[7];
  for (int i = 0; i < n; ++i) {
    int32_t left = kSampleTime;
    int32_t on[3] = {0, 0, 0};
    do {
      // Each sample is cut at noise events, so the noise gate changes only between slices.
      const int32_t e = s->counter[3] < left ? s->counter[3] : left;
      for (int c = 0; c < 3; ++c) {
        int32_t& counter = s->counter[c];
        const int32_t period = s->period[c];
        uint8_t& out = s->output[c];
        // on[c] collects the high time in the sample: the remaining count if high at entry, plus
        // each new high half-period, minus the part of it not yet elapsed.
        if (mask & (0x08 << c)) {
          if (out) on[c] += counter;
          counter -= e;
          while (counter <= 0) {
            counter += period;
            if (counter > 0) {
              out ^= 1;
              if (out) on[c] += period;
              break;
            }
            // The slice spanned two half-periods: the output ends where it started, with one high
            // half-period counted.
            counter += period;
            on[c] += period;
          }
          if (out) on[c] -= counter;
        } else {
          // Gated off by noise, the counters still advance, so the tone phase stays continuous.
          counter -= e;
          while (counter <= 0) {
            counter += period;
            if (counter > 0) {
              out ^= 1;
              break;
            }
            counter += period;
          }
        }
      }
      s->counter[3] -= e;
      if (s->counter[3] <= 0) {
        // The noise output flips when bits 0 and 1 of the shift register differ; bit 0 then feeds
        // back through the 0x28000 mask before the shift.
        if ((s->noise_generator + 1) & 2) {
          s->noise_output = static_cast<uint8_t>(~s->noise_output);
          mask = s->noise_output | reg[7];
        }
        if (s->noise_generator & 1) s->noise_generator ^= 0x28000;
        s->noise_generator >>= 1;
        s->counter[3] += s->period[3];
      }
      left -= e;
    } while (left > 0);

    // The envelope is checked once per sample; several periods expiring in one sample move the
    // position by several steps.
    if (!s->holding) {
      s->counter[4] -= kSampleTime;
      if (s->counter[4] <= 0) {
        do {
          --s->envelope_position;
          s->counter[4] += s->period[4];
        } while (s->counter[4] <= 0);
        // Past 0, holding shapes flip direction if alternating and freeze at position 0; repeating
        // shapes flip when alternating and bit 5 shows the wrap, so -1 flips and becomes 31.
        if (s->envelope_position < 0) {
          if (s->hold) {
            if (s->alternate) s->attack ^= 0x1F;
            s->holding = 1;
            s->envelope_position = 0;
          } else {
            if (s->alternate && (s->envelope_position & 0x20)) s->attack ^= 0x1F;
            s->envelope_position &= 0x1F;
          }
        }
        // XOR with attack reverses the index for rising shapes: position 31 with attack 0x1F reads
        // entry 0.
        s->volume[3] = s->volume_table[(s->envelope_position ^ s->attack) & 31];
        apply_envelope_volume(s);
      }
    }

    // A full-volume channel high for the whole sample gives 32767 × 0x8000 >> 15 = 32767 for
    // 16-bit output, or >> 23 = 127 for 8-bit; the mean of the three is then capped at 16380 or
    // 63.
    uint32_t sum = 0;
    for (int c = 0; c < 3; ++c)
      sum += (static_cast<uint32_t>(s->volume[c]) * static_cast<uint32_t>(on[c])) >> kShift;
    int32_t value = static_cast<int32_t>(sum / 3);
    if (value > kLimit) value = kLimit;
    if (value < -kLimit) value = -kLimit;
    if (stereo) {
      buffer[2 * i] = static_cast<Sample>(value);
      buffer[2 * i + 1] = static_cast<Sample>(value);
    } else {
      buffer[i] = static_cast<Sample>(value);
    }
  }
}

}  // namespace

void ssg_update8(int chip, int8_t* buffer, int n, bool stereo) {
  SsgChip* s = chip_of(chip);
  if (!s || !buffer || n <= 0) return;
  ssg_render<int8_t, 23, 63>(s, buffer, n, stereo);
}

void ssg_update16(int chip, int16_t* buffer, int n, bool stereo) {
  SsgChip* s = chip_of(chip);
  if (!s || !buffer || n <= 0) return;
  ssg_render<int16_t, 15, 16380>(s, buffer, n, stereo);
}
