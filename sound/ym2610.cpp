// The chip's outside: start and stop, the Z80 entry points, register dispatch,
// status and IRQ line, mode registers and the two timers on the event queue;
// and the state block's life cycle.
#include "sound/ym2610.h"

#include <cstdlib>
#include <cstring>

#include "common/heap.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610_internal.h"
#include "z80/sched.h"
#include "z80/z80.h"

SoundChipInterface ym2610_interface = {1,       8000000, 100,     nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, 0,       0};

// The single state block, null until ym2610_init succeeds. Every entry point below returns 0 or
// does nothing while it is null.
Ym2610State* ym2610_chip = nullptr;
int ym2610_stream = -1;
// Holds the scheduler ids of queued timer events, with 0 meaning none. Only slots 0 and 1 are
// cleared by ym2610_clear_timer_ids and ym2610_shutdown; they belong to chip index 0, the only
// index ym2610_init assigns.
uint32_t ym2610_timer_ids[4] = {};

// Both halves come from one allocation of 2 × capacity entries, and the right half points into it.
// Free only the left pointer.
int32_t* adpcm_mix_left = nullptr;
int32_t* adpcm_mix_right = nullptr;
int32_t adpcm_mix_capacity = 0;
bool ym2610_output_16bit = false;
bool ym2610_output_stereo = false;
const uint8_t* adpcm_a_rom_data = nullptr;
const uint8_t* adpcm_b_rom_data = nullptr;
uint32_t adpcm_a_rom_size = 0;
uint32_t adpcm_b_rom_size = 0;

namespace {
const SoundChipInterface* started_interface = nullptr;
}

// ---- status and IRQ ------------------------------------------------------------

void fm_set_status(Ym2610State* chip, uint8_t bits) {
  // The IRQ line is raised only on the change from 0, when a bit of the status also lies in
  // irq_mask. Calling with bits 0 just rechecks the line against the current mask.
  chip->status |= bits;
  if (chip->irq_state == 0 && (chip->status & chip->irq_mask) != 0) {
    chip->irq_state = 1;
    z80_set_irq_line(1);
  }
}

// Lowers the line only when no masked status bit remains. Example: with irq_mask 3 and status
// 0x03, clearing 0x01 keeps the line up.
void fm_clear_status(Ym2610State* chip, uint8_t bits) {
  chip->status &= static_cast<uint8_t>(~bits);
  if (chip->irq_state == 1 && (chip->status & chip->irq_mask) == 0) {
    chip->irq_state = 0;
    z80_set_irq_line(0);
  }
}

// ---- timers ----------------------------------------------------------------------

void ym2610_clear_timer_ids() { ym2610_timer_ids[0] = ym2610_timer_ids[1] = 0; }

// Queues or cancels one of the four timer events, indexed chip × 2 + timer. A count of 0 removes
// any queued event. A nonzero count is ignored while an event is already queued, so a running
// timer is not restarted. The delay in Z80 cycles is count × timer_base × z80_clock, counted from
// the cycles elapsed plus sched_frame_cycles. The event parameter packs the timer above bit 7 and
// the chip below it: chip 0, timer 1 gives 0x80.
void ym2610_schedule_timer(int chip, int timer, int count, double timer_base) {
  const int slot = chip * 2 + timer;
  if (slot < 0 || slot >= 4) return;
  if (count == 0) {
    if (ym2610_timer_ids[slot] != 0) {
      sched_timer_remove(ym2610_timer_ids[slot]);
      ym2610_timer_ids[slot] = 0;
    }
    return;
  }
  if (ym2610_timer_ids[slot] != 0) return;
  const double delay = count * timer_base * static_cast<double>(z80_clock);
  const double expiry = static_cast<double>(z80_get_elapsed_cycles(0)) + sched_frame_cycles + delay;
  // The queue answers 0 when it took nothing: the timer then keeps no id of a dropped event.
  ym2610_timer_ids[slot] = sched_timer_add(
      expiry, (static_cast<uint32_t>(timer) << 7) | static_cast<uint32_t>(chip), ym2610_timer_expired);
  // A delay shorter than the current slice would fire late, so the Z80 gives up its timeslice and
  // the pending flag is set.
  if (static_cast<double>(sched_slice_cycles) > delay) {
    z80_release_timeslice();
    sched_timer_pending = 1;
  }
}

// The id is cleared before ym2610_timer_over runs, because ym2610_schedule_timer would otherwise
// see a queued event and not requeue the overflow.
void ym2610_timer_expired(uint32_t parameter) {
  const int chip = static_cast<int>(parameter & 0x7F);
  const int timer = static_cast<int>(parameter >> 7);
  const int slot = chip * 2 + timer;
  if (slot < 0 || slot >= 4) return;
  ym2610_timer_ids[slot] = 0;
  ym2610_timer_over(chip, timer);
}

