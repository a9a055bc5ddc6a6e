// The Z80 interpreter: memory model, dispatch tables, execute loop and interrupts.
//
// Operand vocabulary used in the handler names and template parameters:
//   r   an 8-bit register by its 3-bit code (0 B, 1 C, 2 D, 3 E, 4 H, 5 L, 6 (HL), 7 A)
//   rr  a register pair by its 2-bit code (0 BC, 1 DE, 2 HL, 3 SP; 3 is AF for PUSH/POP)
//   n   an 8-bit immediate, nn a 16-bit immediate, d a signed displacement, e a relative jump
//   cc  a condition code (0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M)
//   X   the index register (IX or IY) of a DD/FD handler, XH/XL its halves
//
// All registers live in z80_context and the counters in z80_run_state, so port handlers and the
// interrupt entry points always see them current. Data reads go through the bank windows, every
// write, stack access and vector read is unbanked; every image position is masked to the 256 KB
// image so that no access can leave it.
#include <array>
#include <cstring>
#include <utility>

#include "common/le_bytes.h"
#include "z80/z80.h"
#include "z80/z80_internal.h"

// Interprets Z80 code over the flat image at z80_context.base, with every register in z80_context
// and every counter in z80_run_state. z80_exec sets a cycle target from the budget and what the
// previous slice left, then dispatches each fetched opcode through the six 256-entry tables; each
// handler performs its instruction and charges its cycles. The loop stops when the remaining count
// reaches zero or below, or when a handler sets exit_now (HALT, an undefined opcode, an EI with a
// waiting interrupt, ED 02). Callers then read z80_get_elapsed_cycles and may enter interrupts
// through z80_raise_irq, z80_nmi or z80_set_irq_line, which charge nothing themselves. Saving and
// validating the context, run state and bank offsets complete the interface.
Z80Context z80_context;
Z80RunState z80_run_state;
uint32_t z80_irq_accepted = 0;
int32_t z80_bank_offsets[8] = {};
uint8_t z80_bank_index[65536] = {};

namespace {

// Short aliases so that handlers can write C.pc and S.remaining_cycles; both name the one global
// instance.
constexpr Z80Context& C = z80_context;
constexpr Z80RunState& S = z80_run_state;

// Scratch that is not saved.
uint16_t effective_address = 0;  // (IX+d)/(IY+d) of the current DD CB/FD CB instruction
// Written on the ED and DD CB/FD CB paths; the interpreter itself never reads it back.
uint8_t prefix_length = 0;       // 1 for ED, 3 for DD CB/FD CB
// Set by a handler to stop z80_exec after the current instruction even with budget left; z80_exec
// clears it at the start of every slice.
bool exit_now = false;           // leave the exec after the running instruction
// Set by ED 05 so that the loop runs exactly one more instruction after the budget is spent;
// z80_exec clears it on the way out.
bool skip_budget_check = false;  // continue once more although the budget is spent
// What z80_exec returns: kZ80ExecOk unless op_undefined stored an image position.
int32_t exit_result = kZ80ExecOk;

enum : uint8_t {
  FLAG_C = 0x01,
  FLAG_N = 0x02,
  FLAG_P = 0x04,
  FLAG_X = 0x08,
  FLAG_H = 0x10,
  FLAG_Y = 0x20,
  FLAG_Z = 0x40,
  FLAG_S = 0x80,
};
// Bits 5 and 3 of F; flag updates either keep them from the old F or leave them clear.
constexpr uint8_t kUndocumentedBits = FLAG_Y | FLAG_X;

// S, Z and parity of a byte (bits 5 and 3 never come from results).
constexpr std::array<uint8_t, 256> kSzp = [] {
  // For example 0x03 has two set bits, an even count, so its entry is FLAG_P; 0x00 gives FLAG_Z |
  // FLAG_P; 0x80 gives FLAG_S only.
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
    t[v] = uint8_t((v & 0x80) | (v == 0 ? FLAG_Z : 0) | ((bits & 1) == 0 ? FLAG_P : 0));
  }
  return t;
}();
constexpr std::array<uint8_t, 256> kSz = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = uint8_t((v & 0x80) | (v == 0 ? FLAG_Z : 0));
  return t;
}();

// ---- registers -------------------------------------------------------------------------------
inline uint8_t& lo(uint16_t& pair) { return reinterpret_cast<uint8_t*>(&pair)[0]; }
// Byte 1 of a pair is its high half because the header asserts a little-endian host; A is thus the
// high byte of AF and F the low byte.
inline uint8_t& hi(uint16_t& pair) { return reinterpret_cast<uint8_t*>(&pair)[1]; }
inline uint8_t& A() { return hi(C.af); }
inline uint8_t& F() { return lo(C.af); }
inline uint8_t& B() { return hi(C.bc); }
inline uint8_t& Cr() { return lo(C.bc); }
inline uint8_t& L() { return lo(C.hl); }

// ---- memory ----------------------------------------------------------------------------------
inline int32_t bank_offset(uint16_t address) { return z80_bank_offsets[z80_bank_index[address] >> 2]; }
// z80_bank_index holds four times the window number, so shifting it right by two selects entry 0
// (no offset) or 1-4. Example: window 1 set to bank 3 holds 3 x 0x4000 - 0x8000 = 0x4000, so
// address 0x8010 reads image position 0xC010.
inline uint32_t data_position(uint16_t address) {
  return uint32_t(address + bank_offset(address)) & kZ80ImageMask;
}
inline uint8_t read8(uint16_t address) { return C.base[data_position(address)]; }
// Both bytes through the window of the first address.
inline uint16_t read16(uint16_t address) {
  uint32_t p = data_position(address);
  return uint16_t(C.base[p] | (C.base[(p + 1) & kZ80ImageMask] << 8));
}
// Writes bypass the windows: a 16-bit address always lands in the first 64 KB, which the 256 KB
// image always contains.
inline void write8(uint16_t address, uint8_t value) { C.base[address] = value; }
inline void write16(uint16_t address, uint16_t value) {
  C.base[address] = uint8_t(value);
  C.base[uint32_t(address) + 1] = uint8_t(value >> 8);  // a word at 0xFFFF touches 0x10000
}
// Fetches use the offset chosen at the last jump(), not the window of the current PC; JR, DJNZ and
// plain fall-through keep that offset.
inline uint8_t fetch8() {
  uint8_t v = C.base[uint32_t(C.pc + S.fetch_page_offset) & kZ80ImageMask];
  ++C.pc;
  return v;
}
inline uint16_t fetch16() {
  uint16_t low = fetch8();
  return uint16_t(low | (fetch8() << 8));
}
// Every absolute transfer of control goes through here so that the fetch offset follows the
// target's window.
inline void jump(uint16_t target) {
  C.pc = target;
  S.fetch_page_offset = bank_offset(target);
}
inline void push16(uint16_t value) {
  C.sp = uint16_t(C.sp - 2);
  write16(C.sp, value);
}
// Stack reads are unbanked like stack writes, so a pushed word always reads back unchanged
// whatever the windows select.
inline uint16_t pop16() {
  uint16_t v = uint16_t(C.base[C.sp] | (C.base[uint32_t(C.sp) + 1] << 8));
  C.sp = uint16_t(C.sp + 2);
  return v;
}
inline void charge(int32_t cycles) { S.remaining_cycles -= cycles; }
// With remaining at 0 the elapsed count becomes target minus held-back cycles, so the unused part
// of the budget is counted as run: the CPU is treated as having idled to the end of the slice.
inline void end_slice() { S.remaining_cycles = 0; }

