// Line 4: unary operations, SR moves, CHK, LEA/PEA, MOVEM, SWAP/EXT, TRAP, LINK/UNLK,
// jumps and returns, NOP/STOP/RESET, and the slice-end and countdown opcodes.
#include "m68k/m68k_internal.h"

namespace m68k {
namespace {

// The values equal opcode bits 11-8 divided by two (sub 0, 2, 4, 6), as decode_line4 picks them.
enum UnaryOp { kNegx = 0, kClr = 1, kNeg = 2, kNot = 3 };

// CLR skips the read, but ea_locate still consumes extension words and applies the (An)+/-(An)
// step. NEGX computes 0 - v - X and only clears Z. Example: NEG.B of 0x01 gives 0xFF with N, C and
// X set. NEG of 0 gives 0 with C clear.
template <int OP, int S, int M>
void m68k_op_unary(uint32_t op) {
  unsigned reg = op & 7;
  uint32_t loc = ea_locate<M, S>(reg);
  uint32_t res;
  if constexpr (OP == kClr) {
    res = 0;
    cpu.n = 0;
    cpu.z = 1;
    cpu.v = 0;
    cpu.c = 0;
  } else {
    uint32_t v = ea_get<M, S>(loc);
    if constexpr (OP == kNegx) res = subx_flags<S>(v, 0);
    else if constexpr (OP == kNeg) res = sub_flags<S>(v, 0);
    else {
      res = ~v & kMask<S>;
      set_logic<S>(res);
    }
  }
  ea_put<M, S>(loc, res);
  if constexpr (M == kDn) charge(S == 4 ? 6 : 4);
  else charge((S == 4 ? 12 : 8) + kEaTime<M, S>);
}

template <int S, int M>
void op_tst(uint32_t op) {
  set_logic<S>(ea_read<M, S>(op & 7));
  charge(4 + kEaTime<M, S>);
}

// N and Z come from the byte before bit 7 is set. Example: 0x05 clears N and Z and writes back
// 0x85.
template <int M>
void op_tas(uint32_t op) {
  unsigned reg = op & 7;
  uint32_t loc = ea_locate<M, 1>(reg);
  uint32_t v = ea_get<M, 1>(loc);
  set_logic<1>(v);
  ea_put<M, 1>(loc, v | 0x80);
  // The ternary binds first: Dn costs 4, and memory costs 14 plus the EA time.
  charge(M == kDn ? 4 : 14 + kEaTime<M, 1>);
}

// NBCD computes 0 - v - X in decimal. Example: v = 0x01, X = 0 gives 0x99, with C and X set.
template <int M>
void op_nbcd(uint32_t op) {
  uint32_t loc = ea_locate<M, 1>(op & 7);
  uint32_t v = ea_get<M, 1>(loc);
  ea_put<M, 1>(loc, bcd_sub(v, 0));
  charge(M == kDn ? 6 : 8 + kEaTime<M, 1>);
}

template <int M>
void op_move_from_sr(uint32_t op) {
  // No privilege test is made here. The SR is rebuilt from the stored high byte and the live
  // flags.
  ea_write<M, 2>(op & 7, (m68k_context.sr & 0xFF00u) | pack_ccr());
  charge(M == kDn ? 6 : 8 + kEaTime<M, 2>);
}

template <int M>
void op_move_to_ccr(uint32_t op) {
  unpack_ccr(ea_read<M, 2>(op & 7) & 0xFF);
  charge(12 + kEaTime<M, 2>);
}

template <int M>
void op_move_to_sr(uint32_t op) {
  // The test precedes ea_read, so a violation consumes no extension words.
  if (!supervisor()) {
    m68k_privilege_violation();
    return;
  }
  write_sr(ea_read<M, 2>(op & 7));
  charge(12 + kEaTime<M, 2>);
}

template <int M>
void m68k_op_chk(uint32_t op) {
  // Both the bound and Dx are taken as signed low words. Z, V and C are always cleared, and N
  // reflects only the sign of Dx. Example: bound 100 and Dx word 101 leave N clear and raise
  // vector 0x18. Dx word 0xFFFF sets N and also traps.
  int32_t bound = int16_t(ea_read<M, 2>(op & 7));
  int32_t value = int16_t(D((op >> 9) & 7));
  cpu.z = 0;
  cpu.v = 0;
  cpu.c = 0;
  cpu.n = value < 0;
  if (value < 0 || value > bound) {
    m68k_exception(0x18);
    charge(40 + kEaTime<M, 2>);
  } else {
    charge(10 + kEaTime<M, 2>);
  }
}

// Costs of the control modes, indexed by mode: (An), d16(An), d8(An,Xn), abs.W, abs.L,
// d16(PC), d8(PC,Xn). Unused entries are 0.
inline constexpr int kLeaCost[kModeCount] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
inline constexpr int kPeaCost[kModeCount] = {0, 0, 12, 0, 0, 16, 20, 16, 20, 16, 20, 0};
inline constexpr int kJmpCost[kModeCount] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};
inline constexpr int kJsrCost[kModeCount] = {0, 0, 16, 0, 0, 18, 22, 18, 20, 18, 22, 0};
// MOVEM base costs: load has an (An)+ entry and store a -(An) entry. Modes the decoder rejects
// stay 0.
inline constexpr int kMovemLoadBase[kModeCount] = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0};
inline constexpr int kMovemStoreBase[kModeCount] = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0};

