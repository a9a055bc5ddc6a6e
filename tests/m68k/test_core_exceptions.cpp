// Exceptions, interrupts, reset, STOP, privilege, and the idle-branch, slice-end and
// countdown opcodes.
#include "core_bus.h"

#include <gtest/gtest.h>

using namespace core_test;

namespace {

// The NOP opcode word.
constexpr uint16_t kNop = 0x4E71;

class M68kCoreExceptions : public ::testing::Test {
   protected:
    // Each test starts from reset_all, then gets a distinct handler for every vector from 2 to 63.
    // Tests can therefore identify the vector that was taken from the PC alone.
    void SetUp() override {
        reset_all();
        // Every vector from 0x08 to 0xFC points at its own handler 0x4000 + vector * 0x10.
        for (uint32_t v = 0x08; v < 0x100; v += 4) {
            // Handlers lie 0x40 apart. For example, vector 0x80 (TRAP #0) lands at 0x4000 + 0x800
            // = 0x4800.
            poke32(v, 0x4000 + v * 0x10);
            // Each handler branches to itself, so execution stays put after the exception.
            put_code(0x4000 + v * 0x10, {0x60FE});  // BRA.S *
        }
    }
    // Stack frame at A7: SR word then the PC long.
    uint16_t stacked_sr() const { return peek16(m68k_context.a[7]); }
    // The SR word sits at A7, so the stacked PC is the long after it.
    uint32_t stacked_pc() const { return peek32(m68k_context.a[7] + 2); }
};

// cost is the cycle count the exception charges. d1 is the value CHK tests against its bound.
struct ExceptionCase {
    const char* name;
    std::vector<uint16_t> code;  // at 0x1000
    uint32_t vector;
    uint32_t stacked_pc;
    int cost;
    uint32_t d1 = 0;
};

TEST_F(M68kCoreExceptions, VectorsStackedPcAndCost) {
    const ExceptionCase cases[] = {
        {"TRAP #15", {0x4E4F}, 0xBC, 0x1002, 34},
        {"TRAP #0", {0x4E40}, 0x80, 0x1002, 34},
        {"ILLEGAL", {0x4AFC}, 0x10, 0x1000, 34},
        {"ILLEGAL 4AFB", {0x4AFB}, 0x10, 0x1000, 34},
        {"line F", {0xF123}, 0x2C, 0x1000, 34},
        {"DIVU #0", {0x80FC, 0x0000}, 0x14, 0x1004, 38 + 4},
        {"DIVS (A0) by 0", {0x81D0}, 0x14, 0x1002, 38 + 4},
        {"CHK #100 over", {0x43BC, 0x0064}, 0x18, 0x1004, 40 + 4, 101},
        {"CHK #100 negative", {0x43BC, 0x0064}, 0x18, 0x1004, 40 + 4, 0xFFFF},
        {"TRAPV with V", {0x44FC, 0x0002, 0x4E76}, 0x1C, 0x1006, 38},
    };
    for (const auto& c : cases) {
        // SetUp is called again per row because the fixture calls it only once per test.
        SetUp();
        for (size_t i = 0; i < c.code.size(); ++i) poke16(0x1000 + 2 * uint32_t(i), c.code[i]);
        m68k_context.d[1] = c.d1;
        m68k_context.a[0] = 0x6000;
        m68k_context.sr = 0x2000;
        // MOVE #2,CCR sets V in its own slice so that TRAPV traps. sp is taken afterwards, so only
        // the exception frame is measured.
        bool ccr_first = c.code[0] == 0x44FC;  // MOVE #2,CCR before TRAPV
        if (ccr_first) m68k_execute(1);
        uint32_t sp = m68k_context.a[7];
        EXPECT_EQ(m68k_execute(1), kM68kSliceDone) << c.name;
        // A 1-cycle slice minus the cost. For example, TRAP costs 34, leaving -33.
        EXPECT_EQ(m68k_context.cycle_balance, 1 - c.cost) << c.name;
        EXPECT_EQ(m68k_context.pc, 0x4000 + c.vector * 0x10) << c.name;
        EXPECT_EQ(m68k_context.a[7], sp - 6) << c.name;
        // TRAP and TRAPV stack the next instruction, and DIVU/CHK stack the address past their
        // extension words. ILLEGAL and line F stack the faulting word's own address, 0x1000.
        EXPECT_EQ(stacked_pc(), c.stacked_pc) << c.name;
        // Only the high byte is compared, since CHK can change flags in the stacked SR.
        EXPECT_EQ(stacked_sr() & 0xFF00, 0x2000) << c.name;
    }
}

TEST_F(M68kCoreExceptions, ChkFlags) {
    struct Case {
        uint16_t d1;
        bool traps;
        uint8_t n;
    };
    // The bound is 100. D1 = 101 is over it, and 0xFFFF is negative as a word, so both trap, the
    // negative one with N set. 50, 100 and 0 pass.
    const Case cases[] = {{101, true, 0}, {0xFFFF, true, 1}, {50, false, 0}, {100, false, 0}, {0, false, 0}};
    for (const auto& c : cases) {
        SetUp();
        put_code(0x1000, {0x43BC, 0x0064});
        m68k_context.d[1] = c.d1;
        m68k_context.sr = 0x201F;  // all flags set before
        m68k_execute(1);
        // A CHK that passes leaves the PC at 0x1004, just past the four-byte instruction.
        EXPECT_EQ(m68k_context.pc != 0x1004, c.traps) << c.d1;
        EXPECT_EQ(m68k_context.sr & 0x1F, 0x10u | (c.n ? 8u : 0u)) << c.d1;  // X kept; Z, V, C cleared
        // A passing CHK costs 14 cycles.
        if (!c.traps) { EXPECT_EQ(m68k_context.cycle_balance, 1 - 14); }
    }
}

TEST_F(M68kCoreExceptions, ExceptionFromUserStateSwitchesStacks) {
    put_code(0x1000, {0x4E41});  // TRAP #1
    // SR 0x0015 is user state (S clear) with X, Z and C set.
    m68k_context.sr = 0x0015;    // user state, X Z C
    m68k_context.a[7] = 0x7000;  // user stack
    m68k_context.other_sp = 0x9000;
    m68k_execute(1);
    // The stacks are exchanged first, so the frame goes on the supervisor stack at 0x9000 - 6. The
    // user stack pointer 0x7000 is saved in other_sp.
    EXPECT_EQ(m68k_context.a[7], 0x9000u - 6);
    EXPECT_EQ(m68k_context.other_sp, 0x7000u);
    // The new SR sets S and keeps the flags, while the stacked copy is the old user SR.
    EXPECT_EQ(m68k_context.sr, 0x2015);
    EXPECT_EQ(stacked_sr(), 0x0015);
    EXPECT_EQ(stacked_pc(), 0x1002u);
}

TEST_F(M68kCoreExceptions, ExceptionAccessOrder) {
    put_code(0x1000, {0x4E41});
    recording = true;
    m68k_execute(1);
    recording = false;
    const std::vector<Access> expected = {
        {'r', 4, 0x84, 0x4840},
        {'w', 4, 0x7FFC, 0x1002},
        {'w', 2, 0x7FFA, 0x2000},
    };
    EXPECT_EQ(accesses, expected);
}

TEST_F(M68kCoreExceptions, PrivilegedInstructionsInUserState) {
    // Each of these in user state raises the privilege violation, vector 0x20, handler 0x4200.
    const std::vector<uint16_t> cases[] = {
        {0x46FC, 0x2700},  // MOVE #,SR
        {0x4E73},          // RTE
        {0x4E72, 0x2000},  // STOP
        {0x007C, 0x0700},  // ORI #,SR
        {0x4E60},          // MOVE A0,USP
        {0x4E68},          // MOVE USP,A0
        {0x4E70},          // RESET
    };
    for (const auto& code : cases) {
        SetUp();
        for (size_t i = 0; i < code.size(); ++i) poke16(0x1000 + 2 * uint32_t(i), code[i]);
        m68k_context.sr = 0x0000;
        m68k_context.a[7] = 0x7000;
        m68k_context.other_sp = 0x9000;
        EXPECT_EQ(m68k_execute(1), kM68kSliceDone) << std::hex << code[0];
        EXPECT_EQ(m68k_context.cycle_balance, 1 - 34) << std::hex << code[0];
        EXPECT_EQ(m68k_context.pc, 0x4000u + 0x20 * 0x10) << std::hex << code[0];
        // The stacked PC is the offending instruction's own address.
        EXPECT_EQ(stacked_pc(), 0x1000u) << std::hex << code[0];
        // STOP in user state does not stop the CPU.
        EXPECT_EQ(m68k_context.stopped, 0);
    }
}

TEST_F(M68kCoreExceptions, RteToUserStateSwapsStacksAfterPopping) {
    put_code(0x1000, {0x4E73});
    m68k_context.a[7] = 0x8000;
    m68k_context.other_sp = 0x7000;
    // The frame holds SR 0x0004 (user, Z) and PC 0x3000.
    poke16(0x8000, 0x0004);  // SR: user, Z
    poke32(0x8002, 0x3000);
    put_code(0x3000, {kNop});
    m68k_execute(1);
    EXPECT_EQ(m68k_context.pc, 0x3000u);
    EXPECT_EQ(m68k_context.sr, 0x0004);
    EXPECT_EQ(m68k_context.a[7], 0x7000u);
    // The pops happen on the supervisor stack, so 0x8006 is what gets saved in other_sp. A7 then
    // takes the user value 0x7000.
    EXPECT_EQ(m68k_context.other_sp, 0x8006u);
    EXPECT_EQ(m68k_context.cycle_balance, 1 - 20);
}

TEST_F(M68kCoreExceptions, InterruptIsTakenWithoutRaisingTheMask) {
    m68k_context.pc = 0x1234;
    m68k_context.sr = 0x2003;
    m68k_context.cycle_balance = -10;
    m68k_context.stopped = 1;
    m68k_interrupt(1);
    // Level 1 uses vector 0x64, which is 0x60 + 4 × level.
    EXPECT_EQ(m68k_context.pc, 0x4000u + 0x64 * 0x10);
    EXPECT_EQ(m68k_context.sr, 0x2003);  // mask still 0
    EXPECT_EQ(m68k_context.a[7], 0x8000u - 6);
    EXPECT_EQ(stacked_pc(), 0x1234u);
    EXPECT_EQ(stacked_sr(), 0x2003);
    EXPECT_EQ(m68k_irq_count, 1u);
    // The interrupt costs 44, taking the balance from -10 to -54.
    EXPECT_EQ(m68k_context.cycle_balance, -54);
    EXPECT_EQ(m68k_context.stopped, 0);
    // A second request of the same level is taken while the first handler runs.
    m68k_interrupt(1);
    EXPECT_EQ(m68k_irq_count, 2u);
    // Because the mask stays 0, a second frame is pushed 6 bytes below the first.
    EXPECT_EQ(m68k_context.a[7], 0x8000u - 12);
}

TEST_F(M68kCoreExceptions, InterruptLevelAgainstTheMask) {
    struct Case {
        uint32_t level;
        uint16_t mask;
        bool taken;
    };
    // The rows expect a request to be taken when its level is at or above the mask and level & 7
    // is not 0. So 8 is dropped, and 9 takes level 1's vector 0x64.
    const Case cases[] = {{1, 2, false}, {2, 2, true},  {3, 2, true},  {7, 7, true},
                          {6, 7, false}, {0, 0, false}, {8, 0, false}, {9, 0, true}};
    for (const auto& c : cases) {
        SetUp();
        m68k_context.sr = uint16_t(0x2000 | c.mask << 8);
        m68k_context.pc = 0x1000;
        m68k_context.stopped = 1;
        m68k_interrupt(c.level);
        EXPECT_EQ(m68k_irq_count, c.taken ? 1u : 0u) << c.level << " " << c.mask;
        EXPECT_EQ(m68k_context.stopped, c.taken ? 0 : 1) << c.level;
        EXPECT_EQ(m68k_context.pc, c.taken ? 0x4000u + (0x60 + 4 * (c.level & 7)) * 0x10 : 0x1000u);
        // A taken interrupt charges 44 from a balance of 0. A dropped one charges nothing and
        // leaves the CPU stopped.
        EXPECT_EQ(m68k_context.cycle_balance, c.taken ? -44 : 0);
    }
}

TEST_F(M68kCoreExceptions, InterruptInUserStateExchangesStacksFirst) {
    m68k_context.sr = 0x0000;
    m68k_context.a[7] = 0x7000;
    m68k_context.other_sp = 0x9000;
    m68k_interrupt(2);
    // In user state the stacks are exchanged before the frame is pushed. The stacked SR is the
    // user SR 0, and the new SR is supervisor with mask 0.
    EXPECT_EQ(m68k_context.a[7], 0x9000u - 6);
    EXPECT_EQ(m68k_context.other_sp, 0x7000u);
    EXPECT_EQ(stacked_sr(), 0x0000);
    EXPECT_EQ(m68k_context.sr, 0x2000);
}

TEST_F(M68kCoreExceptions, StopGivesUpTheSliceUntilAnInterrupt) {
    put_code(0x1000, {0x4E72, 0x2000, 0x7005});  // STOP #0x2000; MOVEQ #5,D0
    EXPECT_EQ(m68k_execute(500), kM68kSliceDone);
    // STOP loads SR 0x2000, stops, and ends the slice with the balance zeroed. The PC is left past
    // its immediate word, at 0x1004.
    EXPECT_EQ(m68k_context.cycle_balance, 0);
    EXPECT_EQ(m68k_context.stopped, 1);
    EXPECT_EQ(m68k_context.pc, 0x1004u);
    // While stopped, the next 500-cycle call returns 500.
    EXPECT_EQ(m68k_execute(500), 500u);
    m68k_context.sr = 0x2300;
    // A mask of 3 blocks level 1, so the CPU stays stopped.
    m68k_interrupt(1);  // dropped
    EXPECT_EQ(m68k_context.stopped, 1);
    m68k_context.sr = 0x2000;
    put_code(0x4000 + 0x64 * 0x10, {0x4E73});  // RTE
    m68k_context.cycle_balance = 0;
    m68k_interrupt(1);
    EXPECT_EQ(m68k_context.stopped, 0);
    // The handler's RTE returns to 0x1004, so the MOVEQ after STOP finally runs.
    m68k_execute(100);
    EXPECT_EQ(m68k_context.d[0], 5u);
}

TEST_F(M68kCoreExceptions, StopKeepsAnOverrun) {
    put_code(0x1000, {0x4E72, 0x2000});
    EXPECT_EQ(m68k_execute(2), kM68kSliceDone);
    // With a 2-cycle slice, the negative balance left by STOP is kept rather than zeroed.
    EXPECT_EQ(m68k_context.cycle_balance, -2);
}

TEST_F(M68kCoreExceptions, ResetLoadsStackAndPcFromTheVectors) {
    // The long at 0 becomes A7 and the long at 4 becomes the PC.
    poke32(0, 0x0010F300);
    poke32(4, 0x00C00402);
    for (int i = 0; i < 8; ++i) m68k_context.d[i] = 1;
    for (int i = 0; i < 8; ++i) m68k_context.a[i] = 1;
    m68k_context.other_sp = 5;
    m68k_context.sr = 0x0715;
    m68k_context.stopped = 1;
    m68k_context.cycle_balance = -7;
    m68k_irq_count = 9;
    m68k_reset();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m68k_context.d[i], 0u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m68k_context.a[i], 0u);
    EXPECT_EQ(m68k_context.other_sp, 0u);
    EXPECT_EQ(m68k_context.a[7], 0x0010F300u);
    EXPECT_EQ(m68k_context.pc, 0x00C00402u);
    // Reset sets SR to 0x2000, supervisor with mask 0.
    EXPECT_EQ(m68k_context.sr, 0x2000);
    EXPECT_EQ(m68k_context.stopped, 0);
    // Reset leaves the cycle balance and the interrupt count untouched.
    EXPECT_EQ(m68k_context.cycle_balance, -7);
    EXPECT_EQ(m68k_irq_count, 9u);
}

