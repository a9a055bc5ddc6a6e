// Random words run as code, from an exactly sized fetch buffer, with random registers and
// interrupts between slices: whatever the words decode to, every exit must be one of the three
// kinds, the reported host position must name the PC's own word, and nothing may be read
// outside the buffer (the sanitizer build checks that part).
#include "test_bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace m68k_test;

constexpr uint32_t kFirst = 0x40000, kSize = 0x1000;

TEST(M68kRobustness, RandomCodeKeepsEveryExitWellFormed) {
    reset_machine();
    std::mt19937 rng(1985);
    std::vector<uint8_t> storage(kSize);
    // The buffer, and the upper half of the test memory; the regions do not overlap (a relative
    // branch or straight-line run stays in the region it started in, so overlapping regions
    // would show different bytes for one address).
    std::vector<uint8_t> upper(0x100000);
    const FetchRegion regions[] = {{kFirst, kFirst + kSize - 1, storage.data()},
                                   {0x100000, 0x1FFFFF, upper.data()},
                                   {kRegionListEnd, 0, nullptr}};
    for (uint32_t v = 0; v < 256; ++v) poke32(v * 4, kFirst + (rng() % kSize));
    int unhandled = 0, misses = 0, done = 0;
    testing::internal::CaptureStderr();  // the core reports each unhandled address once
    for (int program = 0; program < 300; ++program) {
        for (auto& b : storage) b = uint8_t(rng());
        M68kContext& c = m68k_context;
        c.fetch_regions = regions;
        for (int r = 0; r < 8; ++r) {
            c.d[r] = rng();
            c.a[r] = rng() % 3 == 0 ? rng() : 0x100000 + (rng() % 0x80000);
        }
        c.a[7] = kStackTop - (rng() % 0x1000) * 2;
        c.other_sp = kStackTop - 0x20000;
        c.sr = uint16_t(0x2000 | (rng() & 0x071F));
        c.pc = kFirst + (rng() % kSize);
        c.stopped = 0;
        for (int slice = 0; slice < 60; ++slice) {
            const int32_t cycles = 50 + int32_t(rng() % 700);
            const uint32_t result = m68k_execute(cycles);
            c.stopped = 0;
            if (m68k_last_host_pc.valid() && (c.pc & 1) == 0) {
                uint16_t w;
                std::memcpy(&w, m68k_last_host_pc.word_at(0), 2);
                EXPECT_EQ(uint32_t(w), m68k_fetch_word(c.pc))
                    << std::hex << "pc " << c.pc << " offset " << m68k_last_host_pc.offset << " size "
                    << m68k_last_host_pc.size << " in buffer "
                    << (m68k_last_host_pc.storage == storage.data()) << " result " << result;
            }
            if (result == kM68kSliceDone) {
                ++done;
                EXPECT_LE(c.cycle_balance, 0);
            } else if (result == kM68kFetchMiss) {
                ++misses;
                EXPECT_FALSE(m68k_last_host_pc.valid());
                c.pc = kFirst + (rng() % kSize);  // the frame driver's recovery, roughly
            } else {
                ++unhandled;
                ASSERT_LE(result, 0xFFFFFFu);
                EXPECT_EQ(result, c.pc & 0xFFFFFF);
                EXPECT_GT(c.cycle_balance, 0);
                c.pc += 2;  // step over it, as a debugger would
            }
            if (rng() % 4 == 0) m68k_interrupt(rng() % 8);
            c.cycle_balance = 0;
        }
    }
    m68k_context.fetch_regions = fetch_regions();
    testing::internal::GetCapturedStderr();
    // The mix really exercised all three exits.
    EXPECT_GT(done, 100);
    EXPECT_GT(misses, 10);
    EXPECT_GT(unhandled, 10);
}

}  // namespace