template <int M>
void op_lea(uint32_t op) {
  A((op >> 9) & 7) = ea_address<M, 4>(op & 7);
  charge(kLeaCost[M]);
}
template <int M>
void op_pea(uint32_t op) {
  // The address is computed before push32 moves A7, so d16(A7) is relative to the old A7.
  push32(ea_address<M, 4>(op & 7));
  charge(kPeaCost[M]);
}
template <int M>
void op_jmp(uint32_t op) {
  m68k_fetch_rebase(ea_address<M, 4>(op & 7));
  charge(kJmpCost[M]);
}
template <int M>
void op_jsr(uint32_t op) {
  // pc_now depends on the fetch position that m68k_fetch_rebase replaces, so the return address
  // (past all extension words) is taken between the EA and the rebase.
  uint32_t target = ea_address<M, 4>(op & 7);
  uint32_t ret = pc_now();
  m68k_fetch_rebase(target);
  push32(ret);
  charge(kJsrCost[M]);
}

// MOVEM registers to memory. With -(An) the mask runs from A7 (bit 0) down to D0 (bit 15).
template <int S, int M>
void op_movem_store(uint32_t op) {
  // The mask word comes before any EA extension word.
  uint32_t mask = fetch16();
  unsigned reg = op & 7;
  int count = 0;
  // Bit k selects r[15 - k] and addresses fall, so A7 lands highest and D0 lowest. An is written
  // only after the loop; if An is in the list, its value before the decrement is stored.
  if constexpr (M == kPreDec) {
    uint32_t addr = A(reg);
    for (int k = 0; k < 16; ++k) {
      if (mask & (1u << k)) {
        addr -= S;
        write_mem<S>(addr, cpu.r[15 - k]);
        ++count;
      }
    }
    A(reg) = addr;
  } else {
    // Here bit k selects r[k], and addresses rise from the EA.
    uint32_t addr = ea_address<M, S>(reg);
    for (int k = 0; k < 16; ++k) {
      if (mask & (1u << k)) {
        write_mem<S>(addr, cpu.r[k]);
        addr += S;
        ++count;
      }
    }
  }
  // Example: MOVEM.L D0-D3,-(A7) costs 8 + 8 * 4 = 40.
  charge(kMovemStoreBase[M] + (S == 4 ? 8 : 4) * count);
}

