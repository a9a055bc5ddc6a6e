// Internal state and shared helpers of the 68000 interpreter. Only m68k/*.cpp include this.
//
// Operand vocabulary used in handler names and template parameters:
//   S      operand size in bytes: 1 (byte), 2 (word), 4 (long)
//   M, MS, MD  addressing-mode index (enum EaMode): source, destination
//   reg    register number from opcode bits 2-0 (EA register); rx = bits 11-9
//   CC     condition code 0-15 (T, F, HI, LS, CC, CS, NE, EQ, VC, VS, PL, MI, GE, LT, GT, LE)
//   cost   cycles charged by the handler, a compile-time constant where it can be
#pragma once

#include "m68k/m68k.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace m68k {

using Handler = void (*)(uint32_t opcode);

// Working state while code runs. Registers live in r[] between entry and exit of the execute
// loop (and inside interrupt entry); the context is written back at exit.
struct Cpu {
  uint32_t r[16];   // D0-D7, A0-A7
  int32_t counter;  // cycles left - 1; the loop runs while it is not negative
  int32_t unhandled_counter;
  bool unhandled;
  bool running;
  // Host position of the PC: the current fetch region's storage and the PC's byte offset in
  // it. fetch_storage is null (fetch_size 0) when the PC lies in no region; then fetch_first
  // holds the PC itself. pc_off may run past the storage: every read checks it.
  uint8_t* fetch_storage;
  uint64_t fetch_size;
  uint32_t fetch_first;
  uint32_t pc_off;
  // Condition codes, each 0 or 1 (X is m68k_run_state.x_flag).
  uint8_t n, z, v, c;
};

extern Cpu cpu;
extern Handler m68k_opcode_table[65536];

// ---- registers and flags
inline uint32_t& D(unsigned i) { return cpu.r[i]; }
inline uint32_t& A(unsigned i) { return cpu.r[8 + i]; }
inline uint8_t& X() { return m68k_run_state.x_flag; }

inline uint32_t pack_ccr() {
  return uint32_t(X()) << 4 | uint32_t(cpu.n) << 3 | uint32_t(cpu.z) << 2 | uint32_t(cpu.v) << 1 | cpu.c;
}
inline void unpack_ccr(uint32_t ccr) {
  X() = (ccr >> 4) & 1;
  cpu.n = (ccr >> 3) & 1;
  cpu.z = (ccr >> 2) & 1;
  cpu.v = (ccr >> 1) & 1;
  cpu.c = ccr & 1;
}
inline bool supervisor() { return (m68k_context.sr & 0x2000) != 0; }

// ---- sizes
template <int S>
inline constexpr uint32_t kMask = S == 1   ? 0xFFu
                                  : S == 2 ? 0xFFFFu
                                           : 0xFFFFFFFFu;
template <int S>
inline constexpr uint32_t kMsb = S == 1   ? 0x80u
                                 : S == 2 ? 0x8000u
                                          : 0x80000000u;
template <int S>
inline constexpr int kBits = S * 8;

template <int S>
inline int32_t sext(uint32_t v) {
  if constexpr (S == 1) return int8_t(v);
  else if constexpr (S == 2) return int16_t(v);
  else return int32_t(v);
}
template <int S>
inline void set_nz(uint32_t res) {
  cpu.n = (res & kMsb<S>) != 0;
  cpu.z = (res & kMask<S>) == 0;
}
template <int S>
inline void set_logic(uint32_t res) {
  set_nz<S>(res);
  cpu.v = 0;
  cpu.c = 0;
}
// Replace the low S bytes of a data register.
template <int S>
inline void put_d(unsigned reg, uint32_t v) {
  if constexpr (S == 4) D(reg) = v;
  else D(reg) = (D(reg) & ~kMask<S>) | (v & kMask<S>);
}

// ---- cycle counting
inline void charge(int32_t cost) { cpu.counter -= cost; }
// End the slice after this instruction: the counter becomes minus the cost.
inline void end_slice_with(int32_t cost) { cpu.counter = -cost; }
int32_t saturate(int64_t v);

