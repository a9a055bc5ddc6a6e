// Line 14: ASL/ASR, LSL/LSR, ROXL/ROXR, ROL/ROR on a data register (immediate count or count
// in a register, taken modulo 64) and on a memory word (count 1).
#include "m68k/m68k_internal.h"

namespace m68k {
namespace {

enum ShiftType { kAs = 0, kLs = 1, kRox = 2, kRo = 3 };

// Shifts an S-byte value by `count` (0-63) and sets the condition codes.
template <int T, bool LEFT, int S>
inline uint32_t shift(uint32_t value, uint32_t count) {
  constexpr uint32_t W = kBits<S>;
  constexpr uint32_t mask = kMask<S>;
  uint64_t v = value & mask;
  uint32_t res;
  cpu.v = 0;
  if (count == 0) {
    res = uint32_t(v);
    cpu.c = T == kRox ? X() : 0;
    set_nz<S>(res);
    return res;
  }
  if constexpr (T == kAs || T == kLs) {
    uint8_t carry;
    if constexpr (LEFT) {
      res = count >= W ? 0 : uint32_t(v << count) & mask;
      carry = count <= W ? uint8_t((v >> (W - count)) & 1) : 0;
      if constexpr (T == kAs) {
        // V: the most significant bit changed at some step.
        if (count >= W) {
          cpu.v = v != 0;
        } else {
          uint64_t top = v >> (W - 1 - count);  // the count + 1 highest bits
          uint64_t all = (uint64_t(1) << (count + 1)) - 1;
          cpu.v = top != 0 && top != all;
        }
      }
    } else if constexpr (T == kAs) {
      int64_t sv = sext<S>(uint32_t(v));
      if (count >= W) {
        res = sv < 0 ? mask : 0;
        carry = sv < 0;
      } else {
        res = uint32_t(sv >> count) & mask;
        carry = uint8_t((v >> (count - 1)) & 1);
      }
    } else {
      res = count >= W ? 0 : uint32_t(v >> count);
      carry = count <= W ? uint8_t((v >> (count - 1)) & 1) : 0;
    }
    cpu.c = carry;
    X() = carry;
  } else if constexpr (T == kRo) {
    uint32_t r = count % W;
    uint64_t rot = LEFT ? ((v << r) | (v >> (W - r))) : ((v >> r) | (v << (W - r)));
    res = uint32_t(rot) & mask;
    cpu.c = LEFT ? (res & 1) : ((res & kMsb<S>) != 0);
  } else {  // rotate through X over W + 1 bits
    uint32_t r = count % (W + 1);
    uint64_t full = uint64_t(X()) << W | v;
    uint64_t fmask = (uint64_t(1) << (W + 1)) - 1;
    uint64_t rot = r == 0 ? full
                   : LEFT ? ((full << r) | (full >> (W + 1 - r))) & fmask
                          : ((full >> r) | (full << (W + 1 - r))) & fmask;
    res = uint32_t(rot & mask);
    uint8_t x = uint8_t((rot >> W) & 1);
    cpu.c = x;
    X() = x;
  }
  set_nz<S>(res);
  return res;
}

// Register form: IR false takes the count from bits 11-9 (0 means 8), true from Dx mod 64.
template <int T, bool LEFT, int S, bool IR>
void op_shift_reg(uint32_t op) {
  unsigned reg = op & 7;
  uint32_t count = (op >> 9) & 7;
  if constexpr (IR) count = D(count) & 63;
  else if (count == 0) count = 8;
  put_d<S>(reg, shift<T, LEFT, S>(D(reg), count));
  charge((S == 4 ? 8 : 6) + 2 * int32_t(count));
}

template <int T, bool LEFT, int M>
void op_shift_mem(uint32_t op) {
  uint32_t addr = ea_address<M, 2>(op & 7);
  write_mem<2>(addr, shift<T, LEFT, 2>(read_mem<2>(addr), 1));
  charge(8 + kEaTime<M, 2>);
}

}  // namespace

Handler decode_shift(uint32_t op) {
  bool left = (op & 0x100) != 0;
  unsigned size = (op >> 6) & 3;
  if (size == 3) {
    if (op & 0x800) return nullptr;  // bit-field instructions of later processors
    int m = ea_index((op >> 3) & 7, op & 7);
    if (!ea_memory_alterable(m)) return nullptr;
    return pick<4>(int((op >> 9) & 3), [&]<int T>() -> Handler {
      return pick<kAbsL + 1>(m, [&]<int M>() -> Handler {
        return left ? &op_shift_mem<T, true, M> : &op_shift_mem<T, false, M>;
      });
    });
  }
  bool ir = (op & 0x20) != 0;
  return pick<4>(int((op >> 3) & 3), [&]<int T>() -> Handler {
    return pick_size(size, [&]<int S>() -> Handler {
      if (left) return ir ? &op_shift_reg<T, true, S, true> : &op_shift_reg<T, true, S, false>;
      return ir ? &op_shift_reg<T, false, S, true> : &op_shift_reg<T, false, S, false>;
    });
  });
}

}  // namespace m68k