// ---- ports -----------------------------------------------------------------------------------
// Registers are always current in the context, so the handler may read them or enter an
// interrupt; the core reads them back afterwards.
uint8_t port_in(uint16_t port) {
  // Scans until the record whose first port is 0xFFFF; the first matching record wins. A match
  // without a read function, or no match at all, reads 0xFF. A null list reads 0xFF too.
  for (const Z80PortHandler* h = C.port_read_list; h && h->first != 0xFFFF; ++h) {
    if (h->first <= port && port <= h->last) return h->read ? uint8_t(h->read(port, h)) : 0xFF;
  }
  return 0xFF;
}
void port_out(uint16_t port, uint8_t value) {
  // Only the first matching record is called; a port that matches nothing is ignored.
  for (const Z80PortHandler* h = C.port_write_list; h && h->first != 0xFFFF; ++h) {
    if (h->first <= port && port <= h->last) {
      if (h->write) h->write(port, value, h);
      return;
    }
  }
}

// ---- 8-bit registers by code ------------------------------------------------------------------
// Code 4/5 names H/L, or XH/XL when an index register is given (the undocumented halves).
template <int R, uint16_t Z80Context::*X = &Z80Context::hl>
inline uint8_t& reg8() {
  // Any other code, 6 included, gives A; handlers whose operand is (HL) read memory instead of
  // calling this.
  if constexpr (R == 0) return hi(C.bc);
  else if constexpr (R == 1) return lo(C.bc);
  else if constexpr (R == 2) return hi(C.de);
  else if constexpr (R == 3) return lo(C.de);
  else if constexpr (R == 4) return hi(C.*X);
  else if constexpr (R == 5) return lo(C.*X);
  else return hi(C.af);
}
template <int P>
inline uint16_t& pair_sp() {
  if constexpr (P == 0) return C.bc;
  else if constexpr (P == 1) return C.de;
  else if constexpr (P == 2) return C.hl;
  else return C.sp;
}
template <int P>
inline uint16_t& pair_af() {
  if constexpr (P == 3) return C.af;
  else return pair_sp<P>();
}
// Tests a single flag per code: Z for 0/1, C for 2/3, P/V for 4/5 (parity odd or even) and S for
// 6/7.
template <int CC>
inline bool condition() {
  uint8_t f = F();
  if constexpr (CC == 0) return !(f & FLAG_Z);
  else if constexpr (CC == 1) return f & FLAG_Z;
  else if constexpr (CC == 2) return !(f & FLAG_C);
  else if constexpr (CC == 3) return f & FLAG_C;
  else if constexpr (CC == 4) return !(f & FLAG_P);
  else if constexpr (CC == 5) return f & FLAG_P;
  else if constexpr (CC == 6) return !(f & FLAG_S);
  else return f & FLAG_S;
}

// ---- arithmetic and logic ----------------------------------------------------------------------
inline void add8(uint8_t value, int carry) {
  // H is the carry out of bit 3 (bit 4 of a ^ value ^ r); overflow is set when both operands share
  // a sign and the result does not. Example: 0x7F + 0x01 = 0x80 gives S, H and P/V, with no carry.
  int a = A(), r = a + value + carry;
  F() = uint8_t(kSz[r & 0xFF] | ((a ^ value ^ r) & FLAG_H) |
                ((((a ^ ~value) & (a ^ r)) & 0x80) ? FLAG_P : 0) | (r >> 8 ? FLAG_C : 0));
  A() = uint8_t(r);
}
inline uint8_t sub8_flags(uint8_t value, int carry) {
  // The int result goes negative on a borrow, so bit 8 of r carries it; 0x00 - 0x01 is -1, whose
  // bit 8 is set, giving C.
  int a = A(), r = a - value - carry;
  F() = uint8_t(kSz[r & 0xFF] | ((a ^ value ^ r) & FLAG_H) | ((((a ^ value) & (a ^ r)) & 0x80) ? FLAG_P : 0) |
                FLAG_N | ((r & 0x100) ? FLAG_C : 0));
  return uint8_t(r);
}
template <int OP>
inline void alu(uint8_t value) {
  if constexpr (OP == 0) add8(value, 0);
  else if constexpr (OP == 1) add8(value, F() & FLAG_C);
  else if constexpr (OP == 2) A() = sub8_flags(value, 0);
  else if constexpr (OP == 3) A() = sub8_flags(value, F() & FLAG_C);
  else if constexpr (OP == 4) {
    A() &= value;
    F() = uint8_t(kSzp[A()] | FLAG_H);
  } else if constexpr (OP == 5) {
    A() ^= value;
    F() = kSzp[A()];
  } else if constexpr (OP == 6) {
    A() |= value;
    F() = kSzp[A()];
  } else sub8_flags(value, 0);
}
inline uint8_t inc8(uint8_t v) {
  uint8_t r = uint8_t(v + 1);
  // Carry is kept from the old F. H is set when the low nibble wraps to 0, P/V only for 0x7F to
  // 0x80; dec8 mirrors this with a nibble of 0x0F and 0x80 to 0x7F.
  F() = uint8_t((F() & FLAG_C) | kSz[r] | ((r & 0x0F) == 0 ? FLAG_H : 0) | (r == 0x80 ? FLAG_P : 0));
  return r;
}
inline uint8_t dec8(uint8_t v) {
  uint8_t r = uint8_t(v - 1);
  F() = uint8_t((F() & FLAG_C) | kSz[r] | ((r & 0x0F) == 0x0F ? FLAG_H : 0) | (r == 0x7F ? FLAG_P : 0) |
                FLAG_N);
  return r;
}
inline uint16_t add16(uint16_t a, uint16_t b) {
  uint32_t r = uint32_t(a) + b;
  // Keeps S, Z, P/V and bits 5 and 3; H is the carry out of bit 11, found at bit 12 of a ^ b ^ r
  // and shifted down to bit 4.
  F() = uint8_t((F() & (FLAG_S | FLAG_Z | FLAG_P | kUndocumentedBits)) | (((a ^ b ^ r) >> 8) & FLAG_H) |
                (r >> 16 ? FLAG_C : 0));
  return uint16_t(r);
}
inline void adc16(uint16_t b) {
  // Unlike add16 this sets every flag from the 16-bit result: S from bit 15 and Z only when all 16
  // bits are zero.
  uint32_t a = C.hl, r = a + b + (F() & FLAG_C);
  F() = uint8_t(((r >> 8) & FLAG_S) | ((r & 0xFFFF) == 0 ? FLAG_Z : 0) | (((a ^ b ^ r) >> 8) & FLAG_H) |
                (((a ^ ~uint32_t(b)) & (a ^ r) & 0x8000) ? FLAG_P : 0) | (r >> 16 ? FLAG_C : 0));
  C.hl = uint16_t(r);
}
inline void sbc16(uint16_t b) {
  uint32_t a = C.hl, r = a - b - (F() & FLAG_C);
  F() = uint8_t(((r >> 8) & FLAG_S) | ((r & 0xFFFF) == 0 ? FLAG_Z : 0) | (((a ^ b ^ r) >> 8) & FLAG_H) |
                (((a ^ b) & (a ^ r) & 0x8000) ? FLAG_P : 0) | FLAG_N | ((r & 0x10000) ? FLAG_C : 0));
  C.hl = uint16_t(r);
}
// CB rotates and shifts by their 3-bit code: RLC RRC RL RR SLA SRA SLL SRL.
template <int OP>
inline uint8_t rotate(uint8_t v) {
  uint8_t r, carry;
  // The value whose S, Z and parity reach F; it differs from r only for code 6.
  uint8_t flags_of;  // value whose S, Z and parity are reported
  if constexpr (OP == 0) {
    carry = v >> 7;
    r = uint8_t((v << 1) | carry);
    flags_of = r;
  } else if constexpr (OP == 1) {
    carry = v & 1;
    r = uint8_t((v >> 1) | (carry << 7));
    flags_of = r;
  } else if constexpr (OP == 2) {
    carry = v >> 7;
    r = uint8_t((v << 1) | (F() & FLAG_C));
    flags_of = r;
  } else if constexpr (OP == 3) {
    carry = v & 1;
    r = uint8_t((v >> 1) | ((F() & FLAG_C) << 7));
    flags_of = r;
  } else if constexpr (OP == 4) {
    carry = v >> 7;
    r = uint8_t(v << 1);
    flags_of = r;
  } else if constexpr (OP == 5) {
    carry = v & 1;
    r = uint8_t((v >> 1) | (v & 0x80));
    flags_of = r;
  } else if constexpr (OP == 6) {
    carry = v >> 7;
    r = uint8_t((v << 1) | 1);
    flags_of = uint8_t(v << 1);
  }  // SLL: flags of SLA
  else {
    carry = v & 1;
    r = uint8_t(v >> 1);
    flags_of = r;
  }
  F() = uint8_t(kSzp[flags_of] | carry);
  return r;
}
template <int BIT>
inline void bit_test(uint8_t v) {
  // Z when the tested bit is clear; S only when bit 7 is tested and found set; H always set; C and
  // bits 5 and 3 kept.
  uint8_t masked = uint8_t(v & (1 << BIT));
  F() = uint8_t((F() & (FLAG_C | kUndocumentedBits)) | (masked ? 0 : FLAG_Z) | (masked & FLAG_S) | FLAG_H);
}

