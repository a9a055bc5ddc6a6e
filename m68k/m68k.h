// The 68000 main processor: a table-driven interpreter with per-instruction cycle costs.
//
// The core depends on nothing else in the program. It reaches data memory only through the
// six bus_* functions declared here (the board defines them) and reads instruction words
// from the fetch regions that m68k_context.fetch_regions points at.
//
// Storage convention of every region: 16-bit words in host (little-endian) order. The byte at
// 68000 address A lies at storage[(A - first) ^ 1]; the word at an even A at storage[A - first].
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the core keeps memory as host-order words");

// ---------------------------------------------------------------------------------------------
// Memory regions

// One record of the fetch list: the inclusive 68000 range [first, last] and the host storage
// that holds the byte at `first` (size bytes = last - first + 1). A record whose first field
// is 0xFFFFFFFF ends the list. `storage` must hold at least last - first + 1 bytes.
struct FetchRegion {
  uint32_t first;
  uint32_t last;
  uint8_t* storage;
};

// Callback field of a data region record (sound command write, sound reply read, or the
// empty bus_callback_none): an argument (the command byte where there is one) and the cycles
// left in the running 68000 slice.
using MemRegionCallback = void (*)(uint32_t value, int32_t cycles_left);

// One record of the data-access lists. The core never walks these; the memory map reads the
// record it needs by position. `storage` holds the byte at `first` (null for callback records).
struct MemRegion {
  uint32_t first;
  uint32_t last;
  MemRegionCallback callback;
  uint8_t* storage;
};

inline constexpr uint32_t kRegionListEnd = 0xFFFFFFFFu;

// ---------------------------------------------------------------------------------------------
// The six memory accesses (defined by the memory map). Addresses are the full 32-bit values the
// instruction formed; the map masks them to 24 bits. Reads return the value in the low bits.
// A long access is one call, high word at the lower address.
uint32_t bus_read_byte(uint32_t address);
uint32_t bus_read_word(uint32_t address);
uint32_t bus_read_long(uint32_t address);
void bus_write_byte(uint32_t address, uint32_t value);
void bus_write_word(uint32_t address, uint32_t value);
void bus_write_long(uint32_t address, uint32_t value);

// ---------------------------------------------------------------------------------------------
// Register context

using M68kResetCallback = void (*)();

// The live context. Its saved form is 104 bytes (m68k_walk_context):
//   offset  size  field
//        0     4  fetch_regions       (saved as 0: never a pointer in a file)
//        4     4  read_byte_regions   (0)
//        8     4  read_word_regions   (0)
//       12     4  write_byte_regions  (0)
//       16     4  write_word_regions  (0)
//       20     4  reset_callback      (0)
//       24    32  d[0..7]             u32 little-endian each
//       56    32  a[0..7]
//       88     4  other_sp
//       92     4  pc
//       96     4  cycle_balance       i32
//      100     2  sr
//      102     1  stopped
//      103     1  reserved (0)
struct M68kContext {
  const FetchRegion* fetch_regions;
  MemRegion* read_byte_regions;
  MemRegion* read_word_regions;
  MemRegion* write_byte_regions;
  MemRegion* write_word_regions;
  M68kResetCallback reset_callback;  // called by RESET; the program never sets it
  uint32_t d[8];
  uint32_t a[8];          // a[7] is the stack pointer of the current mode
  uint32_t other_sp;      // the stack pointer of the other mode
  uint32_t pc;            // 68000 address at the last exit; read at entry
  int32_t cycle_balance;  // cycles left at the last exit (0 or negative after a normal exit)
  uint16_t sr;            // low byte current only while no code runs
  uint8_t stopped;        // non-zero after STOP until an interrupt is taken
  uint8_t reserved;
};

inline constexpr uint32_t kM68kContextSavedSize = 104;

// Run variables of the execute loop (not saved).
struct M68kRunState {
  int32_t cycles_requested;  // length of the slice being run; 0 after a fetch miss
  uint8_t end_slice;         // cleared at entry; a reset callback sets it to end the slice
  uint8_t x_flag;            // X while code runs
  uint8_t fetch_miss;        // bit 0: the program counter left every fetch region
};

