// The sound chip's part of a saved machine state: the chip block and the SSG
// record in their stored forms, followed by the re-encoded references. One walker
// both writes and reads each layout, field by field, little-endian.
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
#include <cstring>

#include "sound/ym2610.h"
#include "sound/ym2610_internal.h"

namespace {

class Walker {
 public:
  Walker(uint8_t* out) : out_(out) {}
  Walker(const uint8_t* in) : in_(in) {}
  size_t position() const { return at_; }

  void u8(uint8_t& v) {
    if (out_) out_[at_] = v;
    else v = in_[at_];
    at_ += 1;
  }
  void i8(int8_t& v) {
    uint8_t b = static_cast<uint8_t>(v);
    u8(b);
    v = static_cast<int8_t>(b);
  }
  void u32(uint32_t& v) {
    if (out_) {
      for (int k = 0; k < 4; ++k) out_[at_ + k] = static_cast<uint8_t>(v >> (8 * k));
    } else {
      v = uint32_t(in_[at_]) | uint32_t(in_[at_ + 1]) << 8 | uint32_t(in_[at_ + 2]) << 16 |
          uint32_t(in_[at_ + 3]) << 24;
    }
    at_ += 4;
  }
  void i32(int32_t& v) {
    uint32_t u = static_cast<uint32_t>(v);
    u32(u);
    v = static_cast<int32_t>(u);
  }
  void f64(double& v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint32_t lo = uint32_t(bits), hi = uint32_t(bits >> 32);
    u32(lo);
    u32(hi);
    bits = uint64_t(hi) << 32 | lo;
    std::memcpy(&v, &bits, 8);
  }
  // Gaps are written as zeros and skipped when reading.
  void gap(size_t n) {
    if (out_) std::memset(out_ + at_, 0, n);
    at_ += n;
  }
  template <typename T, size_t N>
  void each(T (&array)[N]) {
    for (T& v : array) field(v);
  }
  void field(uint8_t& v) { u8(v); }
  void field(uint32_t& v) { u32(v); }
  void field(int32_t& v) { i32(v); }