// ---- exits -----------------------------------------------------------------------------------
// Every slot without an instruction leads here. All such slots are two bytes into their
// instruction (ED xx, DD xx, FD xx, or the opcode after DD CB d), so PC goes back two bytes: on
// the prefix, or on the displacement byte for DD CB d xx.
void op_undefined() {
  // The stored position is what z80_exec returns, so the caller can report the undefined opcode's
  // place in the image.
  C.pc = uint16_t(C.pc - 2);
  exit_now = true;
  exit_result = int32_t(uint32_t(C.pc + S.fetch_page_offset) & kZ80ImageMask);
}

using Handler = void (*)();

// ---- main table --------------------------------------------------------------------------------
void op_halt() {
  // PC already points past HALT. The next z80_exec sees halted and idles for its whole budget
  // until an interrupt entry clears the flag.
  charge(4);
  C.halted = 1;
  exit_now = true;
}
void op_ei();
void op_prefix_cb();
void op_prefix_ed();
template <uint16_t Z80Context::*X>
void op_prefix_index();

template <int OP>
void op_main() {
  // Standard Z80 decoding into fields: x the top two bits, y the middle three, z the low three, p
  // and q the halves of y. Example: 0x41 is x 1, y 0, z 1, LD B,C.
  constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
  if constexpr (x == 1) {
    if constexpr (OP == 0x76) op_halt();
    else if constexpr (y == 6) {
      write8(C.hl, reg8<z>());
      charge(7);
    } else if constexpr (z == 6) {
      reg8<y>() = read8(C.hl);
      charge(7);
    } else {
      reg8<y>() = reg8<z>();
      charge(4);
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) {
      alu<y>(read8(C.hl));
      charge(7);
    } else {
      alu<y>(reg8<z>());
      charge(4);
    }
  } else if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 0) charge(4);  // NOP
      else if constexpr (y == 1) {
        std::swap(C.af, C.af2);
        charge(4);
      } else if constexpr (y == 2) {  // DJNZ e
        int8_t e = int8_t(fetch8());
        // B is decremented first; the jump is taken while the new B is not zero, so B = 1 falls
        // through.
        if (--B()) {
          C.pc = uint16_t(C.pc + e);
          charge(13);
        } else charge(8);
      } else if constexpr (y == 3) {  // JR e; the jump to itself ends the slice
        int8_t e = int8_t(fetch8());
        // A JR whose offset is -2 jumps to itself (bytes 18 FE); PC returns to the JR so that the
        // next slice runs it again, and nothing is charged.
        if (e == -2) {
          C.pc = uint16_t(C.pc - 2);
          end_slice();
          return;
        }
        C.pc = uint16_t(C.pc + e);
        charge(12);
      } else {
        int8_t e = int8_t(fetch8());
        if (condition<y - 4>()) {
          C.pc = uint16_t(C.pc + e);
          charge(12);
        } else charge(7);
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {
        pair_sp<p>() = fetch16();
        charge(10);
      } else {
        C.hl = add16(C.hl, pair_sp<p>());
        charge(11);
      }
    } else if constexpr (z == 2) {
      if constexpr (OP == 0x02) {
        write8(C.bc, A());
        charge(7);
      } else if constexpr (OP == 0x12) {
        write8(C.de, A());
        charge(7);
      } else if constexpr (OP == 0x22) {
        write16(fetch16(), C.hl);
        charge(16);
      } else if constexpr (OP == 0x32) {
        write8(fetch16(), A());
        charge(13);
      } else if constexpr (OP == 0x0A) {
        A() = read8(C.bc);
        charge(7);
      } else if constexpr (OP == 0x1A) {
        A() = read8(C.de);
        charge(7);
      } else if constexpr (OP == 0x2A) {
        C.hl = read16(fetch16());
        charge(16);
      } else {
        A() = read8(fetch16());
        charge(13);
      }
    } else if constexpr (z == 3) {
      // INC and DEC of a register pair change no flags.
      if constexpr (q == 0) ++pair_sp<p>();
      else --pair_sp<p>();
      charge(6);
    } else if constexpr (z == 4 || z == 5) {
      if constexpr (y == 6) {
        uint8_t v = read8(C.hl);
        write8(C.hl, z == 4 ? inc8(v) : dec8(v));
        charge(11);
      } else {
        reg8<y>() = z == 4 ? inc8(reg8<y>()) : dec8(reg8<y>());
        charge(4);
      }
    } else if constexpr (z == 6) {
      if constexpr (y == 6) {
        uint8_t n = fetch8();
        write8(C.hl, n);
        charge(10);
      } else {
        reg8<y>() = fetch8();
        charge(7);
      }
    } else {  // z == 7: accumulator rotates and flag operations
      uint8_t a = A(), f = F();
      constexpr uint8_t keep = FLAG_S | FLAG_Z | FLAG_P;
      if constexpr (y == 0) {
        A() = uint8_t((a << 1) | (a >> 7));
        F() = uint8_t((f & keep) | (a >> 7));
      } else if constexpr (y == 1) {
        A() = uint8_t((a >> 1) | (a << 7));
        F() = uint8_t((f & keep) | (a & 1));
      } else if constexpr (y == 2) {
        A() = uint8_t((a << 1) | (f & FLAG_C));
        F() = uint8_t((f & keep) | (a >> 7));
      } else if constexpr (y == 3) {
        A() = uint8_t((a >> 1) | ((f & FLAG_C) << 7));
        F() = uint8_t((f & keep) | (a & 1));
      } else if constexpr (y == 4) {  // DAA: C and H tell whether the high and the low adjustment were made
        uint8_t correction = 0;
        if ((f & FLAG_H) || (a & 0x0F) > 9) correction |= 0x06;
        if ((f & FLAG_C) || a > 0x99) correction |= 0x60;
        uint8_t r = (f & FLAG_N) ? uint8_t(a - correction) : uint8_t(a + correction);
        A() = r;
        F() = uint8_t(kSzp[r] | (f & (FLAG_N | kUndocumentedBits)) | ((correction & 0x06) ? FLAG_H : 0) |
                      ((correction & 0x60) ? FLAG_C : 0));
      } else if constexpr (y == 5) {
        A() = uint8_t(~a);
        // CPL sets H and N and keeps every other flag; SCF below sets C and clears H and N.
        F() = uint8_t(f | FLAG_H | FLAG_N);
      } else if constexpr (y == 6) {
        F() = uint8_t((f & (keep | kUndocumentedBits)) | FLAG_C);
      } else {
        // CCF moves the old carry into H and inverts C.
        F() = uint8_t(((f & (keep | kUndocumentedBits)) | ((f & FLAG_C) ? FLAG_H : 0)) |
                      ((f & FLAG_C) ^ FLAG_C));
      }
      charge(4);
    }
  } else {  // x == 3
    if constexpr (z == 0) {
      if (condition<y>()) {
        jump(pop16());
        charge(11);
      } else charge(5);
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {
        pair_af<p>() = pop16();
        charge(10);
      } else if constexpr (p == 0) {
        jump(pop16());
        charge(10);
      }                             // RET
      else if constexpr (p == 1) {  // EXX
        std::swap(C.bc, C.bc2);
        std::swap(C.de, C.de2);
        std::swap(C.hl, C.hl2);
        charge(4);
      } else if constexpr (p == 2) {
        jump(C.hl);
        charge(4);
      } else {
        C.sp = C.hl;
        charge(6);
      }
    } else if constexpr (z == 2) {
      uint16_t nn = fetch16();
      // Both outcomes cost 10: the target is fetched whether or not the jump is taken.
      if (condition<y>()) jump(nn);
      charge(10);
    } else if constexpr (z == 3) {
      if constexpr (y == 0) {
        jump(fetch16());
        charge(10);
      } else if constexpr (y == 1) op_prefix_cb();
      else if constexpr (y == 2) {  // OUT (n),A
        // The port's high byte is A. The cycles are charged before the handler is called, so a
        // handler that reads the elapsed count sees this instruction included.
        uint16_t port = uint16_t((A() << 8) | fetch8());
        charge(11);
        port_out(port, A());
      } else if constexpr (y == 3) {  // IN A,(n)
        uint16_t port = uint16_t((A() << 8) | fetch8());
        charge(11);
        A() = port_in(port);
      } else if constexpr (y == 4) {  // EX (SP),HL
        // The old stack word is read unbanked, as pop16 reads it, before HL goes to the stack.
        uint16_t v = uint16_t(C.base[C.sp] | (C.base[uint32_t(C.sp) + 1] << 8));
        write16(C.sp, C.hl);
        C.hl = v;
        charge(19);
      } else if constexpr (y == 5) {
        std::swap(C.de, C.hl);
        charge(4);
      } else if constexpr (y == 6) {
        S.iff1 = S.iff2 = 0;
        charge(4);
      } else op_ei();
    } else if constexpr (z == 4) {
      uint16_t nn = fetch16();
      if (condition<y>()) {
        push16(C.pc);
        jump(nn);
        charge(17);
      } else charge(10);
    } else if constexpr (z == 5) {
      if constexpr (q == 0) {
        push16(pair_af<p>());
        charge(11);
      } else if constexpr (p == 0) {
        uint16_t nn = fetch16();
        push16(C.pc);
        jump(nn);
        charge(17);
      } else if constexpr (p == 1) op_prefix_index<&Z80Context::ix>();
      else if constexpr (p == 2) op_prefix_ed();
      else op_prefix_index<&Z80Context::iy>();
    } else if constexpr (z == 6) {
      alu<y>(fetch8());
      charge(7);
    } else {
      push16(C.pc);
      // RST y sends control to y x 8, one of 0x00 to 0x38.
      jump(uint16_t(y * 8));
      charge(11);
    }
  }
}