// Host position of the program counter: the fetch region's storage and the byte offset of the
// PC inside it. It is valid only when it names a word inside that storage; after a fetch miss
// (or before the first run) it is invalid and must not be used to touch memory.
struct M68kHostPosition {
  uint8_t* storage = nullptr;
  uint32_t size = 0;    // bytes of storage
  uint32_t offset = 0;  // byte offset of the PC

  bool valid() const { return storage != nullptr && uint64_t(offset) + 2 <= size; }
  // The host bytes of the word `delta` bytes away from the position (two bytes, host order),
  // or null when that word lies outside the storage.
  uint8_t* word_at(int32_t delta) const {
    if (storage == nullptr) return nullptr;
    int64_t at = int64_t(offset) + delta;
    if (at < 0 || at + 2 > int64_t(size)) return nullptr;
    return storage + at;
  }
  bool operator==(const M68kHostPosition&) const = default;
};

extern M68kContext m68k_context;
extern M68kRunState m68k_run_state;

// Host position of the PC at the last exit of m68k_execute (the board's last_host_pc).
// Invalid after a fetch miss, while the CPU is stopped, after m68k_reset and after
// m68k_set_context.
extern M68kHostPosition m68k_last_host_pc;

// Interrupts taken (the board's irq_count; the board saves and clears it).
extern uint32_t m68k_irq_count;

// Set to 0xFF by a taken idle branch; never cleared by the core (the frame driver clears it).
extern uint8_t m68k_idle_flag;

// ---------------------------------------------------------------------------------------------
// Entry points

inline constexpr uint32_t kM68kSliceDone = 0x80000000u;
inline constexpr uint32_t kM68kFetchMiss = 0x80000001u;

// Runs for `cycles` cycles. Returns kM68kSliceDone, kM68kFetchMiss (the PC left every fetch
// region; the rest of the slice was forfeited), or the 24-bit address of an unhandled opcode
// (pc left on it). A stopped CPU runs nothing, adds `cycles` to cycle_balance and returns them.
uint32_t m68k_execute(int32_t cycles);

// Expands the opcode table (every opcode word to its handler). Call at each game start,
// before m68k_reset. Returns 0.
int m68k_build_opcode_table();

// Reset: registers cleared, SR = 0x2000, SSP from address 0, PC from address 4.
void m68k_reset();

// Requests an interrupt of the given level (low three bits used). Taken when the level is not
// below the mask; the mask is not raised. Costs 44 cycles through cycle_balance.
// Level 0 does nothing.
void m68k_interrupt(uint32_t level);

// The word at `address` (bit 0 and bits 31-24 cleared) from the fetch regions, zero-extended,
// or 0xFFFFFFFF when no region holds it. A pure look-up: no run state changes.
uint32_t m68k_fetch_word(uint32_t address);

// True when the opcode table (built by m68k_build_opcode_table) has a handler for the word.
bool m68k_opcode_handled(uint32_t opcode);

// Saved form of the context (104 bytes, layout above), walked field by field by LeWriter and
// LeReader (common/le_bytes.h). The six pointer fields are stored as 0 and never read back.
template <class W>
void m68k_walk_context(W& w, M68kContext& c) {
  w.zeros(24);
  w.each(c.d);
  w.each(c.a);
  w.u32(c.other_sp);
  w.u32(c.pc);
  w.i32(c.cycle_balance);
  w.u16(c.sr);
  w.u8(c.stopped);
  w.u8(c.reserved);
}
// True when a context read from a file is one the core can be in. Every register and status
// word value is one; the stopped flag is 0 or 1.
bool m68k_saved_context_valid(const M68kContext& context);
uint32_t m68k_context_size();
void m68k_get_context(void* destination);   // writes 104 bytes, pointer part zero
void m68k_set_context(const void* source);  // reads 104 bytes; keeps the live pointers

// For memory-map handlers that run inside a slice (the sound command port): the cycles left in
// the running slice, and a charge against them. Outside m68k_execute these read and change
// nothing useful: m68k_cycles_left returns 0 and m68k_charge_cycles does nothing.
int32_t m68k_cycles_left();
void m68k_charge_cycles(int32_t cycles);