// MOVEM memory to registers; words are sign-extended into whole registers.
template <int S, int M>
void op_movem_load(uint32_t op) {
  uint32_t mask = fetch16();
  unsigned reg = op & 7;
  // (An)+ bypasses ea_address so that An is not stepped by a single operand. An is set to the
  // final address after the loop, and that final address overwrites any value loaded into An.
  uint32_t addr = M == kPostInc ? A(reg) : ea_address<M, S>(reg);
  int count = 0;
  for (int k = 0; k < 16; ++k) {
    if (mask & (1u << k)) {
      uint32_t v = read_mem<S>(addr);
      // Word loads are sign-extended into data registers too. Example: 0x8000 becomes 0xFFFF8000.
      cpu.r[k] = S == 2 ? uint32_t(int32_t(int16_t(v))) : v;
      addr += S;
      ++count;
    }
  }
  if constexpr (M == kPostInc) A(reg) = addr;
  charge(kMovemLoadBase[M] + (S == 4 ? 8 : 4) * count);
}

void op_swap(uint32_t op) {
  uint32_t v = D(op & 7);
  v = v << 16 | v >> 16;
  D(op & 7) = v;
  set_logic<4>(v);
  charge(4);
}
void op_ext_w(uint32_t op) {
  // Only the low word changes. Example: 0x123456F0 becomes 0x1234FFF0, with N set.
  uint32_t v = uint32_t(int32_t(int8_t(D(op & 7)))) & 0xFFFF;
  put_d<2>(op & 7, v);
  set_logic<2>(v);
  charge(4);
}
void op_ext_l(uint32_t op) {
  uint32_t v = uint32_t(int32_t(int16_t(D(op & 7))));
  D(op & 7) = v;
  set_logic<4>(v);
  charge(4);
}

void op_trap(uint32_t op) {
  // The decoder accepts both mode values 0 and 1, so op & 15 spans TRAP #0-#15. Example: TRAP #15
  // uses vector 0xBC.
  m68k_exception(0x80 + 4 * (op & 15));
  charge(34);
}
void op_trapv(uint32_t) {
  if (cpu.v) {
    m68k_exception(0x1C);
    charge(38);
  } else {
    charge(4);
  }
}
void op_illegal(uint32_t) {
  // Stepping back over the opcode makes the stacked PC point at it. 0x4AFB and 0x4AFC also come
  // here.
  cpu.pc_off -= 2;
  m68k_exception(0x10);
  charge(34);
}

void op_link(uint32_t op) {
  unsigned reg = op & 7;
  int32_t disp = int16_t(fetch16());
  const uint32_t pushed = A(reg);  // LINK A7 pushes the stack pointer from before the push
  A(7) -= 4;
  bus_write_long(A(7), pushed);
  // Example: LINK A6,#-8 with A7 = 0x1000 stores the old A6 at 0xFFC, sets A6 = 0xFFC, and leaves
  // A7 = 0xFF4.
  A(reg) = A(7);
  A(7) += uint32_t(disp);
  charge(16);
}
void op_unlk(uint32_t op) {
  unsigned reg = op & 7;
  A(7) = A(reg);
  uint32_t v = bus_read_long(A(7));
  A(7) += 4;
  // With UNLK A7, this final write replaces the stepped stack pointer with the popped value.
  A(reg) = v;
  charge(12);
}

void op_move_to_usp(uint32_t op) {
  if (!supervisor()) {
    m68k_privilege_violation();
    return;
  }
  // The value goes to m68k_context.other_sp, not to any register in cpu.r.
  m68k_context.other_sp = A(op & 7);
  charge(4);
}
void op_move_from_usp(uint32_t op) {
  if (!supervisor()) {
    m68k_privilege_violation();
    return;
  }
  A(op & 7) = m68k_context.other_sp;
  charge(4);
}

