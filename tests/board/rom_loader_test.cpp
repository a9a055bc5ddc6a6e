// ROM file access and set loading from zip fixtures (both naming schemes, mixed-case member
// names, stored and deflated members, damaged members, truncated archives) and plain files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "board_test_support.h"
#include "common/message_log.h"
#include "zip_fixture.h"

extern uint32_t sound_enabled;

using namespace board_test;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t KB = 1024;
constexpr uint32_t MB = 0x100000;

class RomLoading : public ScratchDirectory {
   protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        reset_board();
        rom_free_buffers();
        fix_store.assign(FIX_TILES_BYTES, 0x33);
        fix_tiles = fix_store.data();
        fix_tiles_active = fix_tiles;
        sound_enabled = 1;
        log_clear();
        zip_path[0] = '\0';
    }
    void TearDown() override {
        rom_free_buffers();
        fix_tiles = fix_tiles_active = nullptr;
        sound_enabled = 1;
        ScratchDirectory::TearDown();
    }
    int probe(const std::string& path) {
        std::vector<char> buffer(path.begin(), path.end());
        buffer.push_back('\0');
        return rom_probe_zip(buffer.data());
    }
    std::string last_log() {
        return message_log.log_count ? message_log.log_lines[message_log.log_count - 1] : "";
    }
    std::vector<uint8_t> fix_store;
};

std::vector<uint8_t> zeros(size_t size) { return std::vector<uint8_t>(size, 0); }

// A sprite member whose tile `tile` of chunk `chunk` carries plane bit 0 of pixel 0 in the
// byte pair of the member's first plane (decoded: 0x10 for an odd member, 0x40 for an even one).
std::vector<uint8_t> sprite_member(size_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> marks) {
    std::vector<uint8_t> data(size, 0);
    for (auto [chunk, tile] : marks) data[chunk * 0x80000 + tile * 64 + 0x20] = 0x01;
    return data;
}

TEST_F(RomLoading, ChunkStreamsReadMembersInStepAndFindMixedCaseNames) {
    fs::create_directory("ROMS");
    const auto big = pattern(MB, 1), other = pattern(300 * KB, 2);
    write_zip("ROMS/Set.ZIP", {{"MSLUGC1.ROM", big}, {"mslugc2.rom", other, ZipMember::stored}});
    std::snprintf(zip_path, sizeof zip_path, "%s", "roms\\set.zip");
    EXPECT_EQ(rom_file_size("mslugc1.rom"), MB);
    EXPECT_EQ(rom_file_size("MSLUGC2.ROM"), 300 * KB);
    EXPECT_EQ(rom_file_size("mslugc3.rom"), 0u);
    std::vector<uint8_t> half(0x80000);
    // Offsets are not used for members: they are read in sequence.
    ASSERT_EQ(rom_file_read_chunk("mslugc1.rom", half.data(), 0x12345, 0x80000, 1), 0x80000);
    EXPECT_EQ(0, std::memcmp(half.data(), big.data(), 0x80000));
    ASSERT_EQ(rom_file_read_chunk2("mslugc2.rom", half.data(), 0, 0x80000, 1),
              static_cast<int32_t>(300 * KB));
    EXPECT_EQ(0, std::memcmp(half.data(), other.data(), 300 * KB));
    EXPECT_EQ(half[300 * KB], 0);  // the rest of the chunk is zero-filled
    ASSERT_EQ(rom_file_read_chunk("mslugc1.rom", half.data(), 0, 0x80000, 0), 0x80000);
    EXPECT_EQ(0, std::memcmp(half.data(), big.data() + 0x80000, 0x80000));
    // Stream 2 was left open at its member's end; a read of another member opens that member.
    ASSERT_EQ(rom_file_read_chunk2("mslugc1.rom", half.data(), 0, 0x80000, 0), 0x80000);
    EXPECT_EQ(0, std::memcmp(half.data(), big.data(), 0x80000));
    // Missing member: -1, and the stream stays closed (the next read starts afresh).
    EXPECT_EQ(rom_file_read_chunk("nothere.rom", half.data(), 0, 0x80000, 1), -1);
    ASSERT_EQ(rom_file_read_chunk("mslugc1.rom", half.data(), 0, 0x80000, 0), 0x80000);
    EXPECT_EQ(half[7], big[7]);
    // Whole reads are bounded by the destination.
    std::vector<uint8_t> small(1000);
    EXPECT_EQ(rom_file_read_whole("MSLUGC1.rom", small.data(), 1000), 1000u);
    EXPECT_EQ(0, std::memcmp(small.data(), big.data(), 1000));
    EXPECT_EQ(rom_file_read_whole("absent.rom", small.data(), 1000), 0u);
    // A missing archive.
    std::snprintf(zip_path, sizeof zip_path, "%s", "roms\\none.zip");
    EXPECT_EQ(rom_file_size("mslugc1.rom"), 0u);
    EXPECT_EQ(rom_file_read_chunk("mslugc1.rom", half.data(), 0, 16, 0), -1);
}

