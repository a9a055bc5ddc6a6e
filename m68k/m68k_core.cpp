// Execute loop, program-counter lookup, exceptions, interrupts, reset and the saved context.
#include "m68k/m68k_internal.h"

#include <cstdio>
#include <limits>
#include <unordered_set>

#include "common/le_bytes.h"

M68kContext m68k_context{};
M68kRunState m68k_run_state{};
M68kHostPosition m68k_last_host_pc{};
uint32_t m68k_irq_count = 0;
uint8_t m68k_idle_flag = 0;

namespace m68k {

Cpu cpu{};
// Each handler is indexed by the whole opcode word. Entry 0 stays null until
// m68k_build_opcode_table runs, and m68k_execute checks that entry before it runs.
Handler m68k_opcode_table[65536];

// Cycle sums clamp to the int32 range instead of wrapping, so counters stay ordered even after
// extreme charges.
int32_t saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

namespace {

// Regions are tried in list order, records without storage are skipped, and the first match wins.
// A null list matches nothing.
const FetchRegion* find_region(uint32_t pc) {
  const FetchRegion* r = m68k_context.fetch_regions;
  if (r == nullptr) return nullptr;
  for (; r->first != kRegionListEnd; ++r) {
    if (pc >= r->first && pc <= r->last && r->storage != nullptr) return r;
  }
  return nullptr;
}

// The word at `address` from the fetch regions, or 0xFFFFFFFF when no region holds both bytes.
uint32_t lookup_word(uint32_t address) {
  const FetchRegion* r = find_region(address);
  if (r == nullptr) return 0xFFFFFFFFu;
  uint64_t off = uint64_t(address - r->first);
  // Both bytes must lie in the region. For [0x1000, 0x1FFF], the address 0x1FFE passes (0xFFE + 2
  // = 0x1000), but 0x1FFF fails.
  if (off + 2 > uint64_t(r->last - r->first) + 1) return 0xFFFFFFFFu;
  uint16_t w;
  std::memcpy(&w, r->storage + off, 2);
  return w;
}

// While code runs, cpu.r holds D0-D7 at 0-7 and A0-A7 at 8-15. The context copies are current only
// between runs.
void load_registers() {
  for (int i = 0; i < 8; ++i) {
    cpu.r[i] = m68k_context.d[i];
    cpu.r[8 + i] = m68k_context.a[i];
  }
}
void store_registers() {
  for (int i = 0; i < 8; ++i) {
    m68k_context.d[i] = cpu.r[i];
    m68k_context.a[i] = cpu.r[8 + i];
  }
}

// Builds the stack frame and switches to the supervisor stack; returns the new PC.
uint32_t exception_frame(uint32_t vector, uint32_t stacked_pc) {
  // The stacked SR is built from the live flags before the S bit is set, so the frame records the
  // mode in force before the exception. The PC goes at SP-4 and the SR at SP-6.
  uint32_t new_pc = bus_read_long(vector);
  uint32_t stacked_sr = (m68k_context.sr & 0xFF00u) | pack_ccr();
  if (!supervisor()) {
    std::swap(A(7), m68k_context.other_sp);
    m68k_context.sr |= 0x2000;
  }
  bus_write_long(A(7) - 4, stacked_pc);
  bus_write_word(A(7) - 6, stacked_sr);
  A(7) -= 6;
  return new_pc;
}

void unhandled_handler(uint32_t op) { m68k_unhandled_exit(op); }

}  // namespace

void m68k_fetch_rebase(uint32_t pc) {
  if (const FetchRegion* r = find_region(pc)) {
    cpu.fetch_storage = r->storage;
    cpu.fetch_first = r->first;
    cpu.fetch_size = uint64_t(r->last - r->first) + 1;
    cpu.pc_off = pc - r->first;
    return;
  }
  cpu.fetch_storage = nullptr;
  cpu.fetch_size = 0;
  cpu.fetch_first = pc;
  cpu.pc_off = 0;
  // A miss forfeits the rest of the slice. With 1000 requested and 400 used, the counter goes from
  // 599 to -401 and cycle_balance becomes -400. Zeroing cycles_requested keeps a second miss from
  // deducting again.
  cpu.counter = saturate(int64_t(cpu.counter) - m68k_run_state.cycles_requested);
  m68k_run_state.cycles_requested = 0;
  m68k_run_state.fetch_miss |= 1;
}

// An extension word outside the current region's storage: read it through the fetch regions
// (all ones where none holds it); the position moves on either way.
uint32_t fetch16_slow() {
  uint32_t address = pc_now();
  cpu.pc_off += 2;
  uint32_t w = lookup_word(address);
  return w == 0xFFFFFFFFu ? 0xFFFFu : w;
}

void m68k_exception(uint32_t vector) { m68k_fetch_rebase(exception_frame(vector, pc_now())); }

void m68k_privilege_violation() {
  // The PC is stepped back so the stacked PC names the privileged instruction itself.
  cpu.pc_off -= 2;
  m68k_exception(0x20);
  charge(34);
}

void write_sr(uint32_t value) {
  value &= 0xFFFF;
  // When bit 13 (S) changes, A7 and other_sp trade places, so A7 is always the stack pointer of
  // the new mode.
  if ((value ^ m68k_context.sr) & 0x2000) std::swap(A(7), m68k_context.other_sp);
  m68k_context.sr = uint16_t(value);
  unpack_ccr(value & 0xFF);
}

void m68k_unhandled_exit(uint32_t opcode) {
  static std::unordered_set<uint32_t> reported;
  uint32_t address = (pc_now() - 2) & 0xFFFFFF;
  // Each opcode address is printed once, and the set stops growing at 4096 entries.
  if (reported.size() < 4096 && reported.insert(address).second) {
    std::fprintf(stderr, "m68k: opcode %04X at %06X has no handler\n", unsigned(opcode & 0xFFFF),
                 unsigned(address));
  }
  cpu.unhandled = true;
  // The counter is kept before it is forced to -1, which ends run_loop after this handler.
  // m68k_execute reads the kept value back.
  cpu.unhandled_counter = cpu.counter;
  cpu.counter = -1;
}

namespace {

// Opcode fetch at the top of the loop when the position lies outside the current storage:
// look the PC up again (straight-line code or a relative branch that left its region).
// Returns 0x10000 when the PC lies in no region (the slice is forfeited).
uint32_t fetch_opcode_slow() {
  m68k_fetch_rebase(pc_now());
  // 0x10000 is above every 16-bit opcode, which tells run_loop to stop.
  if (cpu.fetch_storage == nullptr) return 0x10000;
  return fetch16();
}

void run_loop() {
  while (cpu.counter >= 0) {
    uint32_t off = cpu.pc_off;
    uint32_t op;
    // After a miss fetch_size is 0, so this test fails and the slow path looks the PC up again.
    if (uint64_t(off) + 2 <= cpu.fetch_size) [[likely]] {
      uint16_t w;
      std::memcpy(&w, cpu.fetch_storage + off, 2);
      cpu.pc_off = off + 2;
      op = w;
    } else {
      op = fetch_opcode_slow();
      if (op > 0xFFFF) break;
    }
    m68k_opcode_table[op](op);
  }
}

}  // namespace
}  // namespace m68k

