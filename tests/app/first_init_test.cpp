// Pieces of the first-run initialisation: colour levels, the backslash glyph, processor
// detection and the menu pacing.
#include "shell_fixture.h"

#include "board/rom_set.h"

#include <cstring>
#include <map>

namespace {

class FirstInitTest : public ShellFixture {};

TEST_F(FirstInitTest, ColourShiftsAndLevelsFor565And555) {
    struct Case {
        uint32_t red, green, blue;
        int32_t shifts[3];
    } cases[] = {
        {0xF800, 0x07E0, 0x001F, {12, 7, 1}},
        {0x7C00, 0x03E0, 0x001F, {11, 6, 1}},
    };
    for (const auto& c : cases) {
        app_compute_colour_levels(c.red, c.green, c.blue);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(colour_shifts[channel], c.shifts[channel]);
            uint32_t mask = channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
            EXPECT_EQ(colour_levels[channel][0] & ~mask, 0u) << "level 0 stays inside the channel";
            EXPECT_EQ(colour_levels[channel][0], 15u << c.shifts[channel]);
            EXPECT_EQ(colour_levels[channel][15], 0u);
            // Each level k is 15 - k placed at the channel's shift, so level 0 is the brightest
            // and level 15 is zero; for 565 red, level 0 is 15 << 12 = 0xF000, the top four of the
            // field's five bits.
            for (int k = 0; k < 16; ++k) EXPECT_EQ(colour_levels[channel][k], (15 - k) << c.shifts[channel]);
        }
    }
    // White of the menu (level 0 of the three channels) in 565: the top four bits of each channel.
    app_compute_colour_levels(0xF800, 0x07E0, 0x001F);
    // 0xF000 | 0x0780 | 0x001E = 0xF79E, with green at 15 << 7 and blue at 15 << 1.
    EXPECT_EQ(colour_levels[0][0] | colour_levels[1][0] | colour_levels[2][0], 0xF79E);
}

TEST_F(FirstInitTest, BackslashGlyphIsTwoPixelsWide) {
    // Filling with 0x55 makes any write outside the patched glyph show up in the neighbouring
    // bytes checked below.
    std::vector<uint8_t> store(kFixTilesBytes, 0x55);
    fix_tiles = store.data();
    app_patch_backslash_glyph();
    // Glyphs take 64 bytes each (8 x 8, one byte per pixel), and glyph 0x5C is counted from offset
    // 0x100000.
    const uint8_t* glyph = store.data() + 0x100000 + 0x5C * 64;
    const char* expect[8] = {
        "........", "XX......", ".XX.....", "..XX....", "...XX...", "....XX..", ".....XX.", "......X.",
    };
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(glyph[row * 8 + column], expect[row][column] == 'X' ? 0xFF : 2) << row << "," << column;
    // The bytes just before and just after the glyph keep the fill, so the patch writes exactly 64
    // bytes.
    EXPECT_EQ(glyph[-1], 0x55);
    EXPECT_EQ(glyph[64], 0x55);
    // Cleared so the global does not keep pointing into the vector once it is freed.
    fix_tiles = nullptr;
}

// A processor as CPUID describes it.
struct FakeCpu {
    bool available;
    uint32_t max_leaf;
    const char* vendor;
    uint32_t family;
    bool mmx;
};
// This is global because fake_cpuid is installed as a plain function and has no other way to reach
// the current case.
FakeCpu fake_cpu;

// Leaf 0 returns the highest leaf and the vendor split across registers 1, 3 and 2. Leaf 1 puts
// the family at bit 8 of register 0 and MMX at bit 23 of register 3. Other leaves return zeros,
// and false stands for no CPUID at all.
bool fake_cpuid(uint32_t leaf, uint32_t registers[4]) {
    if (!fake_cpu.available) return false;
    std::memset(registers, 0, 16);
    if (leaf == 0) {
        registers[0] = fake_cpu.max_leaf;
        std::memcpy(&registers[1], fake_cpu.vendor, 4);
        std::memcpy(&registers[3], fake_cpu.vendor + 4, 4);
        std::memcpy(&registers[2], fake_cpu.vendor + 8, 4);
    } else if (leaf == 1) {
        registers[0] = fake_cpu.family << 8;
        registers[3] = fake_cpu.mmx ? (1u << 23) : 0;
    }
    return true;
}

TEST_F(FirstInitTest, ProcessorDetectionOutcomes) {
    struct Case {
        FakeCpu cpu;
        uint32_t flags;  // video_flags bits 6 and 10
        const char* vendor;
    } cases[] = {
        {{false, 0, "GenuineIntel", 5, true}, 0, ""},
        {{true, 0, "GenuineIntel", 5, true}, 0x400, ""},
        {{true, 1, "GenuineIntel", 5, true}, 0x040, "GenuineIntel"},
        {{true, 1, "GenuineIntel", 6, true}, 0x440, "GenuineIntel"},
        {{true, 1, "AuthenticAMD", 5, true}, 0x440, "AuthenticAMD"},
        {{true, 1, "GenuineIntel", 5, false}, 0x400, "GenuineIntel"},
    };
    cpuid_query = fake_cpuid;
    for (const auto& c : cases) {
        fake_cpu = c.cpu;
        // Both are reset for every case so one outcome cannot carry into the next.
        video_flags = 0;
        std::memset(cpu_vendor, 0, sizeof cpu_vendor);
        app_detect_cpu();
        EXPECT_EQ(video_flags & 0x440, c.flags) << c.cpu.vendor << " family " << c.cpu.family;
        EXPECT_STREQ(cpu_vendor, c.vendor);
    }
}

TEST_F(FirstInitTest, HostProcessorHasMmx) {
    app_detect_cpu();
    // This relies on the machine running the tests reporting MMX and a 12-character vendor.
    EXPECT_TRUE(video_flags & 0x40);
    EXPECT_EQ(std::strlen(cpu_vendor), 12u);
}

}  // namespace