// A zip's directory is read once and remembered; look-ups find what minizip's own look-up
// finds (the first match in directory order), and an archive rewritten under the same name is
// never read as another member, even when its size and time are unchanged; one whose time
// alone changed is read again.
TEST_F(RomLoading, RememberedDirectoryFollowsTheArchive) {
    const auto one = pattern(4000, 5), two = pattern(4000, 6), three = pattern(4000, 7);
    write_zip("d.zip", {{"Dup.rom", one, ZipMember::stored},
                        {"DUP.ROM", two, ZipMember::stored},
                        {std::string(256, 'n'), three, ZipMember::stored}});
    std::snprintf(zip_path, sizeof zip_path, "%s", "d.zip");
    std::vector<uint8_t> buffer(4000);
    ASSERT_EQ(rom_file_read_whole("dup.rom", buffer.data(), 4000), 4000u);
    EXPECT_TRUE(buffer == one);
    EXPECT_EQ(rom_file_size(std::string(255, 'n').c_str()), 0u);  // names are compared whole

    write_zip("s.zip", {{"Dup.rom", one, ZipMember::stored}, {"Abc.rom", two, ZipMember::stored}});
    std::snprintf(zip_path, sizeof zip_path, "%s", "s.zip");
    ASSERT_EQ(rom_file_read_whole("dup.rom", buffer.data(), 4000), 4000u);
    EXPECT_TRUE(buffer == one);
    // The same names in swapped places, the same size, and the time put back.
    const auto bytes = fs::file_size("s.zip");
    const auto written = fs::last_write_time("s.zip");
    write_zip("s.zip", {{"Abc.rom", three, ZipMember::stored}, {"Dup.rom", two, ZipMember::stored}});
    ASSERT_EQ(fs::file_size("s.zip"), bytes);
    fs::last_write_time("s.zip", written);
    ASSERT_EQ(rom_file_read_whole("dup.rom", buffer.data(), 4000), 4000u);
    EXPECT_TRUE(buffer == two);
    ASSERT_EQ(rom_file_read_chunk("abc.rom", buffer.data(), 0, 4000, 0), 4000);
    EXPECT_TRUE(buffer == three);
    rom_file_close_streams();

    // Replaced while the program runs by an archive of another size (time put back again): the
    // sizes and members come from the new archive, not from the directory read before.
    const auto longer = pattern(6000, 8), added = pattern(3000, 9);
    write_zip("s.zip", {{"Dup.rom", longer, ZipMember::stored}, {"New.rom", added, ZipMember::stored}});
    ASSERT_NE(fs::file_size("s.zip"), bytes);
    fs::last_write_time("s.zip", written);
    EXPECT_EQ(rom_file_size("dup.rom"), 6000u);
    EXPECT_EQ(rom_file_size("new.rom"), 3000u);
    EXPECT_EQ(rom_file_size("abc.rom"), 0u);
    std::vector<uint8_t> whole(6000);
    ASSERT_EQ(rom_file_read_whole("new.rom", whole.data(), 6000), 3000u);
    EXPECT_TRUE(std::equal(added.begin(), added.end(), whole.begin()));
    ASSERT_EQ(rom_file_read_whole("dup.rom", whole.data(), 6000), 6000u);
    EXPECT_TRUE(whole == longer);

    // Rewritten at the same size with the same names, whose members now have other sizes: only
    // the time tells the archive changed, and the sizes come from the new directory.
    const auto replaced_bytes = fs::file_size("s.zip");
    write_zip("s.zip", {{"Dup.rom", pattern(4000, 10), ZipMember::stored},
                        {"New.rom", pattern(5000, 11), ZipMember::stored}});
    ASSERT_EQ(fs::file_size("s.zip"), replaced_bytes);
    fs::last_write_time("s.zip", written + std::chrono::hours(1));
    EXPECT_EQ(rom_file_size("dup.rom"), 4000u);
    EXPECT_EQ(rom_file_size("new.rom"), 5000u);
}