// ---- instruction stream
inline uint32_t pc_now() { return cpu.fetch_first + cpu.pc_off; }
uint32_t fetch16_slow();
inline uint32_t fetch16() {
  uint32_t off = cpu.pc_off;
  if (uint64_t(off) + 2 <= cpu.fetch_size) [[likely]] {
    uint16_t w;
    std::memcpy(&w, cpu.fetch_storage + off, 2);
    cpu.pc_off = off + 2;
    return w;
  }
  return fetch16_slow();
}
inline uint32_t fetch32() {
  uint32_t hi = fetch16();
  return hi << 16 | fetch16();
}
// Look the PC up in the fetch regions (a jump, return or exception). On a miss the rest of the
// slice is forfeited.
void m68k_fetch_rebase(uint32_t pc);
// Relative branch: moves the host position; a target outside the region is looked up again
// by the next fetch.
inline void branch_rel(uint32_t base_off, int32_t disp) { cpu.pc_off = base_off + uint32_t(disp); }

// ---- memory
template <int S>
inline uint32_t read_mem(uint32_t addr) {
  if constexpr (S == 1) return bus_read_byte(addr) & 0xFF;
  else if constexpr (S == 2) return bus_read_word(addr) & 0xFFFF;
  else return bus_read_long(addr);
}
template <int S>
inline void write_mem(uint32_t addr, uint32_t v) {
  if constexpr (S == 1) bus_write_byte(addr, v & 0xFF);
  else if constexpr (S == 2) bus_write_word(addr, v & 0xFFFF);
  else bus_write_long(addr, v);
}
inline void push32(uint32_t v) {
  A(7) -= 4;
  bus_write_long(A(7), v);
}
inline uint32_t pop32() {
  uint32_t v = bus_read_long(A(7));
  A(7) += 4;
  return v;
}

// ---- addressing modes
enum EaMode : int {
  kDn = 0,
  kAn,
  kInd,
  kPostInc,
  kPreDec,
  kDisp,
  kIndex,
  kAbsW,
  kAbsL,
  kPcDisp,
  kPcIndex,
  kImm,
  kModeCount
};

// Mode index of the 6-bit EA field (mode in bits 5-3, register in bits 2-0), or -1.
inline int ea_index(unsigned mode, unsigned reg) {
  if (mode < 7) return int(mode);
  return reg <= 4 ? int(kAbsW + reg) : -1;
}
inline bool ea_data(int m) { return m >= 0 && m != kAn; }
inline bool ea_memory(int m) { return m >= kInd; }
inline bool ea_alterable(int m) { return m >= 0 && m <= kAbsL; }
inline bool ea_data_alterable(int m) { return m == kDn || (m >= kInd && m <= kAbsL); }
inline bool ea_memory_alterable(int m) { return m >= kInd && m <= kAbsL; }
inline bool ea_control(int m) {
  return m == kInd || m == kDisp || m == kIndex || m == kAbsW || m == kAbsL || m == kPcDisp || m == kPcIndex;
}

// Addressing-mode time for byte/word and for long operands.
inline constexpr int kEaTimeWord[kModeCount] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
inline constexpr int kEaTimeLong[kModeCount] = {0, 0, 8, 8, 10, 12, 14, 12, 16, 12, 14, 8};
template <int M, int S>
inline constexpr int kEaTime = S == 4 ? kEaTimeLong[M] : kEaTimeWord[M];

// (An)+ and -(An) step: byte operands keep A7 word-aligned.
template <int S>
inline uint32_t step(unsigned reg) {
  if constexpr (S == 1) return reg == 7 ? 2 : 1;
  else return S;
}

inline uint32_t index_value(uint32_t base, uint32_t ext) {
  uint32_t xv = cpu.r[ext >> 12];
  if (!(ext & 0x800)) xv = uint32_t(int32_t(int16_t(xv)));
  return base + xv + uint32_t(int32_t(int8_t(ext)));
}

// Effective address of a memory mode (applies the (An)+ / -(An) update).
template <int M, int S>
inline uint32_t ea_address(unsigned reg) {
  if constexpr (M == kInd) {
    return A(reg);
  } else if constexpr (M == kPostInc) {
    uint32_t a = A(reg);
    A(reg) = a + step<S>(reg);
    return a;
  } else if constexpr (M == kPreDec) {
    A(reg) -= step<S>(reg);
    return A(reg);
  } else if constexpr (M == kDisp) {
    return A(reg) + uint32_t(int32_t(int16_t(fetch16())));
  } else if constexpr (M == kIndex) {
    return index_value(A(reg), fetch16());
  } else if constexpr (M == kAbsW) {
    return uint32_t(int32_t(int16_t(fetch16())));
  } else if constexpr (M == kAbsL) {
    return fetch32();
  } else if constexpr (M == kPcDisp) {
    uint32_t base = pc_now();
    return base + uint32_t(int32_t(int16_t(fetch16())));
  } else if constexpr (M == kPcIndex) {
    uint32_t base = pc_now();
    return index_value(base, fetch16());
  } else {
    return 0;  // register and immediate modes have no address
  }
}