// ---- idle-branch, slice-end and countdown opcodes

TEST_F(M68kCoreExceptions, IdleBranchToItselfEndsTheSlice) {
    // 0xA0FE is the line-A form of BRA.S to itself. It ends the slice and sets m68k_idle_flag to
    // 0xFF. The balance is -9 even with a 1000-cycle slice, so the remaining cycles are dropped.
    put_code(0x1000, {0xA0FE});
    EXPECT_EQ(m68k_execute(1000), kM68kSliceDone);
    EXPECT_EQ(m68k_idle_flag, 0xFF);
    EXPECT_EQ(m68k_context.cycle_balance, -9);
    EXPECT_EQ(m68k_context.pc, 0x1000u);
}

// The line-A branch forms, some taken with Z set (ccr 0x04) and some not, with a 1-cycle slice
// showing what one instruction costs. Not-taken BNE.S costs 8 and not-taken BNE.W costs 12.
// Branches to themselves (BRA.W with -2, BEQ.S taken) set the flag. The BSR forms end the slice at
// their target with -17 but leave the flag at 0.
TEST_F(M68kCoreExceptions, IdleBranchCases) {
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint16_t ccr;
        int32_t slice;
        int32_t balance;
        uint32_t pc;
        uint8_t flag;
    };
    // After each not-taken branch a MOVEQ (4) and an idle BRA.S * (ends the slice) follow.
    const Case cases[] = {
        {"BNE.S not taken", {0xA6FC, 0x7001, 0xA0FE}, 0x04, 1000, -9, 0x1004, 0xFF},
        {"BNE.S not taken, 1-cycle slice", {0xA6FC, 0x7001, 0xA0FE}, 0x04, 1, 1 - 8, 0x1002, 0},
        {"BNE.W taken", {0xA600, 0x0010}, 0x00, 1000, -9, 0x1012, 0xFF},
        {"BNE.W not taken", {0xA600, 0x0010, 0x7001, 0xA0FE}, 0x04, 1, 1 - 12, 0x1004, 0},
        {"BSR.S", {0xA102, 0x7001, 0x7002}, 0x00, 1000, -17, 0x1004, 0},
        {"BSR.W", {0xA100, 0x0010}, 0x00, 1000, -17, 0x1012, 0},
        {"BRA.W", {0xA000, 0xFFFE}, 0x00, 1000, -9, 0x1000, 0xFF},
        {"BEQ.S taken", {0xA7FE}, 0x04, 1000, -9, 0x1000, 0xFF},
    };
    for (const auto& c : cases) {
        SetUp();
        // The flag is cleared per row, so an expected 0 means that row did not set it.
        m68k_idle_flag = 0;
        for (size_t i = 0; i < c.code.size(); ++i) poke16(0x1000 + 2 * uint32_t(i), c.code[i]);
        // 0x1012 is the target of every .W displacement 0x0010 (0x1002 + 0x10), and the idle BRA.S
        // there ends those slices.
        put_code(0x1012, {0xA0FE});
        m68k_context.sr = 0x2000 | c.ccr;
        EXPECT_EQ(m68k_execute(c.slice), kM68kSliceDone) << c.name;
        EXPECT_EQ(m68k_context.cycle_balance, c.balance) << c.name;
        EXPECT_EQ(m68k_context.pc, c.pc) << c.name;
        EXPECT_EQ(m68k_idle_flag, c.flag) << c.name;
    }
}

