// Execute loop: budget, overrun, the three exits, fetch regions and host positions, the
// saved context, and the cycle charge from a memory-map handler.
#include "core_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

using namespace core_test;

namespace {

// The NOP opcode word, used as filler; a one-instruction slice shows it costs 4 cycles and
// advances pc by 2.
constexpr uint16_t kNop = 0x4E71;

// SetUp resets the shared core and bus state before each test. The tests rely on that reset
// leaving pc at 0x1000, where put_code places code that is then run without setting pc.
class M68kCoreExecute : public ::testing::Test {
   protected:
    void SetUp() override { reset_all(); }
};

// A stopped core runs nothing and returns the whole request: the balance goes from -5 to -5 + 813
// = 808, D0 and pc are untouched, and no host position is recorded.
TEST_F(M68kCoreExecute, StoppedCpuOnlyBanksTheCycles) {
    put_code(0x1000, {0x7001});  // MOVEQ #1,D0 must not run
    m68k_context.stopped = 1;
    m68k_context.cycle_balance = -5;
    EXPECT_EQ(m68k_execute(813), 813u);
    EXPECT_EQ(m68k_context.cycle_balance, 808);
    EXPECT_EQ(m68k_context.d[0], 0u);
    EXPECT_EQ(m68k_context.pc, 0x1000u);
    EXPECT_FALSE(m68k_last_host_pc.valid());
}

// Running two NOPs records a host position; m68k_reset must clear it again.
TEST_F(M68kCoreExecute, ResetInvalidatesTheHostPosition) {
    put_code(0x1000, {kNop, kNop});
    m68k_execute(4);
    ASSERT_TRUE(m68k_last_host_pc.valid());
    m68k_reset();
    EXPECT_FALSE(m68k_last_host_pc.valid());
}

// INT_MAX - 100 plus 813 would overflow an int on the first call, so the banked balance has to
// stop at INT_MAX and stay there on the two later calls.
TEST_F(M68kCoreExecute, StoppedBalanceSaturatesInsteadOfOverflowing) {
    m68k_context.stopped = 1;
    m68k_context.cycle_balance = INT_MAX - 100;
    for (int i = 0; i < 3; ++i) m68k_execute(813);
    EXPECT_EQ(m68k_context.cycle_balance, INT_MAX);
}

// A request of 1 cycle still runs one whole instruction before the slice ends, so the balance is 1
// minus that instruction's cost. For example, BRA.W +16 is taken from the extension word at
// 0x1002, giving 0x1012.
TEST_F(M68kCoreExecute, OneCycleSliceRunsExactlyOneInstruction) {
    struct Case {
        std::array<uint16_t, 3> code;
        int cost;
        uint32_t next_pc;
    };
    const Case cases[] = {
        {{kNop, kNop, kNop}, 4, 0x1002},
        {{0x203C, 0x1234, 0x5678}, 12, 0x1006},  // MOVE.L #imm,D0
        {{0x6000, 0x0010, kNop}, 10, 0x1012},    // BRA.W +16
        {{0x66FE, kNop, kNop}, 8, 0x1002},       // BNE.S *, Z set: not taken
    };
    // Each case resets first, because the previous case has moved pc and the balance.
    for (const Case& c : cases) {
        reset_all();
        put_code(0x1000, {c.code[0], c.code[1], c.code[2]});
        // Z is set so the BNE case is not taken; the other cases do not read the flags.
        m68k_context.sr = 0x2004;  // Z set
        EXPECT_EQ(m68k_execute(1), kM68kSliceDone);
        EXPECT_EQ(m68k_context.cycle_balance, 1 - c.cost) << std::hex << c.code[0];
        EXPECT_EQ(m68k_context.pc, c.next_pc) << std::hex << c.code[0];
    }
}

// Each MOVE.L #imm,D0 is 6 bytes and 12 cycles. With 30 granted, 18 remain after the first and 6
// after the second, so a third one runs and leaves -6. pc then stops at 0x1000 + 3*6 = 0x1012.
TEST_F(M68kCoreExecute, SliceOverrunsByTheLastInstruction) {
    for (int i = 0; i < 8; ++i) put_code(0x1000 + 6 * i, {0x203C, 0, 1});
    EXPECT_EQ(m68k_execute(30), kM68kSliceDone);  // 12, 24, 36: three instructions
    EXPECT_EQ(m68k_context.cycle_balance, -6);
    EXPECT_EQ(m68k_context.pc, 0x1012u);
}

// When pc lies in no region on entry, the slice is forfeited: the balance is 0 rather than 813, pc
// stays put, and no host position exists.
TEST_F(M68kCoreExecute, PcInNoRegionAtEntryForfeitsTheSlice) {
    m68k_context.pc = 0x500000;
    clear_regions();
    set_main_region(0, 0xFFFF);
    EXPECT_EQ(m68k_execute(813), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.cycle_balance, 0);
    EXPECT_EQ(m68k_context.pc, 0x500000u);
    EXPECT_FALSE(m68k_last_host_pc.valid());
}

// m68k_fetch_word masks bits 31-24, but the execute loop's lookup of the jump target does not. So
// 0x01002000 misses, and the MOVEQ copied to 0x2000 never sets D0.
TEST_F(M68kCoreExecute, JumpWithHighAddressBitsMissesEveryRegion) {
    put_code(0x1000, {0x4EF9, 0x0100, 0x2000, kNop});  // JMP 0x01002000
    put_code(0x2000, {0x7001});
    EXPECT_EQ(m68k_execute(1000), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x01002000u);
    EXPECT_EQ(m68k_context.cycle_balance, -12);  // the JMP's own cost is the overrun
    EXPECT_EQ(m68k_context.d[0], 0u);
    EXPECT_FALSE(m68k_last_host_pc.valid());
    // The next slice looks it up again and misses at once.
    EXPECT_EQ(m68k_execute(1000), kM68kFetchMiss);
    // The second slice misses on entry, so, as in the test above, the whole 1000 is dropped and
    // the balance is 0.
    EXPECT_EQ(m68k_context.cycle_balance, 0);
}

// The return value is the address of the unhandled word. Two NOPs cost 8, leaving 92. Calling
// again stops on the same word at once with all 100 cycles still there, and the host position
// points at that word.
TEST_F(M68kCoreExecute, UnhandledOpcodeStopsOnItWithTheCyclesLeft) {
    put_code(0x1000, {kNop, kNop, 0x4100, kNop});
    EXPECT_EQ(m68k_execute(100), 0x1004u);
    EXPECT_EQ(m68k_context.pc, 0x1004u);
    EXPECT_EQ(m68k_context.cycle_balance, 92);
    EXPECT_EQ(m68k_execute(100), 0x1004u);
    EXPECT_EQ(m68k_context.cycle_balance, 100);
    ASSERT_TRUE(m68k_last_host_pc.valid());
    uint16_t w;
    std::memcpy(&w, m68k_last_host_pc.word_at(0), 2);
    EXPECT_EQ(w, 0x4100);
}

// Each of the two unhandled words is run twice, but stderr gets only one line for each address.
TEST_F(M68kCoreExecute, UnhandledOpcodeIsReportedOncePerAddress) {
    put_code(0x1100, {0x4E7A, kNop, 0x4E7B});
    m68k_context.pc = 0x1100;
    testing::internal::CaptureStderr();
    m68k_execute(100);
    m68k_execute(100);
    m68k_context.pc = 0x1104;
    m68k_execute(100);
    m68k_execute(100);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "m68k: opcode 4E7A at 001100 has no handler\n"
              "m68k: opcode 4E7B at 001104 has no handler\n");
}

