// Line 0: immediate arithmetic and logic, immediate to CCR/SR, bit operations, MOVEP.
#include "m68k/m68k_internal.h"

namespace m68k {
namespace {

// The values equal opcode bits 11-9, which decode_line0 passes straight in as OP. Kind 4 is taken
// by the static bit operations and kind 7 is rejected, so neither has an entry.
enum ImmOp { kOri = 0, kAndi = 1, kSubi = 2, kAddi = 3, kEori = 5, kCmpi = 6 };

// The immediate comes before the destination's extension words in the instruction stream, so it
// must be fetched before ea_locate. CMPI only compares. The other operations write back through
// the same loc, so an (An)+ or -(An) destination steps An only once.
template <int OP, int S, int M>
void m68k_op_immediate(uint32_t op) {
  // Byte and word immediates take one extension word, masked to S bytes; long immediates take two.
  uint32_t imm = ea_read<kImm, S>(0);
  unsigned reg = op & 7;
  uint32_t loc = ea_locate<M, S>(reg);
  uint32_t dst = ea_get<M, S>(loc);
  if constexpr (OP == kCmpi) {
    cmp_flags<S>(imm, dst);
    // Example: CMPI.W to d16(An) costs 8 + 8 = 16 cycles, and CMPI.L to Dn costs 14.
    charge(M == kDn ? (S == 4 ? 14 : 8) : (S == 4 ? 12 : 8) + kEaTime<M, S>);
    return;
  } else {
    uint32_t res;
    if constexpr (OP == kOri) {
      res = dst | imm;
      set_logic<S>(res);
    } else if constexpr (OP == kAndi) {
      res = dst & imm;
      set_logic<S>(res);
    } else if constexpr (OP == kEori) {
      res = dst ^ imm;
      set_logic<S>(res);
    } else if constexpr (OP == kSubi) res = sub_flags<S>(imm, dst);
    else res = add_flags<S>(imm, dst);
    ea_put<M, S>(loc, res);
    // ANDI.L to Dn is the one register form charged 14 instead of 16. Example: ADDI.W to (An)
    // costs 12 + 4 = 16.
    if constexpr (M == kDn) charge(S == 4 ? (OP == kAndi ? 14 : 16) : 8);
    else charge((S == 4 ? 20 : 12) + kEaTime<M, S>);
  }
}

// ORI/ANDI/EORI to CCR (TO_SR false) or to SR.
template <int OP, bool TO_SR>
void m68k_op_immediate_sr(uint32_t) {
  // The privilege test comes first, so a violation leaves the immediate word unfetched.
  if constexpr (TO_SR) {
    if (!supervisor()) {
      m68k_privilege_violation();
      return;
    }
  }
  uint32_t imm = fetch16();
  // The flags live in cpu and X rather than in m68k_context.sr, so the current value is rebuilt
  // from them. The SR form keeps only the high byte of the stored SR.
  uint32_t cur = TO_SR ? ((m68k_context.sr & 0xFF00u) | pack_ccr()) : pack_ccr();
  uint32_t res;
  if constexpr (OP == kOri) res = cur | imm;
  else if constexpr (OP == kAndi) res = cur & imm;
  else res = cur ^ imm;
  if constexpr (TO_SR) write_sr(res);
  else unpack_ccr(res & 0xFF);
  charge(20);
}

enum BitOp { kBtst = 0, kBchg = 1, kBclr = 2, kBset = 3 };

template <int T>
inline uint32_t bit_apply(uint32_t value, uint32_t mask) {
  // Z reports the bit's value before the change: 1 when it was clear. N, V and C are left
  // untouched.
  cpu.z = (value & mask) == 0;
  if constexpr (T == kBchg) return value ^ mask;
  else if constexpr (T == kBclr) return value & ~mask;
  else if constexpr (T == kBset) return value | mask;
  else return value;
}

// A register operand is 32 bits wide and uses the bit number mod 32; memory and immediate operands
// are bytes and use it mod 8. Example: bit number 35 selects bit 3 in both cases.
template <int T, int M>
void bit_common(unsigned reg, uint32_t bitnum) {
  if constexpr (M == kDn) {
    uint32_t mask = 1u << (bitnum & 31);
    uint32_t res = bit_apply<T>(D(reg), mask);
    if constexpr (T != kBtst) D(reg) = res;
  } else if constexpr (M == kImm) {
    // Only BTST reaches this branch. The operand is the low byte of one extension word.
    uint32_t value = fetch16() & 0xFF;
    bit_apply<T>(value, 1u << (bitnum & 7));
  } else {
    uint32_t addr = ea_address<M, 1>(reg);
    uint32_t value = read_mem<1>(addr);
    uint32_t res = bit_apply<T>(value, 1u << (bitnum & 7));
    if constexpr (T != kBtst) write_mem<1>(addr, res);
  }
}

// Bit number in Dn (bits 11-9).
template <int T, int M>
void op_bit_dynamic(uint32_t op) {
  // The bit number is read from Dn in bits 11-9 before bit_common runs.
  bit_common<T, M>(op & 7, D((op >> 9) & 7));
  if constexpr (M == kDn) charge(T == kBtst ? 6 : T == kBclr ? 10 : 8);
  else charge((T == kBtst ? 4 : 8) + kEaTime<M, 1>);
}

// Immediate bit number (low byte of the first extension word). With M == kImm this is the
// word 0x083C, BTST #n,#imm: bit n mod 8 of the second extension word's low byte.
template <int T, int M>
void op_bit_static(uint32_t op) {
  // The bit-number word precedes any extension words of the EA, so it is fetched before ea_address
  // runs.
  uint32_t bitnum = fetch16() & 0xFF;
  bit_common<T, M>(op & 7, bitnum);
  if constexpr (M == kImm) charge(12);
  else if constexpr (M == kDn) charge(T == kBtst ? 10 : T == kBclr ? 14 : 12);
  else charge((T == kBtst ? 8 : 12) + kEaTime<M, 1>);
}

// MOVEP: OPM 0 word to register, 1 long to register, 2 word to memory, 3 long to memory.
template <int OPM>
void m68k_op_movep(uint32_t op) {
  // The register's bytes go to every other address, high byte first. Example: the long form with
  // Dx = 0x11223344 writes 0x11, 0x22, 0x33 and 0x44 at addr, +2, +4 and +6. write_mem<1> masks
  // each shifted value to its low byte.
  unsigned dx = (op >> 9) & 7;
  uint32_t addr = A(op & 7) + uint32_t(int32_t(int16_t(fetch16())));
  if constexpr (OPM == 0) {
    uint32_t hi = read_mem<1>(addr);
    uint32_t lo = read_mem<1>(addr + 2);
    // The word form replaces only the low word of Dx.
    put_d<2>(dx, hi << 8 | lo);
    charge(16);
  } else if constexpr (OPM == 1) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | read_mem<1>(addr + 2 * i);
    D(dx) = v;
    charge(24);
  } else if constexpr (OPM == 2) {
    write_mem<1>(addr, D(dx) >> 8);
    write_mem<1>(addr + 2, D(dx));
    charge(16);
  } else {
    for (int i = 0; i < 4; ++i) write_mem<1>(addr + 2 * i, D(dx) >> (24 - 8 * i));
    charge(24);
  }
}

}  // namespace