// Source operand read (zero-extended to 32 bits).
template <int M, int S>
inline uint32_t ea_read(unsigned reg) {
  if constexpr (M == kDn) return D(reg) & kMask<S>;
  else if constexpr (M == kAn) return A(reg) & kMask<S>;
  else if constexpr (M == kImm) {
    if constexpr (S == 4) return fetch32();
    else return fetch16() & kMask<S>;
  } else return read_mem<S>(ea_address<M, S>(reg));
}

// Read-modify-write operand: locate once, then get and put at the same place.
template <int M, int S>
inline uint32_t ea_locate(unsigned reg) {
  if constexpr (M == kDn || M == kAn) return reg;
  else return ea_address<M, S>(reg);
}
template <int M, int S>
inline uint32_t ea_get(uint32_t loc) {
  if constexpr (M == kDn) return D(loc) & kMask<S>;
  else if constexpr (M == kAn) return A(loc);
  else return read_mem<S>(loc);
}
template <int M, int S>
inline void ea_put(uint32_t loc, uint32_t v) {
  if constexpr (M == kDn) put_d<S>(loc, v);
  else if constexpr (M == kAn) A(loc) = v;
  else if constexpr (M >= kInd && M <= kAbsL) write_mem<S>(loc, v);
}
// Destination write without reading it first.
template <int M, int S>
inline void ea_write(unsigned reg, uint32_t v) {
  ea_put<M, S>(ea_locate<M, S>(reg), v);
}

// ---- arithmetic with condition codes (S-byte operands, values zero-extended)
template <int S>
inline uint32_t op_add(uint32_t src, uint32_t dst, uint32_t carry_in = 0) {
  uint64_t wide = uint64_t(src & kMask<S>) + (dst & kMask<S>)+carry_in;
  uint32_t res = uint32_t(wide) & kMask<S>;
  cpu.c = uint8_t((wide >> kBits<S>)&1);
  cpu.v = ((src ^ res) & (dst ^ res) & kMsb<S>) != 0;
  cpu.n = (res & kMsb<S>) != 0;
  return res;
}
template <int S>
inline uint32_t op_sub(uint32_t src, uint32_t dst, uint32_t borrow_in = 0) {
  uint64_t wide = uint64_t(dst & kMask<S>) - (src & kMask<S>)-borrow_in;
  uint32_t res = uint32_t(wide) & kMask<S>;
  cpu.c = uint8_t((wide >> kBits<S>)&1);
  cpu.v = ((src ^ dst) & (res ^ dst) & kMsb<S>) != 0;
  cpu.n = (res & kMsb<S>) != 0;
  return res;
}
// ADD/SUB family: all five flags, X = C.
template <int S>
inline uint32_t add_flags(uint32_t src, uint32_t dst) {
  uint32_t res = op_add<S>(src, dst);
  cpu.z = res == 0;
  X() = cpu.c;
  return res;
}
template <int S>
inline uint32_t sub_flags(uint32_t src, uint32_t dst) {
  uint32_t res = op_sub<S>(src, dst);
  cpu.z = res == 0;
  X() = cpu.c;
  return res;
}
// Compare: N, Z, V, C; X unchanged.
template <int S>
inline void cmp_flags(uint32_t src, uint32_t dst) {
  uint32_t res = op_sub<S>(src, dst);
  cpu.z = res == 0;
}
// ADDX/SUBX/NEGX: Z cleared by a non-zero result, else unchanged.
template <int S>
inline uint32_t addx_flags(uint32_t src, uint32_t dst) {
  uint32_t res = op_add<S>(src, dst, X());
  if (res != 0) cpu.z = 0;
  X() = cpu.c;
  return res;
}
template <int S>
inline uint32_t subx_flags(uint32_t src, uint32_t dst) {
  uint32_t res = op_sub<S>(src, dst, X());
  if (res != 0) cpu.z = 0;
  X() = cpu.c;
  return res;
}

