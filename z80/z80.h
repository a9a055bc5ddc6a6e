// The sound CPU: a Z80 interpreter over one flat 256 KB image with four banked read windows.
//
// One instance in fixed global state (z80_context, z80_run_state). Callers give z80_exec a
// budget of cycles; it returns when the budget is spent, on HALT, on an undefined opcode, or when
// something ended the slice early. The core depends on nothing outside this header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

static_assert(std::endian::native == std::endian::little);

struct Z80PortHandler;

// A read handler returns the byte in the low 8 bits; a write handler gets the byte in the low 8
// bits of value. Both get the record that matched, so one routine can serve several records.
using Z80PortReadFn = uint32_t (*)(uint32_t port, const Z80PortHandler* record);
using Z80PortWriteFn = void (*)(uint32_t port, uint32_t value, const Z80PortHandler* record);

// One entry of a port list: ports first..last go to the handler. A list ends with a record whose
// first port is 0xFFFF. Read lists use `read`, write lists use `write`.
struct Z80PortHandler {
  uint16_t first = 0xFFFF;
  uint16_t last = 0;
  Z80PortReadFn read = nullptr;
  Z80PortWriteFn write = nullptr;
  void* user = nullptr;
};

// The live register context. Its saved form is the 70-byte layout written by z80_context_save
// (pointer fields zero); the pointers here are run-time values only and never come from a file.
struct Z80Context {
  uint8_t* base = nullptr;                  // the 256 KB sound ROM image (at least 0x40000 bytes)
  const void* memory_read_list = nullptr;   // not used by the core
  const void* memory_write_list = nullptr;  // not used by the core
  const Z80PortHandler* port_read_list = nullptr;
  const Z80PortHandler* port_write_list = nullptr;
  uint32_t reserved0 = 0;
  uint32_t reserved1 = 0;  // cleared by reset
  uint32_t interrupt_mode = 0;
  uint32_t reserved2 = 0;  // cleared by reset
  uint32_t halted = 0;
  uint16_t af = 0, bc = 0, de = 0, hl = 0;
  uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
  uint16_t ix = 0xFFFF, iy = 0xFFFF;
  uint16_t sp = 0, pc = 0;
  uint16_t nmi_address = 0x66;
  uint16_t int_address = 0x38;
  uint8_t i = 0;
  uint8_t r = 0;
};

// Counters and interrupt state of the running CPU; saved as the 24-byte layout of
// z80_run_state_save.
struct Z80RunState {
  int32_t target_cycles = 0;
  int32_t remaining_cycles = 0;
  int32_t held_back_cycles = 0;
  int32_t fetch_page_offset = 0;
  uint32_t nmi_nesting = 0;
  uint8_t irq_line = 0;
  uint8_t ei_pending = 0;
  uint8_t iff1 = 0;
  uint8_t iff2 = 0;
};

inline constexpr size_t kZ80ContextSize = 70;
inline constexpr size_t kZ80ContextSavedOffset = 20;  // the saved part starts after the five pointers
inline constexpr size_t kZ80RunStateSize = 24;
inline constexpr uint32_t kZ80ImageSize = 0x40000;
inline constexpr uint32_t kZ80ImageMask = kZ80ImageSize - 1;
inline constexpr int32_t kZ80ExecOk = int32_t(0x80000000u);

// Taking an interrupt costs the Z80 time that the entry routines below do not charge; their
// callers do. A maskable interrupt takes 13 cycles in mode 1 (acknowledge and the RST 38h push);
// the same is charged in every mode.
inline constexpr int32_t kZ80IrqEntryCycles = 13;
// A non-maskable interrupt takes 11 cycles (the restart to 0x66 and its push).
inline constexpr int32_t kZ80NmiEntryCycles = 11;

extern Z80Context z80_context;
extern Z80RunState z80_run_state;
extern uint32_t z80_irq_accepted;      // 1 once a maskable interrupt was taken; the frame driver clears it
extern int32_t z80_bank_offsets[8];    // 0 unbanked, 1-4 the windows at 0x8000/0xC000/0xE000/0xF000
extern uint8_t z80_bank_index[65536];  // 4 x the z80_bank_offsets entry that applies to each address

// Builds z80_bank_index (4 for 0x8000-0xBFFF, 8 for 0xC000-0xDFFF, 12 for 0xE000-0xEFFF,
// 16 for 0xF000-0xF7FF, 0 elsewhere).
void z80_build_bank_index();