 private:
  uint8_t* out_ = nullptr;
  const uint8_t* in_ = nullptr;
  size_t at_ = 0;
};

void walk_operator(Walker& w, FmOperator& op) {
  w.u32(op.detune_row);
  w.u32(op.reserved0);
  w.i32(op.total_level);
  w.i32(op.effective_total_level);
  w.u8(op.key_scale_shift);
  w.gap(3);
  w.i32(op.attack_rate);
  w.i32(op.decay_rate);
  w.i32(op.sustain_rate);
  w.i32(op.sustain_level);
  w.i32(op.release_rate);
  w.u8(op.ssg_eg);
  w.u8(op.key_scale_index);
  w.gap(2);
  w.i32(op.multiple);
  w.u32(op.phase);
  w.i32(op.phase_step);
  w.u8(op.envelope_phase);
  w.gap(3);
  w.i32(op.envelope_counter);
  w.i32(op.envelope_end);
  w.i32(op.envelope_step);
  w.i32(op.attack_step);
  w.i32(op.decay_step);
  w.i32(op.sustain_step);
  w.i32(op.release_step);
  w.each(op.pan_bytes);
  w.gap(2);
}

void walk_channel(Walker& w, FmChannel& ch) {
  for (FmOperator& op : ch.op) walk_operator(w, op);
  w.u8(ch.pan);
  w.u8(ch.algorithm);
  w.u8(ch.feedback_shift);
  w.gap(1);
  w.i32(ch.s1_previous);
  w.each(ch.target);
  w.u32(ch.phase_base);
  w.u8(ch.latched_high);
  w.u8(ch.key_code);
  w.gap(2);
}

void walk_adpcm(Walker& w, AdpcmChannel& a) {
  w.u8(a.playing);
  w.u8(a.end_flag_bit);
  w.u8(a.last_byte);
  w.gap(1);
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

void walk_block(Walker& w, Ym2610State& s) {
  w.u8(s.type);
  w.u8(s.chip_index);
  w.gap(2);
  w.u32(s.reserved4);
  w.i32(s.clock);
  w.i32(s.rate);
  w.i32(s.frequency_base);
  w.gap(4);
  w.f64(s.timer_base);
  w.u8(s.address_a);
  w.u8(s.irq_state);
  w.u8(s.irq_mask);
  w.u8(s.status);
  w.u32(s.mode);
  w.i32(s.timer_a_value);
  w.i32(s.timer_a_count);
  w.u8(s.timer_b_value);
  w.gap(3);
  w.i32(s.timer_b_count);
  w.each(s.reserved56);
  for (auto& row : s.detune) w.each(row);
  w.each(s.attack_table);
  w.each(s.decay_table);
  w.each(s.reserved1840);
  w.u32(s.timer_handler);
  w.u32(s.irq_handler);
  w.u8(s.timer_model);
  w.gap(3);
  w.u32(s.reserved1860);
  w.each(s.ch3_slot_base);
  w.each(s.ch3_slot_high);
  w.each(s.ch3_slot_key_code);
  w.gap(2);
  w.u32(s.channel_array);
  w.each(s.fnum_table);
  for (FmChannel& ch : s.channels) walk_channel(w, ch);
  w.u32(s.address_b);
  w.u32(s.adpcm_b_rom);
  w.u32(s.adpcm_a_rom);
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
  w.gap(6);
}

void walk_ssg(Walker& w, SsgChip& s) {
  w.u32(s.reserved);
  w.i32(s.rate);
  w.u32(s.port_a_read);
  w.u32(s.port_b_read);
  w.u32(s.port_a_write);
  w.u32(s.port_b_write);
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

// The references after the two records, in either direction.
void walk_references(Walker& w, Ym2610State& s, int connection_channels) {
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
  for (int32_t& sum : fm_link_sums) w.i32(sum);
  uint32_t reserved = 0;
  w.u32(reserved);
  for (FmChannel& ch : s.channels) {
    for (FmOperator& op : ch.op) {
      w.u32(op.detune_row);
      w.i32(op.attack_rate);
      w.i32(op.decay_rate);
      w.i32(op.sustain_rate);
      w.i32(op.release_rate);
    }
  }
}

}  // namespace

size_t ym2610_save_image(uint8_t* out) {
  Ym2610State* chip = ym2610_chip;
  if (!chip || !out) return 0;
  Walker w(out);
  walk_block(w, *chip);
  walk_ssg(w, ssg_chips[0]);
  walk_references(w, *chip, 6);
  return w.position();
}

size_t ym2610_load_image(const uint8_t* in, size_t length, int older_layout) {
  Ym2610State* chip = ym2610_chip;
  const size_t needed = older_layout ? kYm2610ImageSizeOlder : kYm2610ImageSize;
  if (!chip || !in || length < needed) return 0;
  // Connections of the channels the image does not describe stay as they are.
  uint32_t kept[6][4];
  for (int c = 0; c < 6; ++c) std::memcpy(kept[c], chip->channels[c].target, sizeof kept[c]);
  Walker w(in);
  walk_block(w, *chip);
  for (int c = 0; c < 6; ++c) std::memcpy(chip->channels[c].target, kept[c], sizeof kept[c]);
  walk_ssg(w, ssg_chips[0]);
  walk_references(w, *chip, older_layout ? 1 : 6);
  // References that are never taken from a file.
  chip->timer_handler = chip->irq_handler = chip->channel_array = 0;
  chip->adpcm_a_rom = chip->adpcm_b_rom = 0;
  chip->adpcm_a_tl_base &= ~3u;
  if (chip->adpcm_a_tl_base > (16384 - 32 * 32) * 4) chip->adpcm_a_tl_base = 2016 * 4;
  ssg_chips[0].port_a_read = ssg_chips[0].port_b_read = 0;
  ssg_chips[0].port_a_write = ssg_chips[0].port_b_write = 0;
  return w.position();
}