TEST_F(RomLoading, PlainFileChunksUseTheOffset) {
    const auto data = pattern(MB, 3);
    write_file("Game.Bin", data);
    std::vector<uint8_t> half(0x80000);
    EXPECT_EQ(rom_file_size("game.bin"), MB);
    ASSERT_EQ(rom_file_read_chunk("game.bin", half.data(), 0x80000, 0x80000, 1), 0x80000);
    EXPECT_EQ(0, std::memcmp(half.data(), data.data() + 0x80000, 0x80000));
    ASSERT_EQ(rom_file_read_chunk2("GAME.BIN", half.data(), 0xC0000, 0x80000, 0), 0x40000);
    EXPECT_EQ(half[0x40000], 0);
    EXPECT_EQ(rom_file_read_chunk("missing.bin", half.data(), 0, 16, 0), -1);
}

TEST_F(RomLoading, DamagedMembers) {
    const auto data = pattern(0x80000, 4);
    write_zip("d.zip", {{"crc1.rom", data, ZipMember::wrong_crc},
                        {"crc2.rom", data, ZipMember::wrong_crc},
                        {"short.rom", data, ZipMember::short_data}});
    std::snprintf(zip_path, sizeof zip_path, "%s", "d.zip");
    std::vector<uint8_t> buffer(0x80000 + 0x1000);
    // A CRC mismatch is reported on stream 1 once, when the member is closed, and the data stays.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom_file_read_chunk("crc1.rom", buffer.data(), 0, 0x40000, 1), 0x40000);
    EXPECT_EQ(rom_file_read_chunk("crc1.rom", buffer.data(), 0, 0x40000, 0), 0x40000);
    EXPECT_EQ(rom_file_read_chunk2("crc2.rom", buffer.data(), 0, 0x80000, 0), 0x80000);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CRC-Failure Encountered! Continuing...\n");
    // The whole-file read reports a mismatch the same way, and delivers the member as read.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(rom_file_read_whole("crc2.rom", buffer.data(), static_cast<uint32_t>(buffer.size())), 0x80000u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CRC-Failure Encountered! Continuing...\n");
    EXPECT_EQ(0, std::memcmp(buffer.data(), data.data(), data.size()));
    // A member whose data ends before its stated size is a failure on every path.
    EXPECT_EQ(rom_file_read_chunk("short.rom", buffer.data(), 0, static_cast<uint32_t>(buffer.size()), 0),
              -1);
    EXPECT_EQ(rom_file_read_chunk2("short.rom", buffer.data(), 0, static_cast<uint32_t>(buffer.size()), 0),
              -1);
    EXPECT_EQ(rom_file_read_whole("short.rom", buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
}

TEST_F(RomLoading, ProbeBothSchemesAndBadArchives) {
    fs::create_directory("ROMS");
    write_zip("ROMS/MSLUG.ZIP", {{"readme.txt", {1, 2}}, {"MSLUGP1.ROM", zeros(16)}});
    write_zip("ROMS/old.zip", {{"N046001A.038", zeros(16)}, {"n046001a.378", zeros(16)}});
    write_zip("ROMS/noprog.zip", {{"mslugc1.rom", zeros(16)}});
    write_zip("ROMS/cut.zip", {{"xp1.rom", pattern(20000, 1)}});
    fs::resize_file("ROMS/cut.zip", fs::file_size("ROMS/cut.zip") / 2);

    ASSERT_EQ(probe("ROMS\\mslug.zip"), 1);
    EXPECT_STREQ(zip_path, "ROMS\\mslug.zip");  // opened as given; only game_name is lower case
    EXPECT_STREQ(game_name, "mslug");
    EXPECT_STREQ(file_prefix, "MSLUG");
    EXPECT_EQ(rom_set.old_naming, 0u);
    ASSERT_EQ(probe("roms\\OLD.zip"), 1);
    EXPECT_STREQ(file_prefix, "N046001");
    EXPECT_STREQ(game_name, "old");
    EXPECT_EQ(rom_set.old_naming, 1u);

    const struct {
        const char* path;
        const char* game_name_after;  // null: the name is refused and keeps its value
    } failures[] = {
        {"roms\\noprog.zip", "noprog"},
        {"roms\\missing.zip", "missing"},
        {"roms\\cut.zip", "cut"},
        {"roms\\.zip", nullptr},
        {"roms\\a\x01"
         "b.zip",
         nullptr},
        {"roms\\...zip", nullptr},
    };
    for (const auto& f : failures) {
        std::snprintf(game_name, sizeof game_name, "%s", "before");
        EXPECT_EQ(probe(f.path), 0) << f.path;
        EXPECT_STREQ(zip_path, "");
        EXPECT_STREQ(game_name, f.game_name_after ? f.game_name_after : "before") << f.path;
    }
    EXPECT_EQ(probe(std::string(300, 'x') + ".zip"), 0);
}

TEST_F(RomLoading, NewSchemeSetFromZip) {
    fs::create_directory("ROMS");
    const auto p1 = pattern(512 * KB, 1), p2 = pattern(MB, 2), p3 = pattern(256 * KB, 6);
    const auto m1 = pattern(128 * KB, 3), v1 = pattern(256 * KB, 4), v2 = pattern(128 * KB, 5);
    auto s1 = zeros(128 * KB);
    s1[0x10] = 0x21;
    write_zip("ROMS/MSLUG.ZIP", {{"MSLUGP1.ROM", p1},
                                 {"mslugp2.rom", p2, ZipMember::stored},
                                 {"MslugP3.Rom", p3},
                                 {"MslugM1.rom", m1},
                                 {"MSLUGS1.ROM", s1},
                                 {"MSLUGC1.ROM", sprite_member(768 * KB, {{0, 3}, {1, 5}})},
                                 {"mslugc2.rom", sprite_member(768 * KB, {{0, 3}}), ZipMember::stored},
                                 {"MSLUGC3.ROM", sprite_member(512 * KB, {{0, 7}, {0, 5000}})},
                                 {"MSLUGC4.ROM", sprite_member(512 * KB, {})},
                                 {"MSLUGV1.ROM", v1},
                                 {"MSLUGV2.ROM", v2}});
    board_registers.prom_bank = 3;
    ASSERT_EQ(probe("ROMS\\MSLUG.ZIP"), 1);
    ASSERT_EQ(rom_allocate(), 1);
    EXPECT_EQ(board_registers.prom_bank, 0u);
    EXPECT_EQ(rom_set.prom_size, 0x1C0000u);  // p1 + p2 + p3
    EXPECT_EQ(rom_set.sprite_tiles_size, 0x280000u);
    EXPECT_EQ(rom_set.vrom_size, 384 * KB);
    EXPECT_EQ(rom_set.vrom_split, 0u);
    ASSERT_NE(rom_set.m1, nullptr);
    ASSERT_NE(rom_set.sprite_row_flags, nullptr);
    ASSERT_NE(rom_set.fix_tile_flags, nullptr);

    ASSERT_EQ(rom_load_graphics(), 1);
    EXPECT_EQ(fix_store[0], 1);
    EXPECT_EQ(fix_store[1], 2);
    EXPECT_EQ(fix_store[64 * 4096], 0);                // past the 128 KB ROM: transparent
    EXPECT_EQ(fix_store[FIX_TILES_HALF_BYTES], 0x33);  // the system half is untouched
    EXPECT_EQ(sprite_tiles[3 * 128], 0x50);            // pair 1, first megabyte
    EXPECT_EQ(sprite_tiles[MB + 5 * 128], 0x10);       // pair 1, second (partial) megabyte
    EXPECT_EQ(sprite_tiles[2 * MB + 7 * 128], 0x10);   // pair 2 starts at the next megabyte
    // Tiles that do not fit the 2.5 MB store (tile 5000 of pair 2) are dropped, not written past it.

    ASSERT_EQ(rom_load_program(), 1);
    EXPECT_EQ(0, std::memcmp(rom_set.prom, p1.data(), p1.size()));
    EXPECT_EQ(0, std::memcmp(rom_set.prom + 512 * KB, p2.data(), p2.size()));
    EXPECT_EQ(0, std::memcmp(rom_set.prom + 512 * KB + MB, p3.data(), p3.size()));
    EXPECT_EQ(0, std::memcmp(rom_set.m1, m1.data(), m1.size()));
    EXPECT_EQ(rom_set.m1[128 * KB], 0);
    EXPECT_EQ(bus_read_word(0x000010), get_word(p1.data(), 0x10));
    EXPECT_EQ(bus_read_word(0x200000), get_word(rom_set.prom, MB));
    EXPECT_EQ(bus_read_word(0x280010), get_word(p3.data(), 0x10));  // bank 0 shows p3 after p2
    bus_write_word(0x2FFFF0, 1);  // past the 1.75 MB ROM: wraps to the first megabyte
    EXPECT_EQ(bus_read_word(0x200010), get_word(p1.data(), 0x10));

    ASSERT_EQ(rom_load_samples(), 1);
    EXPECT_EQ(0, std::memcmp(rom_set.vrom, v1.data(), v1.size()));
    EXPECT_EQ(0, std::memcmp(rom_set.vrom + v1.size(), v2.data(), v2.size()));
    EXPECT_EQ(rom_set.vrom_b_offset, 0u);  // one group: both ADPCM units read it all

    rom_free_buffers();
    EXPECT_EQ(rom_set.prom, nullptr);
    EXPECT_EQ(rom_set.m1, nullptr);
    EXPECT_EQ(rom_set.vrom, nullptr);
    EXPECT_EQ(sprite_tiles, nullptr);
    EXPECT_EQ(rom_set.sprite_row_flags, nullptr);
    EXPECT_EQ(rom_set.fix_tile_flags, nullptr);
}

TEST_F(RomLoading, OldSchemeSetFromZip) {
    const auto a038 = pattern(512 * KB, 7), a03c = pattern(512 * KB, 8), a478 = pattern(128 * KB, 9);
    const auto samples = pattern(512 * KB, 10);
    auto a538 = zeros(512 * KB), a638 = zeros(512 * KB), b538 = zeros(512 * KB), b638 = zeros(512 * KB);
    a538[0x10] = 0x01;     // -> half A byte 0x20: plane 0 of tile 0, pixel 0
    a638[0x40010] = 0x01;  // -> half B byte 0x21: plane 3
    b538[0x30] = 0x01;     // -> half A byte 0x60: plane 0 of tile 1
    auto a378 = zeros(128 * KB);
    a378[0x18] = 0x43;
    write_zip("old.zip", {{"N046001A.038", a038},
                          {"n046001a.03c", a03c},
                          {"N046001A.478", a478},
                          {"N046001A.378", a378},
                          {"N046001A.538", a538},
                          {"N046001A.638", a638},
                          {"N046001A.53C", zeros(512 * KB)},
                          {"n046001a.63c", zeros(512 * KB)},
                          {"N046001B.538", b538},
                          {"N046001B.638", b638},
                          {"N046001A.1F8", samples}});
    ASSERT_EQ(probe("old.zip"), 1);
    ASSERT_EQ(rom_allocate(), 1);
    EXPECT_EQ(rom_set.prom_size, MB);
    EXPECT_EQ(rom_set.sprite_tiles_size, 6 * 512 * KB);  // A.538, A.638, A.53c, A.63c, B.538, B.638
    EXPECT_EQ(rom_set.vrom_size, 512 * KB);
    EXPECT_EQ(rom_set.vrom_split, 0u);
    ASSERT_EQ(rom_load_graphics(), 1);
    EXPECT_EQ(fix_store[2], 3);
    EXPECT_EQ(fix_store[3], 4);
    EXPECT_EQ(sprite_tiles[0], 0x90);
    EXPECT_EQ(sprite_tiles[2 * MB + 128], 0x10);
    ASSERT_EQ(rom_load_program(), 1);
    for (uint32_t i : {0u, 1u, 0x1234u, 0x3FFFFu}) {
        EXPECT_EQ(rom_set.prom[2 * i], a038[i]);
        EXPECT_EQ(rom_set.prom[2 * i + 1], a038[0x40000 + i]);
        EXPECT_EQ(rom_set.prom[0x80000 + 2 * i], a03c[i]);
        EXPECT_EQ(rom_set.prom[0x80000 + 2 * i + 1], a03c[0x40000 + i]);
    }
    EXPECT_EQ(0, std::memcmp(rom_set.m1, a478.data(), a478.size()));
    ASSERT_EQ(rom_load_samples(), 1);
    EXPECT_EQ(0, std::memcmp(rom_set.vrom, samples.data(), samples.size()));
    // Without the .53c/.63c pair the count stops after the first megabyte.
    write_zip("short.zip", {{"N046001A.038", a038},
                            {"N046001A.378", a378},
                            {"N046001A.538", a538},
                            {"N046001A.638", a638},
                            {"N046001B.538", b538},
                            {"N046001B.638", b638}});
    ASSERT_EQ(probe("short.zip"), 1);
    ASSERT_EQ(rom_allocate(), 1);
    EXPECT_EQ(rom_set.sprite_tiles_size, MB);
    ASSERT_EQ(rom_load_graphics(), 1);
    EXPECT_EQ(sprite_tiles[0], 0x90);
}

TEST_F(RomLoading, SplitSamplesAndSoundOff) {
    const auto v11 = pattern(64 * KB, 1), v12 = pattern(32 * KB, 2), v21 = pattern(16 * KB, 3);
    write_zip("split.zip", {{"xp1.rom", zeros(16)},
                            {"xs1.rom", zeros(32)},
                            {"xc1.rom", zeros(64)},
                            {"xc2.rom", zeros(64)},
                            {"xm1.rom", zeros(16)},
                            {"XV11.ROM", v11},
                            {"xv12.rom", v12},
                            {"xv21.rom", v21}});
    ASSERT_EQ(probe("split.zip"), 1);
    ASSERT_EQ(rom_allocate(), 1);
    EXPECT_EQ(rom_set.vrom_split, 1u);
    ASSERT_EQ(rom_load_graphics(), 1);
    ASSERT_EQ(rom_load_program(), 1);
    ASSERT_EQ(rom_load_samples(), 1);
    EXPECT_EQ(rom_set.vrom_size, 112 * KB);
    EXPECT_EQ(rom_set.vrom_b_offset, 96 * KB);  // the ADPCM-B group follows the A group's files
    EXPECT_EQ(0, std::memcmp(rom_set.vrom + 64 * KB, v12.data(), v12.size()));
    EXPECT_EQ(0, std::memcmp(rom_set.vrom + 96 * KB, v21.data(), v21.size()));

    sound_enabled = 0;
    ASSERT_EQ(probe("split.zip"), 1);
    ASSERT_EQ(rom_allocate(), 1);
    EXPECT_EQ(rom_set.m1, nullptr);
    EXPECT_EQ(rom_set.vrom, nullptr);
    EXPECT_EQ(rom_set.vrom_size, 0u);
    EXPECT_EQ(rom_set.vrom_split, 0u);
    ASSERT_EQ(rom_load_graphics(), 1);
    ASSERT_EQ(rom_load_program(), 1);
    EXPECT_EQ(rom_load_samples(), 1);
}

TEST_F(RomLoading, PlainFileSetGetsItsOwnName) {
    const auto p1 = pattern(256 * KB, 1);
    write_file("P1.ROM", p1);
    write_file("s1.rom", zeros(128 * KB));
    write_file("C1.rom", zeros(512 * KB));
    write_file("c2.ROM", zeros(512 * KB));
    write_file("m1.rom", zeros(64 * KB));
    std::snprintf(game_name, sizeof game_name, "%s", "mslug");
    rom_set.old_naming = 1;
    ASSERT_EQ(probe("ROMS\\Garou"), 1);
    EXPECT_STREQ(game_name, "garou");
    EXPECT_STREQ(zip_path, "");
    EXPECT_EQ(rom_set.old_naming, 0u);
    ASSERT_EQ(rom_allocate(), 1);
    EXPECT_EQ(rom_set.sprite_tiles_size, MB);
    ASSERT_EQ(rom_load_graphics(), 1);
    ASSERT_EQ(rom_load_program(), 1);
    EXPECT_EQ(0, std::memcmp(rom_set.prom, p1.data(), p1.size()));
    EXPECT_EQ(rom_load_samples(), 1);
    EXPECT_EQ(probe("kof98.bin"), 1);
    EXPECT_STREQ(game_name, "kof98");
}

TEST_F(RomLoading, FailedStagesReleaseTheirBuffers) {
    struct Case {
        const char* what;
        std::vector<ZipMember> members;
        int failing_stage;  // 1 allocate, 2 graphics, 3 program
        const char* log;    // expected last log line, or null
    };
    const Case cases[] = {
        {"no sprites",
         {{"gp1.rom", zeros(16)}, {"gs1.rom", zeros(32)}},
         1,
         "Romset Invalido No hay archivos GFX en la ROM"},
        {"no fix", {{"gp1.rom", zeros(16)}, {"gc1.rom", zeros(64)}, {"gc2.rom", zeros(64)}}, 2, nullptr},
        {"short sprite member",
         {{"gp1.rom", zeros(16)},
          {"gs1.rom", zeros(32)},
          {"gc1.rom", zeros(64)},
          {"gc2.rom", zeros(64), ZipMember::short_data}},
         2,
         nullptr},
        {"no sound rom",
         {{"gp1.rom", zeros(16)}, {"gs1.rom", zeros(32)}, {"gc1.rom", zeros(64)}, {"gc2.rom", zeros(64)}},
         3,
         nullptr},
        {"short old-scheme sprite member",
         {{"OA.038", zeros(16)},
          {"oa.378", zeros(32)},
          {"oa.478", zeros(16)},
          {"OA.538", zeros(256 * KB), ZipMember::short_data},
          {"OA.638", zeros(256 * KB)}},
         2,
         nullptr},
        {"short program",
         {{"gp1.rom", zeros(64), ZipMember::short_data},
          {"gm1.rom", zeros(16)},
          {"gs1.rom", zeros(32)},
          {"gc1.rom", zeros(64)},
          {"gc2.rom", zeros(64)}},
         3,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_zip("g.zip", c.members);
        log_clear();
        ASSERT_EQ(probe("g.zip"), 1);
        int stage = 0;
        if (rom_allocate() == 0) stage = 1;
        else if (rom_load_graphics() == 0) stage = 2;
        else if (rom_load_program() == 0) stage = 3;
        EXPECT_EQ(stage, c.failing_stage);
        EXPECT_EQ(rom_set.prom, nullptr);
        EXPECT_EQ(sprite_tiles, nullptr);
        EXPECT_EQ(rom_set.m1, nullptr);
        EXPECT_EQ(rom_set.fix_tile_flags, nullptr);
        if (c.log) { EXPECT_EQ(last_log(), c.log); }
        // The map falls back to its empty program ROM.
        EXPECT_EQ(bus_read_word(0x000000), 0u);
    }
}

}  // namespace
