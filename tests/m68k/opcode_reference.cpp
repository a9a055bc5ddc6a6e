/*
 * Sorts every 16-bit 68000 opcode word into a Family. family_of switches on the top four bits and
 * passes most lines to a helper that reads the size or opmode field at bits 8-6 and checks the
 * effective-address field through Ea. Encodings the 68000 rejects get Family::unhandled.
 * is_deliberate_extra returns true for all of lines A and F, four single words, and MOVE.B from an
 * address register. family_name turns a Family into its text through a table whose order must
 * follow the enum.
 */
#include "opcode_reference.h"

namespace m68k_reference {
namespace {

// Effective-address classes of the 6-bit mode/register field.
struct Ea {
    // Bits 5-3 of the field.
    unsigned mode;
    unsigned reg;
    explicit Ea(unsigned field) : mode((field >> 3) & 7), reg(field & 7) {}
    bool is_dn() const { return mode == 0; }
    bool is_an() const { return mode == 1; }
    // Every mode the 68000 has: mode 7 stops at register 4 (#imm).
    bool any() const { return mode != 7 || reg <= 4; }
    // Data modes are every mode except address register direct.
    bool data() const { return any() && mode != 1; }
    // Memory modes are everything except Dn and An direct.
    bool memory() const { return any() && mode >= 2; }
    // Dn, the five address-register indirect modes, and absolute short and long; PC-relative and
    // immediate are excluded.
    bool data_alterable() const { return mode == 0 || (mode >= 2 && mode <= 6) || (mode == 7 && reg <= 1); }
    bool memory_alterable() const { return (mode >= 2 && mode <= 6) || (mode == 7 && reg <= 1); }
    bool alterable() const { return data_alterable() || mode == 1; }
    // (An), d16(An), d8(An,Xn), absolute and PC-relative; excludes register direct, (An)+, -(An)
    // and immediate.
    bool control() const { return mode == 2 || mode == 5 || mode == 6 || (mode == 7 && reg <= 3); }
};

// Bit 8 set selects the dynamic bit operations, and An mode there means MOVEP. Otherwise bits 11-9
// pick the immediate operation.
Family line0(uint16_t w) {
    const Ea ea(w);
    const unsigned size = (w >> 6) & 3;
    if (w & 0x0100) {
        if (ea.is_an()) return Family::movep;
        // Size 0 here only tests and never writes, so any data mode is accepted, including
        // PC-relative and immediate. The other three sizes write and need a data-alterable mode.
        if (size == 0) return ea.data() ? Family::bit : Family::unhandled;  // BTST Dn,<ea>
        return ea.data_alterable() ? Family::bit : Family::unhandled;
    }
    const unsigned op = (w >> 9) & 7;
    if (op == 7) return Family::unhandled;  // 0x0E00-0x0EFF
    if (op == 4) {                          // static bit operations
        // This single word, the static test with an immediate operand, is accepted although the
        // rule below rejects it; is_deliberate_extra lists it.
        if (w == 0x083C) return Family::bit;
        if (size == 0) return (ea.data() && !(ea.mode == 7 && ea.reg == 4)) ? Family::bit : Family::unhandled;
        return ea.data_alterable() ? Family::bit : Family::unhandled;
    }
    if (size == 3) return Family::unhandled;
    // Low byte 0x3C is byte size with the immediate EA, and 0x7C is word size with it: the CCR and
    // SR forms of ops 0, 1 and 5. Other ops with these bytes fall through, and the data-alterable
    // test rejects them.
    if ((op == 0 || op == 1 || op == 5) && (w & 0xFF) == 0x3C) return Family::immediate_sr;
    if ((op == 0 || op == 1 || op == 5) && (w & 0xFF) == 0x7C) return Family::immediate_sr;
    return ea.data_alterable() ? Family::immediate : Family::unhandled;
}

Family line_move(uint16_t w) {
    const Ea src(w);
    // MOVE stores the destination as register in bits 11-9 and mode in bits 8-6, so the two are
    // swapped into mode-then-register order before Ea reads them.
    const Ea dst(((w >> 3) & 0x38) | ((w >> 9) & 7));
    const bool byte = (w >> 12) == 1;
    if (!src.any()) return Family::unhandled;
    // The address-register destination has no byte form; word and long go to move.
    if (dst.is_an()) return byte ? Family::unhandled : Family::move;  // MOVEA
    // The source check uses any(), which admits An, so a byte move from an address register is
    // classified as move.
    return dst.data_alterable() ? Family::move : Family::unhandled;   // MOVE.B An,<ea> included
}

Family line4(uint16_t w) {
    const Ea ea(w);
    // With bit 8 set, size 3 is LEA and size 2 is CHK.W.
    if (w & 0x0100) {
        switch ((w >> 6) & 3) {
            case 3: return ea.control() ? Family::lea_pea : Family::unhandled;  // LEA
            case 2: return ea.data() ? Family::chk : Family::unhandled;         // CHK.W
            default: return Family::unhandled;  // 68020 CHK.L and 0100 ddd1 01xx xxxx
        }
    }
    const unsigned size = (w >> 6) & 3;
    switch ((w >> 8) & 0xF) {
        case 0x0:  // NEGX, MOVE from SR
        case 0x2:  // CLR, (68010 MOVE from CCR)
        case 0x4:  // NEG, MOVE to CCR
        case 0x6:  // NOT, MOVE to SR
            // Size 3 is the status-register move, and bits 10-9 choose its form. Form 0 writes to
            // the EA, so it needs a data-alterable mode. Forms 2 and 3 read the EA, so any data
            // mode is accepted.
            if (size == 3) {
                const unsigned which = (w >> 9) & 3;
                if (which == 1) return Family::unhandled;  // MOVE from CCR
                if (which == 0) return ea.data_alterable() ? Family::move_sr : Family::unhandled;
                return ea.data() ? Family::move_sr : Family::unhandled;
            }
            return ea.data_alterable() ? Family::unary : Family::unhandled;
        case 0x8:
            if (size == 0) return ea.data_alterable() ? Family::bcd : Family::unhandled;  // NBCD
            if (size == 1) {
                if (ea.is_dn()) return Family::swap_ext;
                return ea.control() ? Family::lea_pea : Family::unhandled;  // PEA
            }
            if (ea.is_dn()) return Family::swap_ext;  // EXT.W, EXT.L
            // MOVEM registers to memory: (An), d16(An), d8(An,Xn), -(An), and absolute short and
            // long; (An)+ and PC-relative are excluded.
            return (ea.control() && ea.mode != 7) || ea.mode == 4 || (ea.mode == 7 && ea.reg <= 1)
                       ? Family::movem
                       : Family::unhandled;
        case 0xA:
            if (w == 0x4AFC || w == 0x4AFB) return Family::trap;
            if (w == 0x4AFA) return Family::countdown;
            return ea.data_alterable() ? Family::unary : Family::unhandled;  // TST, TAS
        case 0xC:
            if (size < 2) return Family::unhandled;  // 68020 MULL/DIVL
            // MOVEM memory to registers: all control modes, PC-relative included, plus (An)+.
            return (ea.control() || ea.mode == 3) ? Family::movem : Family::unhandled;
        case 0xE:
            if (size == 2) return ea.control() ? Family::jump : Family::unhandled;  // JSR
            if (size == 3) return ea.control() ? Family::jump : Family::unhandled;  // JMP
            if (size == 0) return Family::unhandled;                                // 0x4E00-0x4E3F
            // Size 1 covers 0x4E40-0x4E7F, and bits 5-3 split it into groups of eight.
            switch ((w >> 3) & 7) {
                case 0:
                case 1: return Family::trap;  // TRAP #0-15
                case 2:
                case 3: return Family::link_unlk;
                case 4:
                case 5: return Family::move_sr;  // MOVE USP
                case 6:
                    switch (w & 7) {
                        case 0:
                        case 1:
                        case 2: return Family::system;  // RESET, NOP, STOP
                        case 3:
                        case 5:
                        case 7: return Family::jump;  // RTE, RTS, RTR
                        // 0x4E74 gets its own family and appears in is_deliberate_extra.
                        case 4: return Family::slice_end;
                        default: return Family::trap;  // TRAPV
                    }
                default: return Family::unhandled;  // 0x4E78-0x4E7F
            }
        default: return Family::unhandled;
    }
}

Family line5(uint16_t w) {
    const Ea ea(w);
    if (((w >> 6) & 3) == 3) {
        // Size 3 with An mode is DBcc; its register field names the counting data register.
        if (ea.is_an()) return Family::dbcc;
        return ea.data_alterable() ? Family::scc : Family::unhandled;
    }
    // There is no byte add or subtract to an address register.
    if (ea.is_an() && ((w >> 6) & 3) == 0) return Family::unhandled;  // ADDQ/SUBQ.B An
    return ea.alterable() ? Family::quick : Family::unhandled;
}

// Lines 8 and C share a layout: a logic operation, a multiply or divide, BCD, and (in C) EXG.
Family line8c(uint16_t w) {
    const Ea ea(w);
    const unsigned opmode = (w >> 6) & 7;
    const bool line_c = (w >> 12) == 0xC;
    if (opmode == 3 || opmode == 7) return ea.data() ? Family::muldiv : Family::unhandled;
    if (opmode <= 2) return ea.data() ? Family::logic : Family::unhandled;
    // With Dn or An mode in the EA field, opmodes 4-6 are register-to-register forms rather than
    // Dn,<ea>.
    if (ea.mode <= 1) {
        if (opmode == 4) return Family::bcd;    // SBCD / ABCD
        if (!line_c) return Family::unhandled;  // 68020 PACK / UNPK
        // Opmode 5 covers Dn,Dn and An,An; opmode 6 with An mode covers Dn,An.
        if (opmode == 5 || (opmode == 6 && ea.mode == 1)) return Family::exg;
        return Family::unhandled;
    }
    // The remaining opmodes 4-6 write Dn into memory, so the EA must be memory alterable.
    return ea.memory_alterable() ? Family::logic : Family::unhandled;
}

Family line9d(uint16_t w) {
    const Ea ea(w);
    const unsigned opmode = (w >> 6) & 7;
    if (opmode == 3 || opmode == 7) return ea.any() ? Family::addsub : Family::unhandled;  // ADDA/SUBA
    if (opmode <= 2) {
        // Byte size with an An source does not exist; word and long may read An.
        if (opmode == 0 && ea.is_an()) return Family::unhandled;
        return ea.any() ? Family::addsub : Family::unhandled;
    }
    // Mode 0 is the Dn,Dn form and mode 1 the -(An),-(An) form.
    if (ea.mode <= 1) return Family::addsub;  // ADDX/SUBX
    return ea.memory_alterable() ? Family::addsub : Family::unhandled;
}

Family lineb(uint16_t w) {
    const Ea ea(w);
    const unsigned opmode = (w >> 6) & 7;
    if (opmode == 3 || opmode == 7) return ea.any() ? Family::compare : Family::unhandled;  // CMPA
    if (opmode <= 2) {
        if (opmode == 0 && ea.is_an()) return Family::unhandled;
        return ea.any() ? Family::compare : Family::unhandled;
    }
    // An mode here is the (An)+,(An)+ compare.
    if (ea.is_an()) return Family::compare;                          // CMPM
    return ea.data_alterable() ? Family::logic : Family::unhandled;  // EOR
}

Family linee(uint16_t w) {
    const Ea ea(w);
    // Sizes 0-2 shift a data register by a count or a register, and every such word is valid.
    if (((w >> 6) & 3) != 3) return Family::shift;
    if (w & 0x0800) return Family::unhandled;  // 68020 bit-field group
    // Size 3 shifts a memory word by one bit.
    return ea.memory_alterable() ? Family::shift : Family::unhandled;
}

}  // namespace

Family family_of(uint16_t w) {
    switch (w >> 12) {
        case 0x0: return line0(w);
        case 0x1:
        case 0x2:
        case 0x3: return line_move(w);
        case 0x4: return line4(w);
        case 0x5: return line5(w);
        case 0x6: return Family::branch;
        // MOVEQ needs bit 8 clear.
        case 0x7: return (w & 0x0100) ? Family::unhandled : Family::moveq;
        case 0x8:
        case 0xC: return line8c(w);
        case 0x9:
        case 0xD: return line9d(w);
        case 0xA: return Family::idle_branch;
        case 0xB: return lineb(w);
        case 0xE: return linee(w);
        default: return Family::line_f;
    }
}

bool is_deliberate_extra(uint16_t w) {
    if ((w >> 12) == 0xA || (w >> 12) == 0xF) return true;
    if (w == 0x083C || w == 0x4AFA || w == 0x4AFB || w == 0x4E74) return true;
    // MOVE.B An,<ea>
    return (w >> 12) == 1 && ((w >> 3) & 7) == 1 && family_of(w) == Family::move;
}

std::string_view family_name(Family family) {
    static constexpr std::string_view names[] = {
        "unhandled", "immediate", "immediate_sr", "bit",      "movep", "move",        "unary", "move_sr",
        "chk",       "lea_pea",   "movem",        "swap_ext", "trap",  "link_unlk",   "jump",  "system",
        "slice_end", "countdown", "quick",        "scc",      "dbcc",  "branch",      "moveq", "logic",
        "addsub",    "compare",   "muldiv",       "bcd",      "exg",   "idle_branch", "shift", "line_f"};
    // Stops the build if the table length and the enum's count differ.
    static_assert(sizeof names / sizeof names[0] == static_cast<int>(Family::count));
    // Indexes the table by the enum value, so the table order must match the enum.
    return names[static_cast<int>(family)];
}

}  // namespace m68k_reference