// ---- CB table ----------------------------------------------------------------------------------
template <int OP>
void op_cb() {
  constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
  if constexpr (z == 6) {
    // The (HL) forms read, change and write the byte back; the BIT form only reads it.
    uint8_t v = read8(C.hl);
    if constexpr (x == 0) {
      write8(C.hl, rotate<y>(v));
      charge(15);
    } else if constexpr (x == 1) {
      bit_test<y>(v);
      charge(12);
    } else if constexpr (x == 2) {
      write8(C.hl, uint8_t(v & ~(1 << y)));
      charge(15);
    } else {
      write8(C.hl, uint8_t(v | (1 << y)));
      charge(15);
    }
  } else {
    uint8_t& r = reg8<z>();
    if constexpr (x == 0) r = rotate<y>(r);
    else if constexpr (x == 1) bit_test<y>(r);
    else if constexpr (x == 2) r = uint8_t(r & ~(1 << y));
    else r = uint8_t(r | (1 << y));
    charge(8);
  }
}

// ---- DD CB / FD CB table (effective address already computed) --------------------------------
constexpr bool index_cb_defined(int op) {
  // Only the (X+d) forms exist: each z 6 opcode except SLL, so 32 - 1 = 31 slots, as the
  // static_assert below checks.
  int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  if (z != 6) return false;
  return !(x == 0 && y == 6);  // SLL (IX+d) stops the CPU
}
template <int OP>
void op_index_cb() {
  constexpr int x = OP >> 6, y = (OP >> 3) & 7;
  // The DD CB/FD CB handler has already fetched d and computed this address before fetching the
  // opcode byte.
  uint16_t ea = effective_address;
  uint8_t v = read8(ea);
  if constexpr (x == 0) {
    write8(ea, rotate<y>(v));
    charge(23);
  } else if constexpr (x == 1) {
    bit_test<y>(v);
    charge(20);
  } else if constexpr (x == 2) {
    write8(ea, uint8_t(v & ~(1 << y)));
    charge(23);
  } else {
    write8(ea, uint8_t(v | (1 << y)));
    charge(23);
  }
}

// ---- ED table ----------------------------------------------------------------------------------
constexpr bool ed_defined(int op) {
  // Counts as checked below: 12 idle-skip slots, 64 - 23 = 41 in 0x40-0x7F, and 16 block slots
  // (A0-A3, A8-AB, B0-B3, B8-BB), 69 in all.
  if (op <= 0x0B) return true;  // idle-skip opcodes
  if (op < 0x40) return false;
  if (op < 0x80) {
    switch (op) {
      case 0x6B:
      case 0x4C:
      case 0x54:
      case 0x5C:
      case 0x64:
      case 0x6C:
      case 0x74:
      case 0x7C:
      case 0x55:
      case 0x5D:
      case 0x65:
      case 0x6D:
      case 0x75:
      case 0x7D:
      case 0x4E:
      case 0x66:
      case 0x6E:
      case 0x76:
      case 0x7E:
      case 0x70:
      case 0x71:
      case 0x77:
      case 0x7F: return false;
      default: return true;
    }
  }
  int low = op & 7;
  return op >= 0xA0 && op <= 0xBB && low <= 3;
}