// The region sits at 0xFF001000, and its storage holds each word low byte first. The exit value is
// cut to 24 bits (0x001000), while pc keeps all 32 bits.
TEST_F(M68kCoreExecute, UnhandledResultIsThe24BitAddress) {
    clear_regions();
    auto& high = add_region(0xFF001000, 0xFF001FFF);
    high[0] = 0x00;  // 0x7100: a MOVEQ word with bit 8 set
    high[1] = 0x71;
    m68k_context.pc = 0xFF001000;
    EXPECT_EQ(m68k_execute(100), 0x001000u);
    EXPECT_EQ(m68k_context.pc, 0xFF001000u);
}

// With no reset callback the reset word is not run; both calls return its address, 0x1002, and pc
// stays on it.
TEST_F(M68kCoreExecute, ResetWithoutCallbackTakesTheUnhandledExit) {
    put_code(0x1000, {kNop, 0x4E70});
    EXPECT_EQ(m68k_execute(500), 0x1002u);
    EXPECT_EQ(m68k_execute(500), 0x1002u);
    EXPECT_EQ(m68k_context.pc, 0x1002u);
}

// The callback lambda captures nothing, so it records the call through this namespace-scope flag.
bool reset_called = false;
// Setting end_slice from inside the callback makes execute report kM68kSliceDone once the reset
// word at 0x1000 has run. pc is left past it, and the balance comes out at -132. The callback is
// cleared before the test returns.
TEST_F(M68kCoreExecute, ResetCallbackCanEndTheSlice) {
    put_code(0x1000, {0x4E70, kNop});
    reset_called = false;
    m68k_context.reset_callback = [] {
        reset_called = true;
        m68k_run_state.end_slice = 1;
    };
    EXPECT_EQ(m68k_execute(500), kM68kSliceDone);
    EXPECT_TRUE(reset_called);
    EXPECT_EQ(m68k_context.pc, 0x1002u);
    EXPECT_EQ(m68k_context.cycle_balance, 500 - 500 - 132);
    m68k_context.reset_callback = nullptr;
}

