// The core's own rules: slot census, budget semantics, interrupts, the memory model with its
// windows, ports, flags, and the saved layouts.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "z80_test_machine.h"

// ---- slot census ----------------------------------------------------------------------------

TEST(Z80Census, DefinedSlotsPerTable) {
  // Tables 0 and 1 are fully defined; table 2 is checked opcode by opcode below as the ED table,
  // tables 3 and 4 hold the 86 index forms each, and table 5 holds the 31 index-CB forms.
  const int expected[6] = {256, 256, 69, 86, 86, 31};
  for (int t = 0; t < 6; ++t) EXPECT_EQ(z80_defined_slot_count(t), expected[t]) << "table " << t;
}

// The undefined set built here has 187 entries, leaving 69 defined; ED 00 to ED 0B are not in it,
// and they are the idle-skip opcodes tested at the end of this file.
TEST(Z80Census, EdSlotsMatchTheListOfUndefinedOnes) {
  std::set<int> undefined;
  for (int op = 0x0C; op <= 0x3F; ++op) undefined.insert(op);
  for (int op : {0x6B, 0x4C, 0x54, 0x5C, 0x64, 0x6C, 0x74, 0x7C, 0x55, 0x5D, 0x65, 0x6D,
                 0x75, 0x7D, 0x4E, 0x66, 0x6E, 0x76, 0x7E, 0x70, 0x71, 0x77, 0x7F})
    undefined.insert(op);
  for (int op = 0x80; op <= 0x9F; ++op) undefined.insert(op);
  for (int base : {0xA4, 0xAC, 0xB4})
    for (int k = 0; k < 4; ++k) undefined.insert(base + k);
  for (int op = 0xBC; op <= 0xFF; ++op) undefined.insert(op);
  for (int op = 0; op < 256; ++op) EXPECT_EQ(z80_slot_defined(2, op), !undefined.count(op)) << std::hex << op;
}

TEST(Z80Census, IndexSlots) {
  // The documented IX forms and the undocumented halves; nothing else.
  std::set<int> defined = {0x09, 0x19, 0x29, 0x39, 0x21, 0x22, 0x23, 0x2A, 0x2B, 0x34, 0x35, 0x36,
                           0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E};
  // Register 6 is left out because 0x46 + 8 × 6 and 0x70 + 6 are both 0x76, which is HALT and not
  // an indexed load.
  for (int r : {0, 1, 2, 3, 4, 5, 7}) {
    defined.insert(0x46 + 8 * r);  // LD r,(X+d)
    defined.insert(0x70 + r);      // LD (X+d),r
  }
  for (int k = 0; k < 8; ++k) defined.insert(0x86 + 8 * k);  // ALU (X+d)
  // Only B, C, D, E and A; with H or L (4 and 5) these opcodes copy between the index halves, and
  // just the four listed next are taken.
  for (int r : {0, 1, 2, 3, 7}) {                            // LD r,XH / LD r,XL / LD XH,r / LD XL,r
    defined.insert(0x44 + 8 * r);
    defined.insert(0x45 + 8 * r);
    defined.insert(0x60 + r);
    defined.insert(0x68 + r);
  }
  for (int op : {0x64, 0x65, 0x6C, 0x6D}) defined.insert(op);
  // ALU forms on the index halves: 0x84 + 8k uses the high half, 0x85 + 8k the low half.
  for (int k = 0; k < 8; ++k) {
    defined.insert(0x84 + 8 * k);
    defined.insert(0x85 + 8 * k);
  }
  // Guards the set itself, so a slip while building it fails here before the opcode-by-opcode
  // comparison.
  ASSERT_EQ(defined.size(), 86u);
  for (int table : {3, 4})
    for (int op = 0; op < 256; ++op)
      EXPECT_EQ(z80_slot_defined(table, op), defined.count(op) == 1) << std::hex << op;
  // In the index-CB table only the memory forms (low three bits 6) are defined, minus 0x36, which
  // the stop cases below show as rejected: 32 − 1 = 31, as counted above.
  for (int op = 0; op < 256; ++op) {
    bool expected = (op & 7) == 6 && op != 0x36;
    EXPECT_EQ(z80_slot_defined(5, op), expected) << std::hex << op;
  }
}

// ---- undefined exits ------------------------------------------------------------------------

struct StopCase {
  const char* name;
  std::vector<uint8_t> code;  // placed at 0x0100 after a NOP at 0x00FF
  // Where both the PC and the exec's result must point after the rejection.
  uint16_t stop_pc;
};

TEST(Z80Undefined, StopsOnTheRejectedInstruction) {
  const StopCase cases[] = {
      {"DD 00", {0xDD, 0x00}, 0x100},
      {"FD 76", {0xFD, 0x76}, 0x100},
      {"DD DD", {0xDD, 0xDD, 0x21}, 0x100},
      {"DD ED", {0xDD, 0xED, 0x44}, 0x100},
      {"ED 6B", {0xED, 0x6B, 0x00, 0x00}, 0x100},
      {"ED 70", {0xED, 0x70}, 0x100},
      {"ED 4C", {0xED, 0x4C}, 0x100},
      {"ED 80", {0xED, 0x80}, 0x100},
      {"DD CB d 36 (SLL)", {0xDD, 0xCB, 0x05, 0x36}, 0x102},
      {"FD CB d 00 (copy to B)", {0xFD, 0xCB, 0x05, 0x00}, 0x102},
      {"DD CB d 47 (BIT, register form)", {0xDD, 0xCB, 0x05, 0x47}, 0x102},
  };
  for (const auto& c : cases) {
    TestMachine m;
    // The NOP at 0x00FF makes the rejected instruction the second one of the exec rather than the
    // first.
    m.image[0xFF] = 0x00;
    for (size_t k = 0; k < c.code.size(); ++k) m.image[0x100 + k] = c.code[k];
    z80_context.pc = 0xFF;
    int32_t r = z80_exec(1000);
    // For the plain prefixes the stop lies at the start of the instruction, 0x100; for the DD/FD
    // CB forms it lies at 0x102, two bytes in.
    EXPECT_EQ(z80_context.pc, c.stop_pc) << c.name;
    EXPECT_EQ(r, c.stop_pc) << c.name;
    // Every stop position differs from kZ80ExecOk, so a caller can tell a rejection from a
    // finished slice by the result alone.
    EXPECT_NE(r, kZ80ExecOk);
  }
}

TEST(Z80Undefined, ResultIsTheImagePositionInsideAWindow) {
  TestMachine m;
  // Window 1 covers 0x8000 to 0xBFFF; an offset of 0x4000 maps Z80 address 0x9000 to image 0xD000.
  z80_bank_offsets[1] = 3 * 0x4000 - 0x8000;
  m.poke(0x0000, {0xC3, 0x00, 0x90});  // JP 0x9000
  // ED 30 lies in the 0x0C to 0x3F run of undefined ED opcodes.
  m.poke(0x9000 + z80_bank_offsets[1], {0xED, 0x00 + 0x30});
  int32_t r = z80_exec(1000);
  EXPECT_EQ(z80_context.pc, 0x9000);
  // The PC keeps the Z80 address, while the result gives the image position, 0x9000 + 0x4000.
  EXPECT_EQ(r, 0xD000);
}