using namespace m68k;

uint32_t m68k_execute(int32_t cycles) {
  if (m68k_context.stopped) {
    m68k_last_host_pc = M68kHostPosition{};  // nothing ran: no position to offer
    m68k_context.cycle_balance = saturate(int64_t(m68k_context.cycle_balance) + cycles);
    return uint32_t(cycles);
  }
  if (m68k_opcode_table[0] == nullptr) m68k_build_opcode_table();  // never dispatch through an empty table
  m68k_run_state.cycles_requested = cycles;
  // The counter starts one below the request and ends with one added back, so an overrun shows as
  // a negative balance. With 100 requested and 104 spent, the counter reaches -5 and the balance
  // is -4. A miss at entry leaves the counter at -1 and the balance at 0.
  cpu.counter = saturate(int64_t(cycles) - 1);
  cpu.unhandled = false;
  load_registers();
  unpack_ccr(m68k_context.sr & 0xFF);
  m68k_run_state.fetch_miss = 0;
  m68k_fetch_rebase(m68k_context.pc);
  if (!(m68k_run_state.fetch_miss & 1)) {
    m68k_run_state.end_slice = 0;
    cpu.running = true;
    run_loop();
    cpu.running = false;
  }

  uint32_t result;
  int32_t left;
  if (cpu.unhandled) {
    // The PC is moved back onto the opcode that had no handler, so both the returned address and
    // the saved PC name it.
    cpu.pc_off -= 2;
    result = pc_now() & 0xFFFFFF;
    left = saturate(int64_t(cpu.unhandled_counter) + 1);
  } else {
    result = (m68k_run_state.fetch_miss & 1) ? kM68kFetchMiss : kM68kSliceDone;
    left = saturate(int64_t(cpu.counter) + 1);
  }
  if (cpu.fetch_storage != nullptr) {
    uint64_t size = cpu.fetch_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : cpu.fetch_size;
    m68k_last_host_pc = M68kHostPosition{cpu.fetch_storage, uint32_t(size), cpu.pc_off};
  } else {
    m68k_last_host_pc = M68kHostPosition{};
  }
  m68k_context.pc = pc_now();
  // The system byte of SR is kept, and only the CCR comes from the live flags.
  m68k_context.sr = uint16_t((m68k_context.sr & 0xFF00u) | pack_ccr());
  m68k_context.cycle_balance = left;
  store_registers();
  return result;
}