// z80_exec clears it at the start of each slice, so a link never carries over from one slice to
// the next.
uint8_t idle_scratch = 0;  // links ED 01 with ED 00, and ED 0A/0B with ED 09

// Idle-skip opcodes: replace the branch or compare that closes a sound driver's wait loop and end
// the slice when the loop would only wait. P is the address after the opcode.
template <int OP>
void op_idle_skip() {
  uint16_t p = C.pc;
  bool zero = F() & FLAG_Z;
  if constexpr (OP == 0x00) {  // JR Z,-32
    charge(7);
    if (zero) {
      // The slice ends only when ED 01 left A at 0x1F.
      if (idle_scratch == 0x1F) end_slice();
      C.pc = uint16_t(p - 32);
    }
  } else if constexpr (OP == 0x01) {  // AND 0x1F
    charge(7);
    alu<4>(0x1F);
    idle_scratch = A();
  } else if constexpr (OP == 0x02) {  // JR Z,-11
    if (!zero) {
      charge(7);
      return;
    }
    // Besides ending the slice, exit_now makes z80_exec return even when ED 05 asked for one more
    // instruction.
    end_slice();
    C.pc = uint16_t(p - 11);
    exit_now = true;
  } else if constexpr (OP == 0x03) {  // CP 8 and the byte after it
    charge(7);
    alu<7>(8);
    if (A() != 8) end_slice();
    // PC steps over the byte after the opcode whether or not the slice ends.
    C.pc = uint16_t(p + 1);
  } else if constexpr (OP == 0x04) {  // AND A; RET Z
    charge(9);
    alu<4>(A());
    // AND A sets Z exactly when A is zero; then the slice ends and the return is taken.
    if (A() == 0) {
      end_slice();
      jump(pop16());
    }
  } else if constexpr (OP == 0x05) {  // JR NZ,+1
    if (!zero) {
      charge(12);
      C.pc = uint16_t(p + 1);
      // The instruction after it runs even when the budget is spent here.
      if (S.remaining_cycles <= 0) skip_budget_check = true;
      return;
    }
    charge(7);
    uint16_t top = uint16_t(C.base[C.sp] | (C.base[uint32_t(C.sp) + 1] << 8));
    if (top == 0x015C) end_slice();
  } else if constexpr (OP == 0x06 || OP == 0x08) {  // JR Z,-10 / JR Z,-6
    charge(7);
    if (zero) {
      end_slice();
      C.pc = uint16_t(p - (OP == 0x06 ? 10 : 6));
    }
  } else if constexpr (OP == 0x07) {  // JP Z,0x1E5B
    charge(10);
    // The not-taken branch steps one byte past the opcode.
    if (!zero) C.pc = uint16_t(p + 1);
    else {
      end_slice();
      jump(0x1E5B);
    }
  } else if constexpr (OP == 0x09) {  // JR Z,-27
    charge(7);
    // ED 0A/0B set idle_scratch to 1 when their branch was taken, and that blocks the slice end
    // here.
    if (zero && !(idle_scratch & 1)) {
      end_slice();
      C.pc = uint16_t(p - 27);
    }
  } else {  // ED 0A / ED 0B: JR NZ,+25 / +26
    idle_scratch = 0;
    if (!zero) {
      idle_scratch = 1;
      charge(12);
      C.pc = uint16_t(p + (OP == 0x0A ? 25 : 26));
    } else {
      charge(7);
    }
  }
}

void port_in_flags(uint8_t& destination, bool store) {
  // Reads the full 16-bit port BC. Only S, Z and parity of the byte reach F; C and bits 5 and 3
  // are kept, H and N cleared.
  uint8_t v = port_in(C.bc);
  if (store) destination = v;
  F() = uint8_t((F() & (FLAG_C | kUndocumentedBits)) | kSzp[v]);
}

// Block transfers, compares and I/O of one byte.
template <int DIR>
void ldi_step() {
  write8(C.de, read8(C.hl));
  C.hl = uint16_t(C.hl + DIR);
  C.de = uint16_t(C.de + DIR);
  --C.bc;
  // P/V reports whether BC is still non-zero after the step.
  F() = uint8_t((F() & (FLAG_S | FLAG_Z | FLAG_C | kUndocumentedBits)) | (C.bc ? FLAG_P : 0));
}
template <int DIR>
bool cpi_step() {  // returns true on a match
  uint8_t v = read8(C.hl);
  // Compares without changing A; carry is kept from before.
  uint8_t r = uint8_t(A() - v);
  C.hl = uint16_t(C.hl + DIR);
  --C.bc;
  F() = uint8_t((F() & FLAG_C) | kSz[r] | ((A() ^ v ^ r) & FLAG_H) | (C.bc ? FLAG_P : 0) | FLAG_N);
  return r == 0;
}
template <int DIR>
void ini_step() {
  uint8_t v = port_in(Cr());
  write8(C.hl, v);
  C.hl = uint16_t(C.hl + DIR);
  --B();
  F() = uint8_t((F() & ~(FLAG_Z | FLAG_N)) | (B() == 0 ? FLAG_Z : 0) | FLAG_N);
}
template <int DIR>
void outi_step() {
  uint8_t v = read8(C.hl);
  --B();
  port_out(Cr(), v);
  C.hl = uint16_t(C.hl + DIR);
  F() = uint8_t((F() & ~(FLAG_Z | FLAG_N)) | (B() == 0 ? FLAG_Z : 0) | FLAG_N);
}

// LDIR: resumable across execs. The source is translated through its window once and then read
// from consecutive image positions; the destination runs on from DE without wrapping at 0xFFFF.
void op_ldir() {
  uint32_t source = data_position(C.hl);
  uint32_t destination = C.de;
  uint32_t moved = 0;
  for (;;) {
    C.base[(destination + moved) & kZ80ImageMask] = C.base[(source + moved) & kZ80ImageMask];
    ++moved;
    // 21 per byte; the last byte gets 5 back, so BC = 3 costs 21 + 21 + 16 = 58.
    charge(21);
    if (--C.bc == 0) {
      C.hl = uint16_t(C.hl + moved);
      C.de = uint16_t(C.de + moved);
      F() = uint8_t(F() & ~(FLAG_H | FLAG_N | FLAG_P));
      S.remaining_cycles += 5;
      return;
    }
    // When the budget runs out first, HL and DE record the bytes moved and PC goes back to the ED
    // prefix, so the next slice resumes with the smaller BC.
    if (S.remaining_cycles <= 0) {
      C.hl = uint16_t(C.hl + moved);
      C.de = uint16_t(C.de + moved);
      C.pc = uint16_t(C.pc - 2);
      return;
    }
  }
}
// LDDR, CPIR and CPDR charge 21 first and run only when that leaves the budget non-negative.
bool block_start() {
  charge(21);
  if (S.remaining_cycles < 0) {
    C.pc = uint16_t(C.pc - 2);
    return false;
  }
  return true;
}
void op_lddr() {
  if (!block_start()) return;
  // BC = 0 means 0x10000 bytes. The whole count is copied in this call, not resumed across slices.
  uint32_t count = C.bc ? C.bc : 0x10000;
  if (C.bc) charge(int32_t(21 * count));
  for (uint32_t i = 0; i < count; ++i) {
    write8(C.de, read8(C.hl));
    --C.hl;
    --C.de;
  }
  C.bc = 0;
  F() = uint8_t(F() & ~(FLAG_H | FLAG_N | FLAG_P));
}
template <int DIR>
void op_cpir() {
  if (!block_start()) return;
  bool first = true;
  // The first byte's 21 came from block_start; each further byte charges 21. The search stops on a
  // match or when BC reaches zero, all within this call.
  for (;;) {
    if (!first) charge(21);
    first = false;
    if (cpi_step<DIR>() || C.bc == 0) return;
  }
}