// When bit 8 is set the opcode is either a dynamic bit operation or, with mode 1 (An, which bit
// operations cannot use), MOVEP. Otherwise bits 11-9 select the static bit operations, the CCR/SR
// forms or the immediate arithmetic.
Handler decode_line0(uint32_t op) {
  unsigned mode = (op >> 3) & 7, reg = op & 7;
  int m = ea_index(mode, reg);
  if (op & 0x100) {
    if (mode == 1) {
      return pick<4>(int((op >> 6) & 3), []<int OPM>() -> Handler { return &m68k_op_movep<OPM>; });
    }
    unsigned t = (op >> 6) & 3;
    // BTST accepts every data mode, including immediate and PC-relative. BCHG, BCLR and BSET need
    // a data-alterable destination.
    bool ok = t == kBtst ? ea_data(m) : ea_data_alterable(m);
    if (!ok) return nullptr;
    return pick<4>(int(t), [&]<int T>() -> Handler {
      return pick<kModeCount>(m, []<int M>() -> Handler { return &op_bit_dynamic<T, M>; });
    });
  }
  unsigned kind = (op >> 9) & 7;
  if (kind == 4) {  // static bit operations
    unsigned t = (op >> 6) & 3;
    // This single word is the only static form with an immediate operand; the test below rejects
    // every other kImm case.
    if (op == 0x083C) return &op_bit_static<kBtst, kImm>;
    bool ok = t == kBtst ? (ea_data(m) && m != kImm) : ea_data_alterable(m);
    if (!ok) return nullptr;
    return pick<4>(int(t), [&]<int T>() -> Handler {
      return pick<kModeCount>(m, []<int M>() -> Handler { return &op_bit_static<T, M>; });
    });
  }
  if (kind == 7) return nullptr;  // 0x0E00-0x0EFF
  // These are exact matches, because their EA field is immediate and would fail the data-alterable
  // test below. Byte size selects the CCR form and word size the SR form.
  switch (op) {
    case 0x003C: return &m68k_op_immediate_sr<kOri, false>;
    case 0x007C: return &m68k_op_immediate_sr<kOri, true>;
    case 0x023C: return &m68k_op_immediate_sr<kAndi, false>;
    case 0x027C: return &m68k_op_immediate_sr<kAndi, true>;
    case 0x0A3C: return &m68k_op_immediate_sr<kEori, false>;
    case 0x0A7C: return &m68k_op_immediate_sr<kEori, true>;
  }
  unsigned size = (op >> 6) & 3;
  // Immediate and PC-relative destinations are rejected for every operation, CMPI included.
  if (size == 3 || !ea_data_alterable(m)) return nullptr;
  // OP 4 cannot reach here, but the lambda still needs a return for that instantiation. Modes
  // above kAbsL were rejected above, so kAbsL + 1 instantiations are enough.
  return pick<7>(int(kind), [&]<int OP>() -> Handler {
    if constexpr (OP == 4) return nullptr;
    else
      return pick_size(size, [&]<int S>() -> Handler {
        return pick<kAbsL + 1>(m, []<int M>() -> Handler { return &m68k_op_immediate<OP, S, M>; });
      });
  });
}

}  // namespace m68k