void op_reset(uint32_t op) {
  if (!supervisor()) {
    m68k_privilege_violation();
    return;
  }
  if (m68k_context.reset_callback == nullptr) {
    m68k_unhandled_exit(op);
    return;
  }
  m68k_context.reset_callback();
  // After the callback, an end_slice of 1 subtracts the requested cycles from the counter, clamped
  // by saturate, and clears the request.
  if (m68k_run_state.end_slice == 1) {
    cpu.counter = saturate(int64_t(cpu.counter) - m68k_run_state.cycles_requested);
    m68k_run_state.cycles_requested = 0;
  }
  charge(132);
}
void op_nop(uint32_t) { charge(4); }
void op_stop(uint32_t) {
  if (!supervisor()) {
    m68k_privilege_violation();
    return;
  }
  write_sr(fetch16());
  m68k_context.stopped = 1;
  charge(4);
  // A counter that is already negative keeps its value.
  if (cpu.counter >= 0) cpu.counter = -1;  // the rest of the slice is given up
}
void op_rte(uint32_t) {
  if (!supervisor()) {
    m68k_privilege_violation();
    return;
  }
  // The whole 6-byte frame is read and A7 stepped past it before write_sr runs, so write_sr sees
  // the popped A7.
  uint32_t sr = bus_read_word(A(7));
  uint32_t pc = bus_read_long(A(7) + 2);
  A(7) += 6;
  m68k_fetch_rebase(pc);
  write_sr(sr);
  charge(20);
}
void op_rts(uint32_t) {
  m68k_fetch_rebase(pop32());
  charge(16);
}
void op_rtr(uint32_t) {
  // Only the low byte of the stacked word is used. unpack_ccr then keeps bits 4-0 and leaves the
  // SR's high byte alone.
  uint32_t ccr = bus_read_word(A(7)) & 0xFF;
  A(7) += 2;
  uint32_t pc = pop32();
  unpack_ccr(ccr);
  m68k_fetch_rebase(pc);
  charge(20);
}

// 0x4E74: ends the slice.
void m68k_op_slice_end(uint32_t) { end_slice_with(16); }

// 0x4AFA d16: decrements the word at A2 + d16 (flags as SUBQ.W #1); a result whose high byte
// is 0xFF gets the high byte 0x00.
void m68k_op_countdown(uint32_t) {
  // Flags come from the plain 16-bit decrement, before the high-byte fix-up. Example: 0x0000
  // becomes 0xFFFF, setting N, C and X, and 0x00FF is written. 0x0100 gives 0x00FF unchanged.
  uint32_t addr = A(2) + uint32_t(int32_t(int16_t(fetch16())));
  uint32_t v = sub_flags<2>(1, bus_read_word(addr) & 0xFFFF);
  if ((v & 0xFF00) == 0xFF00) v &= 0x00FF;
  bus_write_word(addr, v);
  charge(16);
}

// Every mode is instantiated; each caller filters out the illegal modes first.
template <typename F>
Handler with_mode(int m, F&& f) {
  return pick<kModeCount>(m, f);
}

}  // namespace

