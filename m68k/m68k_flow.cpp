// Line 5 (ADDQ, SUBQ, Scc, DBcc), line 6 (Bcc, BRA, BSR), line 10 (the idle twins of line 6)
// and line 15 (line-F exception).
#include "m68k/m68k_internal.h"

namespace m68k {
namespace {

template <bool SUB, int S, int M>
void m68k_op_quick(uint32_t op) {
  uint32_t data = (op >> 9) & 7;
  if (data == 0) data = 8;
  unsigned reg = op & 7;
  if constexpr (M == kAn) {
    A(reg) = SUB ? A(reg) - data : A(reg) + data;  // whole register, no flags
    charge(8);
  } else {
    uint32_t loc = ea_locate<M, S>(reg);
    uint32_t v = ea_get<M, S>(loc);
    uint32_t res = SUB ? sub_flags<S>(data, v) : add_flags<S>(data, v);
    ea_put<M, S>(loc, res);
    if constexpr (M == kDn) charge(S == 4 ? 8 : 4);
    else charge((S == 4 ? 12 : 8) + kEaTime<M, S>);
  }
}

template <int CC, int M>
void m68k_op_scc(uint32_t op) {
  bool t = cond<CC>();
  ea_write<M, 1>(op & 7, t ? 0xFF : 0x00);
  if constexpr (M == kDn) charge(t ? 6 : 4);
  else charge(8 + kEaTime<M, 1>);
}

template <int CC>
void m68k_op_dbcc(uint32_t op) {
  if (cond<CC>()) {
    cpu.pc_off += 2;
    charge(12);
    return;
  }
  unsigned reg = op & 7;
  uint32_t w = (D(reg) - 1) & 0xFFFF;
  put_d<2>(reg, w);
  if (w != 0xFFFF) {
    uint32_t base = cpu.pc_off;
    int32_t disp = int16_t(fetch16());
    branch_rel(base, disp);
    charge(10);
  } else {
    cpu.pc_off += 2;
    charge(14);
  }
}

// Bcc/BRA/BSR with an 8-bit (WORD false) or a 16-bit displacement. IDLE: the line-10 twin,
// which ends the slice when taken (and marks the CPU idle, except BSR).
template <int CC, bool WORD, bool IDLE>
void m68k_op_branch(uint32_t op) {
  uint32_t base = cpu.pc_off;
  int32_t disp = WORD ? int32_t(int16_t(fetch16())) : int32_t(int8_t(op));
  if constexpr (CC == 1) {  // BSR
    push32(pc_now());
    branch_rel(base, disp);
    if constexpr (IDLE) end_slice_with(18);
    else charge(18);
  } else {
    if (cond<CC>()) {
      branch_rel(base, disp);
      if constexpr (IDLE) {
        m68k_idle_flag = 0xFF;
        end_slice_with(10);
      } else {
        charge(10);
      }
    } else {
      charge(WORD ? 12 : 8);
    }
  }
}

// Line 10: the idle twin of the line-6 word W is W + 0x4000.
template <int CC, bool WORD>
void m68k_op_idle_branch(uint32_t op) {
  m68k_op_branch<CC, WORD, true>(op);
}

void m68k_op_line_f(uint32_t) {
  cpu.pc_off -= 2;
  m68k_exception(0x2C);
  charge(34);
}

}  // namespace

Handler decode_line5(uint32_t op) {
  int m = ea_index((op >> 3) & 7, op & 7);
  unsigned size = (op >> 6) & 3;
  if (size == 3) {
    int cc = int((op >> 8) & 0xF);
    if (((op >> 3) & 7) == 1) return pick<16>(cc, []<int CC>() -> Handler { return &m68k_op_dbcc<CC>; });
    if (!ea_data_alterable(m)) return nullptr;
    return pick<16>(cc, [&]<int CC>() -> Handler {
      return pick<kAbsL + 1>(m, []<int M>() -> Handler { return &m68k_op_scc<CC, M>; });
    });
  }
  if (!ea_alterable(m)) return nullptr;
  if (m == kAn && size == 0) return nullptr;
  bool sub = (op & 0x100) != 0;
  return pick_size(size, [&]<int S>() -> Handler {
    return pick<kAbsL + 1>(m, [&]<int M>() -> Handler {
      return sub ? &m68k_op_quick<true, S, M> : &m68k_op_quick<false, S, M>;
    });
  });
}

Handler decode_branch(uint32_t op) {
  bool idle = (op >> 12) == 0xA;
  bool word = (op & 0xFF) == 0;
  return pick<16>(int((op >> 8) & 0xF), [&]<int CC>() -> Handler {
    if (idle) return word ? &m68k_op_idle_branch<CC, true> : &m68k_op_idle_branch<CC, false>;
    return word ? &m68k_op_branch<CC, true, false> : &m68k_op_branch<CC, false, false>;
  });
}

Handler decode_line_f(uint32_t) { return &m68k_op_line_f; }

}  // namespace m68k
