// FM section: tables, register writes, connections, key on/off and CSM,
// envelopes, one sample per channel, and the block renderer.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/heap.h"
#include "sound/sound_device.h"
#include "sound/ssg.h"
#include "sound/ym2610_internal.h"
#include "z80/z80.h"

// Detune source values by DT 0-3 (rows) and key code 0-31 (columns). fm_init_rate_tables scales
// each by frequency_base / 512 into detune rows 0-3 and stores the negated value in rows 4-7, so a
// DT register value of 4-7 gives the mirrored downward shift.
const int8_t fm_detune_table[4][32] = {
    {0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,
     8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

namespace {

// Indexed by the top four bits of the 11-bit F-number (n >> 7), giving the low two bits of the key
// code; set_frequency puts the block in bits 2-4. Example: n 0x480 gives index 9, so 3; with block
// 4 the key code is 3 | 16 = 19.
constexpr uint8_t kKeyCodeTable[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
constexpr int32_t kMultipleTable[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
constexpr int32_t kKeyScaleLevel[32] = {};

// SL 0-14 maps linearly from the decay start in steps of 0x800000 (SL 3 gives start + 0x1800000);
// SL 15 takes its own end value instead of continuing the line.
constexpr int32_t sustain_level_entry(int sl) {
  return sl == 15 ? kSustainLevelLast : kEnvelopeDecayStart + sl * 0x800000;
}

// Output bus of one sample: index 0 is a scratch slot for "no target", 1-4 the
// output sums by pan, 5-7 the link sums L1-L3 (the connection codes index it).
int32_t fm_bus[8];

// Turns a rate code (a byte offset, so code / 4 is the table entry) plus the key-scale index into
// a per-sample envelope step. A negative code is the zero-rate case, and any entry outside 0-93
// also yields 0, so a bad saved offset cannot read past the table. Example: AR 5 is code 40, entry
// 10, plus key-scale index 9 reads entry 19.
int32_t rate_entry(const Ym2610State* chip, int32_t code, bool attack, int index) {
  if (code < 0) return 0;  // zero-rate table
  const int32_t* table = attack ? chip->attack_table : chip->decay_table;
  int entry = code / 4 + index;
  return (entry >= 0 && entry < 94) ? table[entry] : 0;
}

}  // namespace

int32_t fm_output_sums[4];
int32_t fm_link_sums[3];
int32_t* fm_tl_table = nullptr;
int32_t fm_sine_table[2048];
int32_t fm_envelope_curve[8193];

// ---- tables ----------------------------------------------------------------

void fm_init_rate_tables(Ym2610State* chip, const int8_t (*detune_source)[32], double attack_constant,
                         double decay_constant) {
  // Everything here scales with frequency_base, so fm_set_prescaler must set it before calling
  // this.
  const double fb = chip->frequency_base;
  for (int d = 0; d < 4; ++d) {
    for (int k = 0; k < 32; ++k) {
      double v = detune_source[d][k] * fb / 512.0;
      chip->detune[d][k] = static_cast<int32_t>(std::trunc(v));
      chip->detune[d + 4][k] = static_cast<int32_t>(std::trunc(-v));
    }
  }
  // Entries 0-3 stay zero so the lowest rates never move the envelope.
  for (int i = 0; i < 4; ++i) chip->attack_table[i] = chip->decay_table[i] = 0;
  // For entry i the step is fb / 4096, times 1 + (i & 3) / 4 below entry 60, times 2^((i >> 2) -
  // 1), in 16.16 form via 2^28, then divided by the attack or decay constant. Example i 9: factor
  // 1.25, times 2^1.
  for (int i = 4; i < 64; ++i) {
    double r = fb / 4096.0;
    if (i < 60) r *= 1.0 + (i & 3) * 0.25;
    r *= std::ldexp(1.0, (i >> 2) - 1);
    r *= std::ldexp(1.0, 28);
    chip->attack_table[i] = static_cast<int32_t>(std::trunc(r / attack_constant));
    chip->decay_table[i] = static_cast<int32_t>(std::trunc(r / decay_constant));
  }
  // Entries 62 and 63 of the attack table jump to the maximum step so the fastest attack rates
  // finish almost at once.
  chip->attack_table[62] = chip->attack_table[63] = kEnvelopeStepMax;
  // Entries 64-93 repeat entry 63. The largest code, AR 31 or RR 15 (entry 62), plus a key-scale
  // index of up to 31, reaches entry 93, so every reachable index stays in the table.
  for (int i = 64; i < 94; ++i) {
    chip->attack_table[i] = chip->attack_table[63];
    chip->decay_table[i] = chip->decay_table[63];
  }
}

void fm_set_prescaler(Ym2610State* chip, int fm_prescaler, int timer_prescaler, int ssg_prescaler) {
  const double clock = chip->clock;
  const double rate = chip->rate;
  // frequency_base = clock × 4096 / rate / prescaler. Example: 8,000,000 Hz, 44,100 Hz and
  // prescaler 6 give 123,839. A rate of 0 leaves the base, timer base and all derived tables at
  // zero.
  chip->frequency_base =
      rate != 0 ? static_cast<int32_t>(std::trunc(clock * 4096.0 / rate / fm_prescaler)) : 0;
  // Seconds per timer count: timer_prescaler / clock.
  chip->timer_base = rate != 0 ? 1.0 / (clock / timer_prescaler) : 0.0;
  if (ssg_prescaler != 0) ssg_set_clock(chip->chip_index, chip->clock * 2 / ssg_prescaler);
  fm_init_rate_tables(chip, fm_detune_table, 399128.0, 5514396.0);
  // F-number to phase-base table: frequency_base × F / 8, shifted right later by 7 - block in
  // set_frequency.
  for (int i = 0; i < 2048; ++i)
    chip->fnum_table[i] = static_cast<uint32_t>(std::trunc(chip->frequency_base * double(i) * 0.125));
}

int fm_init_tables() {
  // 16,384 entries: indices 0-8191 are the positive half and 8192-16383 the negative half. The
  // zeroed gaps make any log value from 4095 up silent; the largest index used, 8192 + 4095 +
  // 4094, still fits.
  fm_tl_table = static_cast<int32_t*>(mem_alloc(16384 * sizeof(int32_t)));
  if (!fm_tl_table) return 0;
  std::memset(fm_tl_table, 0, 16384 * sizeof(int32_t));
  for (int i = 0; i < 4095; ++i) {
    // Index i is an attenuation in steps of 96/4096 dB (0.001171875 = 96 / 81920), so the value
    // falls from full scale at index 0.
    int32_t v = static_cast<int32_t>(std::trunc(67108863.0 / std::pow(10.0, i * 0.001171875)));
    fm_tl_table[i] = v;
    fm_tl_table[8192 + i] = -v;
  }
  // The sine table holds attenuations in the same units as the total-level table. The zero
  // crossings (entries 0 and 1024) get 4095, which is silence.
  fm_sine_table[0] = fm_sine_table[1024] = 4095;
  // One quarter wave is computed and mirrored; the second half adds 8192 so operator_output lands
  // in the negative half of the level table.
  for (int i = 1; i <= 512; ++i) {
    double s = std::sin(i * 2.0 * M_PI / 2048.0);
    int32_t j = static_cast<int32_t>(std::trunc(20.0 * std::log10(1.0 / s) * 4096.0 / 96.0));
    fm_sine_table[i] = fm_sine_table[1024 - i] = j;
    fm_sine_table[1024 + i] = fm_sine_table[2048 - i] = 8192 + j;
  }
  // Entries 0-4095 are the attack curve, an eighth-power fall from about 4096 to 0; entries
  // 4096-8191 are linear decay and release. Entry 8192 (4095, silent) is the off point. An
  // envelope counter is read through its top bits (counter >> 16).
  for (int k = 0; k < 4096; ++k) {
    fm_envelope_curve[k] = static_cast<int32_t>(std::trunc(std::pow((4095.0 - k) / 4096.0, 8) * 4096.0));
    fm_envelope_curve[4096 + k] = k;
  }
  fm_envelope_curve[8192] = 4095;
  return 1;
}

void fm_free_tables() {
  mem_free(fm_tl_table);
  fm_tl_table = nullptr;
}

// ---- connections, refresh, keys ------------------------------------------------

void fm_setup_connection(FmChannel* ch) {
  constexpr uint32_t L1 = kFmConnectLink1, L2 = kFmConnectLink1 + 1, L3 = kFmConnectLink1 + 2;
  // Output code 1 + pan, so pan 0 goes to sum 0, which the mixer never reads.
  const uint32_t out = kFmConnectOut0 + ch->pan;
  static constexpr uint32_t kNone = kFmConnectNone;
  uint32_t* t = ch->target;
  // Targets are stored in slot order S1, S2, S3, S4 (not register order), and calc_channel reads
  // them in that order.
  switch (ch->algorithm & 7) {
    case 0:
      t[0] = L1;
      t[1] = L2;
      t[2] = L3;
      t[3] = out;
      break;
    case 1:
      t[0] = L2;
      t[1] = L2;
      t[2] = L3;
      t[3] = out;
      break;
    case 2:
      t[0] = L3;
      t[1] = L2;
      t[2] = L3;
      t[3] = out;
      break;
    case 3:
      t[0] = L1;
      t[1] = L3;
      t[2] = L3;
      t[3] = out;
      break;
    case 4:
      t[0] = L1;
      t[1] = out;
      t[2] = L3;
      t[3] = out;
      break;
    case 5:
      // S1 has no target here; calc_channel copies its output into all three links, so it
      // modulates S2, S3 and S4 together.
      t[0] = kNone;
      t[1] = out;
      t[2] = out;
      t[3] = out;
      break;
    case 6:
      t[0] = L1;
      t[1] = out;
      t[2] = out;
      t[3] = out;
      break;
    default:
      t[0] = out;
      t[1] = out;
      t[2] = out;
      t[3] = out;
      break;
  }
}

void fm_refresh_slot(Ym2610State* chip, FmOperator* op, uint32_t base, int key_code) {
  // The detune row comes from the stored byte offset (row × 128); the & 7 keeps a bad offset
  // inside the eight rows.
  const int32_t* row = chip->detune[(op->detune_row / 128) & 7];
  // Unsigned arithmetic lets a negative detune plus the base wrap as intended before multiplying
  // by 2 × MUL.
  op->phase_step = static_cast<int32_t>((static_cast<uint32_t>(row[key_code & 31]) + base) *
                                        static_cast<uint32_t>(op->multiple));
  // Key-scale index: KS 0-3 gives shift 3-0. Example: key code 19 with KS 2 (shift 1) gives 9.
  const int k = (key_code & 31) >> op->key_scale_shift;
  // The four rate steps are recomputed only when the index changes; a rate register write
  // recomputes its own step with the stored index instead.
  if (k != op->key_scale_index) {
    op->key_scale_index = static_cast<uint8_t>(k);
    op->attack_step = rate_entry(chip, op->attack_rate, true, k);
    op->decay_step = rate_entry(chip, op->decay_rate, false, k);
    op->sustain_step = rate_entry(chip, op->sustain_rate, false, k);
    op->release_step = rate_entry(chip, op->release_rate, false, k);
  }
  op->effective_total_level = op->total_level + kKeyScaleLevel[key_code & 31];
}

void fm_key_on(FmChannel* ch, int index) {
  FmOperator* op = &ch->op[index];
  // Retriggering needs an idle or releasing operator; a key-on during attack, decay or sustain
  // changes nothing.
  if (op->envelope_phase != kEnvOff && op->envelope_phase != kEnvRelease) return;
  op->phase = 0;
  // Operator 0 is S1, the feedback operator, so its stored previous output is cleared to keep old
  // feedback out of the new note.
  if (index == 0) ch->s1_previous = 0;
  op->envelope_phase = kEnvAttack;
  op->envelope_step = op->attack_step;
  op->envelope_counter = 0;
  op->envelope_end = kEnvelopeDecayStart;
}

void fm_key_off(FmChannel* ch, int index) {
  FmOperator* op = &ch->op[index];
  // Only attack, decay or sustain (phase 2 and up) can enter release.
  if (op->envelope_phase < kEnvSustain) return;
  op->envelope_phase = kEnvRelease;
  // During attack the counter is on the curve part of the table. It is moved to the linear part at
  // the same loudness (curve value + 0x1000, back in 16.16 form), so release starts without a
  // jump.
  if (op->envelope_counter < kEnvelopeDecayStart)
    op->envelope_counter = (fm_envelope_curve[op->envelope_counter >> 16] + 0x1000) << 16;
  op->envelope_end = kEnvelopeOff;
  op->envelope_step = op->release_step;
}

void fm_csm_key_on(Ym2610State* chip) {
  FmChannel* ch = &chip->channels[2];
  // Key-off puts every active operator in release and key-on then accepts off or release, so this
  // pair restarts all four operators from attack.
  for (int i = 0; i < 4; ++i) fm_key_off(ch, i);
  for (int i = 0; i < 4; ++i)
    ch->op[i].effective_total_level = ch->op[i].total_level + kKeyScaleLevel[ch->key_code & 31];
  for (int i = 0; i < 4; ++i) fm_key_on(ch, i);
}

void fm_reset_channels(Ym2610State* chip, FmChannel* channels, int count) {
  chip->mode = 0;
  chip->status = 0;
  // The Z80 IRQ line is dropped only if the chip was holding it.
  if (chip->irq_state == 1) {
    chip->irq_state = 0;
    z80_set_irq_line(0);
  }
  chip->timer_a_value = chip->timer_a_count = 0;
  chip->timer_b_value = 0;
  chip->timer_b_count = 0;
  chip->reserved56[0] = chip->reserved56[1] = 0;
  for (int c = 0; c < count; ++c) {
    FmChannel* ch = &channels[c];
    ch->phase_base = 0;
    // Pan 3 sends every channel to both sides until a pan register write.
    ch->pan = 3;
    for (FmOperator& op : ch->op) {
      op.ssg_eg = 0;
      op.envelope_phase = kEnvOff;
      op.envelope_counter = kEnvelopeOff;
      op.envelope_end = kEnvelopeOff + 1;
      op.envelope_step = 0;
    }
  }
}

// ---- register writes -----------------------------------------------------------

namespace {

// A phase step of -1 in operator 0 is the refresh flag tested by refresh_channel and
// refresh_channel3 before each block; the refresh then overwrites it.
void mark_refresh(FmChannel* ch) { ch->op[0].phase_step = -1; }

// The 11-bit F-number is the low 3 bits of the latched high byte plus the written low byte; the
// block is bits 3-5 of the high byte. Example: high 0x22 and low 0x80 give F 640 and block 4, key
// code 16, base fnum_table[640] >> 3.
void set_frequency(Ym2610State* chip, uint8_t high, int value, uint32_t* base, uint8_t* key_code) {
  const int n = ((high & 7) << 8) | (value & 0xFF);
  const int block = (high >> 3) & 7;
  *key_code = static_cast<uint8_t>(kKeyCodeTable[n >> 7] | (block << 2));
  *base = chip->fnum_table[n] >> (7 - block);
}

}  // namespace

void fm_write_reg(Ym2610State* chip, int r, int v) {
  int c = r & 3;
  // Channel field 3 does not exist on either port.
  if (c == 3) return;
  const bool port_b = r >= 0x100;
  if (port_b && (chip->type & 8)) c += 3;
  FmChannel* ch = &chip->channels[c];
  // Bits 2-3 pick the operator in register order S1, S3, S2, S4.
  FmOperator* op = &ch->op[(r >> 2) & 3];
  v &= 0xFF;
  switch (r & 0xF0) {
    case 0x30:
      op->multiple = kMultipleTable[v & 0xF];
      op->detune_row = static_cast<uint32_t>(((v >> 4) & 7) * 128);
      mark_refresh(ch);
      break;
    case 0x40: {
      const int tl = v & 0x7F;
      // Spreads the 7-bit level over 0-4095: TL 127 gives 4095, TL 1 gives 32.
      op->total_level = (((tl << 7) | tl) << 12) >> 14;
      // With channel 3 in CSM mode (mode bit 7) the effective level is set only by fm_csm_key_on.
      if (!(c == 2 && (chip->mode & 0x80)))
        op->effective_total_level = op->total_level + kKeyScaleLevel[ch->key_code & 31];
      break;
    }
    case 0x50:
      op->key_scale_shift = static_cast<uint8_t>(3 - (v >> 6));
      // Rate codes are byte offsets: entry 2 × AR, stored as 8 × AR; AR 0 is the zero rate. The
      // key-scale shift changed too, so the channel is flagged.
      op->attack_rate = (v & 0x1F) ? 4 * 2 * (v & 0x1F) : kYmZeroRate;
      op->attack_step = rate_entry(chip, op->attack_rate, true, op->key_scale_index);
      if (op->envelope_phase == kEnvAttack) op->envelope_step = op->attack_step;
      mark_refresh(ch);
      break;
    case 0x60:
      op->decay_rate = (v & 0x1F) ? 4 * 2 * (v & 0x1F) : kYmZeroRate;
      op->decay_step = rate_entry(chip, op->decay_rate, false, op->key_scale_index);
      if (op->envelope_phase == kEnvDecay) op->envelope_step = op->decay_step;
      break;
    case 0x70:
      op->sustain_rate = (v & 0x1F) ? 4 * 2 * (v & 0x1F) : kYmZeroRate;
      op->sustain_step = rate_entry(chip, op->sustain_rate, false, op->key_scale_index);
      if (op->envelope_phase == kEnvSustain) op->envelope_step = op->sustain_step;
      break;
    case 0x80:
      op->sustain_level = sustain_level_entry(v >> 4);
      // Release has no zero rate: entry 4 × RR + 2, so RR 15 is entry 62.
      op->release_rate = 4 * (4 * (v & 0xF) + 2);
      op->release_step = rate_entry(chip, op->release_rate, false, op->key_scale_index);
      if (op->envelope_phase == kEnvRelease) op->envelope_step = op->release_step;
      break;
    case 0x90: op->ssg_eg = static_cast<uint8_t>(v & 0xF); break;
    case 0xA0:
      switch (r & 0x0C) {
        case 0x0:
          // Uses the high byte latched by 0xA4-0xA6, so the high byte must be written before the
          // low byte.
          set_frequency(chip, ch->latched_high, v, &ch->phase_base, &ch->key_code);
          mark_refresh(ch);
          break;
        case 0x4: ch->latched_high = static_cast<uint8_t>(v & 0x3F); break;
        case 0x8:
          if (port_b) break;
          {
            uint32_t base = 0;
            // Channel 3 per-slot frequencies (0xA8-0xAA, port A only), using the high bytes
            // latched by 0xAC-0xAE; r & 3 selects the slot.
            set_frequency(chip, chip->ch3_slot_high[r & 3], v, &base, &chip->ch3_slot_key_code[r & 3]);
            chip->ch3_slot_base[r & 3] = static_cast<int32_t>(base);
            mark_refresh(&chip->channels[2]);
          }
          break;
        default:
          if (port_b) break;
          chip->ch3_slot_high[r & 3] = static_cast<uint8_t>(v & 0x3F);
          break;
      }
      break;
    case 0xB0:
      if ((r & 0x0C) == 0) {
        ch->algorithm = static_cast<uint8_t>(v & 7);
        const int f = (v >> 3) & 7;
        // Feedback 1-7 becomes shift 7-1, so a larger value feeds back more; 0 turns feedback off.
        ch->feedback_shift = static_cast<uint8_t>(f ? 8 - f : 0);
        fm_setup_connection(ch);
      } else if ((r & 0x0C) == 4 && (chip->type & 4)) {
        ch->pan = static_cast<uint8_t>((v >> 6) & 3);
        ch->op[1].pan_bytes[0] = static_cast<uint8_t>(v & 3);
        ch->op[1].pan_bytes[1] = static_cast<uint8_t>((v >> 4) & 7);
        fm_setup_connection(ch);
      }
      break;
    default: break;
  }
}

void fm_key_on_off(Ym2610State* chip, int v) {
  // Register 0x28 value: bits 0-1 channel, bit 2 port B (channels 3-5 when type bit 3 is set).
  int c = v & 3;
  if (c == 3) return;
  if ((v & 4) && (chip->type & 8)) c += 3;
  // In CSM mode channel 3 is keyed only by fm_csm_key_on.
  if (c == 2 && (chip->mode & 0x80)) return;
  FmChannel* ch = &chip->channels[c];
  // Bits 4-7 drive S1, S2, S3, S4: register-order operators 0, 2, 1, 3.
  static constexpr int kOperatorOfBit[4] = {0, 2, 1, 3};
  for (int b = 0; b < 4; ++b) {
    if (v & (0x10 << b)) fm_key_on(ch, kOperatorOfBit[b]);
    else fm_key_off(ch, kOperatorOfBit[b]);
  }
}

// ---- per-sample synthesis --------------------------------------------------------

namespace {

// Runs once per operator per sample: it advances the phase and envelope, then moves attack to
// decay, decay to sustain, and sustain or release to the idle level when the end is reached. A
// sustaining operator keeps its phase at the off level; only release becomes off. The result is
// the attenuation, where 4095 and up is silent.
inline int32_t envelope_step(FmOperator& op) {
  op.phase += static_cast<uint32_t>(op.phase_step);
  op.envelope_counter += op.envelope_step;
  if (op.envelope_counter >= op.envelope_end) {
    switch (op.envelope_phase) {
      case kEnvAttack:
        op.envelope_phase = kEnvDecay;
        op.envelope_counter = kEnvelopeDecayStart;
        op.envelope_end = op.sustain_level;
        op.envelope_step = op.decay_step;
        break;
      case kEnvDecay:
        op.envelope_phase = kEnvSustain;
        op.envelope_counter = op.sustain_level;
        op.envelope_end = kEnvelopeOff;
        op.envelope_step = op.sustain_step;
        break;
      case kEnvSustain:
      case kEnvRelease:
        if (op.envelope_phase == kEnvRelease) op.envelope_phase = kEnvOff;
        op.envelope_counter = kEnvelopeOff;
        op.envelope_end = kEnvelopeOff + 1;
        op.envelope_step = 0;
        break;
      default: break;
    }
  }
  return fm_envelope_curve[op.envelope_counter >> 16] + op.effective_total_level;
}

// Phase bits 13-23 select one of 2048 sine entries; adding the attenuation in the log domain and
// reading the total-level table gives a signed linear value.
inline int32_t operator_output(const int32_t* tl, uint32_t phase, int32_t attenuation) {
  return tl[fm_sine_table[(phase >> 13) & 0x7FF] + attenuation];
}

inline void calc_channel(FmChannel* ch, const int32_t* tl) {
  int32_t* bus = fm_bus;
  // Links are per channel: cleared here, written by earlier operators and read by later ones,
  // which is why the order is S1, S2, S3, S4.
  bus[5] = bus[6] = bus[7] = 0;
  FmOperator* o = ch->op;
  int32_t a = envelope_step(o[0]);
  if (a < 4095) {
    int32_t out;
    const int shift = ch->feedback_shift;
    if (shift == 0) {
      out = operator_output(tl, o[0].phase, a);
    } else {
      const int32_t previous = ch->s1_previous;
      // Feedback shifts the phase by S1's previous output >> shift, and the output is the average
      // of the new and previous values.
      const int32_t fresh = operator_output(tl, o[0].phase + static_cast<uint32_t>(previous >> shift), a);
      ch->s1_previous = fresh;
      out = (fresh + previous) / 2;
    }
    if (ch->target[0] == kFmConnectNone) bus[5] = bus[6] = bus[7] = out;
    else bus[ch->target[0]] += out;
  }
  a = envelope_step(o[2]);  // S2, modulated by L1
  // Link sums are added straight to the phase as unsigned values, so negative modulation wraps.
  if (a < 4095) bus[ch->target[1]] += operator_output(tl, o[2].phase + static_cast<uint32_t>(bus[5]), a);
  a = envelope_step(o[1]);  // S3, modulated by L2
  if (a < 4095) bus[ch->target[2]] += operator_output(tl, o[1].phase + static_cast<uint32_t>(bus[6]), a);
  a = envelope_step(o[3]);  // S4, modulated by L3
  if (a < 4095) bus[ch->target[3]] += operator_output(tl, o[3].phase + static_cast<uint32_t>(bus[7]), a);
}

void refresh_channel(Ym2610State* chip, FmChannel* ch) {
  // Only channels flagged by mark_refresh are recomputed.
  if (ch->op[0].phase_step != -1) return;
  for (FmOperator& op : ch->op) fm_refresh_slot(chip, &op, ch->phase_base, ch->key_code);
}

void refresh_channel3(Ym2610State* chip) {
  FmChannel* ch = &chip->channels[2];
  // With mode bits 6-7 clear, channel 3 uses one frequency for all operators.
  if ((chip->mode & 0xC0) == 0) {
    refresh_channel(chip, ch);
    return;
  }
  if (ch->op[0].phase_step != -1) return;
  // Per-slot mode: slot 1 drives S1, slot 2 drives S2, slot 0 drives S3, and S4 keeps the
  // channel's own frequency.
  fm_refresh_slot(chip, &ch->op[0], static_cast<uint32_t>(chip->ch3_slot_base[1]),
                  chip->ch3_slot_key_code[1]);
  fm_refresh_slot(chip, &ch->op[2], static_cast<uint32_t>(chip->ch3_slot_base[2]),
                  chip->ch3_slot_key_code[2]);
  fm_refresh_slot(chip, &ch->op[1], static_cast<uint32_t>(chip->ch3_slot_base[0]),
                  chip->ch3_slot_key_code[0]);
  fm_refresh_slot(chip, &ch->op[3], ch->phase_base, ch->key_code);
}

inline int32_t mix_value(int64_t sum) {
  // Scales to two thirds, then clamps. Example: 3,000,000 becomes 2,000,000.
  int64_t v = sum / 3 * 2;
  if (v > 0x7FFF000) v = 0x7FFF000;
  if (v < -0x8000000) v = -0x8000000;
  return static_cast<int32_t>(v);
}

template <bool kSixteen, bool kStereo>
void mix_fm(Ym2610State* chip, void* buffer, int n, bool fm_on) {
  FmChannel* ch2 = &chip->channels[1];
  FmChannel* ch3 = &chip->channels[2];
  FmChannel* ch5 = &chip->channels[4];
  FmChannel* ch6 = &chip->channels[5];
  const int32_t* tl = fm_tl_table;
  for (int i = 0; i < n; ++i) {
    // Sum 0 (pan 0) is never heard; clearing it too keeps it from growing without bound.
    fm_bus[1] = fm_bus[2] = fm_bus[3] = fm_bus[4] = 0;
    if (fm_on) {
      calc_channel(ch2, tl);
      calc_channel(ch3, tl);
      calc_channel(ch5, tl);
      calc_channel(ch6, tl);
    }
    // Bus indices 2, 3 and 4 are pan 1 (right), pan 2 (left) and pan 3 (both).
    const int64_t right = fm_bus[2], left = fm_bus[3], both = fm_bus[4];
    if constexpr (kStereo) {
      const int32_t vl = mix_value(left + both);
      const int32_t vr = mix_value(both + right);
      if constexpr (kSixteen) {
        int16_t* s = static_cast<int16_t*>(buffer) + 2 * i;
        // 16-bit: the mix value >> 12, clamped to ±32760.
        s[0] = static_cast<int16_t>(fm_clamp(s[0] + (vl >> 12), 32760, -32760));
        s[1] = static_cast<int16_t>(fm_clamp(s[1] + (vr >> 12), 32760, -32760));
      } else {
        uint8_t* s = static_cast<uint8_t*>(buffer) + 2 * i;
        // 8-bit: bytes so far are signed; the value >> 20 is added, clamped to ±127, and the 128
        // bias makes the final unsigned sample. This runs even with FM off, so the conversion
        // always happens.
        s[0] = static_cast<uint8_t>(fm_clamp(static_cast<int8_t>(s[0]) + (vl >> 20), 127, -127) + 128);
        s[1] = static_cast<uint8_t>(fm_clamp(static_cast<int8_t>(s[1]) + (vr >> 20), 127, -127) + 128);
      }
    } else {
      const int32_t v = mix_value(left + right + both);
      if constexpr (kSixteen) {
        int16_t* s = static_cast<int16_t*>(buffer) + i;
        *s = static_cast<int16_t>(fm_clamp(*s + (v >> 12), 32760, -32760));
      } else {
        uint8_t* s = static_cast<uint8_t*>(buffer) + i;
        *s = static_cast<uint8_t>(fm_clamp(static_cast<int8_t>(*s) + (v >> 20), 127, -127) + 128);
      }
    }
  }
}

// A block restored from a saved state is outside input: bring every field that
// indexes a table or bounds a loop back into its range before rendering.
void keep_in_range(Ym2610State* chip) {
  for (FmChannel& ch : chip->channels) {
    // These masks and clamps keep bus indices within 0-7, shifts within 0-7, and envelope indices
    // inside the curve.
    for (uint32_t& target : ch.target) target &= 7;
    ch.feedback_shift &= 7;
    ch.s1_previous = fm_clamp(ch.s1_previous, 67108863, -67108863);
    for (FmOperator& op : ch.op) {
      op.total_level = fm_clamp(op.total_level, 4095, 0);
      op.sustain_level = fm_clamp(op.sustain_level, 0x1F800000, kEnvelopeDecayStart);
      op.attack_step = fm_clamp(op.attack_step, 0x0FFFFFFF, 0);
      op.decay_step = fm_clamp(op.decay_step, 0x0FFFFFFF, 0);
      op.sustain_step = fm_clamp(op.sustain_step, 0x0FFFFFFF, 0);
      op.release_step = fm_clamp(op.release_step, 0x0FFFFFFF, 0);
      op.key_scale_shift &= 3;
      if (op.envelope_phase > kEnvAttack) op.envelope_phase = kEnvOff;
      op.envelope_counter = fm_clamp(op.envelope_counter, kEnvelopeOff, 0);
      op.envelope_end = fm_clamp(op.envelope_end, kEnvelopeOff + 1, 0);
      op.envelope_step = fm_clamp(op.envelope_step, 0x0FFFFFFF, 0);
      op.effective_total_level = fm_clamp(op.effective_total_level, 4095, 0);
      if (op.envelope_phase == kEnvOff) {
        op.envelope_counter = kEnvelopeOff;
        op.envelope_end = kEnvelopeOff + 1;
        op.envelope_step = 0;
      }
    }
  }
  // ADPCM-A step indices are kept to 0-768 and the ADPCM-B step size to 127-24576.
  for (int i = 0; i < 6; ++i) chip->adpcm[i].step_index = fm_clamp(chip->adpcm[i].step_index, 768, 0);
  chip->adpcm[6].step_index = fm_clamp(chip->adpcm[6].step_index, 24576, 127);
}

void render_block(Ym2610State* chip, uint8_t* buffer, int n) {
  keep_in_range(chip);
  const bool sixteen = ym2610_output_16bit;
  const bool stereo = ym2610_output_stereo;
  const uint32_t flags = sound_flags;
  const size_t bytes = static_cast<size_t>(n) * (sixteen ? 2 : 1) * (stereo ? 2 : 1);
  if ((flags & SOUND_FLAG_CHIP_PARTS) == 0) {
    // Silence in the stream's format: 0 for 16-bit signed, 0x80 for 8-bit unsigned.
    std::memset(buffer, sixteen ? 0 : 0x80, bytes);
    return;
  }
  const bool fm_on = (flags & SOUND_FLAG_FM) != 0;
  if (fm_on) {
    // The SSG writes the block first, so no clear is needed; ADPCM and FM then add to it.
    if (sixteen) ssg_update16(chip->chip_index, reinterpret_cast<int16_t*>(buffer), n, stereo);
    else ssg_update8(chip->chip_index, reinterpret_cast<int8_t*>(buffer), n, stereo);
  } else {
    // Zero even for 8-bit output, since mix_fm adds the 128 bias at the end.
    std::memset(buffer, 0, bytes);
  }
  if (flags & SOUND_FLAG_ADPCM) adpcm_mix(chip, buffer, n);
  // Refreshing before the loop gives every sample in the block the latest frequencies and rates.
  refresh_channel(chip, &chip->channels[1]);
  refresh_channel3(chip);
  refresh_channel(chip, &chip->channels[4]);
  refresh_channel(chip, &chip->channels[5]);
  if (sixteen) {
    if (stereo) mix_fm<true, true>(chip, buffer, n, fm_on);
    else mix_fm<true, false>(chip, buffer, n, fm_on);
  } else {
    if (stereo) mix_fm<false, true>(chip, buffer, n, fm_on);
    else mix_fm<false, false>(chip, buffer, n, fm_on);
  }
  // The bus after the block's last sample is kept in the module copies (the link sums go with the
  // machine state).
  for (int i = 0; i < 4; ++i) fm_output_sums[i] = fm_bus[1 + i];
  for (int i = 0; i < 3; ++i) fm_link_sums[i] = fm_bus[5 + i];
}

}  // namespace

void ym2610_update(int, void* buffer, int n) {
  Ym2610State* chip = ym2610_chip;
  // The chip argument is ignored; ym2610_chip is always used.
  if (!buffer || n <= 0) return;
  if (!chip || !fm_tl_table) {
    // No chip (a failed start): silence in the stream's format, nothing else.
    const size_t frame_bytes = (ym2610_output_16bit ? 2 : 1) * (ym2610_output_stereo ? 2 : 1);
    std::memset(buffer, ym2610_output_16bit ? 0 : 0x80, static_cast<size_t>(n) * frame_bytes);
    return;
  }
  // The ADPCM mix buffers hold one frame; longer requests run in pieces.
  const int chunk = adpcm_mix_capacity > 0 ? adpcm_mix_capacity : 1;
  const size_t frame_bytes = (ym2610_output_16bit ? 2 : 1) * (ym2610_output_stereo ? 2 : 1);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const int part = n < chunk ? n : chunk;
    render_block(chip, out, part);
    // Advances by whole frames: 4 bytes for 16-bit stereo, 1 for 8-bit mono.
    out += static_cast<size_t>(part) * frame_bytes;
    n -= part;
  }
}