// ---- budget semantics -------------------------------------------------------------------------

TEST(Z80Budget, OvershootCarriesIntoTheNextExec) {
  TestMachine m;  // all NOPs
  // An exec keeps running while its budget is above zero: 10 → 6 → 2 → −2, so three NOPs run and
  // the overshoot of 2 stays in remaining_cycles.
  EXPECT_EQ(z80_exec(10), kZ80ExecOk);
  EXPECT_EQ(z80_context.pc, 3);
  EXPECT_EQ(z80_run_state.remaining_cycles, -2);
  EXPECT_EQ(z80_get_elapsed_cycles(0), 12);
  z80_exec(10);
  // The next budget is 10 − 2 = 8, so two NOPs run (8 → 4 → 0) and PC goes from 3 to 5.
  EXPECT_EQ(z80_run_state.target_cycles, 8);
  EXPECT_EQ(z80_context.pc, 5);
}

TEST(Z80Budget, EiWithTheLineUpRunsOneMoreInstruction) {
  TestMachine m;
  m.poke(0, {0x00, 0xFB, 0x00, 0x00, 0x00});  // NOP; EI; NOP; NOP
  // The line stays raised although the request is refused, and the EI below acts on it.
  z80_set_irq_line(1);                        // refused: IFF1 is 0
  EXPECT_EQ(z80_context.pc, 0);
  z80_exec(108);
  EXPECT_EQ(z80_run_state.ei_pending, 1);
  EXPECT_EQ(z80_context.pc, 3);
  // After EI with the line up, the exec runs just one more instruction; the rest of the budget,
  // 108 − 4 − 4 = 100, is set aside rather than spent, and PC is 3, not 0x38.
  EXPECT_EQ(z80_run_state.held_back_cycles, 100);
  EXPECT_EQ(z80_get_elapsed_cycles(0), 4 + 4 + 4);
  EXPECT_EQ(z80_run_state.iff1, 1);
}

TEST(Z80Budget, EiWithTheLineDownJustEnables) {
  TestMachine m;
  m.poke(0, {0xFB});
  z80_exec(20);
  EXPECT_EQ(z80_run_state.ei_pending, 0);
  // With the line down, EI costs its 4 and execution goes on: 20 → 16 → 12 → 8 → 4 → 0 over EI and
  // four NOPs.
  EXPECT_EQ(z80_context.pc, 5);
  EXPECT_EQ(z80_get_elapsed_cycles(0), 20);
}

TEST(Z80Budget, HaltEndsTheExecAndLaterSlicesPassInFull) {
  TestMachine m;
  m.poke(0, {0x76});
  // HALT ends the exec at once and charges only its 4 cycles of the 1000; PC is left past it.
  z80_exec(1000);
  EXPECT_EQ(z80_context.pc, 1);
  EXPECT_EQ(z80_context.halted, 1u);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 4);
  z80_exec(500);
  // A later exec while halted counts its whole budget as elapsed.
  EXPECT_EQ(z80_get_elapsed_cycles(1), 500);
  EXPECT_EQ(z80_context.pc, 1);
  // z80_raise_irq returns 1 when refused and 0 when accepted; acceptance clears halted and enters
  // at 0x38.
  EXPECT_EQ(z80_raise_irq(0), 1);  // refused with IFF1 0: still halted
  EXPECT_EQ(z80_context.halted, 1u);
  z80_run_state.iff1 = 1;
  EXPECT_EQ(z80_raise_irq(0), 0);
  EXPECT_EQ(z80_context.halted, 0u);
  EXPECT_EQ(z80_context.pc, 0x38);
}

TEST(Z80Budget, HaltedExecWithNonPositiveBudgetDoesNotGoBack) {
  TestMachine m;
  z80_context.halted = 1;
  // A halted exec with a budget of zero or below adds nothing, so elapsed never goes negative.
  z80_exec(-20);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 0);
  z80_exec(0);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 0);
}

TEST(Z80Budget, JumpToItselfEndsTheSlice) {
  TestMachine m;
  m.poke(0, {0x00, 0x18, 0xFE});  // NOP; JR $
  z80_exec(1000);
  // PC stays on the JR and the elapsed count is exactly the budget of 1000.
  EXPECT_EQ(z80_context.pc, 1);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 1000);
}

TEST(Z80Budget, LdirResumesAcrossExecs) {
  TestMachine m;
  m.poke(0, {0xED, 0xB0, 0x00});
  for (int k = 0; k < 10; ++k) m.image[0x1000 + k] = uint8_t(k + 1);
  z80_context.hl = 0x1000;
  z80_context.de = 0x2000;
  z80_context.bc = 10;
  m.set_f(kS | kZ | kH | kP | kN | kC);
  // Each repeat costs 21; after five bytes the budget of 100 is gone (5 × 21 = 105), so the exec
  // stops with PC back on the LDIR and BC at 5.
  z80_exec(100);
  EXPECT_EQ(z80_context.bc, 5);
  EXPECT_EQ(z80_context.hl, 0x1005);
  EXPECT_EQ(z80_context.de, 0x2005);
  EXPECT_EQ(z80_context.pc, 0);
  EXPECT_EQ(m.f(), kS | kZ | kH | kP | kN | kC);  // flags untouched while interrupted
  EXPECT_EQ(z80_get_elapsed_cycles(1), 105);
  z80_exec(200);  // the next exec finishes the copy (and runs on over the NOPs after it)
  EXPECT_EQ(z80_context.pc, 2 + 25);
  // The second exec spends exactly its 200: four repeats of 21 and a last byte of 16 make 100,
  // then 25 NOPs of 4, which leaves PC at 27.
  EXPECT_EQ(z80_get_elapsed_cycles(1), 4 * 21 + 16 + 25 * 4);
  EXPECT_EQ(z80_context.bc, 0);
  // On completion H, P/V and N are cleared, while S, Z and C keep their earlier values.
  EXPECT_EQ(m.f(), kS | kZ | kC);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(m.image[0x2000 + k], k + 1);
}

TEST(Z80Budget, LddrCpirCpdrChargeFirstAndWaitForTheNextExec) {
  struct Case {
    uint8_t op;
    const char* name;
  };
  for (Case c : {Case{0xB8, "LDDR"}, Case{0xB1, "CPIR"}, Case{0xB9, "CPDR"}}) {
    TestMachine m;
    m.poke(0x10, {0xED, c.op});
    z80_context.pc = 0x10;
    z80_context.bc = 4;
    z80_context.hl = 0x3000;
    z80_context.de = 0x4000;
    // With a budget of 10, below one repeat of 21, the exec charges 21 but leaves PC and BC as
    // they were, so the work happens in the next exec.
    z80_exec(10);
    EXPECT_EQ(z80_context.pc, 0x10) << c.name;
    EXPECT_EQ(z80_context.bc, 4) << c.name;
    EXPECT_EQ(z80_get_elapsed_cycles(1), 21) << c.name;
  }
}

