// Cycle costs: each assembled instruction runs alone in a 1-cycle slice, so the balance left
// at the exit is 1 - cost. Rows with run-time dependent costs repeat an instruction with the
// operand values that change its cost.
#include "asm_case.h"

#include <gtest/gtest.h>

namespace {

using namespace m68k_test;

// A row runs the instruction at label in the "cycles" fixture. The defaults give D0 = 4, D1 = 3
// and SR in supervisor state with mask 7 and CCR 0.
struct CostCase {
    const char* label;
    int cost;
    uint32_t d0 = 4;
    uint32_t d1 = 3;
    uint16_t sr = 0x2700;
};

// Rows that set D0, D1 or SR check costs that depend on run-time values. MULU pays 2 per set bit
// of D1: 0xFFFF gives 38 + 32 = 70. Shifts pay 2 per step with the count taken modulo 64: LSR.L by
// 40 gives 8 + 80 = 88, by 64 gives 8, and 65 acts as 1, giving 10. SR 0x0000 puts the core in
// user state, where privileged instructions cost the 34 of the privilege violation instead.
const CostCase kCosts[] = {
    // Data movement
    {"move_b_dd", 4},
    {"move_w_postinc_postinc", 12},
    {"move_l_d16_d8", 30},
    {"move_l_imm_predec", 20},
    {"move_l_d_predec", 12},
    {"move_b_d_predec", 8},
    {"move_w_predec_d", 10},
    {"move_w_absw_d", 12},
    {"move_l_absl_d", 20},
    {"move_w_pcd16_d", 12},
    {"move_w_pcidx_d", 14},
    {"move_l_absl_absl", 36},
    {"movea_w_d", 4},
    {"movea_l_ind", 12},
    {"move_b_an_d", 4},
    {"moveq_m1", 4},
    {"movem_l_all_predec", 128},
    {"movem_w_postinc_two", 20},
    {"movem_l_ind_four", 44},
    {"movem_w_two_d16", 20},
    {"movem_l_absl_three", 44},
    {"movem_w_empty_postinc", 12},
    {"movep_w_to_reg", 16},
    {"movep_l_to_mem", 24},
    {"lea_ind", 4},
    {"lea_idx", 12},
    {"lea_absl", 12},
    {"pea_ind", 12},
    {"pea_idx", 20},
    {"exg_d_a", 6},
    {"swap_d", 4},
    {"ext_l", 4},
    {"link_a6", 16},
    {"unlk_a6", 12},
    // Arithmetic and logic
    {"add_l_imm_d", 16},
    {"addi_l_d", 16},
    {"addi_w_ind", 16},
    {"addq_w_a", 8},
    {"sub_l_d16_d", 18},
    {"clr_w_ind", 12},
    {"clr_l_d", 6},
    {"add_l_dd", 8},
    {"add_l_ind_d", 14},
    {"add_w_d_ind", 12},
    {"add_l_d_ind", 20},
    {"adda_w_d", 8},
    {"adda_l_d", 8},
    {"adda_l_ind", 14},
    {"cmp_l_ind", 14},
    {"cmpa_w_d", 6},
    {"cmpm_l", 20},
    {"cmpm_b", 12},
    {"eor_l_dd", 8},
    {"eor_w_ind", 12},
    {"andi_l_d", 14},
    {"ori_b_d", 8},
    {"cmpi_l_d", 14},
    {"cmpi_w_ind", 12},
    {"cmpi_l_ind", 20},
    {"addq_l_d", 8},
    {"subq_l_ind", 20},
    {"addq_l_a", 8},
    {"addx_l_dd", 8},
    {"addx_w_mem", 18},
    {"subx_l_mem", 30},
    {"neg_l_d", 6},
    {"not_b_ind", 12},
    {"negx_l_ind", 20},
    {"tst_l_ind", 12},
    {"tst_w_d", 4},
    {"tas_d", 4},
    {"tas_ind", 18},
    {"mulu_imm_ffff", 74},
    {"mulu_dd", 38, 4, 0},
    {"mulu_dd", 70, 4, 0xFFFF},
    {"mulu_dd", 46, 4, 0x0F00},
    {"muls_imm_5555", 74},
    {"muls_dd", 70, 4, 0x5555},
    {"muls_dd", 40, 4, 0xFFFF},
    {"muls_dd", 40, 4, 0x8000},
    {"muls_dd", 42, 4, 0x0001},
    {"muls_dd", 38, 4, 0},
    {"divu_dd", 133, 4, 3},
    {"divu_dd", 133, 0xFFFFFFFF, 0xFFFF},
    {"divu_dd", 133, 0x00010000, 1},  // overflow
    {"divu_dd", 38, 4, 0},            // divide by zero
    {"divs_dd", 150, 4, 3},
    {"divs_dd", 150, 0xFFFFFFF9, 2},
    {"divs_dd", 150, 0x80000000, 0xFFFF},  // overflow
    {"divs_dd", 38, 4, 0},
    {"divu_ind", 42},  // divide by zero with a memory source: 38 + 4
    {"chk_dd", 10, 2, 3},
    {"chk_dd", 40, 4, 3},
    {"chk_dd", 40, 0xFFFF, 3},
    {"chk_imm", 14, 4, 50},
    {"chk_imm", 44, 4, 101},
    {"abcd_dd", 6},
    {"abcd_mem", 18},
    {"sbcd_mem", 18},
    {"nbcd_d", 6},
    {"nbcd_ind", 12},
    // Shifts, rotates and bits
    {"lsl_w_imm8", 22},
    {"asr_l_dd", 10, 4, 65},
    {"roxr_w_ind", 12},
    {"lsr_l_dd", 88, 4, 40},
    {"lsr_l_dd", 8, 4, 64},
    {"lsr_l_dd", 70, 4, 31},
    {"lsl_b_dd", 6, 4, 0},
    {"lsl_b_dd", 20, 4, 7},
    {"lsl_b_dd", 132, 4, 63},
    {"rol_w_dd", 40, 4, 17},
    {"asl_l_imm1", 10},
    {"ror_b_imm8", 22},
    {"bset_imm_d16", 20},
    {"btst_dd", 6},
    {"btst_d_ind", 8},
    {"btst_imm_d", 10},
    {"btst_imm_ind", 12},
    {"bchg_dd", 8},
    {"bclr_dd", 10},
    {"bset_d_ind", 12},
    {"bclr_imm_d", 14},
    {"bset_imm_d", 12},
    {"btst_imm_imm", 12},
    // Program control
    {"bne_s", 10, 4, 3, 0x2700},
    {"bne_s", 8, 4, 3, 0x2704},
    {"bne_w", 10, 4, 3, 0x2700},
    {"bne_w", 12, 4, 3, 0x2704},
    {"bra_s", 10},
    {"bra_w", 10},
    {"bsr_s", 18},
    {"bsr_w", 18},
    {"dbf_d0", 10, 5},
    {"dbf_d0", 14, 0},
    {"dbf_d0", 14, 0x00010000},
    {"dbt_d0", 12},
    {"dbeq_d0", 12, 5, 3, 0x2704},
    {"dbeq_d0", 10, 5, 3, 0x2700},
    {"seq_d", 6, 4, 3, 0x2704},
    {"seq_d", 4, 4, 3, 0x2700},
    {"st_ind", 12},
    {"sf_ind", 12},
    {"jmp_ind", 8},
    {"jmp_d16", 10},
    {"jmp_absw", 10},
    {"jmp_absl", 12},
    {"jmp_pcidx", 14},
    {"jsr_ind", 16},
    {"jsr_absl", 20},
    {"jsr_d16", 18},
    {"rts_op", 16},
    {"rtr_op", 20},
    {"rte_op", 20},
    {"trap_0", 34},
    {"trap_15", 34},
    {"trapv_op", 4, 4, 3, 0x2700},
    {"trapv_op", 38, 4, 3, 0x2702},
    {"illegal_op", 34},
    {"line_f_op", 34},
    {"nop_op", 4},
    {"stop_op", 4},
    {"move_to_ccr", 12},
    {"move_to_sr_ind", 16},
    {"move_from_sr_d", 6},
    {"move_from_sr_ind", 12},
    {"move_to_usp", 4},
    {"move_from_usp", 4},
    {"andi_sr", 20},
    {"ori_ccr", 20},
    {"eori_ccr", 20},
    // Privileged instructions in user state: the privilege violation replaces them
    {"move_to_sr_ind", 34, 4, 3, 0x0000},
    {"andi_sr", 34, 4, 3, 0x0000},
    {"rte_op", 34, 4, 3, 0x0000},
    {"stop_op", 34, 4, 3, 0x0000},
    {"move_to_usp", 34, 4, 3, 0x0000},
    {"move_from_usp", 34, 4, 3, 0x0000},
    {"move_from_sr_d", 6, 4, 3, 0x0000},  // not privileged
    // Idle, slice-end and countdown opcodes
    {"idle_bra_self", 10},
    {"idle_bsr_self", 18},
    {"idle_bne_back", 8, 4, 3, 0x2704},
    {"idle_bne_back", 10, 4, 3, 0x2700},
    {"idle_bne_w", 10, 4, 3, 0x2700},
    {"idle_bne_w", 12, 4, 3, 0x2704},
    {"slice_end", 16},
    {"countdown", 16},
};

TEST(M68kCycles, OneInstructionSliceLeavesOneMinusCost) {
    for (const CostCase& row : kCosts) {
        // Reloads the fixture, so each row starts from the same memory and registers whatever the
        // previous row wrote.
        prepare("cycles");
        const uint32_t address = label("cycles", row.label);
        m68k_context.d[0] = row.d0;
        m68k_context.d[1] = row.d1;
        m68k_context.sr = row.sr;
        // In supervisor state other_sp holds the user stack pointer. In user state A7 is the user
        // stack and other_sp the supervisor stack that a privilege violation switches to.
        if (row.sr & 0x2000) {
            m68k_context.other_sp = kStackTop - 0x8000;
        } else {  // user state: the supervisor stack waits in other_sp
            m68k_context.other_sp = kStackTop;
            m68k_context.a[7] = kStackTop - 0x8000;
        }
        // The 1-cycle slice runs exactly one instruction, or the exception that replaces it.
        const uint32_t result = run_at(address, 1);
        EXPECT_EQ(result, kM68kSliceDone)
            << row.label << " (D0=" << std::hex << row.d0 << " D1=" << row.d1 << " SR=" << row.sr << ")";
        EXPECT_EQ(m68k_context.cycle_balance, 1 - row.cost)
            << row.label << " (D0=" << std::hex << row.d0 << " D1=" << row.d1 << " SR=" << row.sr << ")";
    }
}

TEST(M68kCycles, ResetWithoutCallbackStopsOnItsOpcode) {
    prepare("cycles");
    const uint32_t address = label("cycles", "reset_op");
    for (int pass = 0; pass < 2; ++pass) {
        // Without a callback RESET is not executed: the run returns the opcode's own address and
        // nothing is charged from the 500. The second pass shows it stops the same way again.
        EXPECT_EQ(run_at(address, 500), address);
        EXPECT_EQ(m68k_context.pc, address);
        EXPECT_EQ(m68k_context.cycle_balance, 500);
    }
}

int reset_calls = 0;
void count_reset() { ++reset_calls; }

TEST(M68kCycles, ResetWithCallbackCosts132) {
    prepare("cycles");
    m68k_context.reset_callback = count_reset;
    reset_calls = 0;
    const uint32_t address = label("cycles", "reset_op");
    EXPECT_EQ(run_at(address, 1), kM68kSliceDone);
    // With a callback RESET runs, costs 132, calls the callback once, and moves the PC past its
    // 2-byte opcode.
    EXPECT_EQ(m68k_context.cycle_balance, 1 - 132);
    EXPECT_EQ(reset_calls, 1);
    EXPECT_EQ(m68k_context.pc, address + 2);
    // The callback is removed because m68k_context is shared with later tests.
    m68k_context.reset_callback = nullptr;
}

TEST(M68kCycles, RepeatedInstructionsAddUp) {
    // BRA.B to itself costs 10 per pass: a 1000-cycle slice runs 100 passes exactly.
    prepare("cycles");
    // 0x60FE is BRA.B with displacement -2, which branches to its own address.
    poke16(0x20000, 0x60FE);
    EXPECT_EQ(run_at(0x20000, 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.cycle_balance, 0);
    // After 100 passes one cycle is left, so a 101st pass runs: 1001 - 1010 = -9.
    EXPECT_EQ(run_at(0x20000, 1001), kM68kSliceDone);
    EXPECT_EQ(m68k_context.cycle_balance, -9);
    EXPECT_EQ(m68k_context.pc, 0x20000u);
}

}  // namespace
