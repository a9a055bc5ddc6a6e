// Exceptions, interrupts, reset, STOP, the idle-branch, slice-end and countdown opcodes, and
// the execute loop's exits, on an assembled program with its own vector table at address 0.
#include "asm_case.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace m68k_test;

constexpr uint32_t kSsp = 0x1F0000, kUsp = 0x1E0000;

class M68kExceptions : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_machine();
        load_asm_fixture("exceptions");
        M68kContext& c = m68k_context;
        for (int r = 0; r < 8; ++r) c.d[r] = uint32_t(r) * 0x11111111u;
        for (int r = 0; r < 7; ++r) c.a[r] = 0x100000u + 0x100u * uint32_t(r);
        c.a[7] = kSsp;
        c.other_sp = kUsp;
        c.sr = 0x2000;
        m68k_irq_count = 0;
        m68k_idle_flag = 0;
    }
    static uint32_t at(const char* name) { return label("exceptions", name); }
    // The frame an exception left on the active stack: SR word, then the PC long.
    static uint16_t stacked_sr() { return peek16(m68k_context.a[7]); }
    static uint32_t stacked_pc() { return peek32(m68k_context.a[7] + 2); }
};

TEST_F(M68kExceptions, ResetLoadsStackAndPcFromVectorsAndClearsRegisters) {
    m68k_context.stopped = 1;
    m68k_context.cycle_balance = -7;
    m68k_irq_count = 5;
    m68k_reset();
    const M68kContext& c = m68k_context;
    for (int r = 0; r < 8; ++r) EXPECT_EQ(c.d[r], 0u) << r;
    for (int r = 0; r < 7; ++r) EXPECT_EQ(c.a[r], 0u) << r;
    EXPECT_EQ(c.other_sp, 0u);
    EXPECT_EQ(c.a[7], 0x1F0000u);
    EXPECT_EQ(c.pc, at("reset_entry"));
    EXPECT_EQ(c.sr, 0x2000);
    EXPECT_EQ(c.stopped, 0);
    EXPECT_EQ(c.cycle_balance, -7);  // kept
    EXPECT_EQ(m68k_irq_count, 5u);   // kept
}

TEST_F(M68kExceptions, InterruptStacksPcAndSrAndLeavesMaskAlone) {
    m68k_context.pc = at("do_nops");
    m68k_context.sr = 0x2015;  // X, Z, C set
    m68k_context.cycle_balance = -3;
    m68k_context.stopped = 1;
    m68k_interrupt(1);
    EXPECT_EQ(m68k_context.pc, at("level1_handler"));
    EXPECT_EQ(m68k_context.a[7], kSsp - 6);
    EXPECT_EQ(stacked_sr(), 0x2015);
    EXPECT_EQ(stacked_pc(), at("do_nops"));
    EXPECT_EQ(m68k_context.sr, 0x2015);  // mask not raised
    EXPECT_EQ(m68k_irq_count, 1u);
    EXPECT_EQ(m68k_context.cycle_balance, -47);
    EXPECT_EQ(m68k_context.stopped, 0);
    // The handler runs from there.
    EXPECT_EQ(m68k_execute(1), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, at("level1_handler") + 2);
}

TEST_F(M68kExceptions, InterruptLevelAgainstMask) {
    struct Row {
        uint16_t sr;
        uint32_t level;
        bool taken;
        const char* handler;
    };
    const Row rows[] = {
        {0x2200, 1, false, nullptr},
        {0x2200, 2, true, "level2_handler"},
        {0x2200, 3, true, "level3_handler"},
        {0x2700, 6, false, nullptr},
        {0x2700, 7, true, "level7_handler"},
        {0x2000, 0, false, nullptr},
        {0x2000, 8, false, nullptr},  // only the low three bits count: level 0
        {0x2000, 0x0D, true, "level5_handler"},
    };
    for (const Row& row : rows) {
        SetUp();
        m68k_context.pc = at("do_nops");
        m68k_context.sr = row.sr;
        m68k_context.cycle_balance = 0;
        m68k_interrupt(row.level);
        SCOPED_TRACE(testing::Message() << "sr " << std::hex << row.sr << " level " << row.level);
        if (row.taken) {
            EXPECT_EQ(m68k_context.pc, at(row.handler));
            EXPECT_EQ(m68k_irq_count, 1u);
            EXPECT_EQ(m68k_context.cycle_balance, -44);
            EXPECT_EQ(m68k_context.sr, row.sr);
        } else {
            EXPECT_EQ(m68k_context.pc, at("do_nops"));
            EXPECT_EQ(m68k_irq_count, 0u);
            EXPECT_EQ(m68k_context.cycle_balance, 0);
            EXPECT_EQ(m68k_context.a[7], kSsp);
        }
    }
}