// Works only on ym2610_chip and ignores the chip argument. Timer B reloads (256 − value) × 16: a
// value of 0xF0 gives 256.
uint8_t ym2610_timer_over(int, int timer) {
  Ym2610State* chip = ym2610_chip;
  if (!chip) return 0;
  // The next overflow is queued before the flag raises the IRQ: taking the
  // interrupt charges the Z80 cycles, which must not push the timer back.
  if (timer == 1) {
    chip->timer_b_count = (256 - chip->timer_b_value) * 16;
    ym2610_schedule_timer(0, 1, chip->timer_b_count, chip->timer_base);
    if (chip->mode & 0x08) fm_set_status(chip, 0x02);
  } else {
    // Before a timer A overflow, samples are rendered up to now. The chip is then read again and 0
    // returned if it is gone.
    ym2610_update_request();
    chip = ym2610_chip;
    if (!chip) return 0;
    // timer_a_value is 10 bits, from register 0x24 (upper 8) and 0x25 (lower 2). With 0xFF and 3
    // it is 1023, so the count is 1.
    chip->timer_a_count = 1024 - chip->timer_a_value;
    ym2610_schedule_timer(0, 0, chip->timer_a_count, chip->timer_base);
    if (chip->mode & 0x04) fm_set_status(chip, 0x01);
    if (chip->mode & 0x80) fm_csm_key_on(chip);
  }
  return chip->irq_state;
}

// ---- mode registers ----------------------------------------------------------------

void fm_write_mode(Ym2610State* chip, int reg, int v) {
  v &= 0xFF;
  switch (reg) {
    case 0x24: chip->timer_a_value = (chip->timer_a_value & 3) | (v << 2); break;
    case 0x25: chip->timer_a_value = (chip->timer_a_value & 0x3FC) | (v & 3); break;
    case 0x26: chip->timer_b_value = static_cast<uint8_t>(v); break;
    case 0x27:
      // Bits 0x20 and 0x10 reset the B and A flags, and bits 0x02 and 0x01 start B and A. A timer
      // starts only when its count is 0, so rewriting 0x27 leaves a running timer alone. Clearing
      // a start bit stops the timer only under timer model 1, which ym2610_init sets.
      chip->mode = static_cast<uint32_t>(v);
      if (v & 0x20) fm_clear_status(chip, 0x02);
      if (v & 0x10) fm_clear_status(chip, 0x01);
      if (v & 0x02) {
        if (chip->timer_b_count == 0) {
          chip->timer_b_count = (256 - chip->timer_b_value) * 16;
          ym2610_schedule_timer(chip->chip_index, 1, chip->timer_b_count, chip->timer_base);
        }
      } else if (chip->timer_model == 1 && chip->timer_b_count != 0) {
        chip->timer_b_count = 0;
        ym2610_schedule_timer(chip->chip_index, 1, 0, chip->timer_base);
      }
      if (v & 0x01) {
        if (chip->timer_a_count == 0) {
          chip->timer_a_count = 1024 - chip->timer_a_value;
          ym2610_schedule_timer(chip->chip_index, 0, chip->timer_a_count, chip->timer_base);
        }
      } else if (chip->timer_model == 1 && chip->timer_a_count != 0) {
        chip->timer_a_count = 0;
        ym2610_schedule_timer(chip->chip_index, 0, 0, chip->timer_base);
      }
      break;
    case 0x28: fm_key_on_off(chip, v); break;
    default: break;
  }
}

// ---- register access -----------------------------------------------------------------

void ym2610_update_request() { sched_sound_catch_up(100, 0); }

// Ports by port & 3 are: 0 address A, 1 data A, 2 address B, 3 data B. Returns the IRQ state.
uint8_t ym2610_write(int, int port, int value) {
  Ym2610State* chip = ym2610_chip;
  if (!chip) return 0;
  value &= 0xFF;
  switch (port & 3) {
    case 0:
      chip->address_a = static_cast<uint8_t>(value);
      // SSG registers below 0x10 go straight through, with no catch-up rendering.
      if (value < 0x10) ssg_write_port(chip->chip_index, 0, value);
      break;
    case 1: {
      const int address = chip->address_a;
      if (address < 0x10) {
        ssg_write_port(chip->chip_index, 1, value);
        break;
      }
      // Other data writes first render the samples due so far, so those samples use the old
      // register values.
      ym2610_update_request();
      chip = ym2610_chip;
      if (!chip) return 0;
      // Port A data: 0x10–0x1F go to ADPCM-B, 0x20–0x2F to the mode registers, and the rest to FM.
      if (address < 0x20) adpcm_b_write(0, address, value);
      else if (address < 0x30) fm_write_mode(chip, address, value);
      else fm_write_reg(chip, address, value);
      break;
    }
    case 2: chip->address_b = static_cast<uint32_t>(value); break;
    default:
      ym2610_update_request();
      chip = ym2610_chip;
      if (!chip) return 0;
      // Port B data below 0x30 goes to ADPCM-A. From 0x30 it goes to FM with 0x100 added, to
      // select the second register bank.
      if (chip->address_b < 0x30) adpcm_a_write(0, static_cast<int>(chip->address_b), value);
      else fm_write_reg(chip, static_cast<int>(chip->address_b | 0x100), value);
      break;
  }
  return chip->irq_state;
}