// fetch_miss and cycles_requested are seeded with known values so the test can show that
// m68k_fetch_word leaves them unchanged.
TEST_F(M68kCoreExecute, FetchWordIsAPureLookup) {
    put_code(0x1234, {0xBEEF});
    m68k_run_state.fetch_miss = 0;
    m68k_run_state.cycles_requested = 777;
    // The odd address 0x1235 reads the word at 0x1234, so bit 0 is ignored.
    EXPECT_EQ(m68k_fetch_word(0x1235), 0xBEEFu);
    EXPECT_EQ(m68k_fetch_word(0xAB001234), 0xBEEFu);  // bits 31-24 cleared
    clear_regions();
    set_main_region(0, 0xFFFF);
    // 0x20000 lies outside the only region, 0..0xFFFF, so the lookup returns the all-ones miss
    // value.
    EXPECT_EQ(m68k_fetch_word(0x20000), 0xFFFFFFFFu);
    EXPECT_EQ(m68k_run_state.fetch_miss, 0);
    EXPECT_EQ(m68k_run_state.cycles_requested, 777);
}

// Straight-line code that runs off the end of its region's storage is looked up again: it
// carries on in an adjacent region, and forfeits the slice where there is none.
TEST_F(M68kCoreExecute, RunningOffARegionLooksTheNextOneUp) {
    // Region bytes are in little-endian word order, so {0x71, 0x4E} is 0x4E71. Two NOPs (8 cycles)
    // run off the first region's storage, the next region is found at 0x2004, MOVEQ runs (4), and
    // BRA.S * spins at 0x2006 until the 40 cycles are used up.
    clear_regions();
    auto& first = add_region(0x2000, 0x2003);
    first = {0x71, 0x4E, 0x71, 0x4E};  // NOP NOP
    auto& second = add_region(0x2004, 0x2007);
    second = {0x05, 0x70, 0xFE, 0x60};  // MOVEQ #5,D0; BRA.S *
    m68k_context.pc = 0x2000;
    EXPECT_EQ(m68k_execute(40), kM68kSliceDone);
    EXPECT_EQ(m68k_context.d[0], 5u);
    EXPECT_EQ(m68k_context.pc, 0x2006u);

    // Without the second region, pc reaches 0x2004 after the two NOPs and finds nothing there.
    clear_regions();
    auto& only = add_region(0x2000, 0x2003);
    only = {0x71, 0x4E, 0x71, 0x4E};
    m68k_context.pc = 0x2000;
    EXPECT_EQ(m68k_execute(100), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x2004u);
    EXPECT_FALSE(m68k_last_host_pc.valid());
}

// The instruction word is in storage but its immediate is not, so the immediate reads as 0xFFFF.
// pc still moves past both words to 0x2004 before the miss.
TEST_F(M68kCoreExecute, ExtensionWordPastTheStorageReadsAsUnmapped) {
    clear_regions();
    auto& r = add_region(0x2000, 0x2001);
    r = {0x3C, 0x30};  // MOVE.W #imm,D0 with its immediate outside every region
    m68k_context.pc = 0x2000;
    EXPECT_EQ(m68k_execute(100), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.d[0], 0xFFFFu);
    EXPECT_EQ(m68k_context.pc, 0x2004u);
}

