// Operand forms and special cases of single instructions: addressing, MOVEM, LINK/UNLK,
// DBcc, CCR/SR moves. One table row per case: code at 0x1000, a setup, a check, the cost.
#include "core_bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace core_test;

namespace {

// code is written from 0x1000, and a null setup is skipped. check is always called, so it must be
// set. cost is the cycle count of the single instruction, and name becomes the test name.
struct Case {
    std::string name;
    std::vector<uint16_t> code;
    std::function<void()> setup;
    std::function<void()> check;
    int cost;
};

// Short alias for the shared core context used throughout the table.
M68kContext& cpu() { return m68k_context; }

class M68kCoreInstructions : public ::testing::TestWithParam<Case> {};

// Recording is turned on only around the execute call, so accesses holds just this instruction's
// bus traffic and not the pokes made in setup. A 1-cycle request runs exactly one instruction,
// which leaves the balance at 1 minus its cost.
TEST_P(M68kCoreInstructions, RunsOneInstruction) {
    const Case& c = GetParam();
    reset_all();
    for (size_t i = 0; i < c.code.size(); ++i) poke16(0x1000 + 2 * uint32_t(i), c.code[i]);
    if (c.setup) c.setup();
    recording = true;
    EXPECT_EQ(m68k_execute(1), kM68kSliceDone);
    recording = false;
    EXPECT_EQ(m68k_context.cycle_balance, 1 - c.cost);
    c.check();
}

// Matches a recorded access by kind ('r' or 'w'), size in bytes and address; the value is ignored.
bool has_access(char kind, int size, uint32_t address) {
    for (const auto& a : accesses)
        if (a.kind == kind && a.size == size && a.address == address) return true;
    return false;
}

// Unless setup says otherwise, cases start from the reset state, where A7 is 0x8000 (see the stack
// cases) and SR is 0x2000.
const Case kCases[] = {
    {"MoveBytePostincrementA7StepsTwo",
     {0x101F},
     [] { cpu().a[7] = 0x6000; },
     [] { EXPECT_EQ(cpu().a[7], 0x6002u); },
     8},
    {"MoveBytePostincrementA6StepsOne",
     {0x101E},
     [] { cpu().a[6] = 0x6000; },
     [] { EXPECT_EQ(cpu().a[6], 0x6001u); },
     8},
    {"AbsoluteWordIsSignExtended",
     {0x3038, 0x8000},
     nullptr,
     [] { EXPECT_TRUE(has_access('r', 2, 0xFFFF8000u)); },
     12},
    {"IndexWordIsSignExtended",
     {0x3030, 0x1000},
     [] {
         // The index is D1 as a word with displacement 0: 0xFFFF sign-extends to -1, so the read
         // is at 0x6000 - 1 = 0x5FFF.
         cpu().a[0] = 0x6000;
         cpu().d[1] = 0x0001FFFF;
     },
     [] { EXPECT_TRUE(has_access('r', 2, 0x5FFF)); },
     14},
    {"IndexLongUsesWholeRegister",
     {0x3030, 0x1802},
     [] {
         // Here the index is D1 as a long with displacement 2: 0x6000 + 0x1FFFF + 2 = 0x26001.
         cpu().a[0] = 0x6000;
         cpu().d[1] = 0x0001FFFF;
     },
     [] { EXPECT_TRUE(has_access('r', 2, 0x26001)); },
     14},
    {"IndexAddressRegisterAndNegativeDisplacement",
     {0x3030, 0x9080},
     [] {
         // The index is A1 as a word, and the displacement byte 0x80 is -128: 0x6000 + 0x100 -
         // 0x80 = 0x6080.
         cpu().a[0] = 0x6000;
         cpu().a[1] = 0x100;
     },
     [] { EXPECT_TRUE(has_access('r', 2, 0x6080)); },
     14},
    {"ByteImmediateIsTheLowByte",
     {0x103C, 0x1234},
     [] { cpu().d[0] = 0xAAAAAAAA; },
     [] { EXPECT_EQ(cpu().d[0], 0xAAAAAA34u); },
     8},
    {"PcDisplacementFromTheExtensionWord",
     {0x303A, 0x0010},
     [] { poke16(0x1012, 0x5A5A); },
     [] { EXPECT_EQ(cpu().d[0] & 0xFFFF, 0x5A5Au); },
     12},
    {"PcIndex",
     {0x303B, 0x1004},
     [] {
         // The base is the extension word's address, 0x1002; adding the displacement 4 and D1 = 2
         // gives 0x1008.
         cpu().d[1] = 2;
         poke16(0x1008, 0x4242);
     },
     [] { EXPECT_EQ(cpu().d[0] & 0xFFFF, 0x4242u); },
     14},
    {"SourceRegisterUpdatedBeforeDestination",
     {0x3098},
     [] {
         // MOVE.W (A0)+,(A0) reads at 0x6000. A0 then becomes 0x6002, and the destination uses
         // that new value.
         cpu().a[0] = 0x6000;
         poke16(0x6000, 0x1234);
     },
     [] {
         EXPECT_EQ(peek16(0x6002), 0x1234);
         EXPECT_EQ(cpu().a[0], 0x6002u);
     },
     12},
    {"MoveLongPredecrement",
     {0x2F00},
     [] { cpu().d[0] = 0xCAFEBABE; },
     [] {
         // A7 starts at 0x8000 after reset, so a long push goes to 0x7FFC.
         EXPECT_EQ(cpu().a[7], 0x7FFCu);
         EXPECT_EQ(peek32(0x7FFC), 0xCAFEBABEu);
     },
     12},
    {"MoveBytePredecrementA7",
     {0x1F00},
     [] { cpu().d[0] = 0x5A; },
     [] {
         // A byte predecrement on A7 steps by 2, keeping it even: 0x8000 becomes 0x7FFE.
         EXPECT_EQ(cpu().a[7], 0x7FFEu);
         EXPECT_EQ(peek8(0x7FFE), 0x5A);
     },
     8},
    {"MoveLongImmediateToPredecrement",
     {0x2F3C, 0x1234, 0x5678},
     nullptr,
     [] { EXPECT_EQ(peek32(0x7FFC), 0x12345678u); },
     20},
    {"MoveaWordSignExtendsNoFlags",
     {0x307C, 0x8000},
     [] { cpu().sr = 0x2004; },
     [] {
         // Z is set beforehand; MOVEA must leave SR exactly as it was.
         EXPECT_EQ(cpu().a[0], 0xFFFF8000u);
         EXPECT_EQ(cpu().sr, 0x2004);
     },
     8},
    {"MoveByteFromAddressRegister",
     {0x1009},
     [] { cpu().a[1] = 0x12345680; },
     [] {
         // The low byte of A1 is 0x80, so N alone is set.
         EXPECT_EQ(cpu().d[0] & 0xFF, 0x80u);
         EXPECT_EQ(cpu().sr & 0xF, 0x8);
     },
     4},
    {"MoveqMinusOne",
     {0x76FF},
     [] { cpu().sr = 0x2014; },
     [] {
         // 0x2014 has X and Z. The result -1 sets N and clears Z, X is kept, and the result is
         // 0x2018.
         EXPECT_EQ(cpu().d[3], 0xFFFFFFFFu);
         EXPECT_EQ(cpu().sr, 0x2018);
     },
     4},
    {"MovemStoreAllButA7Predecrement",
     {0x48E7, 0xFFFE},
     [] {
         // D0-D7 hold 0-7. Fifteen longs (all but A7) take 60 bytes below 0x8000, D0 lowest; D7 is
         // eighth, at 0x8000 - 60 + 28 = 0x8000 - 32.
         for (int i = 0; i < 8; ++i) cpu().d[i] = i;
     },
     [] {
         EXPECT_EQ(cpu().a[7], 0x8000u - 60);
         EXPECT_EQ(peek32(0x8000 - 60), 0u);  // D0 at the lowest address
         EXPECT_EQ(peek32(0x8000 - 4), 0u);   // A6
         EXPECT_EQ(peek32(0x8000 - 32), 7u);  // D7
     },
     128},
    {"MovemStorePredecrementListedRegisterKeepsOldValue",
     {0x48A0, 0x0080},
     [] { cpu().a[0] = 0x6000; },
     [] {
         // A0 is in the list, and the value stored for it is 0x6000, from before the decrement,
         // while A0 itself ends at 0x5FFE.
         EXPECT_EQ(peek16(0x5FFE), 0x6000);
         EXPECT_EQ(cpu().a[0], 0x5FFEu);
     },
     12},
    {"MovemLoadWordsSignExtend",
     {0x4C98, 0x0201},
     [] {
         // The words go to D0 and A1 and are sign-extended: 0x8001 becomes 0xFFFF8001. Two words
         // move A0 on by 4.
         cpu().a[0] = 0x6000;
         poke16(0x6000, 0x8001);
         poke16(0x6002, 0x7FFF);
     },
     [] {
         EXPECT_EQ(cpu().d[0], 0xFFFF8001u);
         EXPECT_EQ(cpu().a[1], 0x7FFFu);
         EXPECT_EQ(cpu().a[0], 0x6004u);
     },
     20},
    {"MovemLoadPostincrementOwnRegisterEndsIncremented",
     {0x4C98, 0x0301},
     [] { cpu().a[0] = 0x6000; },
     [] { EXPECT_EQ(cpu().a[0], 0x6006u); },
     24},
    {"MovemEmptyMask",
     {0x4CD8, 0x0000},
     [] { cpu().a[0] = 0x6000; },
     [] {
         // With an empty mask there is no bus traffic, and A0 does not advance even in
         // postincrement mode.
         EXPECT_EQ(cpu().a[0], 0x6000u);
         EXPECT_TRUE(accesses.empty());
     },
     12},
    {"MovemLoadLongControl",
     {0x4CE8, 0x0003, 0x0010},
     [] {
         // The displacement 0x10 from A0 gives 0x6010 and 0x6014, loaded into D0 and then D1.
         cpu().a[0] = 0x6000;
         poke32(0x6010, 1);
         poke32(0x6014, 2);
     },
     [] {
         EXPECT_EQ(cpu().d[0], 1u);
         EXPECT_EQ(cpu().d[1], 2u);
     },
     16 + 16},
    {"MovepWordToMemory",
     {0x0188, 0x0004},
     [] {
         // MOVEP writes every other byte, so 0x12 goes to 0x6004 and 0x34 to 0x6006, and 0x6005 is
         // left alone.
         cpu().d[0] = 0x1234;
         cpu().a[0] = 0x6000;
     },
     [] {
         EXPECT_EQ(peek8(0x6004), 0x12);
         EXPECT_EQ(peek8(0x6006), 0x34);
         EXPECT_EQ(peek8(0x6005), 0);
     },
     16},
    {"MovepLongFromMemory",
     {0x0148, 0x0000},
     [] {
         // Starting at 0x6001, the odd bytes 0x6001, 0x6003, 0x6005 and 0x6007 hold 11, 22, 33 and
         // 44 and form the long.
         cpu().a[0] = 0x6001;
         poke32(0x6000, 0x00110022);
         poke32(0x6004, 0x00330044);
     },
     [] { EXPECT_EQ(cpu().d[0], 0x11223344u); },
     24},
    {"LinkA7PushesThePointerFromBeforeThePush",
     {0x4E57, 0xFFF0},
     nullptr,
     [] {
         // LINK A7 pushes 0x8000, the value before the push, then adds -16 to the new 0x7FFC.
         EXPECT_EQ(peek32(0x7FFC), 0x8000u);
         EXPECT_EQ(cpu().a[7], 0x7FFCu - 16);
     },
     16},
    {"LinkA6",
     {0x4E56, 0xFFF8},
     [] { cpu().a[6] = 0x12345678; },
     [] {
         // The old A6 is pushed at 0x7FFC and A6 takes that address. A7 then gets -8 added, giving
         // 0x7FF4.
         EXPECT_EQ(peek32(0x7FFC), 0x12345678u);
         EXPECT_EQ(cpu().a[6], 0x7FFCu);
         EXPECT_EQ(cpu().a[7], 0x7FF4u);
     },
     16},
    {"UnlkA7LoadedLongWins",
     {0x4E5F},
     [] { poke32(0x8000, 0x00004444); },
     [] { EXPECT_EQ(cpu().a[7], 0x4444u); },
     12},
    {"UnlkA6",
     {0x4E5E},
     [] {
         // A7 is loaded from A6 (0x6000), the long found there is popped into A6, and A7 ends at
         // 0x6004.
         cpu().a[6] = 0x6000;
         poke32(0x6000, 0x9999);
     },
     [] {
         EXPECT_EQ(cpu().a[6], 0x9999u);
         EXPECT_EQ(cpu().a[7], 0x6004u);
     },
     12},
    {"ExgDataAddress",
     {0xC389},
     [] {
         // Distinct values show that EXG really swaps D1 and A1.
         cpu().d[1] = 1;
         cpu().a[1] = 2;
     },
     [] {
         EXPECT_EQ(cpu().d[1], 2u);
         EXPECT_EQ(cpu().a[1], 1u);
     },
     6},
    {"SwapSetsFlagsFromLong",
     {0x4840},
     [] { cpu().d[0] = 0x00008000; },
     [] {
         // The flags come from the whole long, so 0x80000000 sets N.
         EXPECT_EQ(cpu().d[0], 0x80000000u);
         EXPECT_EQ(cpu().sr & 0xF, 0x8);
     },
     4},
    {"ExtWord", {0x4880}, [] { cpu().d[0] = 0x123456F0; }, [] { EXPECT_EQ(cpu().d[0], 0x1234FFF0u); }, 4},
    {"DbfFallsThroughOnMinusOne",
     {0x51C8, 0xFFFE},
     [] { cpu().d[0] = 0x00010000; },
     [] {
         // Only the low word counts down, from 0 to 0xFFFF, which is -1, so the loop ends and
         // execution falls through to 0x1004; the upper word 0x0001 is untouched.
         EXPECT_EQ(cpu().d[0], 0x0001FFFFu);
         EXPECT_EQ(cpu().pc, 0x1004u);
     },
     14},
    {"DbfBranches",
     {0x51C8, 0xFFFE},
     [] { cpu().d[0] = 5; },
     [] {
         // 5 becomes 4, which is not -1, so the branch goes to 0x1002 - 2 = 0x1000.
         EXPECT_EQ(cpu().d[0], 4u);
         EXPECT_EQ(cpu().pc, 0x1000u);
     },
     10},
    {"DbtSkips",
     {0x50C8, 0xFFFE},
     [] { cpu().d[0] = 5; },
     [] {
         // The condition is true, so the counter is not touched and the displacement word is
         // skipped.
         EXPECT_EQ(cpu().d[0], 5u);
         EXPECT_EQ(cpu().pc, 0x1004u);
     },
     12},
    {"BraToItself", {0x60FE}, nullptr, [] { EXPECT_EQ(cpu().pc, 0x1000u); }, 10},
    {"BneWordNotTakenSkipsDisplacement",
     {0x6600, 0x0100},
     [] { cpu().sr = 0x2004; },
     [] { EXPECT_EQ(cpu().pc, 0x1004u); },
     12},
    {"BsrWordPushesNextAddress",
     {0x6100, 0x0100},
     nullptr,
     [] {
         // BSR.W pushes the address after the extension word, 0x1004, and branches to 0x1002 +
         // 0x100 = 0x1102.
         EXPECT_EQ(peek32(0x7FFC), 0x1004u);
         EXPECT_EQ(cpu().pc, 0x1102u);
     },
     18},
    {"JsrPushesAfterLookup",
     {0x4EB9, 0x0000, 0x3000},
     nullptr,
     [] {
         // The pushed return address, 0x1006, is past the absolute long operand.
         EXPECT_EQ(peek32(0x7FFC), 0x1006u);
         EXPECT_EQ(cpu().pc, 0x3000u);
     },
     20},
    {"RtsPops",
     {0x4E75},
     [] { poke32(0x8000, 0x2222); },
     [] {
         // The long at 0x8000 becomes pc, and A7 moves up by 4.
         EXPECT_EQ(cpu().pc, 0x2222u);
         EXPECT_EQ(cpu().a[7], 0x8004u);
     },
     16},
    {"RtrRestoresCcrThenPc",
     {0x4E77},
     [] {
         // Only the low five bits of the popped word 0xFF1F reach SR, giving 0x201F. The pc long
         // follows at 0x8002, and A7 rises by 6.
         poke16(0x8000, 0xFF1F);
         poke32(0x8002, 0x2222);
     },
     [] {
         EXPECT_EQ(cpu().pc, 0x2222u);
         EXPECT_EQ(cpu().sr, 0x201F);
         EXPECT_EQ(cpu().a[7], 0x8006u);
     },
     20},
    {"OriCcrThenMoveFromSr", {0x003C, 0x00FF}, nullptr, [] { EXPECT_EQ(cpu().sr, 0x201F); }, 20},
    {"AndiSrKeepsSupervisor",
     {0x027C, 0xF8FF},
     [] { cpu().sr = 0x2715; },
     [] { EXPECT_EQ(cpu().sr, 0x2015); },
     20},
    {"EoriSrToUserSwapsStacks",
     {0x0A7C, 0x2000},
     [] { cpu().other_sp = 0x7000; },
     [] {
         // Clearing the supervisor bit swaps the stack pointers: A7 takes 0x7000 and other_sp
         // keeps the old 0x8000.
         EXPECT_EQ(cpu().sr, 0x0000);
         EXPECT_EQ(cpu().a[7], 0x7000u);
         EXPECT_EQ(cpu().other_sp, 0x8000u);
     },
     20},
    {"MoveFromSrToRegister",
     {0x40C0},
     [] {
         // Only the low word of D0 is written; the upper 0xFFFF stays.
         cpu().sr = 0x2715;
         cpu().d[0] = 0xFFFFFFFF;
     },
     [] { EXPECT_EQ(cpu().d[0], 0xFFFF2715u); },
     6},
    {"MoveToCcrUsesLowByte", {0x44FC, 0xFF0A}, nullptr, [] { EXPECT_EQ(cpu().sr, 0x200A); }, 16},
    {"MoveUsp", {0x4E68}, [] { cpu().other_sp = 0x1234; }, [] { EXPECT_EQ(cpu().a[0], 0x1234u); }, 4},
    {"ClrDoesNotRead",
     {0x4250},
     [] {
         // The single access is the write, with no read first. The zero result sets only Z.
         cpu().a[0] = 0x6000;
         poke16(0x6000, 0xFFFF);
     },
     [] {
         EXPECT_EQ(accesses.size(), 1u);
         EXPECT_EQ(peek16(0x6000), 0);
         EXPECT_EQ(cpu().sr & 0xF, 0x4);
     },
     12},
    {"SccMemoryDoesNotRead",
     {0x50D0},
     [] { cpu().a[0] = 0x6000; },
     [] {
         // The condition here is always true, so 0xFF is stored with one write and no read.
         EXPECT_EQ(accesses.size(), 1u);
         EXPECT_EQ(peek8(0x6000), 0xFF);
     },
     12},
    {"TasMemory",
     {0x4AD0},
     [] { cpu().a[0] = 0x6000; },
     [] {
         // The byte is 0 before the test, so Z is set, and bit 7 is then set in memory.
         EXPECT_EQ(peek8(0x6000), 0x80);
         EXPECT_EQ(cpu().sr & 0xF, 0x4);
     },
     18},
    {"ReadModifyWriteSameSizeAndAddress",
     {0x5250},
     [] { cpu().a[0] = 0x6000; },
     [] {
         // The read and the write-back are both 2 bytes at 0x6000; the written value is 0 + 1.
         ASSERT_EQ(accesses.size(), 2u);
         EXPECT_EQ(accesses[0], (Access{'r', 2, 0x6000, 0}));
         EXPECT_EQ(accesses[1], (Access{'w', 2, 0x6000, 1}));
     },
     12},
    {"LongAccessIsOneCall",
     {0x2010},
     [] {
         // The long is read by one 4-byte access, not two 2-byte ones.
         cpu().a[0] = 0x6000;
         poke32(0x6000, 0x01020304);
     },
     [] {
         ASSERT_EQ(accesses.size(), 1u);
         EXPECT_EQ(cpu().d[0], 0x01020304u);
     },
     12},
    {"BtstImmediateOnImmediate",
     {0x083C, 0x0009, 0x0002},
     [] { cpu().sr = 0x2004; },
     [] { EXPECT_EQ(cpu().sr, 0x2000); },
     12},
    {"BtstRegisterModulo32",
     {0x0300},
     [] {
         // Register bit numbers wrap at 32: 33 tests bit 1 of D0 = 2, which is set, so Z is clear.
         cpu().d[1] = 33;
         cpu().d[0] = 2;
     },
     [] { EXPECT_EQ(cpu().sr & 4, 0); },
     6},
    {"BtstMemoryModulo8",
     {0x0310},
     [] {
         // Memory bit numbers wrap at 8: 9 tests bit 1 of the byte at 0x6000, 0x02, so Z is clear.
         cpu().d[1] = 9;
         cpu().a[0] = 0x6000;
         poke16(0x6000, 0x0200);
     },
     [] { EXPECT_EQ(cpu().sr & 4, 0); },
     8},
    {"BsetImmediateDisplacement",
     {0x08E9, 0x0003, 0x0010},
     [] { cpu().a[1] = 0x6000; },
     [] { EXPECT_EQ(peek8(0x6010), 0x08); },
     20},
    {"MulsCostCountsBitChanges",
     {0xC1FC, 0x5555},
     [] { cpu().d[0] = 2; },
     [] { EXPECT_EQ(cpu().d[0], 0xAAAAu); },
     38 + 32 + 4},
    {"MuluCostCountsOnes",
     {0xC0FC, 0xFFFF},
     [] { cpu().d[0] = 1; },
     [] { EXPECT_EQ(cpu().d[0], 0xFFFFu); },
     38 + 32 + 4},
    {"DivuOverflowLeavesRegister",
     {0x80C1},
     [] {
         // 0x10000 / 1 does not fit in 16 bits, so D0 is left unchanged and only V is set.
         cpu().d[0] = 0x00010000;
         cpu().d[1] = 1;
     },
     [] {
         EXPECT_EQ(cpu().d[0], 0x00010000u);
         EXPECT_EQ(cpu().sr & 0xF, 0x2);
     },
     133},
    {"DivsMinimumByMinusOneOverflows",
     {0x81C1},
     [] {
         // 0x80000000 divided by -1 also overflows: D0 is kept and only V is set.
         cpu().d[0] = 0x80000000;
         cpu().d[1] = 0xFFFF;
     },
     [] {
         EXPECT_EQ(cpu().d[0], 0x80000000u);
         EXPECT_EQ(cpu().sr & 0xF, 0x2);
     },
     150},
    {"DivsTruncatesTowardZero",
     {0x81FC, 0x0002},
     [] { cpu().d[0] = uint32_t(-7); },
     [] { EXPECT_EQ(cpu().d[0], 0xFFFFFFFDu); },
     154},
    {"AddxByteZeroResultKeepsZ", {0xD300}, [] { cpu().sr = 0x2004; }, [] { EXPECT_EQ(cpu().sr & 4, 4); }, 4},
    {"AddxPredecrementA7Bytes",
     {0xDF0F},
     [] {
         // Each operand is predecremented by 2 on A7: 0x05 at 0x7FFE is added to 0x03 at 0x7FFC,
         // giving 0x08. The low byte 0x77 and A7 = 0x7FFC remain.
         poke16(0x7FFE, 0x0500);
         poke16(0x7FFC, 0x0377);
     },
     [] {
         EXPECT_EQ(cpu().a[7], 0x7FFCu);
         EXPECT_EQ(peek16(0x7FFC), 0x0877);
     },
     18},
    {"CmpmReadsSourceFirst",
     {0xB308},
     [] {
         // The source A0 is read first. Each pointer then moves by one byte.
         cpu().a[0] = 0x6000;
         cpu().a[1] = 0x7000;
     },
     [] {
         ASSERT_EQ(accesses.size(), 2u);
         EXPECT_EQ(accesses[0].address, 0x6000u);
         EXPECT_EQ(cpu().a[0], 0x6001u);
         EXPECT_EQ(cpu().a[1], 0x7001u);
     },
     12},
    {"AddqToAddressRegisterIsLongNoFlags",
     {0x5048},
     [] {
         // 8 is added to all 32 bits: 0xFFFF + 8 = 0x10007, and SR stays 0x2000.
         cpu().a[0] = 0xFFFF;
         cpu().sr = 0x2000;
     },
     [] {
         EXPECT_EQ(cpu().a[0], 0x10007u);
         EXPECT_EQ(cpu().sr, 0x2000);
     },
     8},
    {"AddLongImmediate", {0xD0BC, 0x0000, 0x0001}, nullptr, [] { EXPECT_EQ(cpu().d[0], 1u); }, 16},
    {"SubLongDisplacement", {0x94A9, 0x0010}, [] { cpu().a[1] = 0x6000; }, [] {}, 18},
    {"LslWordBy8", {0xE148}, [] { cpu().d[0] = 0x00FF; }, [] { EXPECT_EQ(cpu().d[0], 0xFF00u); }, 22},
    {"AsrLongByRegisterModulo64",
     {0xE2A2},
     [] {
         // 65 modulo 64 is a shift of 1, so the sign bit is copied: 0x80000000 becomes 0xC0000000.
         cpu().d[1] = 65;
         cpu().d[2] = 0x80000000;
     },
     [] { EXPECT_EQ(cpu().d[2], 0xC0000000u); },
     10},
    {"RoxrMemory",
     {0xE4D0},
     [] {
         // Rotating 1 right through X moves the bit out into both C and X (0x11), which leaves the
         // word 0.
         cpu().a[0] = 0x6000;
         poke16(0x6000, 1);
     },
     [] {
         EXPECT_EQ(peek16(0x6000), 0);
         EXPECT_EQ(cpu().sr & 0x11, 0x11);
     },
     12},
};

// Each instance is named after its row's name field.
INSTANTIATE_TEST_SUITE_P(Table, M68kCoreInstructions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
