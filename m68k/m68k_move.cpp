// Lines 1-3 (MOVE, MOVEA, MOVE.B from An) and line 7 (MOVEQ).
#include "m68k/m68k_internal.h"

namespace m68k {
namespace {

// MOVE destination time (the predecrement costs no extra 2 here).
inline constexpr int kMoveDestWord[kAbsL + 1] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
inline constexpr int kMoveDestLong[kAbsL + 1] = {0, 0, 8, 8, 8, 12, 14, 12, 16};

template <int S, int MS, int MD>
void m68k_op_move(uint32_t op) {
  uint32_t src = ea_read<MS, S>(op & 7);
  unsigned dreg = (op >> 9) & 7;
  if constexpr (MD == kAn) {
    // MOVEA sign-extends a word source to 32 bits and leaves the condition codes untouched;
    // decode_move never sends a byte size here.
    A(dreg) = uint32_t(sext<S>(src));
    charge(4 + kEaTime<MS, S>);
  } else {
    set_logic<S>(src);
    ea_write<MD, S>(dreg, src);
    // The cost is 4 plus the source and destination times: a word move into table index 5 costs 4
    // + source time + 8, and a long one costs 4 + source time + 12.
    charge(4 + kEaTime<MS, S> + (S == 4 ? kMoveDestLong[MD] : kMoveDestWord[MD]));
  }
}

template <int RX>
void m68k_op_moveq(uint32_t op) {
  // Sign-extends the low byte: 0xFF gives 0xFFFFFFFF, and 0x7F gives 0x7F.
  uint32_t v = uint32_t(int32_t(int8_t(op)));
  D(RX) = v;
  set_logic<4>(v);
  charge(4);
}

}  // namespace

Handler decode_move(uint32_t op) {
  unsigned line = op >> 12;
  unsigned size_code = line == 1 ? 0 : line == 3 ? 1 : 2;
  int ms = ea_index((op >> 3) & 7, op & 7);
  // The destination field is reversed from the source's: its register is in bits 11-9 and its mode
  // in bits 8-6.
  int md = ea_index((op >> 6) & 7, (op >> 9) & 7);
  if (ms < 0) return nullptr;
  if (md == kAn) {
    if (size_code == 0) return nullptr;  // MOVEA.B does not exist
  } else if (!ea_data_alterable(md)) {
    return nullptr;
  }
  return pick_size(size_code, [&]<int S>() -> Handler {
    return pick<kModeCount>(ms, [&]<int MS>() -> Handler {
      return pick<kAbsL + 1>(md, []<int MD>() -> Handler { return &m68k_op_move<S, MS, MD>; });
    });
  });
}

Handler decode_moveq(uint32_t op) {
  if (op & 0x100) return nullptr;
  return pick<8>(int((op >> 9) & 7), []<int RX>() -> Handler { return &m68k_op_moveq<RX>; });
}

}  // namespace m68k
