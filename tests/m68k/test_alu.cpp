// Results and condition codes of the ALU instructions against flags computed from wide host
// arithmetic, for every size and random or edge operands, with X and Z coming in both ways.
#include "asm_case.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace m68k_test;

// Checks the ALU instructions by running each one from the "alu" fixture under a label such as
// add_b, with D0 as destination and D1 as source, then comparing D0, D1 and the CCR against
// reference(), which recomputes the result and flags in 64-bit host arithmetic. These constants
// are the CCR bit masks, used both by reference() and for the CCR the test loads into SR. Every op
// is tried at every size, first over all pairs of eleven edge values and then over random
// operands, each time with a random incoming CCR.
constexpr uint16_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

enum class Op { add, sub, cmp, addx, subx, and_, or_, eor, neg, negx, not_, tst, clr };

struct OpInfo {
    Op op;
    const char* name;
};
// Pairs each op with its fixture label stem; the test appends the size suffix _b, _w or _l.
const OpInfo kOps[] = {{Op::add, "add"},   {Op::sub, "sub"},   {Op::cmp, "cmp"},  {Op::addx, "addx"},
                       {Op::subx, "subx"}, {Op::and_, "and"},  {Op::or_, "or"},   {Op::eor, "eor"},
                       {Op::neg, "neg"},   {Op::negx, "negx"}, {Op::not_, "not"}, {Op::tst, "tst"},
                       {Op::clr, "clr"}};

struct Expected {
    uint32_t value;  // the destination's sized result (the operand itself when nothing is written)
    uint16_t ccr;
};

Expected reference(Op op, int bits, uint32_t d, uint32_t s, uint16_t ccr_in) {
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const uint64_t msb = uint64_t(1) << (bits - 1);
    d &= uint32_t(mask);
    s &= uint32_t(mask);
    const uint64_t x = (ccr_in & X) ? 1 : 0;
    uint64_t r = 0;
    bool c = false, v = false, writes_x = false, sticky_z = false;
    switch (op) {
        case Op::add:
        case Op::addx: {
            const uint64_t carry_in = op == Op::addx ? x : 0;
            const uint64_t wide = uint64_t(d) + s + carry_in;
            r = wide & mask;
            c = wide > mask;
            v = (~(uint64_t(d) ^ s) & (uint64_t(d) ^ r) & msb) != 0;
            writes_x = true;
            sticky_z = op == Op::addx;
            break;
        }
        case Op::sub:
        case Op::cmp:
        case Op::subx:
        case Op::neg:
        case Op::negx: {
            // destination - source - borrow; NEG and NEGX subtract the operand from 0.
            const uint64_t minuend = (op == Op::neg || op == Op::negx) ? 0 : d;
            const uint64_t subtrahend = (op == Op::neg || op == Op::negx) ? d : s;
            const uint64_t borrow_in = (op == Op::subx || op == Op::negx) ? x : 0;
            r = (minuend - subtrahend - borrow_in) & mask;
            // Borrow is found by comparing magnitudes before masking: 0x00 - 0x01 at any size
            // gives C because 1 > 0, and r wraps to all ones.
            c = subtrahend + borrow_in > minuend;
            // Overflow means the operands differ in sign and the result's sign differs from the
            // minuend's.
            v = ((minuend ^ subtrahend) & (minuend ^ r) & msb) != 0;
            writes_x = op != Op::cmp;
            sticky_z = op == Op::subx || op == Op::negx;
            break;
        }
        case Op::and_: r = d & s; break;
        case Op::or_: r = d | s; break;
        case Op::eor: r = d ^ s; break;
        case Op::not_: r = ~uint64_t(d) & mask; break;
        case Op::tst: r = d; break;
        case Op::clr: r = 0; break;
    }
    // CMP and the logic ops keep X as it came in; for the logic ops c and v stay false, so C and V
    // come out cleared.
    uint16_t ccr = writes_x ? (c ? X : 0) : (ccr_in & X);
    if (r & msb) ccr |= N;
    // For ADDX, SUBX and NEGX, Z stays set only if it was set on entry and the result is zero; a
    // non-zero result clears it.
    if (sticky_z ? (r == 0 && (ccr_in & Z)) : r == 0) ccr |= Z;
    if (v) ccr |= V;
    if (c) ccr |= C;
    // CMP and TST write nothing, so the expected value is the masked destination itself.
    const bool writes = op != Op::cmp && op != Op::tst;
    return {writes ? uint32_t(r) : d, ccr};
}

TEST(M68kAlu, ResultsAndFlagsMatchWideArithmetic) {
    prepare("alu");
    std::mt19937 rng(2026);
    const uint32_t edges[] = {0,      1,      0x7F,       0x80,       0xFF,      0x7FFF,
                              0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (const OpInfo& info : kOps)
        for (int bits : {8, 16, 32}) {
            const std::string name = std::string(info.name) + "_" +
                                     (bits == 8    ? "b"
                                      : bits == 16 ? "w"
                                                   : "l");
            const uint32_t address = label("alu", name);
            for (int i = 0; i < 1500; ++i) {
                // The first 121 iterations cover all 11 x 11 edge pairs (d from i % 11, s from i /
                // 11); after that d is random, and s is a random word on an odd draw and an edge
                // value otherwise.
                const uint32_t d = i < 121 ? edges[i % 11] : rng();
                const uint32_t s = i < 121 ? edges[i / 11] : (rng() & 1 ? rng() : edges[rng() % 11]);
                const uint16_t ccr_in = uint16_t(rng() & 0x1F);
                m68k_context.d[0] = d;
                m68k_context.d[1] = s;
                // 0x2700 keeps the supervisor bit and interrupt mask 7, and the low five bits
                // carry the incoming CCR.
                m68k_context.sr = uint16_t(0x2700 | ccr_in);
                run_at(address, 1);
                const Expected e = reference(info.op, bits, d, s, ccr_in);
                // Bits above the operand size must survive in D0; at 32 bits nothing is kept,
                // which also avoids the undefined shift 1u << 32.
                const uint32_t keep = bits == 32 ? 0 : ~((1u << bits) - 1);
                const uint32_t expected_d0 = (d & keep) | e.value;
                // D1 is checked as well, so an instruction that writes its source fails.
                if (m68k_context.d[0] != expected_d0 || (m68k_context.sr & 0x1F) != e.ccr ||
                    m68k_context.d[1] != s) {
                    ADD_FAILURE() << name << " d=0x" << std::hex << d << " s=0x" << s << " ccr_in=0x"
                                  << ccr_in << ": got 0x" << m68k_context.d[0] << " ccr 0x"
                                  << (m68k_context.sr & 0x1F) << ", expected 0x" << expected_d0 << " ccr 0x"
                                  << e.ccr;
                    // Stops at the first mismatch for this op and size, so one fault does not
                    // flood the output.
                    break;
                }
            }
        }
}

}  // namespace