TEST(Z80Budget, LddrChargesForEveryByteAtOnce) {
  TestMachine m;
  m.poke(0, {0xED, 0xB8});
  m.poke(0x3000 - 3, {1, 2, 3, 4});
  z80_context.bc = 4;
  z80_context.hl = 0x3000;
  z80_context.de = 0x4000;
  z80_exec(21);  // 21 leaves the budget at 0, not negative: the instruction runs
  // All four bytes move in this one instruction, and the exec is charged 105 at once.
  EXPECT_EQ(z80_get_elapsed_cycles(1), 105);
  EXPECT_EQ(z80_context.bc, 0);
  EXPECT_EQ(z80_context.hl, 0x3000 - 4);
  // The copy runs downwards: the byte at 0x3000 (4) lands at 0x4000 and the one at 0x2FFD (1)
  // lands at 0x3FFD.
  EXPECT_EQ(m.image[0x4000], 4);
  EXPECT_EQ(m.image[0x3FFD], 1);
}

TEST(Z80Budget, CpirStopsAtTheMatch) {
  TestMachine m;
  m.poke(0, {0xED, 0xB1});
  m.poke(0x3000, {9, 8, 7, 6});
  m.set_a(7);
  z80_context.bc = 10;
  z80_context.hl = 0x3000;
  z80_exec(21);
  // Three bytes are compared (9, 8, 7) at 21 each; the match stops the repeat with HL past it and
  // BC reduced by three.
  EXPECT_EQ(z80_get_elapsed_cycles(1), 3 * 21);
  EXPECT_EQ(z80_context.bc, 7);
  EXPECT_EQ(z80_context.hl, 0x3003);
  EXPECT_TRUE(m.f() & kZ);
  // P/V stays set because BC is still 7, not 0.
  EXPECT_TRUE(m.f() & kP);
  EXPECT_TRUE(m.f() & kN);
}

TEST(Z80Budget, InirCallsThePortBTimesForTwentyOneCycles) {
  TestMachine m;
  m.poke(0, {0xED, 0xB2});
  z80_context.bc = 0x0334;
  z80_context.hl = 0x5000;
  m.read_value = 0x77;
  // A budget of 1 still runs the whole INIR: B = 3 reads in one instruction, charged 21 in all.
  z80_exec(1);
  ASSERT_EQ(m.accesses.size(), 3u);
  // Block port I/O uses C alone as the port number, so B's count does not appear in the high byte.
  for (auto& a : m.accesses) EXPECT_EQ(a.port, 0x0034);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 21);
  EXPECT_EQ(z80_context.bc >> 8, 0);
  EXPECT_TRUE(m.f() & kZ);
  EXPECT_EQ(m.image[0x5002], 0x77);
  // The three bytes go to 0x5000 to 0x5002, and HL ends one past them.
  EXPECT_EQ(z80_context.hl, 0x5003);
}

TEST(Z80Budget, OtirWritesFromTheWindowsForSixteenCycles) {
  TestMachine m;
  m.poke(0, {0xED, 0xB3});
  z80_bank_offsets[1] = 0x4000;  // bank 3 of the 16 KB window... offset for position + 0x4000
  // The source HL = 0x9000 is read through window 1 at image 0xD000.
  m.poke(0x9000 + 0x4000, {0x11, 0x22});
  z80_context.bc = 0x0208;
  z80_context.hl = 0x9000;
  z80_exec(1);
  ASSERT_EQ(m.accesses.size(), 2u);
  EXPECT_EQ(m.accesses[0].value, 0x11);
  EXPECT_EQ(m.accesses[1].value, 0x22);
  EXPECT_EQ(m.accesses[1].port, 0x0008);
  // Both bytes go out in one instruction, charged 16.
  EXPECT_EQ(z80_get_elapsed_cycles(1), 16);
}

TEST(Z80Budget, ReleaseTimesliceFromAPortHandlerExcludesTheRest) {
  TestMachine m;
  m.poke(0, {0xD3, 0x10, 0x00});  // OUT (0x10),A; NOP
  m.on_access = [] { z80_release_timeslice(); };
  z80_exec(1000);
  // Releasing the timeslice inside the OUT's handler stops the exec after the OUT: the NOP at 2
  // does not run, and only the OUT's 11 cycles count.
  EXPECT_EQ(z80_context.pc, 2);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 11);
}

TEST(Z80Budget, IrqLineRaisedFromAPortHandlerEntersAtOnceAndCharges13) {
  TestMachine m;
  m.poke(0, {0xD3, 0x10});
  m.on_access = [] { z80_set_irq_line(1); };
  z80_run_state.iff1 = z80_run_state.iff2 = 1;
  z80_context.sp = 0x8000;
  z80_exec(11);  // the OUT spends the budget; the interrupt entry then overshoots by 13
  EXPECT_EQ(z80_context.pc, 0x38);
  // 11 for the OUT plus 13 for the interrupt entry.
  EXPECT_EQ(z80_get_elapsed_cycles(1), 24);
  // The pushed PC is 2, the address after the OUT, stored low byte first at SP − 2.
  EXPECT_EQ(m.image[0x7FFE], 2);  // return address pushed
  EXPECT_EQ(z80_irq_accepted, 1u);
}

// ---- interrupts -------------------------------------------------------------------------------

TEST(Z80Interrupts, Mode2ReadsTheVectorTable) {
  TestMachine m;
  m.poke(0x12FE, {0x34, 0x56});
  z80_context.i = 0x12;
  z80_context.interrupt_mode = 2;
  z80_context.pc = 0x4321;
  z80_context.sp = 0x9000;
  z80_run_state.iff1 = z80_run_state.iff2 = 1;
  EXPECT_EQ(z80_raise_irq(0xFE), 0);
  EXPECT_EQ(z80_context.pc, 0x5634);
  EXPECT_EQ(z80_context.sp, 0x8FFE);
  // The old PC 0x4321 is pushed low byte first at 0x8FFE.
  EXPECT_EQ(m.image[0x8FFE], 0x21);
  EXPECT_EQ(m.image[0x8FFF], 0x43);
  EXPECT_EQ(z80_run_state.iff1, 0);
  EXPECT_EQ(z80_run_state.iff2, 0);
}

TEST(Z80Interrupts, Mode0BehavesAsMode1) {
  TestMachine m;
  z80_run_state.iff1 = 1;
  z80_context.sp = 0x9000;
  // Mode 0 with bus byte 0xFF goes to 0x38, as mode 1 does.
  EXPECT_EQ(z80_raise_irq(0xFF), 0);
  EXPECT_EQ(z80_context.pc, 0x38);
}