// With bit 8 set, size code 2 is CHK and 3 is LEA; the rest are rejected. Otherwise bits 11-8
// choose the group and bits 7-6 the size or variant.
Handler decode_line4(uint32_t op) {
  unsigned mode = (op >> 3) & 7, reg = op & 7;
  int m = ea_index(mode, reg);
  if (op & 0x100) {
    unsigned kind = (op >> 6) & 3;
    if (kind == 2) {
      if (!ea_data(m)) return nullptr;
      return with_mode(m, []<int M>() -> Handler { return &m68k_op_chk<M>; });
    }
    if (kind == 3) {
      if (!ea_control(m)) return nullptr;
      return with_mode(m, []<int M>() -> Handler { return &op_lea<M>; });
    }
    return nullptr;
  }
  unsigned sub = (op >> 8) & 0xF;
  unsigned size = (op >> 6) & 3;
  switch (sub) {
    case 0x0:
    case 0x2:
    case 0x4:
    case 0x6: {
      // Size code 3 turns these groups into SR/CCR moves: 0x40C0 MOVE from SR, 0x44C0 MOVE to CCR,
      // 0x46C0 MOVE to SR.
      if (size == 3) {
        if (sub == 0x0) {
          if (!ea_data_alterable(m)) return nullptr;
          return with_mode(m, []<int M>() -> Handler { return &op_move_from_sr<M>; });
        }
        if (sub == 0x2) return nullptr;  // MOVE from CCR is not a 68000 instruction
        if (!ea_data(m)) return nullptr;
        if (sub == 0x4) return with_mode(m, []<int M>() -> Handler { return &op_move_to_ccr<M>; });
        return with_mode(m, []<int M>() -> Handler { return &op_move_to_sr<M>; });
      }
      if (!ea_data_alterable(m)) return nullptr;
      return pick<4>(int(sub / 2), [&]<int OP>() -> Handler {
        return pick_size(size, [&]<int S>() -> Handler {
          return pick<kAbsL + 1>(m, []<int M>() -> Handler { return &m68k_op_unary<OP, S, M>; });
        });
      });
    }
    case 0x8:
      if (size == 0) {
        if (!ea_data_alterable(m)) return nullptr;
        return with_mode(m, []<int M>() -> Handler { return &op_nbcd<M>; });
      }
      if (size == 1) {
        if (mode == 0) return &op_swap;
        if (!ea_control(m)) return nullptr;
        return with_mode(m, []<int M>() -> Handler { return &op_pea<M>; });
      }
      if (mode == 0) return size == 2 ? &op_ext_w : &op_ext_l;
      if (!(ea_control(m) && ea_alterable(m)) && m != kPreDec) return nullptr;
      // Size codes 2 and 3 map through pick_size codes 1 and 2 to S = 2 and S = 4. The S == 1 case
      // cannot occur but still needs a return.
      return pick_size(size - 1, [&]<int S>() -> Handler {
        if constexpr (S == 1) return nullptr;
        else return with_mode(m, []<int M>() -> Handler { return &op_movem_store<S, M>; });
      });
    case 0xA:
      // These exact words are matched before the EA test, which their PC-relative or immediate EA
      // fields would fail.
      if (op == 0x4AFA) return &m68k_op_countdown;
      if (op == 0x4AFB || op == 0x4AFC) return &op_illegal;
      if (!ea_data_alterable(m)) return nullptr;
      if (size == 3) return with_mode(m, []<int M>() -> Handler { return &op_tas<M>; });
      return pick_size(size, [&]<int S>() -> Handler {
        return pick<kAbsL + 1>(m, []<int M>() -> Handler { return &op_tst<S, M>; });
      });
    case 0xC:
      if (size < 2) return nullptr;
      if (!ea_control(m) && m != kPostInc) return nullptr;
      return pick_size(size - 1, [&]<int S>() -> Handler {
        if constexpr (S == 1) return nullptr;
        else return with_mode(m, []<int M>() -> Handler { return &op_movem_load<S, M>; });
      });
    case 0xE:
      // Size code 2 is JSR and 3 is JMP, both limited to control modes.
      if (size == 2 || size == 3) {
        if (!ea_control(m)) return nullptr;
        if (size == 2) return with_mode(m, []<int M>() -> Handler { return &op_jsr<M>; });
        return with_mode(m, []<int M>() -> Handler { return &op_jmp<M>; });
      }
      if (size == 0) return nullptr;  // 0x4E00-0x4E3F
      // Bits 5-3 split 0x4E40-0x4E7F. Modes 0 and 1 both select TRAP, which gives sixteen vectors.
      switch ((op >> 3) & 7) {
        case 0:
        case 1: return &op_trap;
        case 2: return &op_link;
        case 3: return &op_unlk;
        case 4: return &op_move_to_usp;
        case 5: return &op_move_from_usp;
        case 6:
          switch (op & 7) {
            case 0: return &op_reset;
            case 1: return &op_nop;
            case 2: return &op_stop;
            case 3: return &op_rte;
            case 4: return &m68k_op_slice_end;
            case 5: return &op_rts;
            case 6: return &op_trapv;
            case 7: return &op_rtr;
          }
          return nullptr;
        default: return nullptr;  // 0x4E78-0x4E7F
      }
  }
  return nullptr;
}

}  // namespace m68k
