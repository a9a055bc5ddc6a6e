// The sound chip's part of a saved machine state: the chip block and the SSG
// record in their stored forms, followed by the re-encoded references. One walk
// both writes and reads each layout, field by field, little-endian; a record read
// from a file is checked whole before it replaces the live chip.
//
// Offsets within the image (kYm2610ImageSize bytes):
//       0  13,368  chip block (Ym2610State, see ym2610.h for the field offsets)
//   13368     248  SSG record (SsgChip)
//   13616       4  ADPCM-A total-level reference: byte offset in the total-level table
//   13620       7  output-sum index of the seven ADPCM channels
//   13627      24  FM connection codes, four per channel 1-6 (4 bytes, channel 1 only, in the older layout)
//   13651      12  link sums L1-L3
//   13663       4  reserved
//   13667     480  per operator of channels 1-6: detune, attack, decay, sustain, release byte offsets
//   14147          end (20 bytes less in the older layout)
#include <cmath>
#include <cstring>

#include "sound/sound_device.h"
#include "sound/ym2610.h"
#include "sound/ym2610_internal.h"
#include "z80/sched.h"

static_assert(sizeof(Ym2610State) + sizeof(SsgChip) + 4 + 7 + 24 + 12 + 4 + 480 == kYm2610ImageSize);
static_assert(kYm2610ImageSize - kYm2610ImageSizeOlder == 20);