uint8_t ym2610_read(int, int port) {
  const Ym2610State* chip = ym2610_chip;
  if (!chip) return 0;
  switch (port & 3) {
    // The status read keeps only bits 0x83, which include the two timer flags set by
    // fm_set_status.
    case 0: return chip->status & 0x83;
    case 1:
      if (chip->address_a < 0x10) return static_cast<uint8_t>(ssg_read_port(chip->chip_index));
      // Outside the SSG range this reads 1 only when the latched address is 0xFF.
      return chip->address_a == 0xFF ? 1 : 0;
    case 2: return chip->end_flags;
    default: return 0;
  }
}

// These fixed-port wrappers all act on chip 0, and the leading int parameter is ignored.
uint8_t ym2610_read_status_a() { return ym2610_read(0, 0); }
uint8_t ym2610_read_data_a() { return ym2610_read(0, 1); }
uint8_t ym2610_read_status_b() { return ym2610_read(0, 2); }
void ym2610_write_address_a(int, uint8_t value) { ym2610_write(0, 0, value); }
void ym2610_write_data_a(int, uint8_t value) { ym2610_write(0, 1, value); }
void ym2610_write_address_b(int, uint8_t value) { ym2610_write(0, 2, value); }
void ym2610_write_data_b(int, uint8_t value) { ym2610_write(0, 3, value); }

// ---- start and stop ------------------------------------------------------------------

int ym2610_start(const SoundChipInterface* interface) {
  // Unlike stream_init, this returns 0 on success and 1 on any failure.
  if (!interface) return 1;
  const int rate = sound_chip_rate;
  if (rate <= 0) return 1;  // the device was never opened: nothing to render for
  started_interface = interface;
  if (ssg_start(interface, "YM2610(SSG)") != 0) return 1;
  ym2610_clear_timer_ids();
  // A single stream slot is made, with ym2610_update as its render routine.
  if (stream_init(1, rate, static_cast<int>(sound_sample_bits), 0, ym2610_update) != 0) {
    ym2610_stream = -1;
    return 1;
  }
  ym2610_stream = 0;
  // stream_set_volume clamps a negative master volume to 0.
  stream_set_volume(ym2610_stream, sound_volume);
  stream_set_pan(ym2610_stream, 0);
  // The chip renders in the format its stream slot was made with.
  const StreamSlot& slot = stream_slots[ym2610_stream];
  // stream_init makes the slot 16-bit only when sound_sample_bits is 16, and 8-bit otherwise. Note
  // that ym2610_init takes the ADPCM-B ROM before the ADPCM-A ROM.
  const int result = ym2610_init(interface->clock, rate, static_cast<int>(slot.width), interface->adpcm_b_rom,
                                 interface->adpcm_a_rom, interface->adpcm_b_size, interface->adpcm_a_size);
  return result == 0 ? 0 : 1;
}

void ym2610_stop() { ym2610_shutdown(); }

// ---- state block life cycle -------------------------------------------------------------