// BRA.W adds 0x0FFE to 0x2002 to reach 0x3000, in another region. Out of the 30 cycles, the branch
// takes 10, MOVEQ takes 4, and BRA.S * spins at 0x3002.
TEST_F(M68kCoreExecute, BranchOutOfTheRegionIsLookedUpAgain) {
    clear_regions();
    auto& a = add_region(0x2000, 0x2003);
    a = {0x00, 0x60, 0xFE, 0x0F};  // BRA.W +0x0FFE -> 0x3000
    auto& b = add_region(0x3000, 0x3003);
    b = {0x07, 0x70, 0xFE, 0x60};  // MOVEQ #7,D0; BRA.S *
    m68k_context.pc = 0x2000;
    EXPECT_EQ(m68k_execute(30), kM68kSliceDone);
    EXPECT_EQ(m68k_context.d[0], 7u);
    EXPECT_EQ(m68k_context.pc, 0x3002u);

    // 0x2002 plus the signed byte 0xFC (-4) gives 0x1FFE, two bytes below where the only region
    // starts.
    clear_regions();
    auto& c = add_region(0x2000, 0x2003);
    c = {0xFC, 0x60, 0x71, 0x4E};  // BRA.S -2 -> 0x1FFE, before the storage
    m68k_context.pc = 0x2000;
    EXPECT_EQ(m68k_execute(100), kM68kFetchMiss);
    EXPECT_EQ(m68k_context.pc, 0x1FFEu);
}

// After NOP, the loop BRA.S * spins, so the host position is left naming the branch word at offset
// 0x1002 in memory(). word_at returns nullptr for any delta that takes the offset below 0 or past
// kMemSize.
TEST_F(M68kCoreExecute, HostPositionNamesTheNextOpcode) {
    put_code(0x1000, {kNop, 0x60FE});  // NOP; BRA.S *
    m68k_execute(20);
    ASSERT_TRUE(m68k_last_host_pc.valid());
    EXPECT_EQ(m68k_last_host_pc.storage, memory());
    EXPECT_EQ(m68k_last_host_pc.offset, 0x1002u);
    EXPECT_EQ(m68k_last_host_pc.word_at(-0x1004), nullptr);
    EXPECT_EQ(m68k_last_host_pc.word_at(kMemSize), nullptr);
    uint16_t w;
    std::memcpy(&w, m68k_last_host_pc.word_at(0), 2);
    EXPECT_EQ(w, 0x60FE);
}

// Each of the 256 low-byte values goes through one NOP. Only the low five condition bits come
// back; bits 5-7 are dropped and 0x2000 stays.
TEST_F(M68kCoreExecute, CcrPackingKeepsFiveBits) {
    put_code(0x1000, {kNop});
    for (uint32_t v = 0; v < 256; ++v) {
        m68k_context.pc = 0x1000;
        m68k_context.sr = uint16_t(0x2000 | v);
        m68k_execute(1);
        EXPECT_EQ(m68k_context.sr, 0x2000 | (v & 0x1F)) << v;
    }
}

// Inside the first write handler 300 cycles are still left, since the instruction's own cost is
// charged after its access. The 290 charge leaves 10, and that instruction's 8 leaves 2, so a
// second MOVE runs and the balance ends at -6. Outside a slice m68k_cycles_left() reads 0.
TEST_F(M68kCoreExecute, ChargeFromAWriteHandlerShortensTheSlice) {
    // MOVE.B D0,(A0) five times (8 cycles each); the first write charges 290 cycles.
    for (int i = 0; i < 5; ++i) put_code(0x1000 + 2 * i, {0x1080});
    m68k_context.a[0] = 0x3000;
    int32_t seen_left = 0;
    int writes = 0;
    on_write = [&](uint32_t, uint32_t) {
        if (writes++ == 0) {
            seen_left = m68k_cycles_left();
            m68k_charge_cycles(290);
        }
    };
    EXPECT_EQ(m68k_execute(300), kM68kSliceDone);
    EXPECT_EQ(seen_left, 300);  // the instruction's own cost is charged after its access
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(m68k_context.pc, 0x1004u);
    EXPECT_EQ(m68k_context.cycle_balance, 300 - 290 - 8 - 8);
    on_write = nullptr;
    EXPECT_EQ(m68k_cycles_left(), 0);
}

