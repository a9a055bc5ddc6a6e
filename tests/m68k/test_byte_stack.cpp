// Byte operands with (A7)+ and -(A7) move the stack pointer by 2 in every instruction family
// (with A0-A6 by 1); the A6 rows check the other registers still move by 1.
#include "asm_case.h"

#include <gtest/gtest.h>

namespace {

using namespace m68k_test;

// Label of a one-instruction bytestack case, and how far A7 must end from kStackTop after it.
struct StackCase {
    const char* label;
    int a7_delta;
};

// Deltas add up over every A7 operand. abcd_sp_sp predecrements twice by 2 for -4, and
// cmpm_b_sp_sp postincrements twice for +4. move_b_sp_sp pops 2 and pushes 2 for 0. The word and
// long rows move by their size, and the A6 rows leave A7 alone.
const StackCase kCases[] = {
    {"move_b_sp_postinc_d0", 2}, {"move_b_d0_sp_predec", -2}, {"move_b_sp_sp", 0},
    {"move_b_a0_sp_postinc", 2}, {"add_b_sp_postinc", 2},     {"add_b_d0_sp_predec", -2},
    {"addi_b_sp_predec", -2},    {"cmpi_b_sp_postinc", 2},    {"addq_b_sp_postinc", 2},
    {"subq_b_sp_predec", -2},    {"neg_b_sp_predec", -2},     {"clr_b_sp_postinc", 2},
    {"tst_b_sp_postinc", 2},     {"tas_sp_predec", -2},       {"nbcd_sp_postinc", 2},
    {"st_sp_predec", -2},        {"btst_imm_sp_postinc", 2},  {"bset_d1_sp_predec", -2},
    {"abcd_sp_sp", -4},          {"sbcd_a0_sp", -2},          {"addx_b_sp_a0", -2},
    {"subx_b_sp_sp", -4},        {"cmpm_b_sp_sp", 4},         {"or_b_sp_postinc", 2},
    {"and_b_d0_sp_predec", -2},  {"eor_b_d0_sp_postinc", 2},  {"cmp_b_sp_postinc", 2},
    {"not_b_sp_postinc", 2},     {"negx_b_sp_predec", -2},    {"ori_b_sp_postinc", 2},
    {"bchg_imm_sp_predec", -2},  {"move_w_sp_postinc", 2},    {"move_l_sp_postinc", 4},
    {"move_b_a6_postinc", 0},    {"tst_b_a6_predec", 0},
};

TEST(M68kByteStack, StackPointerMovesByTwoForBytes) {
    for (const StackCase& row : kCases) {
        prepare("bytestack");
        // D1 = 3 is the bit number for bset_d1_sp_predec.
        m68k_context.d[1] = 3;
        run_at(label("bytestack", row.label), 1);
        // The subtraction is done in int64_t so that negative deltas compare correctly instead of
        // wrapping as unsigned.
        EXPECT_EQ(int64_t(m68k_context.a[7]) - int64_t(kStackTop), row.a7_delta) << row.label;
    }
    // The A6 rows expect 0x100601 and 0x1005FF, one byte on either side of the starting 0x100600.
    prepare("bytestack");
    run_at(label("bytestack", "move_b_a6_postinc"), 1);
    EXPECT_EQ(m68k_context.a[6], 0x100601u);
    prepare("bytestack");
    run_at(label("bytestack", "tst_b_a6_predec"), 1);
    EXPECT_EQ(m68k_context.a[6], 0x1005FFu);
}

}  // namespace