int ym2610_init(int clock, int rate, int sample_bits, const uint8_t* adpcm_b_rom, const uint8_t* adpcm_a_rom,
                uint32_t adpcm_b_size, uint32_t adpcm_a_size) {
  // A second init while a chip exists is refused with −1.
  if (ym2610_chip) return -1;
  if (rate <= 0) return -1;
  ym2610_output_16bit = (sample_bits == 16);
  // The channel count comes from the stream slot when it has a buffer, and from sound_stereo
  // otherwise.
  ym2610_output_stereo =
      (ym2610_stream >= 0 && ym2610_stream < kStreamSlots && stream_slots[ym2610_stream].sample_buffer)
          ? stream_slots[ym2610_stream].channels == 2
          : sound_stereo != 0;
  // Holds one frame of samples plus one extra. At 22,050 Hz that is 367 + 1 = 368 per side, or 736
  // int32 values in all.
  const int entries = rate / 60 + 1;
  adpcm_mix_left = static_cast<int32_t*>(mem_alloc(sizeof(int32_t) * static_cast<size_t>(2 * entries)));
  if (!adpcm_mix_left) return -1;
  std::memset(adpcm_mix_left, 0, sizeof(int32_t) * static_cast<size_t>(2 * entries));
  adpcm_mix_right = adpcm_mix_left + entries;
  adpcm_mix_capacity = entries;
  ym2610_chip = static_cast<Ym2610State*>(mem_alloc(sizeof(Ym2610State)));
  if (ym2610_chip) std::memset(ym2610_chip, 0, sizeof(Ym2610State));
  // If either the state block or the FM tables fail, both allocations are undone, leaving the
  // state as before the call.
  if (!ym2610_chip || !fm_init_tables()) {
    mem_free(ym2610_chip);
    ym2610_chip = nullptr;
    mem_free(adpcm_mix_left);
    adpcm_mix_left = adpcm_mix_right = nullptr;
    adpcm_mix_capacity = 0;
    return -1;
  }
  Ym2610State* chip = ym2610_chip;
  chip->type = 45;
  chip->chip_index = 0;
  chip->channel_array = 0;
  chip->clock = clock;
  chip->rate = rate;
  chip->timer_model = 1;
  chip->timer_handler = 0;
  chip->irq_handler = 0;
  chip->adpcm_b_rom = chip->adpcm_a_rom = 0;
  adpcm_b_rom_data = adpcm_b_rom;
  adpcm_a_rom_data = adpcm_a_rom;
  // A missing ROM gets size 0. The ROM data is only pointed to here, never copied or owned.
  adpcm_b_rom_size = adpcm_b_rom ? adpcm_b_size : 0;
  adpcm_a_rom_size = adpcm_a_rom ? adpcm_a_size : 0;
  chip->adpcm_b_size = adpcm_b_rom_size;
  chip->adpcm_a_size = adpcm_a_rom_size;
  // The reset runs after every field above is set, because it writes registers through the FM and
  // ADPCM code.
  ym2610_reset();
  adpcm_a_init_step_table();
  return 0;
}

void ym2610_reset() {
  Ym2610State* chip = ym2610_chip;
  if (!chip) return;
  fm_set_prescaler(chip, 144, 144, 8);
  ssg_reset(chip->chip_index);
  // Mask 3 lets both timer flags raise the IRQ. The set and clear calls with 0 that follow bring
  // the line into step with this mask.
  chip->irq_mask = 3;
  fm_set_status(chip, 0);
  fm_clear_status(chip, 0);
  // Mode 0x30 clears both timer flags. With both start bits clear under timer model 1, it also
  // stops any running timer.
  fm_write_mode(chip, 0x27, 0x30);
  fm_reset_channels(chip, chip->channels, 6);
  for (int r = 0xB6; r >= 0xB4; --r) {
    fm_write_reg(chip, r, 0xC0);
    fm_write_reg(chip, r | 0x100, 0xC0);
  }
  for (int r = 0xB2; r >= 0x30; --r) {
    fm_write_reg(chip, r, 0);
    fm_write_reg(chip, r | 0x100, 0);
  }
  for (int r = 0x26; r >= 0x20; --r) fm_write_reg(chip, r, 0);
  for (int i = 0; i < 7; ++i) {
    AdpcmChannel& a = chip->adpcm[i];
    a.nibble_address = a.fraction = a.step = a.start = a.end = 0;
    a.volume = 0;
    a.target = 3;
    // The six ADPCM-A channels take end-flag bits 0x01–0x20, and the ADPCM-B channel takes 0x80.
    a.end_flag_bit = static_cast<uint8_t>(i < 6 ? 1 << i : 0x80);
    a.playing = 0;
    a.accumulator = 0;
    a.step_index = 127;
    a.output_value = a.slope_factor = a.midpoint = 0;
  }
  // 2016 × 4 = 8064.
  chip->adpcm_a_tl_base = 2016 * 4;
  chip->adpcm_b_control = 0;
  chip->adpcm_b_address_shift = chip->adpcm_a_address_shift = 8;
  chip->adpcm_a_last_key = 0xFFFFFFFFu;
  chip->end_flags = 0;
  chip->end_flag_mask = 0xBF;
}

void ym2610_shutdown() {
  if (!ym2610_chip) return;
  // Queued timer events would call back into a chip that is gone.
  for (int slot = 0; slot < 2; ++slot) {
    if (ym2610_timer_ids[slot] != 0) {
      sched_timer_remove(ym2610_timer_ids[slot]);
      ym2610_timer_ids[slot] = 0;
    }
  }
  fm_free_tables();
  mem_free(ym2610_chip);
  ym2610_chip = nullptr;
  mem_free(adpcm_mix_left);
  adpcm_mix_left = adpcm_mix_right = nullptr;
  adpcm_mix_capacity = 0;
  // The ROM pointers are dropped but not freed, since ym2610_init never allocated them.
  adpcm_a_rom_data = adpcm_b_rom_data = nullptr;
  adpcm_a_rom_size = adpcm_b_rom_size = 0;
}
