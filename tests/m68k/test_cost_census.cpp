// Every handled opcode word, run alone in a 1-cycle slice, against a cost model written from
// the published timing tables (base cost plus addressing-mode time). The machine state is fixed
// so that the run-time dependent costs are known: D0-D7 = 1, every extension word and memory
// word = 0x0001, CCR = 0, supervisor state, and a RESET callback installed.
#include "opcode_reference.h"
#include "test_bus.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>

namespace {

using m68k_reference::Family;
using m68k_reference::family_name;
using m68k_reference::family_of;
using namespace m68k_test;

constexpr uint32_t kCode = 0x8000;
constexpr uint16_t kPattern = 0x0001;

// Addressing-mode time of the 6-bit EA field for a byte/word or a long operand.
int ea_time(unsigned field, bool is_long) {
    // Mode sits in bits 3-5 and the register in bits 0-2; mode 7 is split further by register. For
    // example, field 0x39 is mode 7, register 1 (abs.L): 12, or 16 for a long operand.
    const unsigned mode = (field >> 3) & 7, reg = field & 7;
    int t = 0;
    switch (mode) {
        case 0:
        case 1: return 0;
        case 2:
        case 3: t = 4; break;
        case 4: t = 6; break;
        case 5: t = 8; break;
        case 6: t = 10; break;
        default:
            switch (reg) {
                case 0: t = 8; break;   // abs.W
                case 1: t = 12; break;  // abs.L
                case 2: t = 8; break;   // d16(PC)
                case 3: t = 10; break;  // d8(PC,Xn)
                default: t = 4; break;  // #imm
            }
    }
    // Register-direct modes returned 0 above, so only memory and immediate operands get the extra
    // 4 for a long. For example, (An)+ costs 4 as a word and 8 as a long.
    return t + (is_long ? 4 : 0);
}

// MOVE destination time: like a source, except that -(An) has no extra 2.
int move_destination_time(unsigned mode, unsigned reg, bool is_long) {
    // A -(An) source costs 6 or 10 through ea_time, but as a MOVE destination it costs 4 or 8.
    if (mode == 4) return is_long ? 8 : 4;
    return ea_time(mode << 3 | reg, is_long);
}

// Costs of the control-addressing instructions (LEA, PEA, JMP, JSR), by mode.
int control_cost(unsigned field, int an, int d16, int d8, int absw, int absl) {
    // The five cost arguments are, in order, for (An), d16(An), d8(An,Xn), abs.W and abs.L. Under
    // mode 7, d16(PC) shares the d16 cost, and register 3 or above takes the indexed cost.
    const unsigned mode = (field >> 3) & 7, reg = field & 7;
    if (mode == 2) return an;
    if (mode == 5) return d16;
    if (mode == 6) return d8;
    switch (reg) {
        case 0: return absw;
        case 1: return absl;
        case 2: return d16;
        default: return d8;
    }
}

// Conditions with CCR = 0.
bool condition_true(unsigned cc) {
    // With every flag clear, each even condition (T, HI, CC, NE, VC, PL, GE, GT) holds and the odd
    // condition after it, its negation, fails.
    static constexpr bool table[16] = {true, false, true, false, true, false, true, false,
                                       true, false, true, false, true, false, true, false};
    return table[cc & 15];
}

// Returns the modelled cycle count for a word, or -1 for a family the switch does not cover.
int expected_cost(uint16_t w) {
    const unsigned ea = w & 0x3F;
    // Size 0 is byte, 1 word, 2 long; 3 marks the forms without a size field, such as TAS and
    // memory shifts.
    const unsigned size = (w >> 6) & 3;
    const bool is_long = size == 2;
    switch (family_of(w)) {
        case Family::immediate: {
            const unsigned op = (w >> 9) & 7;  // 0 ORI 1 ANDI 2 SUBI 3 ADDI 5 EORI 6 CMPI
            if (ea < 8) {
                if (!is_long) return 8;
                // To a data register a byte or word costs 8; a long costs 16, except ANDI and
                // CMPI, which cost 14.
                return (op == 1 || op == 6) ? 14 : 16;
            }
            // CMPI only reads its destination. For example, CMPI.L #,(A0) is 12 + 8 = 20; ADDI.W
            // #,(A0) below is 12 + 4 = 16.
            if (op == 6) return (is_long ? 12 : 8) + ea_time(ea, is_long);
            return (is_long ? 20 : 12) + ea_time(ea, is_long);
        }
        case Family::immediate_sr: return 20;
        case Family::bit: {
            // 0x083C is BTST with an immediate bit number against an immediate operand, which
            // costs a flat 12.
            if (w == 0x083C) return 12;
            const unsigned op = (w >> 6) & 3;  // 0 BTST 1 BCHG 2 BCLR 3 BSET
            // Bit 8 set takes the bit number from a data register; clear takes it from an
            // extension word, which costs 4 more.
            const bool dynamic = w & 0x0100;
            if (ea < 8) {
                if (dynamic) return op == 0 ? 6 : op == 2 ? 10 : 8;
                return op == 0 ? 10 : op == 2 ? 14 : 12;
            }
            // Memory bit operations always work on a byte, so the EA time is never the long one.
            // For example, BSET #n,d16(An) is 12 + 8 = 20.
            if (dynamic) return (op == 0 ? 4 : 8) + ea_time(ea, false);
            return (op == 0 ? 8 : 12) + ea_time(ea, false);
        }
        case Family::movep: return (w & 0x0040) ? 24 : 16;
        case Family::move: {
            const unsigned line = w >> 12;
            const bool move_long = line == 2;
            // The destination field is stored register first, then mode (bits 9-11, then 6-8), the
            // reverse of the source field. For example, MOVE.L d16(An),d8(An,Xn) is 4 + 12 + 14 =
            // 30.
            const unsigned dmode = (w >> 6) & 7, dreg = (w >> 9) & 7;
            const int source = ea_time(ea, move_long);
            if (dmode == 1) return 4 + source;  // MOVEA
            return 4 + source + move_destination_time(dmode, dreg, move_long);
        }
        case Family::unary: {
            const unsigned op = (w >> 8) & 0xF;
            if (op == 0xA) {
                // Size 3 under op 0xA is TAS: 4 on a register, or 14 + EA on memory, so (A0) gives
                // 18.
                if (size == 3) return ea < 8 ? 4 : 14 + ea_time(ea, false);  // TAS
                return 4 + ea_time(ea, is_long);                             // TST
            }
            if (ea < 8) return is_long ? 6 : 4;
            // These are the read-modify-write single-operand ops. For example, a long on (A0) is
            // 12 + 8 = 20.
            return (is_long ? 12 : 8) + ea_time(ea, is_long);
        }
        case Family::move_sr:
            if ((w & 0xFFF0) == 0x4E60) return 4;  // MOVE USP
            // MOVE from SR costs 6 to a register; every other form in this family costs 12 + EA.
            if ((w & 0xFFC0) == 0x40C0) return ea < 8 ? 6 : 8 + ea_time(ea, false);
            return 12 + ea_time(ea, false);
        // Dn = 1 against a bound of 1, from a register or from a 0x0001 word, is in range, so CHK
        // never traps here.
        case Family::chk: return 10 + ea_time(ea, false);
        case Family::lea_pea:
            // LEA has bit 8 set and PEA does not.
            if (w & 0x0100) return control_cost(ea, 4, 8, 12, 8, 12);
            return control_cost(ea, 12, 16, 20, 16, 20);
        case Family::movem: {
            const bool to_registers = w & 0x0400;
            const int per_register = (w & 0x0040) ? 8 : 4;
            // The register mask extension word is kPattern, so exactly one register moves.
            const int registers = std::popcount(kPattern);
            int base;
            if (to_registers) {
                // Loading from (An)+ has a flat base of 12 and storing to -(An) a flat base of 8.
                // For example, MOVEM.L (A0)+ costs 12 + 8 = 20.
                base = ((ea >> 3) == 3) ? 12 : control_cost(ea, 12, 16, 18, 16, 20);
            } else {
                base = ((ea >> 3) == 4) ? 8 : control_cost(ea, 8, 12, 14, 12, 16);
            }
            return base + per_register * registers;
        }
        case Family::swap_ext: return 4;
        // V is clear, so TRAPV falls through in 4 cycles; the TRAP words cost 34.
        case Family::trap: return w == 0x4E76 ? 4 : 34;  // TRAPV with V clear
        case Family::link_unlk: return (w & 0x0008) ? 12 : 16;
        case Family::jump:
            if (w == 0x4E75) return 16;
            if (w == 0x4E73 || w == 0x4E77) return 20;
            if ((w & 0xFFC0) == 0x4EC0) return control_cost(ea, 8, 10, 14, 10, 12);
            return control_cost(ea, 16, 18, 22, 18, 20);
        // RESET costs 132 only because reset_all is installed; every other word in this family
        // costs 4.
        case Family::system: return w == 0x4E70 ? 132 : 4;  // RESET (callback installed), NOP, STOP
        case Family::slice_end: return 16;
        case Family::countdown: return 16;
        case Family::quick:
            if ((ea >> 3) == 0) return is_long ? 8 : 4;
            if ((ea >> 3) == 1) return 8;
            return (is_long ? 12 : 8) + ea_time(ea, is_long);
        case Family::scc: {
            const bool t = condition_true((w >> 8) & 15);
            if (ea < 8) return t ? 6 : 4;
            return 8 + ea_time(ea, false);
        }
        // Conditions that hold end DBcc at once in 12 cycles. For the others, Dn.W goes from 1 to
        // 0, which is not -1, so the branch is taken in 10.
        case Family::dbcc: return condition_true((w >> 8) & 15) ? 12 : 10;  // Dn.W = 1: counts to 0, branches
        case Family::branch:
        case Family::idle_branch: {
            const unsigned cc = (w >> 8) & 15;
            if (cc == 1) return 18;  // BSR
            if (cc == 0 || condition_true(cc)) return 10;
            // An untaken branch costs 8 with a byte displacement, and 12 when the low byte is 0
            // and a word displacement follows.
            return (w & 0xFF) == 0 ? 12 : 8;
        }
        case Family::moveq: return 4;
        case Family::logic: {
            const unsigned line = w >> 12;
            const unsigned opmode = (w >> 6) & 7;
            const bool long_op = (opmode & 3) == 2;
            if (line == 0xB) {  // EOR Dn,<ea>
                if (ea < 8) return long_op ? 8 : 4;
                return (long_op ? 12 : 8) + ea_time(ea, long_op);
            }
            if (opmode <= 2) {  // <ea>,Dn
                if (!long_op) return 4 + ea_time(ea, false);
                // ea below 16 covers Dn and An direct, and 0x3C is #imm; these cost 2 more than a
                // memory source for a long.
                const bool register_or_immediate = ea < 16 || ea == 0x3C;
                return (register_or_immediate ? 8 : 6) + ea_time(ea, true);
            }
            return (long_op ? 12 : 8) + ea_time(ea, long_op);
        }
        case Family::addsub: {
            const unsigned opmode = (w >> 6) & 7;
            const bool long_op = (opmode & 3) == 2 || opmode == 7;
            const bool register_or_immediate = ea < 16 || ea == 0x3C;
            if (opmode == 3) return 8 + ea_time(ea, false);                               // ADDA.W
            if (opmode == 7) return (register_or_immediate ? 8 : 6) + ea_time(ea, true);  // ADDA.L
            if (opmode <= 2) {
                if (!long_op) return 4 + ea_time(ea, false);
                return (register_or_immediate ? 8 : 6) + ea_time(ea, true);
            }
            // With opmode 4-6, an ea below 16 encodes ADDX/SUBX, with bit 3 choosing -(An),-(An)
            // over Dn,Dn.
            if (ea < 16) {  // ADDX / SUBX
                const bool memory = ea >= 8;
                if (memory) return long_op ? 30 : 18;
                return long_op ? 8 : 4;
            }
            return (long_op ? 12 : 8) + ea_time(ea, long_op);
        }
        case Family::compare: {
            const unsigned opmode = (w >> 6) & 7;
            if (opmode == 3 || opmode == 7) return 6 + ea_time(ea, opmode == 7);  // CMPA
            if (opmode <= 2) return (opmode == 2 ? 6 : 4) + ea_time(ea, opmode == 2);
            // The opmodes left here, 4-6, are CMPM, byte to long.
            return opmode == 6 ? 20 : 12;  // CMPM
        }
        case Family::muldiv: {
            const unsigned line = w >> 12;
            const bool is_signed = w & 0x0100;
            // The source is a single set bit: 0x0001 from a register, an extension word or an even
            // address, 0x0100 from an odd one; both cost the same for MULU and for MULS.
            const uint16_t source = kPattern;
            if (line == 8) return (is_signed ? 150 : 133) + ea_time(ea, false);
            if (!is_signed) return 38 + 2 * std::popcount(source) + ea_time(ea, false);
            const uint32_t pairs = uint32_t(source) << 1;
            // MULS pays 2 per change between adjacent bits of the source with a 0 appended below
            // it. For 0x0001: pairs = 0x2, and 0x2 ^ 0x1 = 0x3 has two bits set, so the cost is
            // 42. MULU with 0x0001 is 38 + 2 = 40.
            return 38 + 2 * std::popcount((pairs ^ (pairs >> 1)) & 0xFFFF) + ea_time(ea, false);
        }
        case Family::bcd:
            if ((w & 0xF000) == 0x4000) return ea < 8 ? 6 : 8 + ea_time(ea, false);  // NBCD
            // Bit 3 picks the -(An),-(An) form of ABCD/SBCD, at 18, over the register form at 6.
            return (w & 0x0008) ? 18 : 6;
        case Family::exg: return 6;
        case Family::shift: {
            if (size == 3) return 8 + ea_time(ea, false);  // memory, by one
            const bool by_register = w & 0x0020;
            unsigned count = by_register ? 1 : ((w >> 9) & 7);
            // A register count comes from Dn = 1; an immediate count of 0 means 8. For example,
            // LSL.W #8,Dn is 6 + 2*8 = 22.
            if (!by_register && count == 0) count = 8;
            return (size == 2 ? 8 : 6) + 2 * int(count);
        }
        case Family::line_f: return 34;
        default: return -1;
    }
}

// Does nothing. Having a callback installed is what makes RESET run and cost 132.
void reset_all() {}

void fill_pattern() {
    // Writes 0x0001 to every word, so extension words, MOVEM masks, multiply sources and stacked
    // values all read 1.
    for (uint32_t a = 0; a < kMemorySize; a += 2) poke16(a, kPattern);
}

TEST(M68kCostCensus, EveryHandledWordCostsWhatTheTimingTablesSay) {
    reset_machine();
    fill_pattern();
    m68k_context.reset_callback = reset_all;
    int failures = 0, checked = 0;
    // Each of the 65536 words is tried; words that family_of calls unhandled are skipped.
    for (uint32_t w = 0; w < 65536; ++w) {
        if (family_of(uint16_t(w)) == Family::unhandled) continue;
        poke16(kCode, uint16_t(w));
        M68kContext& c = m68k_context;
        for (int r = 0; r < 8; ++r) {
            c.d[r] = 1;
            // Each address register points 0x1000 apart, starting at 0x100000, so every addressing
            // mode reads filled memory.
            c.a[r] = 0x100000u + 0x1000u * uint32_t(r);
        }
        c.a[7] = kStackTop;
        c.other_sp = kStackTop - 0x10000;
        // Supervisor state, interrupt mask 7, CCR 0: the state that condition_true and
        // expected_cost assume.
        c.sr = 0x2700;
        // A STOP word from the previous pass leaves the core stopped, so it is cleared before each
        // run.
        c.stopped = 0;
        c.pc = kCode;
        start_recording();
        // A 1-cycle slice ends after the first instruction, so the balance left is 1 minus that
        // instruction's cost. For example, NOP at 4 leaves -3.
        const uint32_t result = m68k_execute(1);
        const auto writes = stop_recording();
        const int cost = expected_cost(uint16_t(w));
        ++checked;
        if (result != kM68kSliceDone || c.cycle_balance != 1 - cost) {
            // Only the first 40 mismatches are printed; the count at the end covers all of them.
            if (++failures <= 40) {
                ADD_FAILURE() << "opcode 0x" << std::hex << w << " (" << family_name(family_of(uint16_t(w)))
                              << "): balance " << std::dec << c.cycle_balance << ", expected " << 1 - cost
                              << " (cost " << cost << "), result 0x" << std::hex << result;
            }
        }
        // Put back what the instruction wrote.
        for (const BusAccess& a : writes) {
            // Restoring each written byte keeps the next word's operands at the pattern: odd
            // addresses get 0x01 and even ones 0x00, the bytes of a 0x0001 word.
            if (a.kind != 'w') continue;
            for (uint32_t i = 0; i < uint32_t(a.size) + 1; ++i)
                poke8(a.address + i, ((a.address + i) & 1) ? 0x01 : 0x00);
        }
    }
    // 11124 words are expected to be unhandled.
    EXPECT_EQ(checked, 65536 - 11124);
    EXPECT_EQ(failures, 0);
    // The context is shared by every test, so the callback is removed to let later tests see RESET
    // without one.
    m68k_context.reset_callback = nullptr;
}

}  // namespace