namespace {

template <class W>
void walk_operator(W& w, FmOperator& op) {
  w.u32(op.detune_row);
  w.u32(op.reserved0);
  w.i32(op.total_level);
  w.i32(op.effective_total_level);
  w.u8(op.key_scale_shift);
  w.zeros(3);
  w.i32(op.attack_rate);
  w.i32(op.decay_rate);
  w.i32(op.sustain_rate);
  w.i32(op.sustain_level);
  w.i32(op.release_rate);
  w.u8(op.ssg_eg);
  w.u8(op.key_scale_index);
  w.zeros(2);
  w.i32(op.multiple);
  w.u32(op.phase);
  w.i32(op.phase_step);
  w.u8(op.envelope_phase);
  w.zeros(3);
  w.i32(op.envelope_counter);
  w.i32(op.envelope_end);
  w.i32(op.envelope_step);
  w.i32(op.attack_step);
  w.i32(op.decay_step);
  w.i32(op.sustain_step);
  w.i32(op.release_step);
  w.each(op.pan_bytes);
  w.zeros(2);
}

template <class W>
void walk_channel(W& w, FmChannel& ch) {
  for (FmOperator& op : ch.op) walk_operator(w, op);
  w.u8(ch.pan);
  w.u8(ch.algorithm);
  w.u8(ch.feedback_shift);
  w.zeros(1);
  w.i32(ch.s1_previous);
  // The block holds the connection codes; the references after the records are the ones read.
  if constexpr (W::kReading) w.zeros(sizeof ch.target);
  else w.each(ch.target);
  w.u32(ch.phase_base);
  w.u8(ch.latched_high);
  w.u8(ch.key_code);
  w.zeros(2);
}

template <class W>
void walk_adpcm(W& w, AdpcmChannel& a) {
  w.u8(a.playing);
  w.u8(a.end_flag_bit);
  w.u8(a.last_byte);
  w.zeros(1);
  w.u32(a.nibble_address);
  w.u32(a.fraction);
  w.u32(a.step);
  w.u32(a.start);
  w.u32(a.end);
  w.u32(a.delta_n);
  w.u32(a.level);
  w.i32(a.volume);
  w.u32(a.target);
  w.i32(a.accumulator);
  w.i32(a.step_index);
  w.i32(a.output_value);
  w.i32(a.slope_factor);
  w.i32(a.midpoint);
  w.i32(a.slope);
}

// The channel array, the two handlers and the two ROM fields are references: stored as 0 and
// never taken from a file.
template <class W>
void walk_block(W& w, Ym2610State& s) {
  w.u8(s.type);
  w.u8(s.chip_index);
  w.zeros(2);
  w.u32(s.reserved4);
  w.i32(s.clock);
  w.i32(s.rate);
  w.i32(s.frequency_base);
  w.zeros(4);
  w.f64(s.timer_base);
  w.u8(s.address_a);
  w.u8(s.irq_state);
  w.u8(s.irq_mask);
  w.u8(s.status);
  w.u32(s.mode);
  w.i32(s.timer_a_value);
  w.i32(s.timer_a_count);
  w.u8(s.timer_b_value);
  w.zeros(3);
  w.i32(s.timer_b_count);
  w.each(s.reserved56);
  for (auto& row : s.detune) w.each(row);
  w.each(s.attack_table);
  w.each(s.decay_table);
  w.each(s.reserved1840);
  w.zeros(8);  // timer handler, IRQ handler
  w.u8(s.timer_model);
  w.zeros(3);
  w.u32(s.reserved1860);
  w.each(s.ch3_slot_base);
  w.each(s.ch3_slot_high);
  w.each(s.ch3_slot_key_code);
  w.zeros(2);
  w.zeros(4);  // channel array
  w.each(s.fnum_table);
  for (FmChannel& ch : s.channels) walk_channel(w, ch);
  w.u32(s.address_b);
  w.zeros(8);  // ADPCM-B and ADPCM-A ROMs
  w.u32(s.adpcm_b_size);
  w.u32(s.adpcm_a_size);
  w.u32(s.adpcm_a_tl_base);
  for (AdpcmChannel& a : s.adpcm) walk_adpcm(w, a);
  w.each(s.adpcm_b_regs);
  w.each(s.adpcm_a_regs);
  w.u32(s.adpcm_b_control);
  w.u32(s.adpcm_b_control2);
  w.u32(s.adpcm_b_address_shift);
  w.u32(s.adpcm_a_last_key);
  w.u32(s.reserved13352);
  w.u32(s.adpcm_a_address_shift);
  w.u8(s.end_flags);
  w.u8(s.end_flag_mask);
  w.zeros(6);
}

// The four port callbacks are stored as 0 and never taken from a file.
template <class W>
void walk_ssg(W& w, SsgChip& s) {
  w.u32(s.reserved);
  w.i32(s.rate);
  w.zeros(16);
  w.u32(s.selected_register);
  w.each(s.registers);
  w.i32(s.step);
  w.each(s.period);
  w.each(s.counter);
  w.each(s.volume);
  w.each(s.envelope_mode);
  w.each(s.output);
  w.u8(s.noise_output);
  w.i8(s.envelope_position);
  w.u8(s.hold);
  w.u8(s.alternate);
  w.u8(s.attack);
  w.u8(s.holding);
  w.i32(s.noise_generator);
  w.each(s.volume_table);
}

// The references after the two records. Codes read from a file are brought into their range
// as the format defines: the pan code by its low two bits, a connection code above 7 as none.
template <class W>
void walk_references(W& w, Ym2610State& s, int32_t (&link_sums)[3], int connection_channels) {
  w.u32(s.adpcm_a_tl_base);
  for (AdpcmChannel& a : s.adpcm) {
    uint8_t code = static_cast<uint8_t>(a.target & 3);
    w.u8(code);
    a.target = code & 3u;
  }
  for (int c = 0; c < connection_channels; ++c) {
    for (uint32_t& target : s.channels[c].target) {
      uint8_t code = static_cast<uint8_t>(target);
      w.u8(code);
      target = (code & 0x0F) > 7 ? kFmConnectNone : (code & 0x0F);
    }
  }
  w.each(link_sums);
  w.zeros(4);
  for (FmChannel& ch : s.channels) {
    for (FmOperator& op : ch.op) {
      w.u32(op.detune_row);
      w.i32(op.attack_rate);
      w.i32(op.decay_rate);
      w.i32(op.sustain_rate);
      w.i32(op.release_rate);
    }
  }
  // The total-level reference addresses a whole table entry.
  s.adpcm_a_tl_base &= ~3u;
}

// ---- checks of a record read from a file -------------------------------------------------------

bool within(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

// A rate reference: a whole entry of its 94-entry table, or the zero-rate table where allowed.
bool rate_offset_valid(int32_t offset, bool zero_rate_allowed) {
  if (offset == kYmZeroRate) return zero_rate_allowed;
  return offset >= 0 && offset % 4 == 0 && offset / 4 < 94;
}

bool operator_valid(const FmOperator& op) {
  const bool ranges =
      op.detune_row % 128 == 0 && op.detune_row / 128 < 8 && within(op.total_level, 0, 4095) &&
      within(op.effective_total_level, 0, 4095) && op.key_scale_shift <= 3 && op.key_scale_index <= 31 &&
      rate_offset_valid(op.attack_rate, true) && rate_offset_valid(op.decay_rate, true) &&
      rate_offset_valid(op.sustain_rate, true) && rate_offset_valid(op.release_rate, false) &&
      within(op.sustain_level, kEnvelopeDecayStart, kSustainLevelLast) && within(op.multiple, 0, 30) &&
      op.envelope_phase <= kEnvAttack && within(op.envelope_counter, 0, kEnvelopeOff) &&
      within(op.envelope_end, 0, kEnvelopeOff + 1);
  if (!ranges) return false;
  for (int32_t step : {op.envelope_step, op.attack_step, op.decay_step, op.sustain_step, op.release_step})
    if (!within(step, 0, kEnvelopeStepMax)) return false;
  // An operator that is off stands still (its counter stays on the curve's last entry).
  return op.envelope_phase != kEnvOff || op.envelope_step == 0;
}

bool channel_valid(const FmChannel& ch) {
  for (const FmOperator& op : ch.op)
    if (!operator_valid(op)) return false;
  for (uint32_t target : ch.target)
    if (target > kFmConnectLink1 + 2) return false;
  return ch.pan <= 3 && ch.algorithm <= 7 && ch.feedback_shift <= 7 &&
         within(ch.s1_previous, -kFmOutputMax, kFmOutputMax) && ch.latched_high <= 0x3F && ch.key_code <= 31;
}

// ADPCM channel i (6 = ADPCM-B) against the sample ROM it plays from.
bool adpcm_valid(const AdpcmChannel& a, int i, uint32_t rom_size) {
  const bool b = i == 6;
  const bool ranges =
      a.playing <= 1 && a.end_flag_bit == (b ? 0x80 : 1 << i) && a.level <= 31 && a.target <= 3 &&
      within(a.volume, 0, b ? 255 * 16 : 65535) &&
      within(a.accumulator, b ? -32768 : kAdpcmAAccumulatorMin, b ? 32767 : kAdpcmAAccumulatorMax) &&
      within(a.step_index, b ? 127 : 0, b ? 24576 : 768) &&
      within(a.output_value, b ? -kAdpcmBOutputLimit : kAdpcmAAccumulatorMin * 65535,
             b ? kAdpcmBOutputLimit : -kAdpcmAAccumulatorMin * 65535) &&
      within(a.slope_factor, 0, 65535) && within(a.midpoint, -32768, 32767) &&
      within(a.slope, -kAdpcmBOutputLimit, kAdpcmBOutputLimit);
  if (!ranges) return false;
  // End addresses are kept inside the ROM; a channel plays only from inside it.
  if (rom_size != 0 && a.end >= rom_size) return false;
  if (a.playing && (rom_size == 0 || a.start >= rom_size || a.nibble_address / 2 > rom_size)) return false;
  return true;
}

bool ssg_valid(const SsgChip& s, const SsgChip& live) {
  static constexpr uint8_t kRegisterMasks[16] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF,
                                                 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};
  if (s.rate != live.rate || s.step != live.step || s.step < 2 || s.selected_register > 15) return false;
  for (int r = 0; r < 16; ++r)
    if (s.registers[r] & ~kRegisterMasks[r]) return false;
  // Periods are register values times the step (the envelope's shortest is half a step);
  // counters stay above 0 and within a period and two blocks of output time.
  const int64_t longest = int64_t(0xFFFF) * s.step;
  for (int i = 0; i < 5; ++i)
    if (!within(s.period[i], s.step / 2, longest) || !within(s.counter[i], 1, longest + 0x2000000))
      return false;
  for (int32_t v : s.volume)
    if (!within(v, 0, 32767)) return false;
  for (int32_t v : s.volume_table)
    if (!within(v, 0, 32767)) return false;
  for (int c = 0; c < 3; ++c)
    if (s.envelope_mode[c] > 1 || s.output[c] > 1) return false;
  return (s.noise_output == 0 || s.noise_output == 0xFF) && within(s.envelope_position, 0, 31) &&
         s.hold <= 1 && (s.alternate <= 1 || s.alternate == 0x1F) && (s.attack == 0 || s.attack == 0x1F) &&
         s.holding <= 1 && within(s.noise_generator, 0, 0x3FFFF);
}

}  // namespace