template <int OP>
void op_ed() {
  // Same field decoding as the main table; x 1 is the 0x40-0x7F group and x 2 the block
  // instructions.
  constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
  if constexpr (!ed_defined(OP)) {
    op_undefined();
  } else if constexpr (OP <= 0x0B) {
    op_idle_skip<OP>();
  } else if constexpr (x == 1) {
    if constexpr (z == 0) {  // IN r,(C)
      charge(12);
      uint8_t scratch = 0;
      // Code 6 only sets the flags; the byte goes to a scratch value.
      port_in_flags(y == 6 ? scratch : reg8<y>(), true);
    } else if constexpr (z == 1) {  // OUT (C),r
      charge(12);
      port_out(C.bc, reg8<y>());
    } else if constexpr (z == 2) {
      if constexpr (q == 0) sbc16(pair_sp<p>());
      else adc16(pair_sp<p>());
      charge(15);
    } else if constexpr (z == 3) {
      uint16_t nn = fetch16();
      if constexpr (q == 0) write16(nn, pair_sp<p>());
      else pair_sp<p>() = read16(nn);
      charge(20);
    } else if constexpr (z == 4) {  // NEG
      uint8_t a = A();
      // A is cleared first so that sub8_flags computes 0 - a with the flags of a subtraction.
      A() = 0;
      A() = sub8_flags(a, 0);
      charge(8);
    } else if constexpr (z == 5) {
      if constexpr (OP == 0x4D) {
        jump(pop16());
        charge(14);
      }       // RETI
      else {  // RETN
        jump(pop16());
        --S.nmi_nesting;
        charge(14);
        // RETN copies IFF2 back into IFF1. When that enables interrupts while the line is raised,
        // the interrupt is taken at once and its 13 entry cycles are charged here.
        if (!S.iff1 && S.iff2 && S.irq_line) {
          S.iff1 = S.iff2;
          z80_raise_irq(0);
          charge(kZ80IrqEntryCycles);
        } else {
          S.iff1 = S.iff2;
        }
      }
    } else if constexpr (z == 6) {
      if constexpr (y == 0) C.interrupt_mode = 0;
      else if constexpr (y == 2) {
        C.interrupt_mode = 1;
        C.int_address = 0x38;
      } else C.interrupt_mode = 2;
      charge(8);
    } else {
      if constexpr (y == 0) C.i = A();
      else if constexpr (y == 1) C.r = A();
      else if constexpr (y == 2 || y == 3) {
        uint8_t v = y == 2 ? C.i : C.r;
        A() = v;
        // P/V takes IFF2, the saved interrupt enable.
        F() = uint8_t((F() & (FLAG_C | kUndocumentedBits)) | kSz[v] | (S.iff2 ? FLAG_P : 0));
        if constexpr (y == 3) C.r = uint8_t(uint8_t(v + L() + B() + 1) ^ v);
      } else if constexpr (y == 4 || y == 5) {  // RRD / RLD
        uint8_t m = read8(C.hl), a = A();
        if constexpr (y == 4) {
          write8(C.hl, uint8_t((a << 4) | (m >> 4)));
          A() = uint8_t((a & 0xF0) | (m & 0x0F));
        } else {
          write8(C.hl, uint8_t((m << 4) | (a & 0x0F)));
          A() = uint8_t((a & 0xF0) | (m >> 4));
        }
        F() = uint8_t((F() & FLAG_C) | kSzp[A()]);
        charge(18);
        // Returns early so that the 9 charged for the other z 7 forms is not added.
        return;
      }
      charge(9);
    }
  } else {  // block instructions
    // Odd y selects the decrementing forms; y 4 and 5 are the single-step forms, 6 and 7 the
    // repeating ones.
    constexpr int dir = (y & 1) ? -1 : 1;
    if constexpr (y == 4 || y == 5) {
      charge(16);
      if constexpr (z == 0) ldi_step<dir>();
      else if constexpr (z == 1) cpi_step<dir>();
      else if constexpr (z == 2) ini_step<dir>();
      else outi_step<dir>();
    } else {
      if constexpr (z == 0) {
        if constexpr (dir > 0) op_ldir();
        else op_lddr();
      } else if constexpr (z == 1) op_cpir<dir>();
      else if constexpr (z == 2) {  // INIR/INDR: B bytes, 21 cycles in all
        charge(21);
        unsigned count = B() ? B() : 256;
        for (unsigned i = 0; i < count; ++i) ini_step<dir>();
      } else {  // OTIR/OTDR: 16 cycles in all
        charge(16);
        unsigned count = B() ? B() : 256;
        for (unsigned i = 0; i < count; ++i) outi_step<dir>();
      }
    }
  }
}

// ---- DD / FD tables ----------------------------------------------------------------------------
constexpr bool index_defined(int op) {
  int x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  switch (op) {
    case 0x09:
    case 0x19:
    case 0x29:
    case 0x39:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x2A:
    case 0x2B:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0xCB:
    case 0xE1:
    case 0xE3:
    case 0xE5:
    case 0xE9:
    case 0xF9:
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x2C:
    case 0x2D:
    case 0x2E: return true;
    default: break;
  }
  if (x == 1) {
    if (op == 0x76) return false;
    // The memory forms use the plain H and L, not the halves, so reg8 is called without the index
    // register.
    if (y == 6) return z != 6;                    // LD (X+d),r
    if (z == 6) return true;                      // LD r,(X+d)
    return y == 4 || y == 5 || z == 4 || z == 5;  // a half on either side
  }
  if (x == 2) return z == 4 || z == 5 || z == 6;
  return false;
}

template <uint16_t Z80Context::*X>
inline uint16_t index_address() {
  int8_t d = int8_t(fetch8());
  return uint16_t(C.*X + d);
}