TEST_F(M68kExceptions, InterruptInUserStateSwitchesToSupervisorStack) {
    m68k_context.sr = 0x0004;
    m68k_context.a[7] = kUsp;
    m68k_context.other_sp = kSsp;
    m68k_context.pc = at("do_nops");
    m68k_interrupt(4);
    EXPECT_EQ(m68k_context.pc, at("level4_handler"));
    EXPECT_EQ(m68k_context.sr, 0x2004);
    EXPECT_EQ(m68k_context.a[7], kSsp - 6);
    EXPECT_EQ(m68k_context.other_sp, kUsp);
    EXPECT_EQ(stacked_sr(), 0x0004);  // S clear in the stacked copy
    EXPECT_EQ(stacked_pc(), at("do_nops"));
}

TEST_F(M68kExceptions, ExceptionVectorsAndStackedPc) {
    struct Row {
        const char* start;
        const char* handler;
        bool stacks_own_address;  // otherwise the next instruction's
        int cost;
        uint16_t sr = 0x2000;
    };
    const Row rows[] = {
        {"do_trap15", "trap15_handler", false, 34},         {"do_illegal", "illegal_handler", true, 34},
        {"do_illegal_4afb", "illegal_handler", true, 34},   {"do_line_f", "line_f_handler", true, 34},
        {"do_trapv", "trapv_handler", false, 38, 0x2002},   {"do_chk", "chk_handler", false, 40 + 4},
        {"do_divu_zero", "zero_divide_handler", false, 38},
    };
    for (const Row& row : rows) {
        SetUp();
        m68k_context.d[1] = 101;  // above the CHK bound of 100
        m68k_context.d[2] = 0;    // divisor
        m68k_context.sr = row.sr;
        SCOPED_TRACE(row.start);
        EXPECT_EQ(run_at(at(row.start), 1), kM68kSliceDone);
        EXPECT_EQ(m68k_context.pc, at(row.handler));
        EXPECT_EQ(m68k_context.cycle_balance, 1 - row.cost);
        EXPECT_EQ(m68k_context.a[7], kSsp - 6);
        const uint32_t size = std::string(row.start) == "do_chk" ? 4 : 2;
        EXPECT_EQ(stacked_pc(), row.stacks_own_address ? at(row.start) : at(row.start) + size);
        EXPECT_EQ(stacked_sr() & 0xFF00, row.sr & 0xFF00);
    }
}

TEST_F(M68kExceptions, ChkSetsNegativeOnlyBelowZero) {
    struct Row {
        uint16_t value;
        bool traps;
        uint16_t ccr;
    };
    const Row rows[] = {{101, true, 0}, {0xFFFF, true, 0x08}, {50, false, 0}, {100, false, 0}, {0, false, 0}};
    for (const Row& row : rows) {
        SetUp();
        m68k_context.d[1] = 0xABCD0000u | row.value;
        m68k_context.sr = 0x2000 | 0x10 | 0x07;  // X, Z, V, C set before
        run_at(at("do_chk"), 1);
        EXPECT_EQ(m68k_context.pc, row.traps ? at("chk_handler") : at("do_chk") + 4) << row.value;
        EXPECT_EQ(m68k_context.sr & 0x1F, 0x10 | row.ccr) << row.value;  // X kept
        EXPECT_EQ(m68k_context.cycle_balance, 1 - (row.traps ? 44 : 14)) << row.value;
    }
}

