// Lines 8, 9, B, C and D: OR, AND, EOR, ADD, SUB, CMP and their A/X/M forms, MULU/MULS,
// DIVU/DIVS, ABCD/SBCD and EXG.
#include "m68k/m68k_internal.h"

#include <bit>

namespace m68k {
namespace {

enum LogicOp { kOr = 0, kAnd = 1, kEor = 2 };

// Each LogicOp value picks one operation at compile time, so every OR, AND or EOR handler built
// from it holds no run-time test of the operation.
template <int OP>
inline uint32_t logic(uint32_t a, uint32_t b) {
  if constexpr (OP == kOr) return a | b;
  else if constexpr (OP == kAnd) return a & b;
  else return a ^ b;
}

// <ea>,Dn cost: long costs 8 (+EA) when the source is Dn, An or #imm, else 6 + EA.
template <int S, int M>
inline constexpr int kToRegCost = S == 4 ? ((M == kDn || M == kAn || M == kImm) ? 8 : 6) + kEaTime<M, S>
                                         : 4 + kEaTime<M, S>;

// Dn keeps its bits above size S because only the masked result goes through put_d<S>. For
// example, AND.L with a Dn, An or #imm source costs 8 plus the EA time, and with a memory source 6
// plus the EA time.
template <int OP, int S, int M>
void op_logic_to_reg(uint32_t op) {
  uint32_t src = ea_read<M, S>(op & 7);
  unsigned dx = (op >> 9) & 7;
  uint32_t res = logic<OP>(D(dx), src) & kMask<S>;
  put_d<S>(dx, res);
  set_logic<S>(res);
  charge(kToRegCost<S, M>);
}

// Dn,<ea> (OR, AND to memory; EOR to a data register or memory).
template <int OP, int S, int M>
void op_logic_to_ea(uint32_t op) {
  uint32_t src = D((op >> 9) & 7);
  // The effective address is formed once and used for both the read and the write. A mode that
  // changes its register therefore does so a single time.
  uint32_t loc = ea_locate<M, S>(op & 7);
  uint32_t res = logic<OP>(ea_get<M, S>(loc), src) & kMask<S>;
  set_logic<S>(res);
  ea_put<M, S>(loc, res);
  // A data-register target is reached only by EOR, since OR and AND Dn,<ea> decode only for
  // memory-alterable modes.
  if constexpr (M == kDn) charge(S == 4 ? 8 : 4);
  else charge((S == 4 ? 12 : 8) + kEaTime<M, S>);
}

template <bool SUB, int S, int M>
void op_addsub_to_reg(uint32_t op) {
  uint32_t src = ea_read<M, S>(op & 7);
  unsigned dx = (op >> 9) & 7;
  uint32_t dst = D(dx) & kMask<S>;
  // sub_flags and add_flags take the source first and the destination second. Their result, masked
  // to S, replaces only the low S bytes of Dn.
  put_d<S>(dx, SUB ? sub_flags<S>(src, dst) : add_flags<S>(src, dst));
  charge(kToRegCost<S, M>);
}

template <bool SUB, int S, int M>
void op_addsub_to_mem(uint32_t op) {
  uint32_t src = D((op >> 9) & 7) & kMask<S>;
  uint32_t loc = ea_locate<M, S>(op & 7);
  uint32_t dst = ea_get<M, S>(loc);
  ea_put<M, S>(loc, SUB ? sub_flags<S>(src, dst) : add_flags<S>(src, dst));
  charge((S == 4 ? 12 : 8) + kEaTime<M, S>);
}

template <bool SUB, int S, int M>
void op_adda(uint32_t op) {
  // A word source is sign-extended and the whole An changes with no flags set. ADDA.W with the
  // word 0xFFFF adds -1, taking A0 = 0x1000 to 0x0FFF.
  uint32_t src = uint32_t(sext<S>(ea_read<M, S>(op & 7)));
  unsigned ax = (op >> 9) & 7;
  A(ax) = SUB ? A(ax) - src : A(ax) + src;
  charge(S == 4 ? kToRegCost<4, M> : 8 + kEaTime<M, 2>);
}

// ADDX/SUBX Dy,Dx (MEM false) or -(Ay),-(Ax).
template <bool SUB, int S, bool MEM>
void op_addx(uint32_t op) {
  unsigned ry = op & 7, rx = (op >> 9) & 7;
  if constexpr (MEM) {
    // The source is predecremented and read before the destination. When rx equals ry, both
    // decrements hit the same register and the two reads take consecutive operands.
    A(ry) -= step<S>(ry);
    uint32_t src = read_mem<S>(A(ry));
    A(rx) -= step<S>(rx);
    uint32_t dst = read_mem<S>(A(rx));
    write_mem<S>(A(rx), SUB ? subx_flags<S>(src, dst) : addx_flags<S>(src, dst));
    charge(S == 4 ? 30 : 18);
  } else {
    uint32_t src = D(ry) & kMask<S>, dst = D(rx) & kMask<S>;
    put_d<S>(rx, SUB ? subx_flags<S>(src, dst) : addx_flags<S>(src, dst));
    charge(S == 4 ? 8 : 4);
  }
}

template <bool SUB, bool MEM>
void m68k_op_bcd(uint32_t op) {
  unsigned ry = op & 7, rx = (op >> 9) & 7;
  if constexpr (MEM) {
    A(ry) -= step<1>(ry);
    uint32_t src = read_mem<1>(A(ry));
    A(rx) -= step<1>(rx);
    uint32_t dst = read_mem<1>(A(rx));
    write_mem<1>(A(rx), SUB ? bcd_sub(src, dst) : bcd_add(src, dst));
    charge(18);
  } else {
    // ABCD and SBCD work on bytes only, so the registers are masked to their low byte and put_d<1>
    // leaves the rest of Dx as it was.
    uint32_t src = D(ry) & 0xFF, dst = D(rx) & 0xFF;
    put_d<1>(rx, SUB ? bcd_sub(src, dst) : bcd_add(src, dst));
    charge(6);
  }
}

template <int S, int M>
void op_cmp(uint32_t op) {
  uint32_t src = ea_read<M, S>(op & 7);
  // Only the flags change; Dn is compared over size S and never written.
  cmp_flags<S>(src, D((op >> 9) & 7));
  charge((S == 4 ? 6 : 4) + kEaTime<M, S>);
}

template <int S, int M>
void op_cmpa(uint32_t op) {
  // A word source is sign-extended before the long compare with the full An. CMPA.W with 0x8000
  // therefore compares against 0xFFFF8000.
  uint32_t src = uint32_t(sext<S>(ea_read<M, S>(op & 7)));
  cmp_flags<4>(src, A((op >> 9) & 7));
  charge(6 + kEaTime<M, S>);
}

template <int S>
void op_cmpm(uint32_t op) {
  // Both operands use postincrement, source register first, then destination register.
  uint32_t src = read_mem<S>(ea_address<kPostInc, S>(op & 7));
  uint32_t dst = read_mem<S>(ea_address<kPostInc, S>((op >> 9) & 7));
  cmp_flags<S>(src, dst);
  charge(S == 4 ? 20 : 12);
}

template <int M>
void op_mulu(uint32_t op) {
  uint32_t src = ea_read<M, 2>(op & 7);
  unsigned dx = (op >> 9) & 7;
  // Both operands are 16-bit unsigned, so the 32-bit product replaces all of Dn. The cost grows
  // with the source's set bits: a source of 0x00FF costs 38 + 16 = 54 plus the EA time.
  uint32_t res = (D(dx) & 0xFFFF) * src;
  D(dx) = res;
  set_logic<4>(res);
  charge(38 + 2 * std::popcount(src) + kEaTime<M, 2>);
}

template <int M>
void op_muls(uint32_t op) {
  uint32_t src = ea_read<M, 2>(op & 7);
  unsigned dx = (op >> 9) & 7;
  uint32_t res = uint32_t(int32_t(int16_t(D(dx))) * int32_t(int16_t(src)));
  D(dx) = res;
  set_logic<4>(res);
  // The cost counts the bit changes between neighbours in the source with a 0 appended below bit
  // 0. A source of 1 gives v17 = 2, and 2 ^ 1 = 3 has two set bits, so 38 + 4 = 42 plus the EA
  // time.
  uint32_t v17 = src << 1;  // the source with a 0 appended below bit 0
  charge(38 + 2 * std::popcount((v17 ^ (v17 >> 1)) & 0xFFFF) + kEaTime<M, 2>);
}

template <int M>
void op_divu(uint32_t op) {
  uint32_t src = ea_read<M, 2>(op & 7);
  unsigned dx = (op >> 9) & 7;
  // On division by zero, vector 0x14 is taken with Dn unchanged, and 38 plus the EA time is
  // charged.
  if (src == 0) {
    m68k_exception(0x14);
    charge(38 + kEaTime<M, 2>);
    return;
  }
  uint32_t q = D(dx) / src, r = D(dx) % src;
  // A quotient wider than 16 bits sets V, clears N, Z and C and leaves Dn unchanged. For example,
  // 0x00100000 / 0x10 = 0x10000 overflows.
  if (q > 0xFFFF) {
    cpu.v = 1;
    cpu.n = cpu.z = cpu.c = 0;
  } else {
    // The remainder goes in the high word and the quotient in the low word: 100 / 7 gives
    // 0x0002000E.
    D(dx) = r << 16 | q;
    set_logic<2>(q);
  }
  charge(133 + kEaTime<M, 2>);
}

template <int M>
void op_divs(uint32_t op) {
  int64_t divisor = int16_t(ea_read<M, 2>(op & 7));
  unsigned dx = (op >> 9) & 7;
  if (divisor == 0) {
    m68k_exception(0x14);
    charge(38 + kEaTime<M, 2>);
    return;
  }
  // The 64-bit arithmetic keeps 0x80000000 / -1 defined: the quotient 2147483648 falls into the
  // overflow case. Division truncates toward zero and the remainder takes the dividend's sign, so
  // -7 / 2 stores 0xFFFFFFFD (r = -1, q = -3).
  int64_t dividend = int32_t(D(dx));
  int64_t q = dividend / divisor, r = dividend % divisor;
  if (q < -32768 || q > 32767) {
    cpu.v = 1;
    cpu.n = cpu.z = cpu.c = 0;
  } else {
    D(dx) = (uint32_t(r) & 0xFFFF) << 16 | (uint32_t(q) & 0xFFFF);
    set_logic<2>(uint32_t(q));
  }
  charge(150 + kEaTime<M, 2>);
}

enum ExgKind { kExgData = 0, kExgAddr = 1, kExgMixed = 2 };
template <int K>
void m68k_op_exg(uint32_t op) {
  unsigned rx = (op >> 9) & 7, ry = op & 7;
  // In the mixed form the data register comes from bits 11-9 and the address register from bits
  // 2-0.
  if constexpr (K == kExgData) std::swap(D(rx), D(ry));
  else if constexpr (K == kExgAddr) std::swap(A(rx), A(ry));
  else std::swap(D(rx), A(ry));
  charge(6);
}

template <typename F>
Handler sized_mode(unsigned size, int m, int limit, F&& f) {
  // Mode indices below zero or at or above `limit` yield null. Passing kAbsL + 1 therefore builds
  // no handler for any mode after kAbsL. Otherwise the size and then the mode are turned into the
  // template arguments of f.
  if (m < 0 || m >= limit) return nullptr;
  return pick_size(size, [&]<int S>() -> Handler {
    return pick<kModeCount>(m, [&]<int M>() -> Handler { return f.template operator()<S, M>(); });
  });
}

}  // namespace

Handler decode_arith(uint32_t op) {
  unsigned line = op >> 12;
  unsigned opmode = (op >> 6) & 7;
  unsigned mode = (op >> 3) & 7;
  int m = ea_index(mode, op & 7);
  // Size index 0, 1 and 2 come from opmode bits 1-0. Opmodes 3 and 7 are caught before size is
  // used.
  unsigned size = opmode & 3;

  if (line == 0x8 || line == 0xC) {
    bool is_and = line == 0xC;
    if (opmode == 3 || opmode == 7) {
      if (!ea_data(m)) return nullptr;
      bool sign = opmode == 7;
      return pick<kModeCount>(m, [&]<int M>() -> Handler {
        if (is_and) return sign ? &op_muls<M> : &op_mulu<M>;
        return sign ? &op_divs<M> : &op_divu<M>;
      });
    }
    if (opmode < 3) {
      if (!ea_data(m)) return nullptr;
      return sized_mode(size, m, kModeCount, [&]<int S, int M>() -> Handler {
        return is_and ? &op_logic_to_reg<kAnd, S, M> : &op_logic_to_reg<kOr, S, M>;
      });
    }
    if (mode <= 1) {
      bool mem = mode == 1;
      if (opmode == 4) {
        if (is_and) return mem ? &m68k_op_bcd<false, true> : &m68k_op_bcd<false, false>;
        return mem ? &m68k_op_bcd<true, true> : &m68k_op_bcd<true, false>;
      }
      if (!is_and) return nullptr;  // PACK/UNPK are not 68000 instructions
      if (opmode == 5) return mem ? &m68k_op_exg<kExgAddr> : &m68k_op_exg<kExgData>;
      return mem ? &m68k_op_exg<kExgMixed> : nullptr;
    }
    if (!ea_memory_alterable(m)) return nullptr;
    return sized_mode(size, m, kAbsL + 1, [&]<int S, int M>() -> Handler {
      return is_and ? &op_logic_to_ea<kAnd, S, M> : &op_logic_to_ea<kOr, S, M>;
    });
  }

  if (line == 0x9 || line == 0xD) {
    bool sub = line == 0x9;
    if (opmode == 3 || opmode == 7) {
      if (m < 0) return nullptr;
      return sized_mode(opmode == 3 ? 1 : 2, m, kModeCount, [&]<int S, int M>() -> Handler {
        if constexpr (S == 1) return nullptr;
        else return sub ? &op_adda<true, S, M> : &op_adda<false, S, M>;
      });
    }
    if (opmode < 3) {
      // A byte read of an address register is rejected, so the byte form with an An source decodes
      // to null.
      if (m < 0 || (m == kAn && size == 0)) return nullptr;
      return sized_mode(size, m, kModeCount, [&]<int S, int M>() -> Handler {
        return sub ? &op_addsub_to_reg<true, S, M> : &op_addsub_to_reg<false, S, M>;
      });
    }
    // With mode 0 or 1 and opmode 4-6, the word is ADDX or SUBX, register or predecrement form.
    if (mode <= 1) {
      bool mem = mode == 1;
      return pick_size(size, [&]<int S>() -> Handler {
        if (sub) return mem ? &op_addx<true, S, true> : &op_addx<true, S, false>;
        return mem ? &op_addx<false, S, true> : &op_addx<false, S, false>;
      });
    }
    if (!ea_memory_alterable(m)) return nullptr;
    return sized_mode(size, m, kAbsL + 1, [&]<int S, int M>() -> Handler {
      return sub ? &op_addsub_to_mem<true, S, M> : &op_addsub_to_mem<false, S, M>;
    });
  }

  // line 0xB
  if (opmode == 3 || opmode == 7) {
    if (m < 0) return nullptr;
    return sized_mode(opmode == 3 ? 1 : 2, m, kModeCount, [&]<int S, int M>() -> Handler {
      if constexpr (S == 1) return nullptr;
      else return &op_cmpa<S, M>;
    });
  }
  if (opmode < 3) {
    if (m < 0 || (m == kAn && size == 0)) return nullptr;
    return sized_mode(size, m, kModeCount, []<int S, int M>() -> Handler { return &op_cmp<S, M>; });
  }
  if (mode == 1) return pick_size(size, []<int S>() -> Handler { return &op_cmpm<S>; });
  // Mode 0 falls through to here, so EOR Dn,Dn is built. That is why op_logic_to_ea has a
  // data-register cost.
  if (!ea_data_alterable(m)) return nullptr;
  return sized_mode(size, m, kAbsL + 1,
                    []<int S, int M>() -> Handler { return &op_logic_to_ea<kEor, S, M>; });
}

}  // namespace m68k
