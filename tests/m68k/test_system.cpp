// Whole assembled programs run across many slices with interrupts between them: a carry chain
// that must survive every interrupt entry and RTE (nested ones included), a round trip through
// user state with traps and a privilege violation, and a wait loop built on an idle twin.
#include "asm_case.h"

#include <gtest/gtest.h>

namespace {

using namespace m68k_test;

class M68kSystem : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_machine();
        load_asm_fixture("system");
        m68k_irq_count = 0;
        m68k_idle_flag = 0;
        m68k_reset();
    }
    static uint32_t at(const char* name) { return label("system", name); }
};

TEST_F(M68kSystem, CarryChainSurvivesInterruptsAnywhere) {
    EXPECT_EQ(m68k_context.pc, at("carry_main"));
    int slices = 0;
    while (!(m68k_context.stopped && (m68k_context.d[7] & 0xFFFF) == 0xFFFF) && slices < 100000) {
        // Slice lengths that vary, so interrupts land on every instruction; long enough that
        // the handlers (about 100 cycles with the entry) do not pile up, as the mask is not raised.
        m68k_execute(137 + slices % 5);
        ++slices;
        m68k_interrupt(1);
        if (slices % 7 == 0) m68k_interrupt(2);  // nested: taken inside the level-1 handler
        if (slices % 11 == 0) m68k_interrupt(1);
    }
    // Let the last handlers finish.
    for (int i = 0; i < 10 && !m68k_context.stopped; ++i) m68k_execute(100);
    ASSERT_TRUE(m68k_context.stopped);
    EXPECT_NE(m68k_context.d[6], 0xBAD0BAD0u) << "unexpected exception";

    uint32_t d2 = 0, d4 = 0;
    for (int i = 0; i < 10000; ++i) {
        const uint64_t sum = uint64_t(d2) + 0x9E3779B9u;
        d2 = uint32_t(sum);
        d4 = d4 + 3 + uint32_t(sum >> 32);
    }
    EXPECT_EQ(m68k_context.d[2], d2);
    EXPECT_EQ(m68k_context.d[4], d4);
    EXPECT_EQ(peek32(0x100000) + peek32(0x100004), m68k_irq_count);  // every handler ran to its RTE
    EXPECT_GT(m68k_irq_count, 1000u);
    EXPECT_EQ(m68k_context.a[7], 0x1F0000u);
}

TEST_F(M68kSystem, UserStateRoundTrip) {
    m68k_context.pc = at("user_entry");
    for (int i = 0; i < 100 && m68k_context.pc != at("user_done"); ++i) m68k_execute(20);
    ASSERT_EQ(m68k_context.pc, at("user_done"));
    EXPECT_EQ(peek32(0x100008), 2u);  // traps
    EXPECT_EQ(peek32(0x10000C), 1u);  // privilege violations
    EXPECT_EQ(m68k_context.d[5], 0x1E0000u - 4);
    EXPECT_EQ(m68k_context.d[4], 0x12345678u);
    EXPECT_EQ(m68k_context.sr & 0x2000, 0);
    EXPECT_EQ(m68k_context.a[7], 0x1E0000u);
    EXPECT_EQ(m68k_context.other_sp, 0x1F0000u);
    EXPECT_NE(m68k_context.d[6], 0xBAD0BAD0u);
}

TEST_F(M68kSystem, IdleWaitLoopEndsEachFrameEarly) {
    m68k_context.pc = at("idle_main");
    int frames = 0, idle_frames = 0, slices = 0;
    while (m68k_context.pc != at("idle_done") && frames < 20) {
        m68k_idle_flag = 0;
        for (int s = 0; s < 256 && !m68k_idle_flag && m68k_context.pc != at("idle_done"); ++s) {
            m68k_execute(768);
            ++slices;
        }
        idle_frames += m68k_idle_flag == 0xFF;
        if (m68k_context.pc == at("idle_done")) break;
        m68k_interrupt(1);
        ++frames;
    }
    EXPECT_EQ(m68k_context.pc, at("idle_done"));
    EXPECT_EQ(m68k_context.d[0], 5u);
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(idle_frames, 5);
    EXPECT_LE(slices, 12);  // one slice per waiting frame (two for the first), not 256
}

}  // namespace