// Decimal arithmetic on bytes; Z cleared by a non-zero result, else unchanged; V cleared.
inline uint32_t bcd_add(uint32_t src, uint32_t dst) {
  uint32_t x = X();
  uint32_t bin = (src & 0xFF) + (dst & 0xFF) + x;
  bool half = ((src & 0xF) + (dst & 0xF) + x) > 0xF;
  uint32_t res = bin;
  if ((bin & 0xF) > 9 || half) res += 6;
  bool carry = bin > 0x99;
  if (carry) res += 0x60;
  res &= 0xFF;
  cpu.c = carry;
  X() = carry;
  cpu.n = (res & 0x80) != 0;
  cpu.v = 0;
  if (res != 0) cpu.z = 0;
  return res;
}
// SBCD/NBCD: dst - src - X in binary; 6 is subtracted only when the low digit borrowed and
// 0x60 only when the whole byte borrowed, so operands that are not decimal come out as on the
// chip. C and X: a borrow out of the corrected result, from either subtraction.
inline uint32_t bcd_sub(uint32_t src, uint32_t dst) {
  const int32_t x = int32_t(X());
  const int32_t bin = int32_t(dst & 0xFF) - int32_t(src & 0xFF) - x;
  int32_t res = bin;
  if (int32_t(dst & 0xF) - int32_t(src & 0xF) - x < 0) res -= 6;
  if (bin < 0) res -= 0x60;
  const bool carry = res < 0;
  const uint32_t out = uint32_t(res) & 0xFF;
  cpu.c = carry;
  X() = carry;
  cpu.n = (out & 0x80) != 0;
  cpu.v = 0;
  if (out != 0) cpu.z = 0;
  return out;
}

// ---- conditions
template <int CC>
inline bool cond() {
  if constexpr (CC == 0) return true;
  else if constexpr (CC == 1) return false;
  else if constexpr (CC == 2) return !cpu.c && !cpu.z;
  else if constexpr (CC == 3) return cpu.c || cpu.z;
  else if constexpr (CC == 4) return !cpu.c;
  else if constexpr (CC == 5) return cpu.c;
  else if constexpr (CC == 6) return !cpu.z;
  else if constexpr (CC == 7) return cpu.z;
  else if constexpr (CC == 8) return !cpu.v;
  else if constexpr (CC == 9) return cpu.v;
  else if constexpr (CC == 10) return !cpu.n;
  else if constexpr (CC == 11) return cpu.n;
  else if constexpr (CC == 12) return cpu.n == cpu.v;
  else if constexpr (CC == 13) return cpu.n != cpu.v;
  else if constexpr (CC == 14) return !cpu.z && cpu.n == cpu.v;
  else return cpu.z || cpu.n != cpu.v;
}

// ---- exceptions and exits
// Exception processing through `vector` with the current PC stacked; looks the new PC up.
void m68k_exception(uint32_t vector);
// Privileged instruction in user state: back onto the opcode, exception 0x20, 34 cycles.
void m68k_privilege_violation();
// SR write rule (MOVE to SR, ANDI/ORI/EORI to SR, RTE, STOP).
void write_sr(uint32_t value);
// Unhandled opcode (and RESET without a callback): leave the loop with pc on the opcode.
void m68k_unhandled_exit(uint32_t opcode);

// ---- table construction
// Picks the instantiation F<I> for a run-time value v in [0, N): f is a template lambda.
template <int N, typename F>
inline Handler pick(int v, F&& f) {
  return [&]<int... I>(std::integer_sequence<int, I...>) {
    Handler h = nullptr;
    (void)((v == I ? (h = f.template operator()<I>(), true) : false) || ...);
    return h;
  }
  (std::make_integer_sequence<int, N>{});
}
// Size field 0/1/2 to byte count.
template <typename F>
inline Handler pick_size(unsigned code, F&& f) {
  switch (code) {
    case 0: return f.template operator()<1>();
    case 1: return f.template operator()<2>();
    case 2: return f.template operator()<4>();
    default: return nullptr;
  }
}

// Per-family decoders: the handler of an opcode word, or null when it is unhandled.
Handler decode_line0(uint32_t op);
Handler decode_move(uint32_t op);
Handler decode_line4(uint32_t op);
Handler decode_line5(uint32_t op);
Handler decode_branch(uint32_t op);  // lines 6 and 10 (idle twins)
Handler decode_moveq(uint32_t op);
Handler decode_arith(uint32_t op);  // lines 8, 9, B, C, D
Handler decode_shift(uint32_t op);
Handler decode_line_f(uint32_t op);

}  // namespace m68k