void z80_get_context(Z80Context* out);
void z80_set_context(const Z80Context* in);
int z80_get_context_size();  // 70: the saved layout's size
void z80_reset();

// Runs instructions for `budget` cycles plus what the previous exec left. Returns kZ80ExecOk, or
// the image position of an undefined opcode (PC + fetch page offset).
int32_t z80_exec(int32_t budget);
int32_t z80_get_elapsed_cycles(int32_t clear);
void z80_release_timeslice();
int32_t z80_raise_irq(uint8_t vector);  // 0 taken, 1 refused (IFF1 clear); charges nothing
int32_t z80_nmi();                      // charges nothing
// Records the line's level; a raised line whose interrupt is taken costs kZ80IrqEntryCycles.
// The sound chip drives the line and reads the elapsed cycles: its seam with the sound CPU
// (z80/sched.h).
void z80_set_irq_line(uint8_t level);

// Saved layouts, little-endian, walked field by field by LeWriter and LeReader
// (common/le_bytes.h).
// Context (70 bytes): 0 base, 4 memory read list, 8 memory write list, 12 port read list,
// 16 port write list (all written as 0, never read back), 20 reserved0, 24 reserved1,
// 28 interrupt mode, 32 reserved2, 36 halted, 40 AF, 42 BC, 44 DE, 46 HL, 48 AF', 50 BC',
// 52 DE', 54 HL', 56 IX, 58 IY, 60 SP, 62 PC, 64 NMI address, 66 INT address, 68 I, 69 R.
template <class W>
void z80_walk_context_registers(W& w, Z80Context& c) {  // from offset 20
  w.u32(c.reserved0);
  w.u32(c.reserved1);
  w.u32(c.interrupt_mode);
  w.u32(c.reserved2);
  w.u32(c.halted);
  for (uint16_t* pair : {&c.af, &c.bc, &c.de, &c.hl, &c.af2, &c.bc2, &c.de2, &c.hl2, &c.ix, &c.iy, &c.sp,
                         &c.pc, &c.nmi_address, &c.int_address})
    w.u16(*pair);
  w.u8(c.i);
  w.u8(c.r);
}
template <class W>
void z80_walk_context(W& w, Z80Context& c) {
  w.zeros(kZ80ContextSavedOffset);
  z80_walk_context_registers(w, c);
}
// Run state (24 bytes): 0 target, 4 remaining, 8 held back, 12 fetch page offset,
// 16 NMI nesting, 20 IRQ line, 21 EI pending, 22 IFF1, 23 IFF2.
template <class W>
void z80_walk_run_state(W& w, Z80RunState& s) {
  w.i32(s.target_cycles);
  w.i32(s.remaining_cycles);
  w.i32(s.held_back_cycles);
  w.i32(s.fetch_page_offset);
  w.u32(s.nmi_nesting);
  w.u8(s.irq_line);
  w.u8(s.ei_pending);
  w.u8(s.iff1);
  w.u8(s.iff2);
}
// Loading keeps the live pointers.
void z80_context_save(uint8_t out[kZ80ContextSize]);
void z80_context_load(const uint8_t in[kZ80ContextSize]);
void z80_run_state_save(uint8_t out[kZ80RunStateSize]);
void z80_run_state_load(const uint8_t in[kZ80RunStateSize]);

// True when a value is one that the bank offset of `window` can hold: 0 for the unbanked
// entry 0 and the unused entries 5-7, a bank of the 256 KB image for the windows 1-4.
bool z80_bank_offset_valid(int window, int32_t offset);
// True when a saved context, run state and bank offsets (from a file) are ones the CPU can be
// in: flags 0 or 1, interrupt mode 0-2, each offset one its window can select (the fetch
// offset one of any window), and the cycle counters within cycle_range of zero.
bool z80_saved_state_valid(const Z80Context& context, const Z80RunState& run,
                           const int32_t (&bank_offsets)[8], int32_t cycle_range);

// Table census for tests: number of slots of table t (0 main, 1 CB, 2 ED, 3 DD, 4 FD, 5 DD CB/FD CB)
// that hold an instruction.
int z80_defined_slot_count(int table);
bool z80_slot_defined(int table, int opcode);