TEST(Z80Interrupts, RefusedIrqChangesNothing) {
  TestMachine m;
  z80_context.halted = 1;
  z80_context.pc = 0x1234;
  z80_context.sp = 0x9000;
  // With IFF1 at 0, as a fresh TestMachine leaves it, the request is refused even on a halted CPU,
  // and nothing moves.
  EXPECT_EQ(z80_raise_irq(0), 1);
  EXPECT_EQ(z80_context.pc, 0x1234);
  EXPECT_EQ(z80_context.sp, 0x9000);
  EXPECT_EQ(z80_context.halted, 1u);
  EXPECT_EQ(z80_irq_accepted, 0u);
}

TEST(Z80Interrupts, NmiAndRetnRestoreIff1) {
  TestMachine m;
  m.poke(0x66, {0xED, 0x45});  // RETN
  z80_run_state.iff1 = z80_run_state.iff2 = 1;
  z80_context.pc = 0x200;
  z80_context.sp = 0x9000;
  z80_context.halted = 1;
  // The NMI clears IFF1 and halted, keeps IFF2, and adds one to the nesting count.
  z80_nmi();
  EXPECT_EQ(z80_context.pc, 0x66);
  EXPECT_EQ(z80_context.halted, 0u);
  EXPECT_EQ(z80_run_state.iff1, 0);
  EXPECT_EQ(z80_run_state.iff2, 1);
  EXPECT_EQ(z80_run_state.nmi_nesting, 1u);
  // RETN copies IFF2 back to IFF1, lowers the nesting count and pops 0x200; its 14 cycles are the
  // whole exec.
  z80_exec(1);
  EXPECT_EQ(z80_context.pc, 0x200);
  EXPECT_EQ(z80_run_state.iff1, 1);
  EXPECT_EQ(z80_run_state.nmi_nesting, 0u);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 14);
}

TEST(Z80Interrupts, RetnWithTheLineUpEntersTheInterruptAtOnce) {
  TestMachine m;
  m.poke(0x66, {0xED, 0x45});
  z80_run_state.iff1 = 0;
  z80_run_state.iff2 = 1;
  z80_run_state.irq_line = 1;
  z80_context.pc = 0x66;
  z80_context.sp = 0x8FFE;
  m.poke(0x8FFE, {0x00, 0x02});
  // RETN restores IFF1 with the line already up, so the interrupt is entered straight after it:
  // the popped 0x0200 is pushed back in the same place, SP ends at 0x8FFE again, and 14 + 13 = 27
  // cycles are charged.
  z80_exec(1);
  EXPECT_EQ(z80_context.pc, 0x38);
  EXPECT_EQ(z80_context.sp, 0x8FFE);
  EXPECT_EQ(m.image[0x8FFE], 0x00);
  EXPECT_EQ(m.image[0x8FFF], 0x02);
  EXPECT_EQ(z80_get_elapsed_cycles(1), 27);
}

TEST(Z80Interrupts, ImAndLdAR) {
  TestMachine m;
  m.poke(0, {0xED, 0x5F});  // LD A,R
  z80_context.r = 0x10;
  z80_context.hl = 0x0020;
  z80_context.bc = 0x0100;
  z80_run_state.iff2 = 1;
  m.set_f(kC | kX | kY);
  // A gets R's value from before the instruction, P/V copies IFF2, and C and the 5 and 3 bits stay
  // as they were.
  z80_exec(1);
  EXPECT_EQ(m.a(), 0x10);
  EXPECT_EQ(z80_context.r, 0x22);
  EXPECT_EQ(m.f(), kC | kX | kY | kP);
}

// ---- memory model ------------------------------------------------------------------------------

TEST(Z80Memory, WindowsForDataAndFetchButNotForWrites) {
  TestMachine m;
  z80_bank_offsets[1] = 3 * 16384 - 0x8000;
  m.image[0xC123] = 0xAB;
  m.poke(0, {0x3A, 0x23, 0x81, 0x32, 0x23, 0x81});  // LD A,(0x8123); LD (0x8123),A
  // The read goes through window 1 to image 0xC123 (offset 0x4000), but the store lands at plain
  // 0x8123 and leaves 0xC123 as it was.
  z80_exec(20);
  EXPECT_EQ(m.a(), 0xAB);
  EXPECT_EQ(m.image[0x8123], 0xAB);
  EXPECT_EQ(m.image[0xC123], 0xAB);
}

TEST(Z80Memory, FetchPageKeptPastTheWindowEnd) {
  TestMachine m;
  z80_bank_offsets[1] = 3 * 16384 - 0x8000;
  m.poke(0, {0xC3, 0xFE, 0xBF});          // JP 0xBFFE
  m.poke(0xBFFE + 0x4000, {0x00, 0x3E});  // NOP; LD A,n across the window end
  m.poke(0xC000 + 0x4000, {0x42});        // the operand, read from the same page
  // JP 10 + NOP 4 + LD A,n 7 = 21; the operand at 0xC000 is fetched through the page chosen at the
  // jump, image 0x10000, not from image 0xC000.
  z80_exec(21);
  EXPECT_EQ(m.a(), 0x42);
  EXPECT_EQ(z80_context.pc, 0xC001);
}

TEST(Z80Memory, BankedAccessesStayInsideTheImage) {
  {
    TestMachine m;  // a word read at the end of the last bank: both bytes through its window
    // Bank 15 maps 0x8000 to 0xBFFF onto image 0x3C000 to 0x3FFFF, the end of the image.
    z80_bank_offsets[1] = 15 * 0x4000 - 0x8000;
    m.poke(0x100, {0x2A, 0xFF, 0xBF});  // LD HL,(0xBFFF)
    m.image[0x3FFFF] = 0x34;
    m.image[0x00000] = 0x12;
    z80_context.pc = 0x100;
    z80_exec(1);
    // The word's high byte comes from image position 0 rather than from past the end.
    EXPECT_EQ(z80_context.hl, 0x1234);
  }
  {
    TestMachine m;  // sequential fetch past 0xBFFF in the last bank
    z80_bank_offsets[1] = 15 * 0x4000 - 0x8000;
    m.poke(0x100, {0xC3, 0xFF, 0xBF});  // JP 0xBFFF
    m.image[0x3FFFF] = 0x00;            // NOP, then the fetch runs on to position 0
    m.image[0x00000] = 0x3C;            // INC A
    z80_context.pc = 0x100;
    // JP 10 + NOP 4 + INC A 4 = 18; the INC A is fetched from image position 0.
    z80_exec(18);
    EXPECT_EQ(z80_context.pc, 0xC001);
    EXPECT_EQ(m.a(), 1);
  }
  {
    TestMachine m;                      // a relative jump back out of a window
    z80_bank_offsets[1] = -0x8000;      // bank 0 of the 16 KB window
    m.poke(0x100, {0xC3, 0x00, 0x80});  // JP 0x8000 (image 0)
    // The displacement 0x80 is −128 from 0x8002, giving 0x7F82; with the fetch page still at
    // −0x8000 that is position −0x7E, which wraps to 0x3FF82.
    m.poke(0x0000, {0x18, 0x80});       // JR -126 to 0x7F82, fetched at image 0x3FF82
    m.image[0x3FF82] = 0x3C;            // INC A
    z80_context.pc = 0x100;
    // JP 10 + JR 12 + INC A 4 = 26.
    z80_exec(26);
    EXPECT_EQ(z80_context.pc, 0x7F83);
    EXPECT_EQ(m.a(), 1);
  }
}