TEST_F(M68kCoreExceptions, IdleBsrPushesTheReturnAddress) {
    put_code(0x1000, {0xA1FE});  // BSR.S * (idle twin)
    m68k_idle_flag = 0x12;
    m68k_execute(1000);
    EXPECT_EQ(m68k_context.a[7], 0x8000u - 4);
    EXPECT_EQ(peek32(0x7FFC), 0x1002u);
    EXPECT_EQ(m68k_context.cycle_balance, -17);
    // An idle BSR to itself pushes 0x1002, costs 18, and leaves the flag at its earlier 0x12.
    EXPECT_EQ(m68k_idle_flag, 0x12);
}

TEST_F(M68kCoreExceptions, SliceEndOpcode) {
    put_code(0x1000, {kNop, kNop, 0x4E74, 0x7005});
    EXPECT_EQ(m68k_execute(1000), kM68kSliceDone);
    // The slice ends right after 0x4E74, leaving the PC on the MOVEQ, which never runs. The
    // balance is -15, not 1000 less the cost.
    EXPECT_EQ(m68k_context.cycle_balance, -15);
    EXPECT_EQ(m68k_context.pc, 0x1006u);
    EXPECT_EQ(m68k_context.d[0], 0u);
    EXPECT_EQ(m68k_idle_flag, 0);
}