template <uint16_t Z80Context::*X, int OP>
void op_index() {
  constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1;
  if constexpr (!index_defined(OP)) {
    op_undefined();
  } else if constexpr (x == 1) {
    if constexpr (y == 6) {
      uint16_t a = index_address<X>();
      write8(a, reg8<z>());
      charge(19);
    } else if constexpr (z == 6) {
      uint16_t a = index_address<X>();
      reg8<y>() = read8(a);
      charge(19);
    } else {
      reg8<y, X>() = reg8<z, X>();
      charge(9);
    }
  } else if constexpr (x == 2) {
    if constexpr (z == 6) {
      alu<y>(read8(index_address<X>()));
      charge(19);
    } else {
      alu<y>(reg8<z, X>());
      charge(9);
    }
  } else if constexpr (OP == 0xCB) {
    effective_address = index_address<X>();
    prefix_length = 3;
    // The byte order is DD CB d op: index_address fetches d before the opcode byte is read.
    uint8_t op = fetch8();
    z80_opcode_tables[5][op]();
  } else if constexpr (OP == 0x21) {
    C.*X = fetch16();
    charge(14);
  } else if constexpr (OP == 0x22) {
    write16(fetch16(), C.*X);
    charge(20);
  } else if constexpr (OP == 0x2A) {
    C.*X = read16(fetch16());
    charge(20);
  } else if constexpr (OP == 0x23) {
    ++(C.*X);
    charge(10);
  } else if constexpr (OP == 0x2B) {
    --(C.*X);
    charge(10);
  } else if constexpr (z == 1 && x == 0) {  // ADD X,rr
    // p 2 names the index register itself, so ADD IX,IX doubles IX.
    uint16_t v = p == 2 ? C.*X : pair_sp<p>();
    C.*X = add16(C.*X, v);
    charge(15);
  } else if constexpr (OP == 0x34 || OP == 0x35) {
    uint16_t a = index_address<X>();
    uint8_t v = read8(a);
    write8(a, OP == 0x34 ? inc8(v) : dec8(v));
    charge(23);
  } else if constexpr (OP == 0x36) {
    uint16_t a = index_address<X>();
    uint8_t n = fetch8();
    write8(a, n);
    charge(19);
  } else if constexpr (OP == 0x24 || OP == 0x2C) {
    reg8<y, X>() = inc8(reg8<y, X>());
    charge(9);
  } else if constexpr (OP == 0x25 || OP == 0x2D) {
    reg8<y, X>() = dec8(reg8<y, X>());
    charge(9);
  } else if constexpr (OP == 0x26 || OP == 0x2E) {
    reg8<y, X>() = fetch8();
    charge(9);
  } else if constexpr (OP == 0xE1) {
    C.*X = pop16();
    charge(14);
  } else if constexpr (OP == 0xE5) {
    push16(C.*X);
    charge(15);
  } else if constexpr (OP == 0xE3) {
    // The old stack word is read unbanked before the index register goes to the stack.
    uint16_t v = uint16_t(C.base[C.sp] | (C.base[uint32_t(C.sp) + 1] << 8));
    write16(C.sp, C.*X);
    C.*X = v;
    charge(23);
  } else if constexpr (OP == 0xE9) {
    jump(C.*X);
    charge(8);
  } else {
    C.sp = C.*X;
    charge(10);
  }  // 0xF9
}

// ---- prefixes ----------------------------------------------------------------------------------
void op_prefix_cb() { z80_opcode_tables[1][fetch8()](); }
void op_prefix_ed() {
  prefix_length = 1;
  z80_opcode_tables[2][fetch8()]();
}
template <uint16_t Z80Context::*X>
void op_prefix_index() {
  // Table 3 serves DD (IX) and table 4 serves FD (IY).
  z80_opcode_tables[X == &Z80Context::ix ? 3 : 4][fetch8()]();
}

// EI with an interrupt waiting: the instruction after EI runs before the caller takes it.
void op_ei() {
  if (S.iff1) {
    S.iff2 = 1;
    charge(4);
    return;
  }
  // With interrupts off, EI enables both flip-flops. If the line is raised, the rest of the budget
  // is held back and remaining set to 0, and exactly one more instruction runs before the exec
  // ends. Example: target 100, remaining 40 after EI, next instruction costs 7: elapsed is 100 -
  // (-7) - 40 = 67. soundcpu_run_until then sees ei_pending and raises the interrupt.
  S.iff1 = S.iff2 = 1;
  charge(4);
  if (!S.irq_line) return;
  S.ei_pending = 1;
  S.held_back_cycles = S.remaining_cycles;
  S.remaining_cycles = 0;
  z80_opcode_tables[0][fetch8()]();
  exit_now = true;
}

// Expands the 256 opcodes at compile time into one handler pointer each; every undefined slot
// holds op_undefined, which z80_slot_defined compares against.
template <template <int> class Maker, size_t... I>
constexpr std::array<Handler, 256> make_table(std::index_sequence<I...>) {
  return {Maker<int(I)>::handler...};
}
template <int OP>
struct MainMaker {
  static constexpr Handler handler = &op_main<OP>;
};
template <int OP>
struct CbMaker {
  static constexpr Handler handler = &op_cb<OP>;
};
template <int OP>
struct EdMaker {
  static constexpr Handler handler = ed_defined(OP) ? Handler(&op_ed<OP>) : Handler(&op_undefined);
};
template <int OP>
struct IxMaker {
  static constexpr Handler handler =
      index_defined(OP) ? Handler(&op_index<&Z80Context::ix, OP>) : Handler(&op_undefined);
};
template <int OP>
struct IyMaker {
  static constexpr Handler handler =
      index_defined(OP) ? Handler(&op_index<&Z80Context::iy, OP>) : Handler(&op_undefined);
};
template <int OP>
struct IndexCbMaker {
  static constexpr Handler handler =
      index_cb_defined(OP) ? Handler(&op_index_cb<OP>) : Handler(&op_undefined);
};

constexpr int count_defined(bool (*pred)(int)) {
  int n = 0;
  for (int op = 0; op < 256; ++op) n += pred(op) ? 1 : 0;
  return n;
}
static_assert(count_defined(ed_defined) == 69);
static_assert(count_defined(index_defined) == 86);
static_assert(count_defined(index_cb_defined) == 31);

}  // namespace

// The order gives the table numbers used by the prefix handlers and by z80_defined_slot_count: 0
// main, 1 CB, 2 ED, 3 DD, 4 FD, 5 DD CB/FD CB.
const std::array<Z80Op, 256> z80_opcode_tables[6] = {
    make_table<MainMaker>(std::make_index_sequence<256>{}),
    make_table<CbMaker>(std::make_index_sequence<256>{}),
    make_table<EdMaker>(std::make_index_sequence<256>{}),
    make_table<IxMaker>(std::make_index_sequence<256>{}),
    make_table<IyMaker>(std::make_index_sequence<256>{}),
    make_table<IndexCbMaker>(std::make_index_sequence<256>{}),
};

// ---- execute loop and entry points ----------------------------------------------------------------

int32_t z80_exec(int32_t budget) {
  idle_scratch = 0;
  S.ei_pending = 0;
  // A negative remaining count left by an overrun reduces this slice's target. Example: remaining
  // -3 and budget 100 give a target of 97.
  S.target_cycles = S.remaining_cycles + budget;
  S.remaining_cycles = S.target_cycles;
  S.held_back_cycles = 0;
  // A halted CPU runs nothing. With remaining and held-back cycles at 0, the elapsed count equals
  // the whole target.
  if (C.halted) {
    // The CPU idles through the slice; a budget that leaves nothing to run never counts
    // backwards.
    if (S.target_cycles < 0) S.target_cycles = 0;
    S.remaining_cycles = 0;
    return kZ80ExecOk;
  }
  exit_now = false;
  exit_result = kZ80ExecOk;
  const Z80Op* main_table = z80_opcode_tables[0].data();
  for (;;) {
    // Prefix handlers dispatch their second byte from here, so one pass of the loop runs one whole
    // instruction.
    main_table[fetch8()]();
    if (S.remaining_cycles > 0 && !exit_now) [[likely]]
      continue;
    if (exit_now) break;
    if (skip_budget_check) {
      skip_budget_check = false;
      continue;
    }
    break;
  }
  skip_budget_check = false;
  return exit_result;
}

