// BIOS search order and message boxes; the cheat file.
#include <gtest/gtest.h>

#include <cstring>

#include "board_test_support.h"
#include "platform/headless_platform.h"
#include "tests/support/folder_cases.h"
#include "zip_fixture.h"

using namespace board_test;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t BIOS_BYTES = 0x20000;

class BiosLoading : public ScratchDirectory {
   protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        reset_board(0);
        headless.quiet = true;
        platform_install(&headless);
        fix_store.assign(FIX_TILES_BYTES, 0x33);
        fix_tiles = fix_store.data();
        fix_tiles_active = fix_tiles;
    }
    void TearDown() override {
        platform_install(nullptr);
        fix_tiles = fix_tiles_active = nullptr;
        ScratchDirectory::TearDown();
    }
    // A BIOS image whose first word tells where it came from, and a fix ROM whose first tile's
    // first pixel does.
    static std::vector<uint8_t> bios(uint8_t tag) {
        auto data = pattern(BIOS_BYTES, tag);
        data[0] = tag;
        data[1] = 0;
        return data;
    }
    static std::vector<uint8_t> sfix(uint8_t tag) {
        std::vector<uint8_t> data(BIOS_BYTES, 0);
        data[0x10] = tag & 0x0F;
        return data;
    }
    HeadlessPlatform headless;
    std::vector<uint8_t> fix_store;
};

TEST_F(BiosLoading, CurrentDirectoryBeforeTheRomFolders) {
    fs::create_directory("ROMS");
    write_zip("neogeo.zip", {{"NEO-GEO.ROM", bios(1)}, {"ng-sfix.rom", sfix(1)}});
    write_zip("ROMS/NeoGeo.zip", {{"neo-geo.rom", bios(2)}, {"ng-sfix.rom", sfix(2)}});
    ASSERT_EQ(bios_load(), 1);
    EXPECT_EQ(bios_image[0], 1);
    EXPECT_EQ(fix_store[FIX_TILES_HALF_BYTES], 1);
    EXPECT_EQ(fix_store[0], 0x33);  // the game half is untouched
    EXPECT_EQ(fix_tiles_active, fix_tiles);
    EXPECT_TRUE(headless.message_boxes.empty());
    EXPECT_EQ(bus_read_word(0xC00000), 1u);
}

TEST_F(BiosLoading, PlainBiosAndFixFromTheRomFolder) {
    fs::create_directory("ROMS");
    write_file("Neo-Geo.rom", bios(3));
    write_zip("ROMS/neogeo.zip", {{"ng-sfix.rom", sfix(4)}});
    ASSERT_EQ(bios_load(), 1);
    EXPECT_EQ(bios_image[0], 3);
    EXPECT_EQ(fix_store[FIX_TILES_HALF_BYTES], 4);
    EXPECT_STREQ(zip_path, "ROMS\\neogeo.zip");
}

TEST_F(BiosLoading, SecondFolderAndShortMembersMoveOn) {
    fs::create_directories("alt");
    write_zip("neogeo.zip", {{"neo-geo.rom", pattern(0x8000, 1)}, {"ng-sfix.rom", sfix(1)}});  // short BIOS
    write_zip("alt/neogeo.zip", {{"neo-geo.rom", bios(5)}});
    ASSERT_EQ(bios_load("ROMS\\", "alt\\"), 1);
    EXPECT_EQ(bios_image[0], 5);
    EXPECT_EQ(fix_store[FIX_TILES_HALF_BYTES], 1);
}

