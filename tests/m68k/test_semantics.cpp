// What single instructions do to registers, memory and flags, for the operand rules that are
// easy to get wrong: MOVEM lists and sign extension, the non-68000 MOVE.B An, LINK/UNLK on A7,
// address-register arithmetic, bit numbers modulo 32 and 8, MOVEP byte lanes, DBcc's low word.
#include "asm_case.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace m68k_test;

// These are the starting register values the checks assume after prepare; the rows also rely on D0
// = 4, D1 = 3 and A6 = 0x100600.
constexpr uint32_t A0 = 0x100000, A1 = 0x100100, SP = kStackTop;
// Condition code masks in the 68000 CCR layout, from X in bit 4 down to C in bit 0.
constexpr uint16_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

// label names both the fixture label where the instruction sits and the trace. setup runs after
// prepare, so it overrides prepare's registers and memory. check receives the instruction's
// address for PC-relative expectations.
struct SemanticCase {
    const char* label;
    std::function<void()> setup;
    std::function<void(uint32_t at)> check;
};

M68kContext& cpu() { return m68k_context; }
// The low five bits of SR, which are the condition codes without the mask, trace or supervisor
// bits.
uint16_t ccr() { return m68k_context.sr & 0x1F; }

const SemanticCase kCases[] = {
    {"movem_w_postinc_d0_a1", [] { poke16(A0, 0x8001), poke16(A0 + 2, 0x7FFF); },
     [](uint32_t) {
         // A word MOVEM into registers sign-extends to 32 bits for data registers too, so 0x8001
         // gives 0xFFFF8001, and A0 advances by two words.
         EXPECT_EQ(cpu().d[0], 0xFFFF8001u);
         EXPECT_EQ(cpu().a[1], 0x00007FFFu);
         EXPECT_EQ(cpu().a[0], A0 + 4);
     }},
    {"movem_w_postinc_d0_a0", [] { poke16(A0, 0x1111), poke16(A0 + 2, 0x2222); },
     [](uint32_t) {
         EXPECT_EQ(cpu().d[0], 0x1111u);
         EXPECT_EQ(cpu().a[0], A0 + 4);  // the increment wins over the loaded word
     }},
    {"movem_l_d0_a0_predec", [] {},
     [](uint32_t) {
         EXPECT_EQ(peek32(A0 - 4), A0);  // A0 as it was before the instruction
         // D0 (4) goes in the lower longword with A0 above it, and A0 ends two longwords down.
         EXPECT_EQ(peek32(A0 - 8), 4u);
         EXPECT_EQ(cpu().a[0], A0 - 8);
     }},
    {"movem_l_a0_to_ind", [] {},
     [](uint32_t) {
         // A control-mode store puts D0 at A0 and A0 four bytes higher, and leaves A0 unchanged.
         EXPECT_EQ(peek32(A0), 4u);
         EXPECT_EQ(peek32(A0 + 4), A0);
         EXPECT_EQ(cpu().a[0], A0);
     }},
    {"movem_empty_postinc", [] {}, [](uint32_t) { EXPECT_EQ(cpu().a[0], A0); }},
    {"movem_empty_predec", [] {}, [](uint32_t) { EXPECT_EQ(cpu().a[0], A0); }},
    {"movem_l_d16_regs", [] { poke32(A0 + 4, 0xCAFEBABE), poke32(A0 + 8, 0x00C0FFEE); },
     [](uint32_t) {
         // D2 and A3 load in that order from consecutive longwords starting at A0 + 4.
         EXPECT_EQ(cpu().d[2], 0xCAFEBABEu);
         EXPECT_EQ(cpu().a[3], 0x00C0FFEEu);
     }},
    {"move_b_a1_d0", [] { cpu().a[1] = 0x123456F0, cpu().d[0] = 0xAAAAAAAA, cpu().sr = 0x2700 | X | V | C; },
     [](uint32_t) {
         // Only the low byte 0xF0 of A1 moves. D0's upper 24 bits stay, N comes from bit 7, V and
         // C clear and X is kept.
         EXPECT_EQ(cpu().d[0], 0xAAAAAAF0u);
         EXPECT_EQ(ccr(), X | N);
     }},
    {"move_b_a1_ind", [] { cpu().a[1] = 0x00000042; }, [](uint32_t) { EXPECT_EQ(peek8(A0), 0x42); }},
    {"moveq_m1_d3", [] { cpu().sr = 0x2700 | X | Z; },
     [](uint32_t) {
         // MOVEQ sign-extends to 32 bits; it sets N, clears Z and keeps X.
         EXPECT_EQ(cpu().d[3], 0xFFFFFFFFu);
         EXPECT_EQ(ccr(), X | N);
     }},
    {"move_b_imm_wide", [] { cpu().d[0] = 0; }, [](uint32_t) { EXPECT_EQ(cpu().d[0], 0x34u); }},
    {"link_a7", [] {},
     [](uint32_t) {
         EXPECT_EQ(peek32(SP - 4), SP);  // the stack pointer from before the push
         // A7 is SP - 4 after the push, then the displacement of -8 is applied.
         EXPECT_EQ(cpu().a[7], SP - 4 - 8);
     }},
    {"unlk_a7", [] { poke32(SP, 0x00123456); }, [](uint32_t) { EXPECT_EQ(cpu().a[7], 0x00123456u); }},
    {"link_a6_pos", [] {},
     [](uint32_t) {
         // The old A6 is pushed and A6 takes the address it was pushed to. The positive
         // displacement 0x10 then leaves A7 above the frame.
         EXPECT_EQ(peek32(SP - 4), 0x100600u);
         EXPECT_EQ(cpu().a[6], SP - 4);
         EXPECT_EQ(cpu().a[7], SP - 4 + 0x10);
     }},
    {"exg_d0_a1", [] {},
     [](uint32_t) {
         EXPECT_EQ(cpu().d[0], A1);
         EXPECT_EQ(cpu().a[1], 4u);
     }},
    {"exg_d0_d1", [] {},
     [](uint32_t) {
         EXPECT_EQ(cpu().d[0], 3u);
         EXPECT_EQ(cpu().d[1], 4u);
     }},
    {"exg_a0_a1", [] {},
     [](uint32_t) {
         EXPECT_EQ(cpu().a[0], A1);
         EXPECT_EQ(cpu().a[1], A0);
     }},
    {"ext_w_d0", [] { cpu().d[0] = 0x12345680, cpu().sr = 0x2700 | V | C; },
     [](uint32_t) {
         // Bit 7 of 0x80 fills bits 8-15 and the upper word 0x1234 is untouched. N sets, while V
         // and C clear.
         EXPECT_EQ(cpu().d[0], 0x1234FF80u);
         EXPECT_EQ(ccr(), N);
     }},
    {"ext_l_d0", [] { cpu().d[0] = 0x12340000; },
     [](uint32_t) {
         EXPECT_EQ(cpu().d[0], 0u);
         EXPECT_EQ(ccr(), Z);
     }},
    {"swap_d0", [] { cpu().d[0] = 0x80001234; },
     [](uint32_t) {
         EXPECT_EQ(cpu().d[0], 0x12348000u);
         EXPECT_EQ(ccr(), 0);  // N from bit 31 of the 32-bit result
     }},
    {"dbf_d0", [] { cpu().d[0] = 0x00010000; },
     [](uint32_t at) {
         // The low word 0x0000 decrements to 0xFFFF (-1), which ends the loop. Execution falls
         // through past the displacement word to at + 4, and the upper word 0x0001 stays.
         EXPECT_EQ(cpu().d[0], 0x0001FFFFu);
         EXPECT_EQ(cpu().pc, at + 4);
     }},
    {"dbf_d0", [] { cpu().d[0] = 0x00010002; },
     [](uint32_t at) {
         // The low word 2 becomes 1, not -1, so the branch is taken back to the instruction
         // itself.
         EXPECT_EQ(cpu().d[0], 0x00010001u);
         EXPECT_EQ(cpu().pc, at);
     }},
    {"addq_w_a0", [] { cpu().a[0] = 0x0000FFFF, cpu().sr = 0x2700 | Z; },
     [](uint32_t) {
         EXPECT_EQ(cpu().a[0], 0x00010000u);  // all 32 bits
         EXPECT_EQ(ccr(), Z);                 // no flag changes
     }},
    {"subq_l_8_a0", [] { cpu().a[0] = 4; }, [](uint32_t) { EXPECT_EQ(cpu().a[0], 0xFFFFFFFCu); }},
    {"addq_l_8_d0", [] {}, [](uint32_t) { EXPECT_EQ(cpu().d[0], 12u); }},
    {"adda_w_d0_a0", [] { cpu().d[0] = 0x12348000; }, [](uint32_t) { EXPECT_EQ(cpu().a[0], A0 - 0x8000); }},
    {"suba_l_d0_a0", [] { cpu().d[0] = A0 + 1, cpu().sr = 0x2700; },
     [](uint32_t) {
         // A0 - (A0 + 1) = -1. The flags stay as they were set up, all clear.
         EXPECT_EQ(cpu().a[0], 0xFFFFFFFFu);
         EXPECT_EQ(ccr(), 0);
     }},
    {"cmpa_w_d0_a0", [] { cpu().d[0] = 0x0000FFFF, cpu().a[0] = 0xFFFFFFFF; },
     [](uint32_t) { EXPECT_EQ(ccr() & (Z | N | C | V), Z); }},  // source sign-extended: equal
    {"movea_w_d0_a0", [] { cpu().d[0] = 0x00008000; }, [](uint32_t) { EXPECT_EQ(cpu().a[0], 0xFFFF8000u); }},
    {"btst_d1_d0", [] { cpu().d[1] = 33, cpu().d[0] = 0x2; },
     [](uint32_t) { EXPECT_EQ(ccr() & Z, 0); }},  // bit 1, modulo 32
    {"btst_d1_ind", [] { cpu().d[1] = 9, poke8(A0, 0x02); }, [](uint32_t) { EXPECT_EQ(ccr() & Z, 0); }},
    {"btst_d1_ind", [] { cpu().d[1] = 9, poke8(A0, 0xFD), cpu().sr = 0x2700 | N | V | C | X; },
     [](uint32_t) { EXPECT_EQ(ccr(), X | N | Z | V | C); }},  // only Z changes
    {"bset_d1_d0", [] { cpu().d[1] = 63, cpu().d[0] = 0; },
     [](uint32_t) {
         // Bit 63 modulo 32 is bit 31.
         EXPECT_EQ(cpu().d[0], 0x80000000u);
         EXPECT_EQ(ccr() & Z, Z);  // Z from the bit before it was set
     }},
    {"bclr_d1_d0", [] { cpu().d[1] = 4, cpu().d[0] = 0xFF; },
     [](uint32_t) {
         // Bit 4 of 0xFF was set, so Z clears and 0xFF becomes 0xEF.
         EXPECT_EQ(cpu().d[0], 0xEFu);
         EXPECT_EQ(ccr() & Z, 0);
     }},
    {"bchg_d1_ind", [] { cpu().d[1] = 15, poke8(A0, 0x80); },
     [](uint32_t) {
         // In memory the bit number is taken modulo 8, so 15 gives bit 7. That bit was set in
         // 0x80, so Z clears and the byte toggles to 0.
         EXPECT_EQ(peek8(A0), 0x00);
         EXPECT_EQ(ccr() & Z, 0);
     }},
    {"bclr_imm_ind", [] { poke8(A0, 0x03); },
     [](uint32_t) {
         EXPECT_EQ(peek8(A0), 0x01);  // bit 9 modulo 8 = bit 1
         EXPECT_EQ(ccr() & Z, 0);
     }},
    {"tas_ind", [] { poke8(A0, 0x00), cpu().sr = 0x2700 | V | C; },
     [](uint32_t) {
         // The byte is tested before bit 7 is set: zero sets Z and clears V and C.
         EXPECT_EQ(peek8(A0), 0x80);
         EXPECT_EQ(ccr(), Z);
     }},
    {"tas_ind", [] { poke8(A0, 0x81); },
     [](uint32_t) {
         // Bit 7 was already set, so the byte is unchanged and N comes from it.
         EXPECT_EQ(peek8(A0), 0x81);
         EXPECT_EQ(ccr(), N);
     }},
    {"movep_l_to_reg",
     [] {
         // This writes the bytes 0x11 to 0x88 from A0 + 2 onward. The load takes every other one,
         // 0x11, 0x33, 0x55, 0x77, high byte first.
         for (uint32_t i = 0; i < 8; ++i) poke8(A0 + 2 + i, uint8_t(0x11 * (i + 1)));
     },
     [](uint32_t) { EXPECT_EQ(cpu().d[0], 0x11335577u); }},
    {"movep_w_to_mem", [] { cpu().d[0] = 0xABCD1234; },
     [](uint32_t) {
         // Bits 15-8 and then 7-0 of D0 go to alternate bytes from A0 + 1. The byte between stays
         // 0, and the upper word 0xABCD is not written.
         EXPECT_EQ(peek8(A0 + 1), 0x12);
         EXPECT_EQ(peek8(A0 + 2), 0x00);
         EXPECT_EQ(peek8(A0 + 3), 0x34);
     }},
    {"rtr_op", [] { poke16(SP, 0xFF1B), poke32(SP + 2, 0x20000); },
     [](uint32_t) {
         EXPECT_EQ(cpu().sr, 0x2700 | 0x1B);  // only the low byte, bits 7-5 zero
         EXPECT_EQ(cpu().pc, 0x20000u);
         // A word and a longword are popped, six bytes in all.
         EXPECT_EQ(cpu().a[7], SP + 6);
     }},
    {"lsl_w_8", [] { cpu().d[0] = 0x12345678; },
     [](uint32_t) {
         // The low word 0x5678 shifted left by 8 gives 0x7800, and the upper word is kept.
         EXPECT_EQ(cpu().d[0], 0x12347800u);
         EXPECT_EQ(ccr(), 0);  // last bit out was bit 8 (0)
     }},
    {"move_to_usp_a0", [] {}, [](uint32_t) { EXPECT_EQ(cpu().other_sp, A0); }},
    {"move_from_usp_a2", [] { cpu().other_sp = 0x00ABCDEF; },
     [](uint32_t) { EXPECT_EQ(cpu().a[2], 0x00ABCDEFu); }},
    {"move_w_postinc_sp_byte", [] { cpu().d[0] = 0x55; },
     [](uint32_t) {
         // A byte-sized access through A7 still moves it by two, which keeps it even, and the byte
         // lands at the even address SP - 2.
         EXPECT_EQ(cpu().a[7], SP - 2);
         EXPECT_EQ(peek8(SP - 2), 0x55);
     }},
    {"cmpm_b_sp", [] { poke8(SP, 0x10), poke8(A0, 0x10); },
     [](uint32_t) {
         // A7 steps by two and A0 by one, and the equal bytes 0x10 set Z.
         EXPECT_EQ(cpu().a[7], SP + 2);
         EXPECT_EQ(cpu().a[0], A0 + 1);
         EXPECT_EQ(ccr() & Z, Z);
     }},
    {"clr_b_d0", [] { cpu().d[0] = 0x12345678, cpu().sr = 0x2700 | X | N | V | C; },
     [](uint32_t) {
         // Only the low byte clears. Z sets, N, V and C clear, and X is kept.
         EXPECT_EQ(cpu().d[0], 0x12345600u);
         EXPECT_EQ(ccr(), X | Z);
     }},
    {"lea_idx_l", [] { cpu().a[1] = 0x00010000; }, [](uint32_t) { EXPECT_EQ(cpu().a[2], A0 + 0x10000 - 2); }},
    {"lea_idx_w", [] { cpu().a[1] = 0x0001FFFF; }, [](uint32_t) { EXPECT_EQ(cpu().a[2], A0 - 1 + 0x7F); }},
    {"pea_pc", [] {},
     [](uint32_t at) {
         // The PC-relative base is the extension word's address, at + 2, plus 0x100.
         EXPECT_EQ(peek32(SP - 4), at + 2 + 0x100);
         EXPECT_EQ(cpu().a[7], SP - 4);
     }},
    {"jsr_pc", [] {},
     [](uint32_t at) {
         // The pushed return address, at + 4, is just past the two-word instruction.
         EXPECT_EQ(cpu().pc, at + 2 + 0x10);
         EXPECT_EQ(peek32(SP - 4), at + 4);
     }},
    {"bra_w_back", [] {}, [](uint32_t at) { EXPECT_EQ(cpu().pc, at); }},
    {"bcc_b_ff", [] { cpu().sr = 0x2700 | C; },
     [](uint32_t at) { EXPECT_EQ(cpu().pc, at + 2); }},  // not taken
};