TEST_F(M68kExceptions, PrivilegeViolationInUserState) {
    for (const char* start : {"do_rte", "do_move_to_sr", "do_stop"}) {
        SetUp();
        m68k_context.sr = 0x0000;
        m68k_context.a[7] = kUsp;
        m68k_context.other_sp = kSsp;
        SCOPED_TRACE(start);
        run_at(at(start), 1);
        EXPECT_EQ(m68k_context.pc, at("privilege_handler"));
        EXPECT_EQ(m68k_context.cycle_balance, 1 - 34);
        EXPECT_EQ(m68k_context.sr & 0x2000, 0x2000);
        EXPECT_EQ(m68k_context.a[7], kSsp - 6);
        EXPECT_EQ(m68k_context.other_sp, kUsp);
        EXPECT_EQ(stacked_pc(), at(start));
        EXPECT_EQ(stacked_sr(), 0x0000);
        EXPECT_EQ(m68k_context.stopped, 0);
    }
}

TEST_F(M68kExceptions, RteToUserStateExchangesStacksAfterPopping) {
    poke16(kSsp, 0x0013);  // SR: user state, X, V, C
    poke32(kSsp + 2, at("do_nops"));
    run_at(at("do_rte"), 1);
    EXPECT_EQ(m68k_context.pc, at("do_nops"));
    EXPECT_EQ(m68k_context.sr, 0x0013);
    EXPECT_EQ(m68k_context.a[7], kUsp);
    EXPECT_EQ(m68k_context.other_sp, kSsp + 6);
}

TEST_F(M68kExceptions, MoveToSrLeavingSupervisorExchangesStacks) {
    run_at(at("do_move_to_sr"), 1);
    EXPECT_EQ(m68k_context.sr, 0x0700);
    EXPECT_EQ(m68k_context.a[7], kUsp);
    EXPECT_EQ(m68k_context.other_sp, kSsp);
}

TEST_F(M68kExceptions, StopGivesUpTheSliceUntilAnInterruptIsAccepted) {
    EXPECT_EQ(run_at(at("do_stop"), 500), kM68kSliceDone);
    EXPECT_EQ(m68k_context.stopped, 1);
    EXPECT_EQ(m68k_context.cycle_balance, 0);
    EXPECT_EQ(m68k_context.sr, 0x2300);
    EXPECT_EQ(m68k_context.pc, at("after_stop"));

    // Stopped: nothing runs, the slice is added to the balance and returned; no host position
    // is offered to the per-frame housekeeping while nothing runs.
    EXPECT_EQ(m68k_execute(813), 813u);
    EXPECT_EQ(m68k_context.cycle_balance, 813);
    EXPECT_EQ(m68k_context.pc, at("after_stop"));
    EXPECT_FALSE(m68k_last_host_pc.valid());

    m68k_context.cycle_balance = 0;
    m68k_interrupt(2);  // below the mask of 3: dropped
    EXPECT_EQ(m68k_context.stopped, 1);
    EXPECT_EQ(m68k_context.pc, at("after_stop"));

    m68k_interrupt(3);
    EXPECT_EQ(m68k_context.stopped, 0);
    EXPECT_EQ(m68k_context.pc, at("level3_handler"));
    EXPECT_EQ(stacked_pc(), at("after_stop"));
    EXPECT_EQ(m68k_context.cycle_balance, -44);
    EXPECT_EQ(m68k_execute(1), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, at("level3_handler") + 2);
}

TEST_F(M68kExceptions, StoppedBalanceDoesNotOverflow) {
    run_at(at("do_stop"), 10);
    m68k_context.cycle_balance = 0x7FFFFF00;
    m68k_execute(0x1000);  // must not wrap into a negative balance (or be undefined)
    EXPECT_GT(m68k_context.cycle_balance, 0);
}

TEST_F(M68kExceptions, StopWithOverrunKeepsTheOverrun) {
    // Slice of 2: STOP costs 4 and the overrun of 2 stays in the balance.
    run_at(at("do_stop"), 2);
    EXPECT_EQ(m68k_context.cycle_balance, -2);
}

