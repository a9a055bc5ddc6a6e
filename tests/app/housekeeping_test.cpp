// Per-frame housekeeping: auto-animation counters and idle-loop rewriting on small images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/housekeeping.h"
#include "board/board.h"
#include "m68k/m68k.h"

namespace {

// A small image of host-order 16-bit words.
struct Image {
    std::vector<uint8_t> bytes;
    explicit Image(std::vector<uint16_t> words) : bytes(words.size() * 2) {
        std::memcpy(bytes.data(), words.data(), bytes.size());
    }
    uint16_t word(size_t index) const {
        uint16_t w;
        std::memcpy(&w, &bytes[index * 2], 2);
        return w;
    }
    // Runs `frames` frame ends with the PC on word `index`.
    void end_frames_at(size_t index, int frames) {
        for (int i = 0; i < frames; ++i) housekeeping_idle_rewrite(bytes.data(), bytes.size(), index * 2);
    }
};

class HousekeepingTest : public ::testing::Test {
   protected:
    void SetUp() override {
        idle_patch_pc = 0;
        idle_patch_frames = 0;
    }
};

TEST_F(HousekeepingTest, ShortBranchRewrittenInTheSeventhFrame) {
    Image image({0x4E71, 0x60FE, 0x4E71});
    image.end_frames_at(1, 6);
    EXPECT_EQ(image.word(1), 0x60FE);
    image.end_frames_at(1, 1);
    EXPECT_EQ(image.word(1), 0xA0FE);
    image.end_frames_at(1, 5);  // the rewritten word no longer matches
    EXPECT_EQ(image.word(1), 0xA0FE);
}

TEST_F(HousekeepingTest, WhichBranchesAreRewritten) {
    struct Case {
        uint16_t w0, w1;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x66FA, 0x4E71, 0xA6FA},                            // BNE.S -6
        {0x66F8, 0x4E71, 0xA6F8},                            // -8, the farthest short branch back
        {0x66F6, 0x4E71, 0x66F6},                            // -10: too far
        {0x6700, 0xFFF8, 0xA700},                            // BEQ.W -8
        {0x6700, 0xFFF6, 0x6700}, {0x6F00, 0xFFFE, 0xAF00},  // BLE.W
        {0x6010, 0xFFF8, 0x6010},  // a short forward branch followed by a look-alike word
        {0x4A39, 0xFFFE, 0x4A39},  // TST: not a branch
        {0x70FE, 0x4E71, 0x70FE},  // MOVEQ: high byte 0x70
        {0x5FFE, 0x4E71, 0x5FFE},
    };
    for (const Case& c : cases) {
        idle_patch_pc = 0;
        idle_patch_frames = 0;
        Image image({0x4E71, c.w0, c.w1});
        image.end_frames_at(1, 7);
        EXPECT_EQ(image.word(1), c.expected) << std::hex << c.w0 << " " << c.w1;
        EXPECT_EQ(image.word(2), c.w1);
    }
}

TEST_F(HousekeepingTest, DelayLoopReturnsAtOnceOnEitherWord) {
    Image on_subq({0x4E71, 0x5380, 0x64FC, 0x4E75});
    on_subq.end_frames_at(1, 1);
    EXPECT_EQ(on_subq.word(1), 0x4E75);
    EXPECT_EQ(on_subq.word(2), 0x64FC);

    Image on_bcc({0x4E71, 0x5380, 0x64FC, 0x4E75});
    on_bcc.end_frames_at(2, 1);
    EXPECT_EQ(on_bcc.word(1), 0x5380);
    EXPECT_EQ(on_bcc.word(2), 0x4E75);
    EXPECT_EQ(idle_patch_frames, 0u);
    EXPECT_EQ(idle_patch_pc, 0u);  // the tracking is not touched
}

TEST_F(HousekeepingTest, FirstAndLastWordOfTheImage) {
    // The delay-loop test reads the word before and after; at the image edges those words do not exist.
    Image first({0x64FC, 0x5380});
    first.end_frames_at(0, 7);
    EXPECT_EQ(first.word(0), 0xA4FC);  // no SUBQ before it inside the image: an ordinary short branch
    Image last({0x5380, 0x64FC});
    last.end_frames_at(1, 1);
    EXPECT_EQ(last.word(1), 0x4E75);
    Image last_branch({0x4E71, 0x6700});
    last_branch.end_frames_at(1, 7);  // a word-displacement branch whose extension lies past the end
    EXPECT_EQ(last_branch.word(1), 0x6700);
    Image first_branch({0x60FE, 0x4E71});
    first_branch.end_frames_at(0, 7);
    EXPECT_EQ(first_branch.word(0), 0xA0FE);
}