int32_t z80_get_elapsed_cycles(int32_t clear) {
  // Cycles held back by EI are not counted as run. With clear set, all three counters start the
  // next exec from zero.
  int32_t elapsed = S.target_cycles - S.remaining_cycles - S.held_back_cycles;
  if (clear) S.target_cycles = S.remaining_cycles = S.held_back_cycles = 0;
  return elapsed;
}

void z80_release_timeslice() {
  // Lowering the target by the remaining cycles keeps the elapsed count unchanged while ending the
  // loop. Nothing changes when the budget is already overrun.
  if (S.remaining_cycles >= 0) {
    S.target_cycles -= S.remaining_cycles;
    S.remaining_cycles = 0;
  }
}

int32_t z80_raise_irq(uint8_t vector) {
  // Refused while IFF1 is clear, with result 1. When taken, the interrupt wakes a halted CPU and
  // clears both flip-flops.
  if (!S.iff1) return 1;
  z80_irq_accepted = 1;
  C.halted = 0;
  S.iff1 = S.iff2 = 0;
  push16(C.pc);
  if (C.interrupt_mode == 2) {
    uint32_t entry = uint32_t(C.i) * 256 + vector;
    jump(uint16_t(C.base[entry] | (C.base[entry + 1] << 8)));
  } else {
    jump(C.int_address);
  }
  return 0;
}

int32_t z80_nmi() {
  C.halted = 0;
  ++S.nmi_nesting;
  push16(C.pc);
  jump(C.nmi_address);
  // IFF1 is saved in IFF2 so that RETN can restore it; nmi_nesting counts entries that RETN has
  // not yet left.
  S.iff2 = S.iff1;
  S.iff1 = 0;
  return 0;
}

void z80_set_irq_line(uint8_t level) {
  S.irq_line = level;
  // The level is recorded even when the interrupt is refused, so EI and RETN can take it later;
  // only a taken interrupt is charged.
  if (level && z80_raise_irq(0) == 0) S.remaining_cycles -= kZ80IrqEntryCycles;
}

void z80_reset() {
  // The cycle counters, bank offsets and port lists are left alone; soundcpu_game_start clears
  // those itself.
  C.af = C.bc = C.de = C.hl = 0;
  C.af2 = C.bc2 = C.de2 = C.hl2 = 0;
  C.ix = C.iy = 0xFFFF;
  C.sp = C.pc = 0;
  C.interrupt_mode = 0;
  C.reserved1 = C.reserved2 = 0;
  C.halted = 0;
  C.i = C.r = 0;
  C.int_address = 0x38;
  C.nmi_address = 0x66;
  S.iff1 = S.iff2 = 0;
  S.ei_pending = 0;
  S.fetch_page_offset = 0;
  S.nmi_nesting = 0;
  S.irq_line = 0;
}

void z80_build_bank_index() {
  std::memset(z80_bank_index, 0, sizeof z80_bank_index);
  // The values are four times the window numbers 1 to 4, which bank_offset shifts back. Example:
  // 0xC123 holds 8, so window 2 applies.
  std::memset(z80_bank_index + 0x8000, 4, 0x4000);
  std::memset(z80_bank_index + 0xC000, 8, 0x2000);
  std::memset(z80_bank_index + 0xE000, 12, 0x1000);
  std::memset(z80_bank_index + 0xF000, 16, 0x800);
}

// Copies the whole struct, pointers included.
void z80_get_context(Z80Context* out) { *out = C; }
void z80_set_context(const Z80Context* in) { C = *in; }
int z80_get_context_size() { return int(kZ80ContextSize); }

void z80_context_save(uint8_t out[kZ80ContextSize]) {
  // Saving walks a copy, so the live context never passes through the writer.
  Z80Context c = C;
  LeWriter w(out, kZ80ContextSize);
  z80_walk_context(w, c);
}

void z80_context_load(const uint8_t in[kZ80ContextSize]) {
  // The walk starts from a copy of the live context; its first 20 bytes fill no field, so base and
  // the port lists survive and the copy is assigned back.
  Z80Context c = C;
  LeReader r(in, kZ80ContextSize);
  z80_walk_context(r, c);
  C = c;
}

void z80_run_state_save(uint8_t out[kZ80RunStateSize]) {
  Z80RunState s = S;
  LeWriter w(out, kZ80RunStateSize);
  z80_walk_run_state(w, s);
}

void z80_run_state_load(const uint8_t in[kZ80RunStateSize]) {
  LeReader r(in, kZ80RunStateSize);
  z80_walk_run_state(r, S);
}

namespace {
// Window k (1-4): first address and size; the port handlers select bank b as b x size - first.
constexpr int32_t kWindowFirst[5] = {0, 0x8000, 0xC000, 0xE000, 0xF000};
constexpr int32_t kWindowSize[5] = {0, 0x4000, 0x2000, 0x1000, 0x800};
}  // namespace

bool z80_bank_offset_valid(int window, int32_t offset) {
  if (window < 1 || window > 4) return offset == 0;
  // Valid when the window maps a whole aligned bank inside the image. Example: window 1 with
  // 0x4000 starts at 0xC000, ends at 0x10000 and is aligned, so it is accepted.
  const int64_t start = int64_t(offset) + kWindowFirst[window];
  return start >= 0 && start + kWindowSize[window] <= int64_t(kZ80ImageSize) &&
         start % kWindowSize[window] == 0;
}

bool z80_saved_state_valid(const Z80Context& context, const Z80RunState& run,
                           const int32_t (&bank_offsets)[8], int32_t cycle_range) {
  for (int k = 0; k < 8; ++k)
    if (!z80_bank_offset_valid(k, bank_offsets[k])) return false;
  bool fetch_offset_known = false;
  // Window 0 accepts only 0, so a fetch offset of 0 always passes, and any offset that one of the
  // windows 1-4 could select is accepted.
  for (int k = 0; k <= 4; ++k)
    fetch_offset_known = fetch_offset_known || z80_bank_offset_valid(k, run.fetch_page_offset);
  // Each cycle counter must lie in -cycle_range..cycle_range inclusive.
  const auto counter_fits = [&](int32_t v) { return v >= -cycle_range && v <= cycle_range; };
  return fetch_offset_known && context.interrupt_mode <= 2 && context.halted <= 1 && run.irq_line <= 1 &&
         run.ei_pending <= 1 && run.iff1 <= 1 && run.iff2 <= 1 && counter_fits(run.target_cycles) &&
         counter_fits(run.remaining_cycles) && counter_fits(run.held_back_cycles);
}

int z80_defined_slot_count(int table) {
  // A table number outside 0-5 counts as holding no instructions.
  if (table < 0 || table > 5) return 0;
  int n = 0;
  for (int op = 0; op < 256; ++op) n += z80_slot_defined(table, op) ? 1 : 0;
  return n;
}

bool z80_slot_defined(int table, int opcode) {
  if (table < 0 || table > 5 || opcode < 0 || opcode > 255) return false;
  return z80_opcode_tables[table][opcode] != &op_undefined;
}
