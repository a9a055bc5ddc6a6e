// The 0.1 ms clock over a fake counter: divisor, wrap of the counter's low 32 bits, the
// millisecond fallback and the once-only start.
#include "common/heap.h"
#include "common/timer.h"
#include "platform/headless_platform.h"

#include <gtest/gtest.h>

namespace {

class TimerTest : public ::testing::Test {
   protected:
    void SetUp() override {
        backend.counter_step_per_read = 0;
        platform_install(&backend);
        timer_reset();
    }
    void TearDown() override {
        timer_reset();
        platform_install(nullptr);
    }
    HeadlessPlatform backend;
};

TEST_F(TimerTest, DivisorIsFrequencyOverTenThousand) {
    struct Case {
        uint64_t frequency, counter;
        uint32_t ticks;
    } cases[] = {
        {3579545, 357 * 10, 10},        // divisor 357: one tick is 357 counts
        {3579545, 357 * 10 + 356, 10},  // truncated
        {10000000, 1000 * 12345, 12345},
        {1000000000, 100000ull * 7, 7},
        {10000, 42, 42},  // divisor 1
        {2000, 42, 42},   // below 10 kHz the divisor would be 0: one tick per count
    };
    for (const auto& c : cases) {
        timer_reset();
        backend.frequency = c.frequency;
        backend.counter = c.counter;
        EXPECT_EQ(timer_init(), 0u);
        EXPECT_EQ(timer_uses_qpc, 1u);
        EXPECT_EQ(timer_frequency, static_cast<uint32_t>(c.frequency));
        EXPECT_EQ(timer_now(), c.ticks) << c.frequency;
    }
}

TEST_F(TimerTest, OnlyTheLowThirtyTwoBitsOfTheCounterCount) {
    backend.frequency = 10000000;
    timer_init();
    backend.counter = 0x1FFFFFFFFull;  // low 32 bits all ones
    uint32_t before = timer_now();
    EXPECT_EQ(before, 0xFFFFFFFFu / 1000);
    backend.counter += 1;  // the low 32 bits wrap to 0
    uint32_t after = timer_now();
    EXPECT_EQ(after, 0u);
    // Users see the clock jump back: a due time far "ahead" of now.
    int32_t d = static_cast<int32_t>(after - before);
    EXPECT_LE(d, -4096);
}

TEST_F(TimerTest, StartsOnceAndKeepsTheFirstChoice) {
    backend.frequency = 3579545;
    frame_period = 167;
    EXPECT_EQ(timer_init(), 0u);
    EXPECT_EQ(frame_period, 166u);
    backend.has_counter = false;
    EXPECT_EQ(timer_init(), 0u);
    EXPECT_EQ(timer_uses_qpc, 1u);
    EXPECT_EQ(timer_frequency, 3579545u);
    EXPECT_EQ(timer_shutdown(), 0u);
    EXPECT_EQ(backend.end_period_calls, 0);
}

TEST_F(TimerTest, MillisecondFallback) {
    backend.has_counter = false;
    backend.milliseconds = 1234;
    EXPECT_EQ(timer_init(), 0u);
    EXPECT_EQ(timer_uses_qpc, 0u);
    EXPECT_EQ(timer_frequency, 1000u);
    EXPECT_EQ(backend.begin_period_calls, 1);
    EXPECT_EQ(timer_now(), 12340u);
    EXPECT_EQ(timer_shutdown(), 1u);
    EXPECT_EQ(backend.end_period_calls, 1);

    timer_reset();
    backend.begin_period_answer = 97;  // 1 ms refused: reported, not fatal
    EXPECT_EQ(timer_init(), 1u);
    EXPECT_EQ(timer_frequency, 1000u);
}

// The pacing of frames that catch nothing up (menu, pause, slot menus): a frame more than
// 0.2 ms early sleeps until it is due, unless the due time lies 409.6 ms or more ahead (the
// clock jumped); in every case the next frame is due one period after the end.
TEST_F(TimerTest, FramePacingSleepsUntilTheFrameIsDue) {
    backend.counter_step_per_read = 100;  // each read of the clock is 0.01 ms later
    timer_init();
    struct Case {
        int32_t due_in;  // frame_clock - now, ticks
        bool waits;
    } cases[] = {
        {-50, false}, {0, false},   {2, false},    {3, true},
        {100, true},  {4095, true}, {4096, false}, {100000, false},
    };
    for (const auto& c : cases) {
        const uint32_t start = timer_now();
        frame_clock = start + static_cast<uint32_t>(c.due_in);
        const uint32_t due = frame_clock;
        const uint64_t slept = backend.slept_us;
        timer_pace_frame();
        const uint32_t now = timer_now();
        if (c.waits) {
            EXPECT_GE(static_cast<int32_t>(now - due), 0) << c.due_in;
            EXPECT_LE(static_cast<int32_t>(now - due), 1) << c.due_in;
            // Slept for all of the wait but the tick that the clock reads themselves took.
            EXPECT_GE(backend.slept_us - slept + 100, static_cast<uint64_t>(c.due_in) * 100) << c.due_in;
        } else {
            EXPECT_LT(static_cast<int32_t>(now - start), 10) << c.due_in;
            EXPECT_EQ(backend.slept_us, slept) << c.due_in;
        }
        EXPECT_LE(static_cast<int32_t>(frame_clock - (now + frame_period)), 0);
        EXPECT_GE(static_cast<int32_t>(frame_clock - (now + frame_period)), -2);
    }
}

// The millisecond clock counts in steps of 10 ticks; a wait still ends on time.
TEST_F(TimerTest, WaitOnTheMillisecondClock) {
    backend.has_counter = false;
    timer_init();
    const uint32_t start = timer_now();
    EXPECT_GE(timer_wait_until(start + 25), 0);
    EXPECT_EQ(timer_now(), start + 30);
    EXPECT_LE(timer_wait_until(start + 30 + 4096), -4096);  // a jump: no wait
    EXPECT_EQ(timer_now(), start + 30);
}

TEST(Heap, AllocatesAndIgnoresNull) {
    void* block = mem_alloc(4096);
    ASSERT_NE(block, nullptr);
    static_cast<uint8_t*>(block)[4095] = 1;
    mem_free(block);
    mem_free(nullptr);
    void* empty = mem_alloc(0);
    EXPECT_NE(empty, nullptr);
    mem_free(empty);
}

}  // namespace

namespace {

// The failure seam the out-of-memory tests use: only the chosen allocation fails.
TEST(Heap, ChosenAllocationFailsAndTheOthersSucceed) {
    struct Case {
        uint32_t countdown;
        int failing;  // index of the allocation that fails, -1 none
    } cases[] = {{0, -1}, {1, 0}, {3, 2}, {6, -1}};
    for (const auto& c : cases) {
        const int64_t live = mem_live_blocks();
        mem_fail_allocation(c.countdown);
        void* blocks[5];
        for (int i = 0; i < 5; ++i) {
            blocks[i] = mem_alloc(16);
            EXPECT_EQ(blocks[i] == nullptr, i == c.failing) << c.countdown << " allocation " << i;
        }
        EXPECT_EQ(mem_live_blocks(), live + (c.failing < 0 ? 5 : 4)) << c.countdown;
        for (void* block : blocks) mem_free(block);
        EXPECT_EQ(mem_live_blocks(), live) << c.countdown;
        mem_fail_allocation(0);
    }
}

}  // namespace
