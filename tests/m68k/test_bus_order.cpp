// The bus accesses each instruction makes, recorded call by call: a long operand is one call,
// CLR, Scc and MOVE from SR write without reading, read-modify-write instructions read and then
// write the same address at the same size, the source is accessed before the destination, and
// exception processing reads the vector before stacking PC and SR.
#include "asm_case.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

namespace {

using namespace m68k_test;

// The addresses A0, A1, A2, A6 and A7 hold when each busorder row starts. The register checks
// depend on them: for example, after one word access through (A0)+, a[0] must equal A0 + 2.
constexpr uint32_t A0 = 0x100000, A1 = 0x100100, A2 = 0x100200, A6 = 0x100600, SP = kStackTop;

// A row names a fixture label and gives the exact access list that one instruction there must
// produce. check_registers runs after the log comparison and defaults to doing nothing, so rows
// that only care about the bus can leave it out.
struct OrderCase {
    const char* label;
    // Expected accesses; a value of kAny is not compared. `at` is the label's address.
    std::function<std::vector<BusAccess>(uint32_t at)> expected;
    std::function<void()> check_registers = [] {};
};

// A sentinel value for expected accesses. Before comparing, the test copies the logged value over
// it, so only kind, size and address are checked. move_w_pc16 uses it because the word read there
// is whatever was assembled after the instruction.
constexpr uint32_t kAny = 0xDEADBEEF;

// Builds the read-then-write pair of a read-modify-write instruction at the same size and address.
// The read is expected to return 0. For example, rw(2, A0, 4) gives a word read of 0 at A0 and
// then a word write of 4 at A0.
std::vector<BusAccess> rw(int size, uint32_t address, uint32_t written) {
    return {{'r', size, address, 0}, {'w', size, address, written}};
}

const OrderCase kCases[] = {
    {"move_l_ind_ind",
     [](uint32_t) {
         // A long source and a long destination are each one 4-byte call, not two word calls, and
         // the source read comes before the destination write.
         return std::vector<BusAccess>{{'r', 4, A0, 0}, {'w', 4, A1, 0}};
     }},
    {"move_l_d_absl",
     [](uint32_t) {
         // An absolute-long destination with a register source produces only the write, with no
         // read of the old contents.
         return std::vector<BusAccess>{{'w', 4, 0x100010, 4}};
     }},
    {"add_l_d16_d16",
     [](uint32_t) {
         // Displacements are added to the base registers: the source is A0 + 4 and the destination
         // is A1 + 8.
         return std::vector<BusAccess>{{'r', 4, A0 + 4, 0}, {'w', 4, A1 + 8, 0}};
     }},
    {"clr_b_ind",
     [](uint32_t) {
         // CLR at each size is a single write of 0 with no read of the old value first.
         return std::vector<BusAccess>{{'w', 1, A0, 0}};
     }},
    {"clr_w_ind",
     [](uint32_t) {
         return std::vector<BusAccess>{{'w', 2, A0, 0}};
     }},
    {"clr_l_ind",
     [](uint32_t) {
         return std::vector<BusAccess>{{'w', 4, A0, 0}};
     }},
    {"st_ind",
     [](uint32_t) {
         // ST always stores 0xFF and SF always stores 0. SEQ stores 0 here because its condition
         // is false in the prepared state.
         return std::vector<BusAccess>{{'w', 1, A0, 0xFF}};
     }},
    {"sf_ind",
     [](uint32_t) {
         return std::vector<BusAccess>{{'w', 1, A0, 0}};
     }},
    {"seq_ind",
     [](uint32_t) {
         return std::vector<BusAccess>{{'w', 1, A0, 0}};
     }},
    {"scc_absl",
     [](uint32_t) {
         // An Scc whose condition holds writes 0xFF, and to an absolute-long address it is still a
         // single byte write.
         return std::vector<BusAccess>{{'w', 1, 0x100020, 0xFF}};
     }},
    {"move_from_sr_ind",
     [](uint32_t) {
         // MOVE from SR writes the SR word that reset_machine installs, without reading the
         // destination first.
         return std::vector<BusAccess>{{'w', 2, A0, 0x2700}};
     }},
    {"add_w_d_ind", [](uint32_t) { return rw(2, A0, 4); }},
    {"addq_l_ind", [](uint32_t) { return rw(4, A0, 1); }},
    {"not_b_ind", [](uint32_t) { return rw(1, A0, 0xFF); }},
    {"neg_l_ind", [](uint32_t) { return rw(4, A0, 0); }},
    {"negx_w_ind", [](uint32_t) { return rw(2, A0, 0); }},
    {"eor_l_d_ind", [](uint32_t) { return rw(4, A0, 4); }},
    {"ori_w_ind", [](uint32_t) { return rw(2, A0, 1); }},
    {"andi_l_ind", [](uint32_t) { return rw(4, A0, 0); }},
    {"bset_d_ind", [](uint32_t) { return rw(1, A0, 0x08); }},
    {"bchg_imm_ind", [](uint32_t) { return rw(1, A0, 0x02); }},
    {"tas_ind", [](uint32_t) { return rw(1, A0, 0x80); }},
    {"asl_w_ind", [](uint32_t) { return rw(2, A0, 0); }},
    {"nbcd_ind", [](uint32_t) { return rw(1, A0, 0); }},
    {"countdown", [](uint32_t) { return rw(2, A2 + 4, 0x00FF); }},
    {"btst_d_ind",
     [](uint32_t) {
         // Instructions that only test or compare memory read it once and never write it back.
         return std::vector<BusAccess>{{'r', 1, A0, 0}};
     }},
    {"cmp_l_ind",
     [](uint32_t) {
         return std::vector<BusAccess>{{'r', 4, A0, 0}};
     }},
    {"tst_w_ind",
     [](uint32_t) {
         return std::vector<BusAccess>{{'r', 2, A0, 0}};
     }},
    {"add_l_ind_d",
     [](uint32_t) {
         return std::vector<BusAccess>{{'r', 4, A0, 0}};
     }},
    {"move_w_postinc_same",
     [](uint32_t) {
         // The source postincrement is applied before the destination address is formed. The write
         // therefore lands at A0 + 2, where A0 already points.
         return std::vector<BusAccess>{{'r', 2, A0, 0}, {'w', 2, A0 + 2, 0}};
     },
     [] { EXPECT_EQ(m68k_context.a[0], A0 + 2); }},
    {"move_l_postinc_predec",
     [](uint32_t) {
         // The source (A1)+ is read first, then -(A0) is predecremented by 4 and written. Both
         // registers move by the long size.
         return std::vector<BusAccess>{{'r', 4, A1, 0}, {'w', 4, A0 - 4, 0}};
     },
     [] {
         EXPECT_EQ(m68k_context.a[1], A1 + 4);
         EXPECT_EQ(m68k_context.a[0], A0 - 4);
     }},
    {"movem_l_to_ind",
     [](uint32_t) {
         // MOVEM to (A0) writes one long per register, at rising addresses.
         return std::vector<BusAccess>{{'w', 4, A0, 4}, {'w', 4, A0 + 4, 3}};
     }},
    {"movem_w_postinc",
     [](uint32_t) {
         // MOVEM.W (A0)+ reads one word per register at rising addresses and leaves A0 past the
         // last word, at A0 + 4.
         return std::vector<BusAccess>{{'r', 2, A0, 0}, {'r', 2, A0 + 2, 0}};
     },
     [] { EXPECT_EQ(m68k_context.a[0], A0 + 4); }},
    {"movem_l_predec",
     [](uint32_t) {
         // MOVEM to -(A7) writes longs downward from SP - 4, one call each, and A7 ends at the
         // last address written, SP - 12. The first value stored is A0's address.
         return std::vector<BusAccess>{{'w', 4, SP - 4, A0}, {'w', 4, SP - 8, 3}, {'w', 4, SP - 12, 4}};
     },
     [] { EXPECT_EQ(m68k_context.a[7], SP - 12); }},
    {"cmpm_w",
     [](uint32_t) {
         // CMPM reads the source (A0)+ before the destination (A1)+, writes nothing, and leaves
         // both registers advanced by the word size.
         return std::vector<BusAccess>{{'r', 2, A0, 0}, {'r', 2, A1, 0}};
     },
     [] {
         EXPECT_EQ(m68k_context.a[0], A0 + 2);
         EXPECT_EQ(m68k_context.a[1], A1 + 2);
     }},
    {"addx_l_predec",
     [](uint32_t) {
         // ADDX/SUBX with -(An) predecrement and read the source first. They then read and write
         // the destination at the same address, so there are three calls in all.
         return std::vector<BusAccess>{{'r', 4, A0 - 4, 0}, {'r', 4, A1 - 4, 0}, {'w', 4, A1 - 4, 0}};
     }},
    {"subx_w_predec",
     [](uint32_t) {
         return std::vector<BusAccess>{{'r', 2, A0 - 2, 0}, {'r', 2, A1 - 2, 0}, {'w', 2, A1 - 2, 0}};
     }},
    {"pea_ind",
     [](uint32_t) {
         // PEA pushes the effective address itself, the value A0, not the memory at A0.
         return std::vector<BusAccess>{{'w', 4, SP - 4, A0}};
     }},
    {"jsr_ind",
     [](uint32_t at) {
         // JSR pushes at + 2, the address after the one-word instruction, and then continues at
         // A0.
         return std::vector<BusAccess>{{'w', 4, SP - 4, at + 2}};
     },
     [] { EXPECT_EQ(m68k_context.pc, A0); }},
    {"bsr_w",
     [](uint32_t at) {
         // BSR.W pushes at + 4 because its displacement word follows the opcode.
         return std::vector<BusAccess>{{'w', 4, SP - 4, at + 4}};
     }},
    {"link_a6",
     [](uint32_t) {
         // LINK pushes the old A6 at SP - 4 and points A6 at that slot. A7 then ends 8 below it,
         // at SP - 12.
         return std::vector<BusAccess>{{'w', 4, SP - 4, A6}};
     },
     [] {
         EXPECT_EQ(m68k_context.a[6], SP - 4);
         EXPECT_EQ(m68k_context.a[7], SP - 12);
     }},
    {"unlk_a6",
     [](uint32_t) {
         // UNLK moves A7 to A6 and pops the long there into A6. A6 becomes the 0 that was read,
         // and A7 ends at A6 + 4.
         return std::vector<BusAccess>{{'r', 4, A6, 0}};
     },
     [] {
         EXPECT_EQ(m68k_context.a[6], 0u);
         EXPECT_EQ(m68k_context.a[7], A6 + 4);
     }},
    {"rts_op",
     [](uint32_t) {
         return std::vector<BusAccess>{{'r', 4, SP, 0}};
     }},
    {"rtr_op",
     [](uint32_t) {
         // RTR and RTE pop the status word at SP first, then the return address as one long at SP
         // + 2.
         return std::vector<BusAccess>{{'r', 2, SP, 0}, {'r', 4, SP + 2, 0}};
     }},
    {"rte_op",
     [](uint32_t) {
         return std::vector<BusAccess>{{'r', 2, SP, 0}, {'r', 4, SP + 2, 0}};
     }},
    {"trap_0",
     [](uint32_t at) {
         // Exception processing reads the vector (0x80 for TRAP #0) before any stacking. It then
         // writes the PC after the instruction at SP - 4 and the SR at SP - 6.
         return std::vector<BusAccess>{
             {'r', 4, 0x80, kVectorTarget}, {'w', 4, SP - 4, at + 2}, {'w', 2, SP - 6, 0x2700}};
     }},
    {"chk_ind",
     [](uint32_t at) {
         // CHK reads its bound operand before the exception sequence starts. The bound read is 0
         // here, so the check traps through vector 0x18.
         return std::vector<BusAccess>{{'r', 2, A0, 0},
                                       {'r', 4, 0x18, kVectorTarget},
                                       {'w', 4, SP - 4, at + 2},
                                       {'w', 2, SP - 6, 0x2700}};
     }},
    {"divu_ind",
     [](uint32_t at) {
         // The divisor read from (A0) is 0, so DIVU raises the divide-by-zero exception through
         // vector 0x14. The stacked PC is the one after the instruction.
         return std::vector<BusAccess>{{'r', 2, A0, 0},
                                       {'r', 4, 0x14, kVectorTarget},
                                       {'w', 4, SP - 4, at + 2},
                                       {'w', 2, SP - 6, 0x2700}};
     }},
    {"movep_w_to_mem",
     [](uint32_t) {
         // MOVEP writes alternate bytes, high byte first: 0x00 at A0, then 0x04 at A0 + 2.
         return std::vector<BusAccess>{{'w', 1, A0, 0x00}, {'w', 1, A0 + 2, 0x04}};
     }},
    {"movep_l_to_reg",
     [](uint32_t) {
         // MOVEP.L to a register is four byte reads, two addresses apart, starting at A0.
         return std::vector<BusAccess>{
             {'r', 1, A0, 0}, {'r', 1, A0 + 2, 0}, {'r', 1, A0 + 4, 0}, {'r', 1, A0 + 6, 0}};
     }},
    // Addresses reach the bus as the full 32-bit sums; abs.W is sign-extended.
    {"move_w_absw_neg",
     [](uint32_t) {
         // abs.W 0x8000 sign-extends to 0xFFFF8000. That lies above memory, so the read returns
         // all ones.
         return std::vector<BusAccess>{{'r', 2, 0xFFFF8000, 0xFFFF}};
     }},
    {"move_w_idx_w",
     [](uint32_t) {
         // With D1 = 0x0001FFFF used as a word index, only its low word 0xFFFF counts,
         // sign-extended to -1, so the address is A0 - 1.
         return std::vector<BusAccess>{{'r', 2, A0 - 1, 0}};
     }},
    {"move_w_idx_l",
     [](uint32_t) {
         // As a long index, all of D1 counts, giving A0 + 0x1FFFF.
         return std::vector<BusAccess>{{'r', 2, A0 + 0x1FFFF, 0}};
     }},
    {"move_w_pc16",
     [](uint32_t at) {
         // The PC base of d16(PC) is the address of the extension word, at + 2, so the read is at
         // at + 2 + 16.
         return std::vector<BusAccess>{{'r', 2, at + 2 + 16, kAny}};
     }},
    {"move_b_sp_postinc",
     [](uint32_t) {
         // A byte read through (A7)+ reads at SP but moves A7 by 2.
         return std::vector<BusAccess>{{'r', 1, SP, 0}};
     },
     [] { EXPECT_EQ(m68k_context.a[7], SP + 2); }},
    {"move_b_a6_postinc",
     [](uint32_t) {
         // A byte read through (A6)+ moves A6 by only 1.
         return std::vector<BusAccess>{{'r', 1, A6, 0}};
     },
     [] { EXPECT_EQ(m68k_context.a[6], A6 + 1); }},
    {"move_b_d_sp_predec",
     [](uint32_t) {
         // A byte write through -(A7) lands at SP - 2, not SP - 1.
         return std::vector<BusAccess>{{'w', 1, SP - 2, 4}};
     },
     [] { EXPECT_EQ(m68k_context.a[7], SP - 2); }},
    {"move_to_sr_ind",
     [](uint32_t) {
         // MOVE to SR reads its word operand once and writes nothing.
         return std::vector<BusAccess>{{'r', 2, A0, 0}};
     }},
};

// Formats a log one access per line for failure messages.
std::string dump(const std::vector<BusAccess>& log) {
    std::ostringstream out;
    for (const BusAccess& a : log) out << "  " << to_string(a) << "\n";
    return out.str();
}

TEST(M68kBusOrder, EachInstructionMakesExactlyItsAccesses) {
    for (const OrderCase& row : kCases) {
        prepare("busorder");
        // The two index rows need D1 = 0x0001FFFF to produce the -1 and +0x1FFFF offsets. Every
        // other row uses 3.
        m68k_context.d[1] =
            row.label == std::string("move_w_idx_w") || row.label == std::string("move_w_idx_l") ? 0x0001FFFF
                                                                                                 : 3;
        const uint32_t at = label("busorder", row.label);
        start_recording();
        run_at(at, 1);
        std::vector<BusAccess> log = stop_recording();
        std::vector<BusAccess> expected = row.expected(at);
        // The sizes are asserted first so the indexing below stays in range. A failed size check
        // ends the whole test, skipping the remaining rows.
        ASSERT_EQ(log.size(), expected.size()) << row.label << ":\n" << dump(log);
        for (size_t i = 0; i < log.size(); ++i) {
            // kAny is resolved here, on a per-row copy, before the comparison.
            if (expected[i].value == kAny) expected[i].value = log[i].value;
            EXPECT_EQ(log[i], expected[i]) << row.label << " access " << i << ":\n" << dump(log);
        }
        // The trace stays active for the rest of the loop body, so register-check failures name
        // the row.
        SCOPED_TRACE(row.label);
        row.check_registers();
    }
}

}  // namespace