TEST_F(M68kExceptions, IdleBranchToItselfEndsSliceAndSetsFlag) {
    EXPECT_EQ(run_at(at("do_idle_bra"), 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_idle_flag, 0xFF);
    EXPECT_EQ(m68k_context.cycle_balance, -9);
    EXPECT_EQ(m68k_context.pc, at("do_idle_bra"));
}

TEST_F(M68kExceptions, IdleBranchNotTakenContinuesTheSlice) {
    m68k_context.sr = 0x2004;  // Z set: BNE not taken
    // The idle BNE falls through, the NOP and everything after run until the idle BNE.W (also
    // not taken) and so on; the slice ends at the idle BSR.
    EXPECT_EQ(run_at(at("do_idle_bne_b"), 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_idle_flag, 0);
    EXPECT_EQ(m68k_context.pc, at("do_idle_bsr"));
    EXPECT_EQ(m68k_context.cycle_balance, -17);
    EXPECT_EQ(peek32(m68k_context.a[7]), at("do_idle_bsr") + 2);  // BSR's return address
}

TEST_F(M68kExceptions, IdleWordBranchTakenEndsSlice) {
    m68k_context.sr = 0x2000;  // Z clear: taken
    EXPECT_EQ(run_at(at("do_idle_bne_w"), 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, at("idle_bne_w_target"));
    EXPECT_EQ(m68k_idle_flag, 0xFF);
    EXPECT_EQ(m68k_context.cycle_balance, -9);
}

TEST_F(M68kExceptions, IdleWordBranchNotTakenSkipsItsDisplacement) {
    m68k_context.sr = 0x2004;
    EXPECT_EQ(run_at(at("do_idle_bne_w"), 1), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, at("do_idle_bne_w") + 4);
    EXPECT_EQ(m68k_context.cycle_balance, 1 - 12);
    EXPECT_EQ(m68k_idle_flag, 0);
}

TEST_F(M68kExceptions, IdleBsrPushesAndEndsWithoutFlag) {
    EXPECT_EQ(run_at(at("do_idle_bsr"), 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, at("do_idle_bsr"));
    EXPECT_EQ(m68k_context.a[7], kSsp - 4);
    EXPECT_EQ(peek32(kSsp - 4), at("do_idle_bsr") + 2);
    EXPECT_EQ(m68k_context.cycle_balance, -17);
    EXPECT_EQ(m68k_idle_flag, 0);
}

TEST_F(M68kExceptions, SliceEndOpcodeEndsSliceMidway) {
    EXPECT_EQ(run_at(at("do_slice_end"), 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, at("after_slice_end"));
    EXPECT_EQ(m68k_context.cycle_balance, -15);
    EXPECT_EQ(m68k_idle_flag, 0);
}

TEST_F(M68kExceptions, CountdownDecrementsAndFoldsTheHighByte) {
    struct Row {
        uint16_t before, after;
        uint16_t ccr;
    };
    const Row rows[] = {
        {0x0000, 0x00FF, 0x19},  // X N C
        {0xFF81, 0x0080, 0x08},  // 0xFF80: N, high byte folded
        {0x0005, 0x0004, 0x00}, {0x0001, 0x0000, 0x04}, {0x8000, 0x7FFF, 0x02},  // overflow
    };
    for (const Row& row : rows) {
        SetUp();
        m68k_context.a[2] = 0x100000;
        poke16(0x100004, row.before);
        run_at(at("do_countdown"), 1);
        EXPECT_EQ(peek16(0x100004), row.after) << std::hex << row.before;
        EXPECT_EQ(m68k_context.sr & 0x1F, row.ccr) << std::hex << row.before;
        EXPECT_EQ(m68k_context.cycle_balance, 1 - 16);
        EXPECT_EQ(m68k_context.pc, at("do_countdown") + 4);
    }
}

TEST_F(M68kExceptions, FetchMissesForfeitTheSlice) {
    // PC outside every region at entry.
    m68k_context.pc = 0x00E00000;
    EXPECT_EQ(m68k_execute(1000), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.cycle_balance, 0);
    EXPECT_FALSE(m68k_last_host_pc.valid());
    // A jump out of the regions: the handler finishes, then the slice ends.
    for (const char* start : {"do_jmp_far", "do_jmp_high"}) {
        SetUp();
        EXPECT_EQ(run_at(at(start), 1000), kM68kFetchMiss) << start;
        EXPECT_EQ(m68k_context.pc, std::string(start) == "do_jmp_far" ? 0x00E00000u : 0x01000100u) << start;
        EXPECT_LE(m68k_context.cycle_balance, 0) << start;
        EXPECT_FALSE(m68k_last_host_pc.valid()) << start;
        // The next slice looks the PC up again and misses again at once.
        EXPECT_EQ(m68k_execute(500), kM68kFetchMiss) << start;
        EXPECT_EQ(m68k_context.cycle_balance, 0) << start;
    }
}

TEST_F(M68kExceptions, UnhandledOpcodeStopsOnItsAddressWithCyclesLeft) {
    const uint32_t address = at("do_unhandled");
    EXPECT_EQ(run_at(address, 700), address);
    EXPECT_EQ(m68k_context.pc, address);
    EXPECT_EQ(m68k_context.cycle_balance, 700);
    // Straight into it after a NOP: the NOP's cost is spent.
    poke16(address - 2, 0x4E71);
    EXPECT_EQ(run_at(address - 2, 700), address);
    EXPECT_EQ(m68k_context.cycle_balance, 696);
    EXPECT_EQ(m68k_execute(100), address);  // stops on it again at once
    EXPECT_EQ(m68k_context.cycle_balance, 100);
}

TEST_F(M68kExceptions, LastHostPcNamesTheExitPosition) {
    run_at(at("do_slice_end"), 1000);
    ASSERT_TRUE(m68k_last_host_pc.valid());
    const uint8_t* word = m68k_last_host_pc.word_at(0);
    ASSERT_NE(word, nullptr);
    uint16_t w;
    std::memcpy(&w, word, 2);
    EXPECT_EQ(w, 0x4E71);  // the NOP after the slice-end opcode
}

TEST_F(M68kExceptions, FetchWordIsAPureLookup) {
    const M68kRunState before = m68k_run_state;
    EXPECT_EQ(m68k_fetch_word(at("do_trap15") + 1), 0x4E4Fu);  // odd: the word below
    EXPECT_EQ(m68k_fetch_word(0xFF000000u | at("do_trap15")), 0x4E4Fu);
    EXPECT_EQ(m68k_fetch_word(0x00E00000), 0xFFFFFFFFu);
    EXPECT_EQ(m68k_run_state.fetch_miss, before.fetch_miss);
    EXPECT_EQ(m68k_run_state.cycles_requested, before.cycles_requested);
}

// Regions over separate, exactly sized buffers: running or branching past a region's end must
// look the PC up again and never read outside the buffer (the sanitizer build checks that).
TEST_F(M68kExceptions, RunningOffARegionEndLooksUpAgain) {
    std::vector<uint8_t> low(0x100), high(0x100);
    auto put = [](std::vector<uint8_t>& buf, uint32_t offset, uint16_t w) {
        std::memcpy(&buf[offset], &w, 2);
    };
    for (uint32_t i = 0; i < 0x100; i += 2) put(low, i, 0x4E71);  // NOPs to the very end
    for (uint32_t i = 0; i < 0x100; i += 2) put(high, i, 0x4E71);
    put(high, 0x10, 0x4E74);  // slice end
    FetchRegion list[] = {
        {0x20000, 0x200FF, low.data()}, {0x20100, 0x201FF, high.data()}, {kRegionListEnd, 0, nullptr}};
    m68k_context.fetch_regions = list;
    // Straight on from the last NOP of the first region into the second one.
    EXPECT_EQ(run_at(0x200F0, 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, 0x20112u);
    EXPECT_EQ(m68k_context.cycle_balance, -15);

    // Off the end of the only region: a fetch miss, not a read past the buffer.
    FetchRegion single[] = {{0x20000, 0x200FF, low.data()}, {kRegionListEnd, 0, nullptr}};
    m68k_context.fetch_regions = single;
    EXPECT_EQ(run_at(0x200F0, 1000), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x20100u);

    // A relative branch out of the region into the next one.
    put(low, 0x00, 0x6000);  // BRA.W +0x10E: from 0x20002 to 0x20110
    put(low, 0x02, 0x010E);
    m68k_context.fetch_regions = list;
    EXPECT_EQ(run_at(0x20000, 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, 0x20112u);
    // ... and backwards out of the region's start.
    put(high, 0x00, 0x60FE - 2);  // BRA.B -4: from 0x20102 to 0x200FE
    put(low, 0xFE, 0x4E74);
    EXPECT_EQ(run_at(0x20100, 1000), kM68kSliceDone);
    EXPECT_EQ(m68k_context.pc, 0x20100u);
    m68k_context.fetch_regions = fetch_regions();
}

TEST_F(M68kExceptions, ContextSavedFormIs104BytesWithPointersZero) {
    ASSERT_EQ(m68k_context_size(), 104u);
    m68k_context.d[3] = 0x01020304;
    m68k_context.a[5] = 0x0A0B0C0D;
    m68k_context.other_sp = 0x11223344;
    m68k_context.pc = 0x00C00402;
    m68k_context.cycle_balance = -5;
    m68k_context.sr = 0x2715;
    m68k_context.stopped = 1;
    uint8_t saved[104];
    std::memset(saved, 0xEE, sizeof saved);
    m68k_get_context(saved);
    auto u32 = [&](int offset) {
        return uint32_t(saved[offset]) | uint32_t(saved[offset + 1]) << 8 |
               uint32_t(saved[offset + 2]) << 16 | uint32_t(saved[offset + 3]) << 24;
    };
    for (int offset = 0; offset < 24; offset += 4) EXPECT_EQ(u32(offset), 0u) << offset;
    EXPECT_EQ(u32(24 + 12), 0x01020304u);
    EXPECT_EQ(u32(56 + 20), 0x0A0B0C0Du);
    EXPECT_EQ(u32(88), 0x11223344u);
    EXPECT_EQ(u32(92), 0x00C00402u);
    EXPECT_EQ(u32(96), uint32_t(-5));
    EXPECT_EQ(saved[100] | saved[101] << 8, 0x2715);
    EXPECT_EQ(saved[102], 1);
    EXPECT_EQ(saved[103], 0);

    const FetchRegion* live = m68k_context.fetch_regions;
    M68kContext before = m68k_context;
    m68k_context.d[3] = 0;
    m68k_context.pc = 0;
    m68k_set_context(saved);
    EXPECT_EQ(m68k_context.fetch_regions, live);  // the live pointers are kept
    EXPECT_EQ(m68k_context.d[3], before.d[3]);
    EXPECT_EQ(m68k_context.pc, before.pc);
    EXPECT_EQ(m68k_context.sr, before.sr);
    EXPECT_EQ(m68k_context.stopped, 1);
}

}  // namespace

namespace {

int32_t seen_cycles_left = 0;
void charge_on_write(uint32_t address, uint32_t) {
    if (address == 0x100000) {
        seen_cycles_left = m68k_cycles_left();
        m68k_charge_cycles(100);
    }
}

TEST_F(M68kExceptions, WriteHandlerChargesTheRunningSlice) {
    set_write_hook(charge_on_write);
    m68k_context.a[0] = 0x100000;
    // One instruction: its cost of 8 plus the 100 charged.
    EXPECT_EQ(run_at(at("do_write_byte"), 1), kM68kSliceDone);
    EXPECT_EQ(m68k_context.cycle_balance, 1 - 8 - 100);
    // In a long slice the charge shortens what is left; the NOP after it still runs.
    seen_cycles_left = 0;
    EXPECT_EQ(run_at(at("do_write_byte"), 1000), kM68kSliceDone);
    EXPECT_GT(seen_cycles_left, 800);
    EXPECT_LE(seen_cycles_left, 1000);
    set_write_hook(nullptr);
    EXPECT_EQ(m68k_cycles_left(), 0);  // outside m68k_execute
}

TEST_F(M68kExceptions, OddOperandAddressesGoToTheBusAsTheyAre) {
    m68k_context.a[0] = 0x100001;
    poke8(0x100001, 0x12);
    poke8(0x100002, 0x34);
    start_recording();
    run_at(at("do_read_word_a0"), 1);
    const auto log = stop_recording();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, 0x100001u);
    EXPECT_EQ(log[0].size, 2);
    EXPECT_EQ(m68k_context.d[0] & 0xFFFF, 0x1234u);  // what this test bus makes of it
}

TEST_F(M68kExceptions, JumpToAnOddAddressKeepsRunningInsideTheRegion) {
    // No address error: the next opcode is read from the odd position. Whatever it decodes to,
    // the core must stay inside its storage (the sanitizer build checks the reads).
    for (uint32_t target : {0x100001u, 0x1FFFFFu}) {
        SetUp();
        m68k_context.a[0] = target;
        const uint32_t result = run_at(at("do_jmp_a0"), 40);
        EXPECT_TRUE(result == kM68kSliceDone || result == kM68kFetchMiss || (result & 1) == 1)
            << std::hex << target << " -> " << result;
    }
}

}  // namespace

namespace {

TEST_F(M68kExceptions, ExtensionWordsPastTheRegionEndStayInside) {
    // The last word of an exactly sized region is an opcode whose extension words would lie
    // past the storage: the core must not read them from outside the buffer.
    for (uint16_t opcode :
         {uint16_t(0x203C), uint16_t(0x4EF9), uint16_t(0x0C80), uint16_t(0x6000), uint16_t(0x48E7)}) {
        std::vector<uint8_t> storage(0x10);
        for (uint32_t i = 0; i < 0x0E; i += 2) {
            const uint16_t nop = 0x4E71;
            std::memcpy(&storage[i], &nop, 2);
        }
        std::memcpy(&storage[0x0E], &opcode, 2);
        FetchRegion list[] = {{0x30000, 0x3000F, storage.data()}, {kRegionListEnd, 0, nullptr}};
        m68k_context.fetch_regions = list;
        m68k_context.pc = 0x30000;
        const uint32_t result = m68k_execute(200);
        EXPECT_TRUE(result == kM68kSliceDone || result == kM68kFetchMiss || result == 0x3000E)
            << std::hex << opcode << " -> " << result;
        m68k_context.fetch_regions = fetch_regions();
    }
}

TEST_F(M68kExceptions, RelativeBranchIntoNoRegionIsAFetchMiss) {
    std::vector<uint8_t> storage(0x10);
    const uint16_t words[] = {0x6000, 0x0100};  // BRA.W +0x100: to 0x30102
    std::memcpy(storage.data(), words, 4);
    FetchRegion list[] = {{0x30000, 0x3000F, storage.data()}, {kRegionListEnd, 0, nullptr}};
    m68k_context.fetch_regions = list;
    EXPECT_EQ(run_at(0x30000, 500), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x30102u);
    EXPECT_FALSE(m68k_last_host_pc.valid());
    m68k_context.fetch_regions = fetch_regions();
}

TEST_F(M68kExceptions, UnhandledOpcodeIsReportedOncePerAddress) {
    const uint32_t address = 0x1ABC0;  // used by no other test in this process
    poke16(address, 0x4E7A);
    testing::internal::CaptureStderr();
    run_at(address, 100);
    run_at(address, 100);
    run_at(address, 100);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char ch : log) lines += ch == '\n';
    EXPECT_EQ(lines, 1u) << log;
}

}  // namespace

namespace {

TEST_F(M68kExceptions, JsrIntoNoRegionStillPushesTheReturnAddress) {
    EXPECT_EQ(run_at(at("do_jsr_far"), 500), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x00E00000u);
    EXPECT_EQ(m68k_context.a[7], kSsp - 4);
    EXPECT_EQ(peek32(kSsp - 4), at("do_jsr_far") + 6);
}

TEST_F(M68kExceptions, ExceptionThroughAVectorIntoNoRegionForfeitsTheSlice) {
    poke32(0x84, 0x00E00000);  // TRAP #1
    EXPECT_EQ(run_at(at("do_trap1"), 500), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x00E00000u);
    EXPECT_EQ(stacked_pc(), at("do_trap1") + 2);
    EXPECT_LE(m68k_context.cycle_balance, 0);
    // After an interrupt through such a vector, the next slice misses at once.
    SetUp();
    poke32(0x64, 0x00E00000);
    m68k_context.pc = at("do_nops");
    m68k_interrupt(1);
    EXPECT_EQ(m68k_execute(300), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.cycle_balance, 0);
}

int end_slice_calls = 0;
void reset_ending_slice() {
    ++end_slice_calls;
    m68k_run_state.end_slice = 1;
}

TEST_F(M68kExceptions, ResetCallbackCanEndTheSlice) {
    m68k_context.reset_callback = reset_ending_slice;
    end_slice_calls = 0;
    EXPECT_EQ(run_at(at("do_reset"), 1000), kM68kSliceDone);
    EXPECT_EQ(end_slice_calls, 1);
    EXPECT_EQ(m68k_context.cycle_balance, -132);  // the rest forfeited, RESET's own cost overruns
    EXPECT_EQ(m68k_context.pc, at("do_reset") + 2);
    m68k_context.reset_callback = nullptr;
}

TEST_F(M68kExceptions, PcIndexedAddressIsTheExtensionWordsPlusIndex) {
    m68k_context.d[0] = 0xFFFF0004;  // word index: +4
    start_recording();
    run_at(at("do_pcidx"), 1);
    const auto log = stop_recording();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, at("do_pcidx") + 2 + 2 + 4);
}

}  // namespace