TEST(Z80Memory, LdirSourceStaysInsideTheImage) {
  TestMachine m;
  z80_bank_offsets[1] = 15 * 0x4000 - 0x8000;
  m.poke(0, {0xED, 0xB0});
  m.image[0x3FFFF] = 0x5A;
  m.image[0] = 0xED;
  z80_context.hl = 0xBFFF;
  z80_context.de = 0x2000;
  z80_context.bc = 3;
  // HL starts at image 0x3FFFF; the next two source bytes come from image positions 0 and 1, which
  // hold the LDIR's own opcode bytes.
  z80_exec(1000);
  EXPECT_EQ(m.image[0x2000], 0x5A);
  EXPECT_EQ(m.image[0x2001], 0xED);
  EXPECT_EQ(m.image[0x2002], 0xB0);
}

TEST(Z80Memory, WordAtTheTopOfMemoryTouches0x10000) {
  TestMachine m;
  m.poke(0, {0x22, 0xFF, 0xFF});  // LD (0xFFFF),HL
  z80_context.hl = 0xBEEF;
  z80_exec(1);
  EXPECT_EQ(m.image[0xFFFF], 0xEF);
  // The high byte of a word stored at 0xFFFF lands at image 0x10000, not wrapped to 0.
  EXPECT_EQ(m.image[0x10000], 0xBE);
}

// ---- ports -------------------------------------------------------------------------------------

TEST(Z80Ports, PortNumbers) {
  struct Case {
    std::vector<uint8_t> code;
    uint16_t bc;
    uint8_t a;
    bool write;
    uint16_t port;
  };
  // OUT (n),A and IN A,(n) put A in the high byte, the (C) forms use all of BC, and the block
  // forms use C with a high byte of 0.
  const Case cases[] = {
      {{0xD3, 0x0C}, 0, 0x55, true, 0x550C},     // OUT (n),A
      {{0xDB, 0x04}, 0, 0x12, false, 0x1204},    // IN A,(n)
      {{0xED, 0x41}, 0x0A08, 0, true, 0x0A08},   // OUT (C),B
      {{0xED, 0x78}, 0x0B09, 0, false, 0x0B09},  // IN A,(C)
      {{0xED, 0xA3}, 0x0507, 0, true, 0x0007},   // OUTI: C alone
      {{0xED, 0xAA}, 0x0506, 0, false, 0x0006},  // IND
  };
  for (const auto& c : cases) {
    TestMachine m;
    for (size_t k = 0; k < c.code.size(); ++k) m.image[k] = c.code[k];
    z80_context.bc = c.bc;
    m.set_a(c.a);
    z80_exec(1);
    ASSERT_EQ(m.accesses.size(), 1u);
    EXPECT_EQ(m.accesses[0].write, c.write);
    EXPECT_EQ(m.accesses[0].port, c.port);
  }
}

TEST(Z80Ports, UnmatchedInReadsFFAndSetsFlags) {
  TestMachine m;
  z80_context.port_read_list = nullptr;
  m.poke(0, {0xED, 0x40});  // IN B,(C)
  m.set_f(kC | kZ | kH | kN);
  z80_exec(1);
  // With no read list the read gives 0xFF: S from bit 7, P/V from its even parity, Z, H and N
  // cleared, C kept.
  EXPECT_EQ(z80_context.bc >> 8, 0xFF);
  EXPECT_EQ(m.f(), kS | kP | kC);
}

TEST(Z80Ports, Port0xFFFFMatchesNoRecord) {
  TestMachine m;
  // A = 0xFF with n = 0xFF makes port 0xFFFF, which reaches no handler; A stays 0xFF although the
  // handler would return 0.
  m.poke(0, {0xDB, 0xFF});  // IN A,(0xFF) with A = 0xFF
  m.set_a(0xFF);
  m.read_value = 0;
  z80_exec(1);
  EXPECT_TRUE(m.accesses.empty());
  EXPECT_EQ(m.a(), 0xFF);
}

TEST(Z80Ports, HandlerSeesCurrentRegistersAndPc) {
  TestMachine m;
  static uint16_t seen_pc, seen_bc, seen_hl;
  m.poke(0x40, {0xED, 0x79});  // OUT (C),A
  z80_context.pc = 0x40;
  z80_context.bc = 0x1234;
  z80_context.hl = 0x5678;
  m.on_access = [] {
    seen_pc = z80_context.pc;
    seen_bc = z80_context.bc;
    seen_hl = z80_context.hl;
  };
  z80_exec(1);
  // The handler runs with PC already past the two-byte OUT and with the live register values.
  EXPECT_EQ(seen_pc, 0x42);
  EXPECT_EQ(seen_bc, 0x1234);
  EXPECT_EQ(seen_hl, 0x5678);
}

// ---- flags -------------------------------------------------------------------------------------

struct FlagCase {
  const char* name;
  std::vector<uint8_t> code;
  uint8_t a, f_in;
  uint16_t bc, hl, ix;
  uint8_t a_out, f_out;
  // The instruction's cost in cycles, used both as the budget and as the expected elapsed count.
  int cycles;
};