int m68k_build_opcode_table() {
  for (uint32_t op = 0; op < 0x10000; ++op) {
    Handler h = nullptr;
    switch (op >> 12) {
      case 0x0: h = decode_line0(op); break;
      case 0x1:
      case 0x2:
      case 0x3: h = decode_move(op); break;
      case 0x4: h = decode_line4(op); break;
      case 0x5: h = decode_line5(op); break;
      case 0x6:
      case 0xA: h = decode_branch(op); break;
      case 0x7: h = decode_moveq(op); break;
      case 0x8:
      case 0x9:
      case 0xB:
      case 0xC:
      case 0xD: h = decode_arith(op); break;
      case 0xE: h = decode_shift(op); break;
      case 0xF: h = decode_line_f(op); break;
    }
    // Null decoder results become unhandled_handler, so after a build no entry is null.
    m68k_opcode_table[op] = h ? h : unhandled_handler;
  }
  return 0;
}

bool m68k_opcode_handled(uint32_t opcode) {
  return m68k_opcode_table[opcode & 0xFFFF] != nullptr &&
         m68k_opcode_table[opcode & 0xFFFF] != unhandled_handler;
}

void m68k_reset() {
  for (int i = 0; i < 8; ++i) m68k_context.d[i] = 0;
  for (int i = 0; i < 7; ++i) m68k_context.a[i] = 0;
  m68k_context.other_sp = 0;
  m68k_context.sr = 0x2000;
  m68k_context.stopped = 0;
  m68k_last_host_pc = M68kHostPosition{};  // the storage it named may be gone (a new set)
  // A7 is loaded from address 0 only after the registers are cleared. Both vector reads go through
  // the bus, so the memory map must already serve addresses 0-7.
  m68k_context.a[7] = bus_read_long(0);
  m68k_context.pc = bus_read_long(4);
}

void m68k_interrupt(uint32_t level) {
  level &= 7;
  if (level == 0) return;  // no request
  uint32_t mask = (m68k_context.sr >> 8) & 7;
  // A level equal to the mask is taken: mask 3 accepts level 3, and level 7 always passes.
  if (level < mask) return;
  ++m68k_irq_count;
  load_registers();
  unpack_ccr(m68k_context.sr & 0xFF);
  // The level picks vector 0x60 + 4 × level, so level 1 reads 0x64. The frame holds the PC saved
  // at the last exit.
  uint32_t new_pc = exception_frame(0x60 + 4 * level, m68k_context.pc);
  m68k_context.pc = new_pc;
  m68k_context.sr = uint16_t((m68k_context.sr & 0xFF00u) | pack_ccr());
  store_registers();
  m68k_context.cycle_balance = saturate(int64_t(m68k_context.cycle_balance) - 44);
  m68k_context.stopped = 0;
}

uint32_t m68k_fetch_word(uint32_t address) { return lookup_word(address & 0x00FFFFFEu); }

uint32_t m68k_context_size() { return kM68kContextSavedSize; }

void m68k_get_context(void* destination) {
  M68kContext c = m68k_context;
  LeWriter w(static_cast<uint8_t*>(destination), kM68kContextSavedSize);
  m68k_walk_context(w, c);
}

void m68k_set_context(const void* source) {
  LeReader r(static_cast<const uint8_t*>(source), kM68kContextSavedSize);
  m68k_walk_context(r, m68k_context);
  m68k_last_host_pc = M68kHostPosition{};  // a loaded state has no host position yet
}

// Only the stopped byte is checked, because every register and SR value is one the core can hold.
bool m68k_saved_context_valid(const M68kContext& context) { return context.stopped <= 1; }

// Outside a slice the counter holds no live budget, so 0 is returned.
int32_t m68k_cycles_left() { return cpu.running ? saturate(int64_t(cpu.counter) + 1) : 0; }

void m68k_charge_cycles(int32_t cycles) {
  if (cpu.running) cpu.counter = saturate(int64_t(cpu.counter) - cycles);
}