// The ROM folders of the search go through the folder rule: "neogeo.zip" is found inside a
// folder given without its final separator, or of 99 characters, and a folder of separators only
// is the current directory, never the root.
TEST_F(BiosLoading, RomFoldersFollowTheFolderRule) {
    for (const auto& row : folder_test::folder_cases(fs::absolute("abs").string())) {
        for (const int k : {0, 1}) {
            SCOPED_TRACE(row.name + (k ? " as the second ROM folder" : " as the first ROM folder"));
            const fs::path folder = row.host.empty() ? fs::path(".") : fs::path(row.host);
            fs::create_directories(folder);
            write_zip((folder / "neogeo.zip").string(), {{"neo-geo.rom", bios(7)}, {"ng-sfix.rom", sfix(7)}});
            bios_image[0] = 0;
            headless.message_boxes.clear();
            EXPECT_EQ(k ? bios_load("ROMS\\", row.given.c_str()) : bios_load(row.given.c_str(), "D:\\"), 1);
            EXPECT_EQ(bios_image[0], 7);
            // The current directory is searched first, under the archive's bare name.
            EXPECT_EQ(std::string(zip_path), (row.host.empty() ? "" : row.held) + "neogeo.zip");
            EXPECT_TRUE(headless.message_boxes.empty());
            for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        }
    }
}

TEST_F(BiosLoading, MessageBoxes) {
    struct Case {
        const char* what;
        bool bios_file, fix_file;
        const char* text;
    };
    const Case cases[] = {
        {"nothing", false, false, "Imposible cargar la Bios del Sistema"},
        {"no fix ROM", true, false, "Imposible cargar la rom Neogeo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless.message_boxes.clear();
        fs::remove("neo-geo.rom");
        if (c.bios_file) write_file("neo-geo.rom", bios(6));
        EXPECT_EQ(bios_load(), 0);
        ASSERT_EQ(headless.message_boxes.size(), 1u);  // the fix ROM is not looked for without a BIOS
        EXPECT_EQ(headless.message_boxes[0].text, c.text);
        EXPECT_EQ(headless.message_boxes[0].caption, "Kolvant Error");
    }
    // A short plain BIOS file is a failure too.
    headless.message_boxes.clear();
    write_file("neo-geo.rom", pattern(100, 1));
    EXPECT_EQ(bios_load(), 0);
    ASSERT_EQ(headless.message_boxes.size(), 1u);
    EXPECT_EQ(headless.message_boxes[0].text, "Imposible cargar la Bios del Sistema");
}

class CheatFile : public ScratchDirectory {
   protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        reset_board(0);
    }
};

TEST_F(CheatFile, BytesBecomeHostOrderWordsOfTheArea) {
    for (uint32_t i = 0; i < BIOS_BYTES / 2; ++i) bios_image[i] = 0xA5A5;
    auto data = pattern(30000, 9);
    data[0] = 0x12;
    data[1] = 0x34;
    write_file("GENIE.GDB", data);
    cheat_load_file();
    cheat_swap_database();
    EXPECT_EQ(bus_read_word(0xC0BD00), 0x1234u);
    // Exactly 21,000 bytes: the last word of the area holds file bytes, the one after is untouched.
    EXPECT_EQ(bus_read_byte(0xC0BD00 + 20999), data[20999]);
    EXPECT_EQ(bus_read_word(0xC0BD00 + 21000), 0xA5A5u);
    EXPECT_EQ(bus_read_word(0xC0BCFE), 0xA5A5u);
}

TEST_F(CheatFile, ShortAndMissingFilesConvertOnlyWhatWasRead) {
    for (uint32_t i = 0; i < BIOS_BYTES / 2; ++i) bios_image[i] = 0x1122;
    write_file("genie.gdb", {0xAB, 0xCD, 0xEF});
    cheat_load_file();
    cheat_swap_database();
    EXPECT_EQ(bus_read_word(0xC0BD00), 0xABCDu);
    EXPECT_EQ(bus_read_byte(0xC0BD02), 0xEFu);
    EXPECT_EQ(bus_read_word(0xC0BD04), 0x1122u);
    fs::remove("genie.gdb");
    cheat_load_file();
    cheat_swap_database();
    EXPECT_EQ(bus_read_word(0xC0BD00), 0xABCDu);
    EXPECT_EQ(bus_read_word(0xC0BD04), 0x1122u);
}

}  // namespace