template <class W>
void ym2610_walk_image(W& w, Ym2610Saved& saved, int connection_channels) {
  walk_block(w, saved.chip);
  walk_ssg(w, saved.ssg);
  walk_references(w, saved.chip, saved.link_sums, connection_channels);
}
template void ym2610_walk_image(LeWriter&, Ym2610Saved&, int);
template void ym2610_walk_image(LeReader&, Ym2610Saved&, int);

bool ym2610_capture(Ym2610Saved& out) {
  if (!ym2610_chip) return false;
  out.chip = *ym2610_chip;
  out.ssg = ssg_chips[0];
  std::memcpy(out.link_sums, fm_link_sums, sizeof out.link_sums);
  return true;
}

void ym2610_restore(const Ym2610Saved& saved) {
  if (!ym2610_chip) return;
  *ym2610_chip = saved.chip;
  ssg_chips[0] = saved.ssg;
  std::memcpy(fm_link_sums, saved.link_sums, sizeof fm_link_sums);
}

bool ym2610_saved_valid(const Ym2610Saved& saved) {
  const Ym2610State* live = ym2610_chip;
  if (!live) return false;
  const Ym2610State& s = saved.chip;
  // The chip's constants and what the running chip derived from them.
  if (s.type != live->type || s.chip_index != live->chip_index || s.clock != live->clock ||
      s.rate != live->rate || s.frequency_base != live->frequency_base || s.timer_model != live->timer_model)
    return false;
  // Every timer count must come due after a positive number of cycles.
  if (!std::isfinite(s.timer_base) ||
      !(std::fabs(s.timer_base - live->timer_base) <= live->timer_base * 1e-9))
    return false;
  // Register 0x27 is kept whole (one byte); only the two timer flags ever show in the status.
  if (s.mode > 0xFF || (s.status & ~3u) != 0) return false;
  if (s.irq_state > 1 || !within(s.timer_a_value, 0, 1023) || !within(s.timer_a_count, 0, 1024) ||
      !within(s.timer_b_count, 0, 4096))
    return false;
  for (int i = 0; i < 94; ++i)
    if (!within(s.attack_table[i], 0, kEnvelopeStepMax) || !within(s.decay_table[i], 0, kEnvelopeStepMax))
      return false;
  for (int k = 0; k < 3; ++k)
    if (s.ch3_slot_high[k] > 0x3F || s.ch3_slot_key_code[k] > 31) return false;
  for (const FmChannel& ch : s.channels)
    if (!channel_valid(ch)) return false;
  // The ADPCM-A level base addresses one of the 64 rows the level register can select.
  if (s.adpcm_a_tl_base > 63 * 32 * 4) return false;
  if (s.adpcm_a_size != adpcm_a_rom_size || s.adpcm_b_size != adpcm_b_rom_size) return false;
  for (int i = 0; i < 7; ++i)
    if (!adpcm_valid(s.adpcm[i], i, i == 6 ? adpcm_b_rom_size : adpcm_a_rom_size)) return false;
  for (uint32_t r : s.adpcm_a_regs)
    if (r > 0xFF) return false;
  for (uint32_t r : s.adpcm_b_regs)
    if (r > 0xFF) return false;
  return ssg_valid(saved.ssg, ssg_chips[0]);
}