TEST(Z80Flags, Table) {
  // Two worked cases: 0x15 + 0x27 = 0x3C, and DAA adds 6 for the low digit to give 0x42, whose
  // parity is even; 0x99 + 0x01 = 0x9A needs both adjustments, 0x9A + 0x66 = 0x100, leaving 0 with
  // carry; each costs ADD A,n 7 plus DAA 4 = 11.
  const FlagCase cases[] = {
      {"ADD A,B overflow", {0x80}, 0x7F, kX | kY, 0x0100, 0, 0, 0x80, kS | kH | kP, 4},
      {"INC A 0x7F", {0x3C}, 0x7F, kC, 0, 0, 0, 0x80, kS | kH | kP | kC, 4},
      {"DEC A 0x80", {0x3D}, 0x80, 0, 0, 0, 0, 0x7F, kH | kP | kN, 4},
      {"SUB B borrow", {0x90}, 0x00, 0, 0x0100, 0, 0, 0xFF, kS | kH | kN | kC, 4},
      {"CP 8 equal", {0xFE, 0x08}, 0x08, kX | kY, 0, 0, 0, 0x08, kZ | kN, 7},
      {"AND 0x0F", {0xE6, 0x0F}, 0xF3, kX | kY | kC, 0, 0, 0, 0x03, kH | kP, 7},
      {"XOR A", {0xAF}, 0x55, kX | kY | kC, 0, 0, 0, 0x00, kZ | kP, 4},
      {"OR B", {0xB0}, 0x80, 0, 0x0100, 0, 0, 0x81, kS | kP, 4},
      {"NEG 0x80", {0xED, 0x44}, 0x80, 0, 0, 0, 0, 0x80, kS | kP | kN | kC, 8},
      {"NEG 0", {0xED, 0x44}, 0x00, kC, 0, 0, 0, 0x00, kZ | kN, 8},
      {"RLCA keeps S Z P, clears 5 and 3",
       {0x07},
       0x81,
       kS | kZ | kP | kX | kY | kH | kN,
       0,
       0,
       0,
       0x03,
       kS | kZ | kP | kC,
       4},
      {"SLL B 0x80 has the flags of SLA", {0xCB, 0x30}, 0, 0, 0x8000, 0, 0, 0, kZ | kP | kC, 8},
      {"BIT 7,A set", {0xCB, 0x7F}, 0x80, kC | kX | kY | kZ | kP, 0, 0, 0, 0x80, kS | kH | kC | kX | kY, 8},
      {"BIT 0,A clear", {0xCB, 0x47}, 0x80, 0, 0, 0, 0, 0x80, kZ | kH, 8},
      {"BIT 6,A set gives no S", {0xCB, 0x77}, 0x40, 0, 0, 0, 0, 0x40, kH, 8},
      {"DAA after 0x15 + 0x27", {0xC6, 0x27, 0x27}, 0x15, 0, 0, 0, 0, 0x42, kH | kP, 11},
      {"DAA after 0x99 + 0x01: both adjustments",
       {0xC6, 0x01, 0x27},
       0x99,
       0,
       0,
       0,
       0,
       0x00,
       kZ | kH | kP | kC,
       11},
      {"DAA subtraction 0x10 - 0x01", {0xD6, 0x01, 0x27}, 0x10, 0, 0, 0, 0, 0x09, kP | kN | kH, 11},
      {"DAA keeps bits 5 and 3", {0x27}, 0x00, kX | kY, 0, 0, 0, 0x00, kZ | kP | kX | kY, 4},
      {"ADD HL,BC keeps S Z P and 5/3",
       {0x09},
       0,
       kS | kZ | kP | kX | kY | kN,
       0x0001,
       0x0FFF,
       0,
       0,
       kS | kZ | kP | kX | kY | kH,
       11},
      {"ADC HL,BC overflow", {0xED, 0x4A}, 0, kC | kX, 0x0000, 0x7FFF, 0, 0, kS | kH | kP, 15},
      {"SBC HL,BC zero", {0xED, 0x42}, 0, kC, 0x0000, 0x0001, 0, 0, kZ | kN, 15},
      {"SCF keeps 5 and 3", {0x37}, 0, kX | kH | kN, 0, 0, 0, 0, kX | kC, 4},
      {"CCF moves C to H", {0x3F}, 0, kC, 0, 0, 0, 0, kH, 4},
      {"CPL", {0x2F}, 0x0F, 0, 0, 0, 0, 0xF0, kH | kN, 4},
      {"INC IXH 0x7FFF", {0xDD, 0x24}, 0, 0, 0, 0, 0x7FFF, 0, kS | kH | kP, 9},
      {"RLC (IX+5) 0x80", {0xDD, 0xCB, 0x05, 0x06}, 0, kZ | kS | kP, 0, 0, 0x3000, 0, kC, 23},
      {"RLD", {0xED, 0x6F}, 0x12, kC | kX, 0, 0x3005, 0, 0x18, kC | kP, 18},
  };
  for (const auto& c : cases) {
    TestMachine m;
    for (size_t k = 0; k < c.code.size(); ++k) m.image[k] = c.code[k];
    m.image[0x3005] = 0x80;  // operand of RLC (IX+5) and RLD
    m.set_a(c.a);
    m.set_f(c.f_in);
    z80_context.bc = c.bc;
    z80_context.hl = c.hl;
    z80_context.ix = c.ix;
    z80_exec(c.cycles);  // runs exactly the case's code when its cost is right
    EXPECT_EQ(m.a(), c.a_out) << c.name;
    EXPECT_EQ(m.f(), c.f_out) << c.name;
    EXPECT_EQ(z80_get_elapsed_cycles(1), c.cycles) << c.name;
  }
}

TEST(Z80Flags, IndexResultsAndBlockFlags) {
  {
    TestMachine m;
    m.poke(0, {0xDD, 0x24});
    z80_context.ix = 0x7FFF;
    // Incrementing IXH changes only the high byte: 0x7FFF becomes 0x80FF.
    z80_exec(1);
    EXPECT_EQ(z80_context.ix, 0x80FF);
  }
  {
    TestMachine m;
    m.poke(0, {0xDD, 0xCB, 0x05, 0x06});
    z80_context.ix = 0x3000;
    m.image[0x3005] = 0x80;
    z80_exec(1);
    // RLC rotates bit 7 of 0x80 into bit 0, leaving 0x01 in memory.
    EXPECT_EQ(m.image[0x3005], 0x01);
  }
  {
    TestMachine m;  // SLL sets bit 0
    m.poke(0, {0xCB, 0x30});
    z80_context.bc = 0x8000;
    z80_exec(1);
    // SLL shifts a 1 in: B goes from 0x80 to 0x01.
    EXPECT_EQ(z80_context.bc, 0x0100);
  }
  {
    TestMachine m;  // LDI: P/V tells whether BC is still non-zero; 5 and 3 kept
    m.poke(0, {0xED, 0xA0, 0xED, 0xA0});
    z80_context.bc = 2;
    m.set_f(kX | kH | kN | kC);
    // The first LDI leaves BC at 1, so P/V is set; the second brings BC to 0 and clears it; both
    // clear H and N.
    z80_exec(1);
    EXPECT_EQ(m.f(), kX | kP | kC);
    z80_exec(1);
    EXPECT_EQ(m.f(), kX | kC);
  }
  {
    TestMachine m;  // CPI: S Z H from the compare, N set, C kept, 5 and 3 clear
    m.poke(0, {0xED, 0xA1});
    m.image[0x4000] = 0x01;
    z80_context.hl = 0x4000;
    z80_context.bc = 1;
    m.set_a(0x10);
    m.set_f(kC | kX | kY);
    // 0x10 − 0x01 borrows from bit 4, hence H; the result is neither zero nor negative.
    z80_exec(1);
    EXPECT_EQ(m.f(), kH | kN | kC);
  }
  {
    TestMachine m;  // INI: Z when B reaches 0, N set, the rest kept
    m.poke(0, {0xED, 0xA2});
    z80_context.bc = 0x0110;
    m.set_f(kS | kC | kX);
    z80_exec(1);
    // B goes from 1 to 0, which sets Z.
    EXPECT_EQ(m.f(), kS | kC | kX | kZ | kN);
  }
}