TEST_F(M68kCoreExceptions, Countdown) {
    struct Case {
        uint16_t before, after;
        uint8_t ccr;  // X N Z V C
    };
    // The rows fit a word decrement with SUBQ-style flags, whose result has its high byte cleared
    // when negative. 0x0000 becomes 0xFFFF, stored as 0x00FF with X, N and C. 0xFF81 becomes
    // 0xFF80, stored as 0x0080 with N. 0x8000 becomes 0x7FFF with V.
    const Case cases[] = {
        {0x0000, 0x00FF, 0x19},  // X N C
        {0xFF81, 0x0080, 0x08},  // 0xFF80 -> 0x0080 with N from 0xFF80
        {0x0001, 0x0000, 0x04}, {0x8000, 0x7FFF, 0x02}, {0x0100, 0x00FF, 0x00},
    };
    for (const auto& c : cases) {
        SetUp();
        // The extension word 0x0004 is the displacement from A2, so the word counted is at 0x6004.
        // The PC ends past it at 0x1004.
        put_code(0x1000, {0x4AFA, 0x0004, kNop});
        m68k_context.a[2] = 0x6000;
        poke16(0x6004, c.before);
        m68k_execute(1);
        EXPECT_EQ(peek16(0x6004), c.after) << std::hex << c.before;
        EXPECT_EQ(m68k_context.sr & 0x1F, c.ccr) << std::hex << c.before;
        // The countdown costs 16 cycles in every case.
        EXPECT_EQ(m68k_context.cycle_balance, 1 - 16);
        EXPECT_EQ(m68k_context.pc, 0x1004u);
    }
}

}  // namespace
