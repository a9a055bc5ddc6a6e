// The sound CPU in the machine: ports, slice loop, the 68000's command write.
#include "z80/soundcpu.h"

#include <cstring>

#include "z80/neighbours.h"

uint8_t sound_command = 0;
uint8_t sound_command_pending = 0;
uint8_t sound_reply = 0;
uint8_t sound_command_last = 0;
uint32_t sound_nmi_enabled = 1;
uint32_t soundcpu_game_ready = 0;

// The sound output owns this option. A weak default lets the link be built into programs and
// tests that do not bring in the sound device; wherever the device is linked, its definition
// replaces this one.
__attribute__((weak)) uint32_t sound_enabled = 1;

bool soundcpu_active() { return sound_enabled && soundcpu_game_ready; }

// Every port except 0xFFFF reaches the two handlers.
Z80PortHandler z80_port_read_list[2] = {{0x0000, 0xFFFE, soundcpu_port_read, nullptr, nullptr}, {}};
Z80PortHandler z80_port_write_list[2] = {{0x0000, 0xFFFE, nullptr, soundcpu_port_write, nullptr}, {}};
Z80Context z80_start_context;

uint32_t soundcpu_port_read(uint32_t port, const Z80PortHandler*) {
  uint32_t high = (port >> 8) & 0xFF;
  switch (port & 0xFF) {
    case 0x00:
      sound_reply = sound_command_last;
      sound_command_pending = 0;
      return sound_command;
    case 0x04: return ym2610_read_status_a();
    case 0x05: return ym2610_read_data_a();
    case 0x06: return ym2610_read_status_b();
    // Bank selects: the bank number comes from the high byte, masked to the banks that fit in
    // the 256 KB image.
    case 0x08: z80_bank_offsets[4] = int32_t((high & 0x7F) * 0x800) - 0xF000; return 0;
    case 0x09: z80_bank_offsets[3] = int32_t((high & 0x3F) * 0x1000) - 0xE000; return 0;
    case 0x0A: z80_bank_offsets[2] = int32_t((high & 0x1F) * 0x2000) - 0xC000; return 0;
    case 0x0B: z80_bank_offsets[1] = int32_t((high & 0x0F) * 0x4000) - 0x8000; return 0;
    default: return port & 0xFF;
  }
}

void soundcpu_port_write(uint32_t port, uint32_t value, const Z80PortHandler*) {
  uint8_t byte = uint8_t(value);
  switch (port & 0xFF) {
    case 0x04: ym2610_write_address_a(0, byte); break;
    case 0x05: ym2610_write_data_a(0, byte); break;
    case 0x06: ym2610_write_address_b(0, byte); break;
    case 0x07: ym2610_write_data_b(0, byte); break;
    case 0x08: sound_nmi_enabled = 1; break;
    case 0x0C: sound_reply = byte; break;
    case 0x18: sound_nmi_enabled = 0; break;
    default: break;
  }
}

void soundcpu_run_until(int32_t target, int32_t end_of_frame) {
  if (target > int32_t(z80_cycles_per_frame)) target = int32_t(z80_cycles_per_frame);
  while (sched_frame_cycles < target) {
    int32_t slice_end = target;
    if (sched_timer_count > 0 && sched_timer_queue[0].expiry <= target)
      slice_end = sched_timer_queue[0].expiry;
    sched_slice_cycles = slice_end - sched_frame_cycles;
    int32_t result = z80_exec(sched_slice_cycles);
    if (result != kZ80ExecOk) {
      sound_enabled = 0;
      osd_message_set(100, "Disabling sound due to a Z80 Error! Addr 0x%x", unsigned(z80_context.pc));
      break;
    }
    if (z80_run_state.ei_pending) {
      sched_frame_cycles += z80_get_elapsed_cycles(0) + kZ80IrqEntryCycles;
      z80_raise_irq(0);
    } else if (sched_timer_pending) {
      sched_frame_cycles += z80_get_elapsed_cycles(0);
      sched_timer_pending = 0;
    } else {
      sched_frame_cycles += z80_get_elapsed_cycles(1);
    }
    if (sched_timer_count > 0 && sched_frame_cycles >= sched_timer_queue[0].expiry) {
      // Out of the queue before its callback runs: a chip timer's callback queues the timer's
      // next event, which then takes the slot this one held and can never find the queue full.
      const TimerEvent head = sched_timer_queue[0];
      sched_timer_remove(head.id);  // the head: the search starts at the front
      if (head.callback) head.callback(head.parameter);
    }
  }
  if (end_of_frame) {
    for (uint32_t i = 0; i < sched_timer_count; ++i)
      sched_timer_queue[i].expiry -= int32_t(z80_cycles_per_frame);
    sched_end_frame();
  }
}

int32_t soundcpu_command_write(uint8_t command, int32_t cycles_left) {
  sound_reply = command;
  sound_command_last = command;
  if (soundcpu_active()) {
    // The Z80 is brought to the 68000's position in the frame, in Z80 cycles. Computed signed
    // and held inside the frame, so a 68000 slice longer than a line cannot turn the target into
    // a huge value.
    int64_t m68k_position = (int64_t(current_scanline) + 1) * int64_t(m68k_cycles_per_line) - cycles_left;
    int64_t target = m68k_position / kM68kCyclesPerZ80Cycle;
    if (target < 0) target = 0;
    if (target > int64_t(z80_cycles_per_frame)) target = z80_cycles_per_frame;
    soundcpu_run_until(int32_t(target), 0);
    sound_command_pending = 1;
    sound_reply = uint8_t(command & 0x7F);
    if (sound_nmi_enabled) {
      z80_nmi();
      sched_frame_cycles += kZ80NmiEntryCycles;
      sound_command = command;
    }
  }
  return 200;
}

void soundcpu_deliver_command(uint32_t parameter) {
  if (!sound_nmi_enabled) return;
  z80_nmi();
  sched_frame_cycles += kZ80NmiEntryCycles;
  sound_command = uint8_t(parameter);
}

void soundcpu_game_start(uint8_t* sound_rom) {
  z80_start_context = Z80Context{};
  z80_start_context.base = sound_rom;
  z80_start_context.port_read_list = z80_port_read_list;
  z80_start_context.port_write_list = z80_port_write_list;
  z80_set_context(&z80_start_context);
  z80_reset();
  // Counters left by an earlier game (an error exit, a halted CPU) must not leak into the
  // first slice of this one.
  z80_get_elapsed_cycles(1);
  sched_slice_cycles = 0;
  sched_timer_pending = 0;
  z80_irq_accepted = 0;
  std::memset(z80_bank_offsets, 0, sizeof z80_bank_offsets);
  z80_build_bank_index();
  sound_nmi_enabled = 1;
  soundcpu_game_ready = 1;
}