// The image is filled with 0xCC, so any byte the save does not write would show. Bytes 0-23 come
// out as zero and hold no pointers. D0-D7 start at 24 and A0-A7 at 56, then other_sp at 88, pc at
// 92, the balance at 96, SR at 100 and stopped at 102, all little-endian; -17 is stored as EF FF
// FF FF.
TEST_F(M68kCoreExecute, SavedContextIs104BytesWithoutPointers) {
    for (int i = 0; i < 8; ++i) m68k_context.d[i] = 0x11111111u * uint32_t(i + 1);
    for (int i = 0; i < 8; ++i) m68k_context.a[i] = 0xA0000000u + uint32_t(i);
    m68k_context.other_sp = 0x12345678;
    m68k_context.pc = 0x00C00402;
    m68k_context.cycle_balance = -17;
    m68k_context.sr = 0x2715;
    m68k_context.stopped = 1;
    ASSERT_EQ(m68k_context_size(), 104u);
    std::array<uint8_t, 104> saved;
    saved.fill(0xCC);
    m68k_get_context(saved.data());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(saved[i], 0) << i;
    EXPECT_EQ(saved[24], 0x11);
    EXPECT_EQ(saved[56], 0x00);
    EXPECT_EQ(saved[59], 0xA0);
    EXPECT_EQ(saved[88], 0x78);
    EXPECT_EQ(saved[92], 0x02);
    EXPECT_EQ(saved[94], 0xC0);
    EXPECT_EQ(saved[96], 0xEF);  // -17
    EXPECT_EQ(saved[99], 0xFF);
    EXPECT_EQ(saved[100], 0x15);
    EXPECT_EQ(saved[101], 0x27);
    EXPECT_EQ(saved[102], 1);
    EXPECT_EQ(saved[103], 0);

    // The context is cleared except for the fetch regions before restoring. The restore must leave
    // fetch_regions and reset_callback as they are in the live context, bring back every saved
    // register, and invalidate the host position.
    const FetchRegion* live = m68k_context.fetch_regions;
    M68kContext before = m68k_context;
    m68k_context = M68kContext{};
    m68k_context.fetch_regions = live;
    m68k_set_context(saved.data());
    EXPECT_EQ(m68k_context.fetch_regions, live);
    EXPECT_EQ(m68k_context.reset_callback, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m68k_context.d[i], before.d[i]);
        EXPECT_EQ(m68k_context.a[i], before.a[i]);
    }
    EXPECT_EQ(m68k_context.other_sp, before.other_sp);
    EXPECT_EQ(m68k_context.pc, before.pc);
    EXPECT_EQ(m68k_context.cycle_balance, -17);
    EXPECT_EQ(m68k_context.sr, 0x2715);
    EXPECT_EQ(m68k_context.stopped, 1);
    EXPECT_FALSE(m68k_last_host_pc.valid());
}

// Records the handled set for all 65536 words, rebuilds the table and requires an identical
// result.
TEST_F(M68kCoreExecute, BuildingTheTableTwiceChangesNothing) {
    std::vector<bool> first(65536);
    for (uint32_t op = 0; op < 65536; ++op) first[op] = m68k_opcode_handled(op);
    m68k_build_opcode_table();
    for (uint32_t op = 0; op < 65536; ++op) ASSERT_EQ(m68k_opcode_handled(op), first[op]) << op;
}

// The per-line totals of unhandled words.
TEST_F(M68kCoreExecute, UnhandledWordsPerLine) {
    const int expected[16] = {1107, 0, 0, 0, 2135, 512, 0, 2048, 840, 328, 0, 328, 648, 328, 688, 0};
    int lines_1_to_3 = 0;
    int total = 0;
    for (int line = 0; line < 16; ++line) {
        int count = 0;
        for (uint32_t low = 0; low < 0x1000; ++low) count += !m68k_opcode_handled(uint32_t(line) << 12 | low);
        total += count;
        if (line >= 1 && line <= 3) lines_1_to_3 += count;
        else EXPECT_EQ(count, expected[line]) << "line " << line;
    }
    EXPECT_EQ(lines_1_to_3, 2162);
    EXPECT_EQ(total, 11124);
}

}  // namespace