TEST_F(HousekeepingTest, PositionsOutsideTheImageChangeNothing) {
    Image image({0x60FE, 0x60FE});
    for (size_t offset : {size_t(4), size_t(3), size_t(1), size_t(1000)})
        for (int i = 0; i < 8; ++i) housekeeping_idle_rewrite(image.bytes.data(), image.bytes.size(), offset);
    EXPECT_EQ(image.word(0), 0x60FE);
    EXPECT_EQ(image.word(1), 0x60FE);
    for (int i = 0; i < 8; ++i) housekeeping_idle_rewrite(nullptr, 0, 0);
    EXPECT_EQ(idle_patch_frames, 0u);
}

TEST_F(HousekeepingTest, AFrameEndingElsewhereRestartsTheCount) {
    Image image({0x60FE, 0x4E71, 0x60FE});
    image.end_frames_at(0, 6);
    image.end_frames_at(2, 1);
    image.end_frames_at(0, 6);
    EXPECT_EQ(image.word(0), 0x60FE);
    image.end_frames_at(0, 1);
    EXPECT_EQ(image.word(0), 0xA0FE);
}

TEST(HousekeepingAnimation, CountersStepEveryAnimSpeedFrames) {
    anim_speed = 4;
    anim_counter8 = 0;
    anim_counter12 = 0;
    anim_frame_count = 0;
    std::string c8, c12;
    for (int frame = 0; frame < 4 * 13; ++frame) {
        housekeeping_animation_step();
        if (frame % 4 == 0) {
            c8 += char('0' + anim_counter8);
            c12 += char('a' + anim_counter12);
        }
    }
    // Steps at the 4th, 8th, ... frame: sampled at frames 0, 4, 8 ... the counters read 0, 1, 2 ...
    EXPECT_EQ(c8, "0123456781234");
    EXPECT_EQ(c12, "abcdefghijkla");

    for (uint8_t speed : {uint8_t(0), uint8_t(1)}) {
        anim_speed = speed;
        anim_counter8 = 1;
        anim_frame_count = 0;
        housekeeping_animation_step();
        housekeeping_animation_step();
        EXPECT_EQ(anim_counter8, speed == 0 ? 3 : 2) << int(speed);
    }
}

}  // namespace

namespace {

// The frame's host position is used only when it lies in one of the live fetch regions' images.
TEST(HousekeepingFrame, RewritesOnlyInsideAFetchRegion) {
    std::vector<uint8_t> rom(0x100, 0);
    const uint16_t bra_self = 0x60FE;
    std::memcpy(&rom[0x40], &bra_self, 2);
    std::vector<uint8_t> stray = rom;  // the same bytes, but no region maps them
    FetchRegion regions[2] = {{0x000000, 0x0000FF, rom.data()}, {kRegionListEnd, kRegionListEnd, nullptr}};
    const FetchRegion* saved_regions = m68k_context.fetch_regions;
    const M68kHostPosition saved_pc = m68k_last_host_pc;
    m68k_context.fetch_regions = regions;
    idle_patch_pc = 0;
    idle_patch_frames = 0;

    m68k_last_host_pc = {stray.data(), uint32_t(stray.size()), 0x40};
    for (int i = 0; i < 8; ++i) emu_frame_housekeeping();
    EXPECT_EQ(stray[0x41], 0x60);

    m68k_last_host_pc = {rom.data(), 0x80, 0x40};  // right storage, wrong size: not that region
    for (int i = 0; i < 8; ++i) emu_frame_housekeeping();
    EXPECT_EQ(rom[0x41], 0x60);

    m68k_last_host_pc = {rom.data(), uint32_t(rom.size()), 0x40};
    for (int i = 0; i < 7; ++i) emu_frame_housekeeping();
    EXPECT_EQ(rom[0x41], 0xA0);

    m68k_context.fetch_regions = saved_regions;
    m68k_last_host_pc = saved_pc;
}

}  // namespace