// ---- saved layouts -----------------------------------------------------------------------------

TEST(Z80Layout, ContextAndRunStateOffsets) {
  TestMachine m;
  z80_context.reserved0 = 0x01020304;
  z80_context.interrupt_mode = 2;
  z80_context.halted = 1;
  uint16_t value = 0x1100;
  uint16_t* pairs[] = {&z80_context.af,          &z80_context.bc,         &z80_context.de,  &z80_context.hl,
                       &z80_context.af2,         &z80_context.bc2,        &z80_context.de2, &z80_context.hl2,
                       &z80_context.ix,          &z80_context.iy,         &z80_context.sp,  &z80_context.pc,
                       &z80_context.nmi_address, &z80_context.int_address};
  // value rises by 0x0101 before each store: AF gets 0x1201, BC gets 0x1302, and so on up to PC at
  // 0x1D0C.
  for (auto* p : pairs) *p = value += 0x0101;
  z80_context.i = 0xA5;
  z80_context.r = 0x5A;
  uint8_t saved[70];
  z80_context_save(saved);
  // The 20 pointer bytes are saved as zeros; 32-bit fields are little-endian, so 0x01020304 puts
  // 04 at 20 and 01 at 23.
  for (int k = 0; k < 20; ++k) EXPECT_EQ(saved[k], 0) << "pointer byte " << k;
  EXPECT_EQ(saved[20], 0x04);
  EXPECT_EQ(saved[23], 0x01);
  EXPECT_EQ(saved[28], 2);
  EXPECT_EQ(saved[36], 1);
  EXPECT_EQ(saved[40], 0x01);  // AF low byte (F)
  EXPECT_EQ(saved[41], 0x12);
  EXPECT_EQ(saved[62], uint8_t(z80_context.pc));
  EXPECT_EQ(saved[63], uint8_t(z80_context.pc >> 8));
  EXPECT_EQ(saved[68], 0xA5);
  EXPECT_EQ(saved[69], 0x5A);
  EXPECT_EQ(z80_get_context_size(), 70);

  Z80Context before = z80_context;
  TestMachine fresh;
  uint8_t* live_base = z80_context.base;
  // Loading keeps the fresh machine's live base pointer instead of taking the zeros from the saved
  // bytes.
  z80_context_load(saved);
  EXPECT_EQ(z80_context.base, live_base);
  EXPECT_EQ(z80_context.pc, before.pc);
  EXPECT_EQ(z80_context.hl2, before.hl2);
  EXPECT_EQ(z80_context.int_address, before.int_address);
  EXPECT_EQ(z80_context.r, 0x5A);

  // The first four fields are stored as 32-bit little-endian words at 0, 4, 8 and 12: −5 gives FB
  // FF FF FF, and −0x8000 puts 0x80 in byte 13.
  z80_run_state = {-5, 7, 9, -0x8000, 3, 1, 1, 1, 0};
  uint8_t run[24];
  z80_run_state_save(run);
  EXPECT_EQ(run[0], 0xFB);
  EXPECT_EQ(run[3], 0xFF);
  EXPECT_EQ(run[4], 7);
  EXPECT_EQ(run[8], 9);
  EXPECT_EQ(run[13], 0x80);
  EXPECT_EQ(run[16], 3);
  EXPECT_EQ(run[20], 1);
  EXPECT_EQ(run[23], 0);
  z80_run_state = {};
  z80_run_state_load(run);
  EXPECT_EQ(z80_run_state.target_cycles, -5);
  EXPECT_EQ(z80_run_state.fetch_page_offset, -0x8000);
  EXPECT_EQ(z80_run_state.iff1, 1);
}

TEST(Z80Reset, RegistersAndInterruptState) {
  TestMachine m;
  z80_context.af = z80_context.hl2 = 0x1234;
  z80_context.interrupt_mode = 2;
  z80_context.int_address = 0x100;
  z80_context.reserved1 = 7;
  z80_run_state.iff1 = z80_run_state.irq_line = 1;
  z80_run_state.nmi_nesting = 4;
  z80_run_state.remaining_cycles = -3;
  // Reset clears the registers and the interrupt state, sets IX and IY to 0xFFFF, mode 0 and the
  // two entry addresses, but leaves the cycle counters and the memory base alone.
  z80_reset();
  EXPECT_EQ(z80_context.af, 0);
  EXPECT_EQ(z80_context.hl2, 0);
  EXPECT_EQ(z80_context.ix, 0xFFFF);
  EXPECT_EQ(z80_context.iy, 0xFFFF);
  EXPECT_EQ(z80_context.interrupt_mode, 0u);
  EXPECT_EQ(z80_context.int_address, 0x38);
  EXPECT_EQ(z80_context.nmi_address, 0x66);
  EXPECT_EQ(z80_context.reserved1, 0u);
  EXPECT_EQ(z80_run_state.iff1, 0);
  EXPECT_EQ(z80_run_state.irq_line, 0);
  EXPECT_EQ(z80_run_state.nmi_nesting, 0u);
  EXPECT_EQ(z80_run_state.remaining_cycles, -3);  // counters are left alone
  EXPECT_NE(z80_context.base, nullptr);
}

// ---- idle-skip opcodes -------------------------------------------------------------------------

struct IdleCase {
  const char* name;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> code;  // HALT (0x76) marks where a run goes on
  uint8_t a, f;
  uint16_t stack_top;
  int32_t budget;
  uint16_t pc;
  int32_t elapsed;  // the budget when the slice was ended
};