// Rows run in order, each on a freshly prepared machine, so none carries its state into the next.
TEST(M68kSemantics, SingleInstructionEffects) {
    int index = 0;
    for (const SemanticCase& row : kCases) {
        prepare("semantics");
        row.setup();
        const uint32_t at = label("semantics", row.label);
        // Labels repeat (dbf_d0, btst_d1_ind, tas_ind), so the row index tells those cases apart
        // in failures.
        SCOPED_TRACE(testing::Message() << row.label << " (row " << index++ << ")");
        // Each check expects only the labeled instruction's effect once this one-cycle slice ends.
        EXPECT_EQ(run_at(at, 1), kM68kSliceDone);
        row.check(at);
    }
}

// LINK A7 in supervisor and then in user mode, at high stack addresses (above the test
// memory, so the recorded writes carry the result): each pushes the stack pointer it had before
// the push, and the frame pointer, A7 itself, ends as the decremented pointer plus d.
TEST(M68kSemantics, LinkA7PushesTheStackPointerFromBeforeThePushInBothModes) {
    prepare("semantics");
    // The machine starts in supervisor mode, so A7 is the SSP and other_sp holds the USP.
    cpu().a[7] = 0x00F4A390;      // SSP
    cpu().other_sp = 0x00F674D6;  // USP
    start_recording();
    EXPECT_EQ(run_at(label("semantics", "link_a7_both_modes"), 1), kM68kSliceDone);
    EXPECT_EQ(m68k_execute(1), kM68kSliceDone);  // MOVE to SR: user mode
    EXPECT_EQ(m68k_execute(1), kM68kSliceDone);
    std::vector<BusAccess> writes;
    // Reads are dropped, so only the two pushes are compared.
    for (const BusAccess& access : stop_recording())
        if (access.kind == 'w') writes.push_back(access);
    // Each push stores the pointer from before it, four bytes lower: 0x00F4A390 at 0x00F4A38C and
    // 0x00F674D6 at 0x00F674D2.
    const std::vector<BusAccess> expected = {{'w', 4, 0x00F4A38C, 0x00F4A390},
                                             {'w', 4, 0x00F674D2, 0x00F674D6}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(cpu().sr & 0x2000, 0);
    // The user-mode LINK's displacement is +0x10.
    EXPECT_EQ(cpu().a[7], 0x00F674D2u + 0x10);   // USP
    // The supervisor LINK's result, with displacement -8, now sits in other_sp after the switch to
    // user mode.
    EXPECT_EQ(cpu().other_sp, 0x00F4A38Cu - 8);  // SSP
}

}  // namespace