bool ym2610_saved_timers_valid(const uint32_t (&timer_ids)[4], const Ym2610Saved& saved,
                               const SchedState& sched) {
  const uint32_t queued = sched.timer_count < kSchedQueueSize ? sched.timer_count : kSchedQueueSize;
  for (uint32_t timer = 0; timer < 2; ++timer) {
    const bool running = (timer == 0 ? saved.chip.timer_a_count : saved.chip.timer_b_count) != 0;
    const uint32_t id = timer_ids[timer];
    const uint32_t parameter = timer << 7;  // chip 0
    int events_of_timer = 0, named = 0;
    for (uint32_t i = 0; i < queued; ++i) {
      const TimerEvent& event = sched.queue[i];
      const bool of_timer = event.callback == ym2610_timer_expired && event.parameter == parameter;
      if (of_timer) ++events_of_timer;
      if (id != 0 && event.id == id) {
        if (!of_timer) return false;
        ++named;
      }
    }
    if (running && (id == 0 || named != 1 || events_of_timer != 1)) return false;
    if (!running && (id != 0 || events_of_timer != 0)) return false;
  }
  return true;
}

size_t ym2610_save_image(uint8_t* out) {
  if (!out) return 0;
  Ym2610Saved saved;
  if (!ym2610_capture(saved)) return 0;
  LeWriter w(out, kYm2610ImageSize);
  ym2610_walk_image(w, saved, 6);
  return w.position();
}

size_t ym2610_load_image(const uint8_t* in, size_t length, int older_layout) {
  const size_t needed = older_layout ? kYm2610ImageSizeOlder : kYm2610ImageSize;
  if (!in || length < needed) return 0;
  Ym2610Saved saved;
  if (!ym2610_capture(saved)) return 0;
  LeReader r(in, needed);
  ym2610_walk_image(r, saved, older_layout ? 1 : 6);
  if (!r.ok() || !ym2610_saved_valid(saved)) return 0;
  ym2610_restore(saved);
  return r.position();
}