// Worked cases: ED 05 with NZ costs 12 and skips the byte at 0x1002; with a budget of 20, NOPs at
// 0x1003 and 0x1004 take 8 → 4 → 0 and the exec ends at 0x1005; with a budget of 1 the HALT after
// the skip still runs, so elapsed is 12 + 4 = 16. ED 0A with NZ jumps 25 from 0x1002 to the HALT
// at 0x101B, for 12 + 4.
TEST(Z80IdleSkip, Opcodes) {
  constexpr uint8_t H = 0x76;
  // Each case starts at PC 0x1000 with SP 0x8000 holding stack_top; where the run goes on, it
  // meets a HALT, which ends the exec and adds its 4.
  const IdleCase cases[] = {
      {"ED 00 Z, scratch 0x1F ends",
       {{0x1000, {0xED, 0x01, 0xBF, 0xED, 0x00}}},
       0x3F,
       0,
       0,
       1000,
       0x1005 - 32,
       1000},
      {"ED 00 Z, scratch 0x1E goes on",
       {{0x1000, {0xED, 0x01, 0xBF, 0xED, 0x00}}, {0x1005 - 32, {H}}},
       0x3E,
       0,
       0,
       1000,
       0x1005 - 31,
       7 + 4 + 7 + 4},
      {"ED 00 NZ", {{0x1000, {0xED, 0x00, H}}}, 0, 0, 0, 1000, 0x1003, 11},
      {"ED 01 masks A", {{0x1000, {0xED, 0x01, H}}}, 0xE7, kC, 0, 1000, 0x1003, 11},
      {"ED 02 Z leaves at once", {{0x1000, {0xED, 0x02}}}, 0, kZ, 0, 1000, 0x1002 - 11, 1000},
      {"ED 02 NZ", {{0x1000, {0xED, 0x02, H}}}, 0, 0, 0, 1000, 0x1003, 11},
      {"ED 03 A = 8 goes on", {{0x1000, {0xED, 0x03, 0x08, H}}}, 8, 0, 0, 1000, 0x1004, 11},
      {"ED 03 A != 8 ends", {{0x1000, {0xED, 0x03, 0x08}}}, 5, 0, 0, 1000, 0x1003, 1000},
      {"ED 04 zero returns and ends", {{0x1000, {0xED, 0x04}}}, 0, 0, 0x2345, 1000, 0x2345, 1000},
      {"ED 04 non-zero", {{0x1000, {0xED, 0x04, H}}}, 1, 0, 0, 1000, 0x1003, 13},
      {"ED 05 NZ skips one byte without a budget check",
       {{0x1000, {0xED, 0x05, 0x00, H}}},
       0,
       0,
       0,
       1,
       0x1004,
       16},
      {"ED 05 NZ with budget left checks as usual later",
       {{0x1000, {0xED, 0x05, 0x00, 0x00, 0x00, H}}},
       0,
       0,
       0,
       20,
       0x1005,
       20},
      {"ED 05 Z with 0x015C on the stack ends", {{0x1000, {0xED, 0x05}}}, 0, kZ, 0x015C, 1000, 0x1002, 1000},
      {"ED 05 Z with 0x015D goes on", {{0x1000, {0xED, 0x05, H}}}, 0, kZ, 0x015D, 1000, 0x1003, 11},
      {"ED 06 Z ends", {{0x1000, {0xED, 0x06}}}, 0, kZ, 0, 1000, 0x1002 - 10, 1000},
      {"ED 07 Z jumps and ends", {{0x1000, {0xED, 0x07}}}, 0, kZ, 0, 1000, 0x1E5B, 1000},
      {"ED 07 NZ skips the address byte", {{0x1000, {0xED, 0x07, 0x1E, H}}}, 0, 0, 0, 1000, 0x1004, 14},
      {"ED 08 Z ends", {{0x1000, {0xED, 0x08}}}, 0, kZ, 0, 1000, 0x1002 - 6, 1000},
      {"ED 09 Z ends", {{0x1000, {0xED, 0x09}}}, 0, kZ, 0, 1000, 0x1002 - 27, 1000},
      {"ED 09 Z after ED 0B jumped goes on",
       {{0x1000, {0xED, 0x0B}}, {0x101C, {0xBF, 0xED, 0x09, H}}},
       0,
       0,
       0,
       1000,
       0x1020,
       12 + 4 + 7 + 4},
      {"ED 0A NZ jumps 25", {{0x1000, {0xED, 0x0A}}, {0x1002 + 25, {H}}}, 0, 0, 0, 1000, 0x1002 + 26, 16},
      {"ED 0A Z goes on", {{0x1000, {0xED, 0x0A, H}}}, 0, kZ, 0, 1000, 0x1003, 11},
  };
  // In the ED 00 cases ED 01 (7), CP A (4) and ED 00 (7) take the run to 0x1005 − 32; with scratch
  // 0x1F the slice ends there and the whole 1000 is charged, while with 0x1E the HALT there runs.
  for (const auto& c : cases) {
    TestMachine m;
    for (const auto& [at, bytes] : c.code)
      for (size_t k = 0; k < bytes.size(); ++k) m.image[at + k] = bytes[k];
    z80_context.pc = 0x1000;
    z80_context.sp = 0x8000;
    m.poke(0x8000, {uint8_t(c.stack_top), uint8_t(c.stack_top >> 8)});
    m.set_a(c.a);
    m.set_f(c.f);
    // Every case returns kZ80ExecOk, whether it ends the slice early or runs on.
    EXPECT_EQ(z80_exec(c.budget), kZ80ExecOk) << c.name;
    EXPECT_EQ(z80_context.pc, c.pc) << c.name;
    EXPECT_EQ(z80_get_elapsed_cycles(1), c.elapsed) << c.name;
  }
}

TEST(Z80IdleSkip, FlagsAndScratchLifetime) {
  {
    TestMachine m;  // ED 01: AND 0x1F with the flags of AND
    m.poke(0, {0xED, 0x01});
    m.set_a(0xE7);
    m.set_f(kC | kN);
    z80_exec(1);
    // ED 01 is AND 0x1F: 0xE7 & 0x1F = 0x07, with H set as AND sets it, C and N cleared, and P
    // clear for the odd parity of 0x07.
    EXPECT_EQ(m.a(), 0x07);
    EXPECT_EQ(m.f(), kH);
  }
  {
    TestMachine m;  // ED 04 returns: SP moves on, the fetch page comes from the target
    z80_bank_offsets[1] = 0x4000;
    m.poke(0, {0xED, 0x04});
    z80_context.sp = 0x8000;
    m.poke(0x8000 + 0x4000, {0x00, 0x90});  // pops are unbanked: this is not read
    m.poke(0x8000, {0x00, 0x90});
    // ED 04 pops from plain 0x8000, not through window 1, and returns to 0x9000; the fetch page
    // then takes window 1's offset of 0x4000.
    z80_exec(1000);
    EXPECT_EQ(z80_context.pc, 0x9000);
    EXPECT_EQ(z80_context.sp, 0x8002);
    EXPECT_EQ(z80_run_state.fetch_page_offset, 0x4000);
  }
  {
    TestMachine m;  // the scratch byte starts at 0 in every exec
    m.poke(0x1000, {0xED, 0x0B});
    m.poke(0x101C, {0xBF, 0xED, 0x09});
    z80_context.pc = 0x1000;
    // A budget of 12 covers only ED 0B, which jumps to 0x101C.
    z80_exec(12);
    EXPECT_EQ(z80_context.pc, 0x101C);
    z80_get_elapsed_cycles(1);
    // In a new exec, CP A and ED 09 with Z end the slice as in the "ED 09 Z ends" case (PC 0x101F
    // − 27, the whole 500 charged), unlike the case where ED 0B ran in the same exec.
    z80_exec(500);
    EXPECT_EQ(z80_context.pc, 0x101F - 27);
    EXPECT_EQ(z80_get_elapsed_cycles(1), 500);
  }
}
