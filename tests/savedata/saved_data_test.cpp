// Zero-run packing, backup-RAM files and on-screen drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/app_state.h"
#include "common/input_tables.h"
#include "frontend/file_log.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "savedata/osd.h"
#include "savedata/screenshot.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/folder_cases.h"
#include "video/video.h"

namespace {

const PackMask kNoMask = {0, 0, 0, 0};

// Masks bytes that are already in packed form.
std::vector<uint8_t> pack_bytes(std::vector<uint8_t> packed, const PackMask mask) {
    for (size_t i = 0; i < packed.size(); ++i) packed[i] ^= mask[i & 3];
    return packed;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> pack(const std::vector<uint8_t>& in, const PackMask mask = kNoMask) {
    std::vector<uint8_t> out(zrun_packed_bound(in.size()));
    out.resize(zrun_pack(in.data(), in.size(), out.data(), out.size(), mask));
    return out;
}

// A folder setting always ends in its separator before a file name is put after it, even one that
// fills its 99 characters; an empty one and one of separators only (the current directory, never
// the root) are left empty; an absolute folder stays as typed.
TEST(FolderSetting, EndsInItsBackslash) {
    struct Case {
        std::string folder, expected;
    };
    const std::string f97(97, 'f'), f98(98, 'f'), f99(99, 'f');
    std::vector<Case> cases = {
        {"", ""},
        {"\\", ""},
        {".\\", ".\\"},
        {"ROMS", "ROMS\\"},
        {"ROMS\\", "ROMS\\"},
        {f97, f97 + "\\"},
        {f98, f98 + "\\"},
        {f99, f98 + "\\"},
        {f98 + "\\", f98 + "\\"},
        {"\\SAVES\\", "\\SAVES\\"},
        {"\\SAVES", "\\SAVES\\"},
        {"/home/x/roms/", "/home/x/roms/"},
        {"/home/x/roms", "/home/x/roms\\"},
        {"\\\\", ""},
        {f98 + "/", f98 + "/"},
    };
    for (const auto& row : folder_test::folder_cases("/kv/abs")) cases.push_back({row.given, row.held});
    for (const Case& c : cases) {
        char folder[100];
        std::snprintf(folder, sizeof folder, "%s", c.folder.c_str());
        path_ensure_backslash(folder);
        EXPECT_EQ(std::string(folder), c.expected)
            << '"' << c.folder << "\", " << c.folder.size() << " characters";
    }
    char unterminated[100];
    std::memset(unterminated, 'u', sizeof unterminated);
    path_ensure_backslash(unterminated);
    EXPECT_EQ(std::string(unterminated), std::string(98, 'u') + "\\");
}

TEST(ZeroRun, PackingExamples) {
    struct Case {
        std::vector<uint8_t> in, out;
    };
    std::vector<uint8_t> run255(255, 0);
    run255.push_back(7);
    std::vector<uint8_t> run256(256, 0);
    const Case cases[] = {
        {{0x12, 0x00, 0x00, 0x34}, {0x12, 0x00, 0x02, 0x34}},
        {run255, {0x00, 0xFF, 0x07}},  // no pair with count 0
        {run256, {0x00, 0xFF, 0x00, 0x01}},
        {{5, 6}, {5, 6}},
        {{0}, {0x00, 0x01}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(pack(c.in), c.out) << c.in.size();
}

TEST(ZeroRun, SixtyFourKilobytesOfZeros) {
    const std::vector<uint8_t> packed = pack(std::vector<uint8_t>(65536, 0));
    ASSERT_EQ(packed.size(), 516u);
    for (size_t i = 0; i < 514; i += 2) EXPECT_EQ(packed[i + 1], 0xFF);
    EXPECT_EQ(packed[515], 0x01);
}

TEST(ZeroRun, RoundTripsWithMaskAndWorstCase) {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<uint8_t> alternating(65536);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i & 1) ? 0x5A : 0;
    inputs.push_back(alternating);
    std::vector<uint8_t> sparse(70000);
    for (auto& b : sparse) b = (rng() % 9 == 0) ? uint8_t(rng()) : 0;
    inputs.push_back(sparse);
    for (const auto& in : inputs) {
        std::vector<uint8_t> packed = pack(in, backup_ram_mask);
        EXPECT_LE(packed.size(), zrun_packed_bound(in.size()));
        std::vector<uint8_t> out(in.size());
        EXPECT_EQ(zrun_unpack(packed.data(), packed.size(), out.data(), out.size(), backup_ram_mask),
                  in.size());
        EXPECT_EQ(out, in);
    }
    EXPECT_EQ(pack(alternating).size(), 98304u);  // one and a half times the input
}

TEST(ZeroRun, PackRefusesATooSmallOutput) {
    std::vector<uint8_t> in(100, 1), out(99);
    EXPECT_EQ(zrun_pack(in.data(), in.size(), out.data(), out.size(), kNoMask), 0u);
}

// Only whole packings unpack: a stream that ends after a 0x00, holds a run of 0, or describes
// more than the output holds is refused. The packed bytes are never changed.
TEST(ZeroRun, UnpackTakesOnlyWholePackings) {
    struct Case {
        std::vector<uint8_t> packed;
        size_t limit;
        std::optional<size_t> produced;
        std::vector<uint8_t> out;  // when produced
    };
    const Case cases[] = {
        {{0x12, 0x00, 0x02, 0x34}, 6, 4, {0x12, 0, 0, 0x34, 0, 0}},  // ends on a literal: zero tail
        {{0x00, 0xFF, 0x00, 0xFF}, 510, 510, std::vector<uint8_t>(510, 0)},
        {{}, 3, 0, {0, 0, 0}},
        {{0x00, 0xFF, 0x00, 0xFF}, 10, std::nullopt, {}},  // more than the output holds
        {{1, 2, 3, 4, 5}, 3, std::nullopt, {}},
        {{9, 0x00}, 4, std::nullopt, {}},        // a 0x00 without its count
        {{0x00, 0x00, 7}, 3, std::nullopt, {}},  // a run of 0 is never written
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> packed = pack_bytes(c.packed, backup_ram_mask);
        const std::vector<uint8_t> kept = packed;
        std::vector<uint8_t> out(c.limit, 0xEE);
        EXPECT_EQ(zrun_unpack(packed.data(), packed.size(), out.data(), out.size(), backup_ram_mask),
                  c.produced)
            << c.packed.size() << " bytes, limit " << c.limit;
        if (c.produced) { EXPECT_EQ(out, c.out); }
        EXPECT_EQ(packed, kept);
    }
}

// Each case runs in a scratch folder of its own with the arcade's file names, the set "kvtest"
// and the backup RAM zeroed as game start leaves it; the folders, the set name, the system and
// the RAM are put back afterwards.
class BackupRamFileTest : public ::testing::Test {
   protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kv_brm_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        kept_paths_ = path_settings;
        std::memcpy(kept_name_, game_name, sizeof kept_name_);
        kept_system_ = input_ports.system_type;
        std::memcpy(kept_ram_.data(), backup_ram, sizeof backup_ram);
        std::strcpy(path_settings.record_path, "RECORDS");  // no backslash: one is appended
        std::strcpy(game_name, "kvtest");
        input_ports.system_type = 0x80;
        std::memset(backup_ram, 0, sizeof backup_ram);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
        path_settings = kept_paths_;
        std::memcpy(game_name, kept_name_, sizeof kept_name_);
        input_ports.system_type = kept_system_;
        std::memcpy(backup_ram, kept_ram_.data(), sizeof backup_ram);
    }
    std::filesystem::path dir_, old_cwd_;

   private:
    PathSettings kept_paths_{};
    char kept_name_[sizeof game_name] = {};
    uint8_t kept_system_ = 0;
    std::vector<uint8_t> kept_ram_ = std::vector<uint8_t>(sizeof backup_ram);
};

TEST_F(BackupRamFileTest, SavedFileLoadsBackAndUsesTheSystemsName) {
    std::memset(backup_ram, 0, sizeof backup_ram);
    uint8_t* ram = bytes_of(backup_ram);
    for (int i = 0; i < 300; ++i) ram[i * 37] = uint8_t(i + 1);
    sram_save_file();
    ASSERT_TRUE(std::filesystem::exists(dir_ / "RECORDS" / "kvtest.brm"));
    EXPECT_STREQ(path_settings.record_path, "RECORDS\\");
    const auto size = std::filesystem::file_size(dir_ / "RECORDS" / "kvtest.brm");
    EXPECT_LT(size, 1400u);  // packed: 300 literals and the zero runs between them

    std::vector<uint8_t> saved(ram, ram + 0x10000);
    std::memset(backup_ram, 0xAB, sizeof backup_ram);
    sram_load_file();
    EXPECT_EQ(0, std::memcmp(saved.data(), ram, 0x10000));

    input_ports.system_type = 0x00;  // the console keeps its own file
    sram_load_file();
    EXPECT_EQ(ram[37], 0);
    EXPECT_EQ(ram[0], 0);
    sram_save_file();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "RECORDS" / "kvtest.brmc"));
}

// A file is taken whole or not at all: one whose packing fails before the 64 KB are described
// leaves the RAM as it was. The reading stops at the end of the 64 KB, so what follows them is
// not looked at, however long the file; one that ends early with its final run of zeros left
// out (after a literal or a full run of 255) is a whole packing and loads with a zero tail.
TEST_F(BackupRamFileTest, DamagedFilesLeaveTheRamAsItWas) {
    std::vector<uint8_t> run_past_the_end;
    for (int i = 0; i < 257; ++i) run_past_the_end.insert(run_past_the_end.end(), {0x00, 0xFF});
    run_past_the_end.insert(run_past_the_end.end(), {0x00, 0x05});  // 65,535 zeros, then 5 more
    std::vector<uint8_t> fault_after_the_image(0x10000, 0x77);
    fault_after_the_image.push_back(0x00);  // a 0x00 without its count, after the 64 KB
    // The longest packing of 64 KB: every zero as its own pair (131,072 bytes).
    std::vector<uint8_t> zeros_one_by_one;
    for (int i = 0; i < 0x10000; ++i) zeros_one_by_one.insert(zeros_one_by_one.end(), {0x00, 0x01});
    std::vector<uint8_t> zeros_one_by_one_and_more = zeros_one_by_one;
    zeros_one_by_one_and_more.push_back(0x77);
    // A packer that leaves out its final run: after the last literal, the zeros' runs of 255
    // and no shorter one to end them.
    std::vector<uint8_t> scores(0x10000, 0);
    for (size_t i = 0; i < 0x100; ++i) scores[i] = uint8_t(i | 0x80);
    std::vector<uint8_t> without_final_run = pack(scores);
    ASSERT_EQ(without_final_run[without_final_run.size() - 4], 0x00);
    ASSERT_EQ(without_final_run[without_final_run.size() - 3], 0xFF);
    without_final_run.resize(without_final_run.size() - 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;  // before masking
        bool loads;
        bool exact;                      // one whole packing of the 64 KB
        std::vector<uint8_t> ram_start;  // when it loads: the RAM's first bytes, the rest `ram_rest`
        uint8_t ram_rest;
    };
    const Case cases[] = {
        {"a 0x00 without its count", {0x55, 0x00}, false, false, {}, 0},
        {"a run of 0", {0x55, 0x00, 0x00, 0x66}, false, false, {}, 0},
        {"empty", {}, false, false, {}, 0},
        {"no final run", {0x55, 0x00, 0x03, 0x66}, true, true, {0x55, 0, 0, 0, 0x66}, 0},
        {"no final run after a full run", {0x55, 0x00, 0xFF}, true, true, {0x55}, 0},
        {"no final run after runs of 255",
         without_final_run,
         true,
         true,
         {scores.begin(), scores.begin() + 0x100},
         0},
        {"ends on a run short of the RAM", {0x55, 0x00, 0x03}, true, false, {0x55}, 0},
        {"one literal past the RAM", std::vector<uint8_t>(0x10001, 0x77), true, false, {}, 0x77},
        {"literals far past the RAM", std::vector<uint8_t>(300000, 0x77), true, false, {}, 0x77},
        {"a run past the RAM's end", run_past_the_end, true, false, {}, 0},
        {"a fault after the whole RAM", fault_after_the_image, true, false, {}, 0x77},
        {"every zero its own pair", zeros_one_by_one, true, true, {}, 0},
        {"every zero its own pair, one byte more", zeros_one_by_one_and_more, true, false, {}, 0},
    };
    const auto file = dir_ / "RECORDS" / "kvtest.brm";
    for (const Case& c : cases) {
        std::memset(backup_ram, 0x3C, sizeof backup_ram);
        const std::vector<uint8_t> before(bytes_of(backup_ram), bytes_of(backup_ram) + 0x10000);
        const std::vector<uint8_t> bytes = pack_bytes(c.packed, backup_ram_mask);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        bool exact = !c.exact;
        EXPECT_EQ(sram_load_bytes(bytes.data(), bytes.size(), &exact), c.loads) << c.name;
        EXPECT_EQ(exact, c.exact) << c.name;
        std::memset(backup_ram, 0x3C, sizeof backup_ram);
        sram_load_file();
        const uint8_t* ram = bytes_of(backup_ram);
        if (c.loads) {
            std::vector<uint8_t> expect(0x10000, c.ram_rest);
            std::copy(c.ram_start.begin(), c.ram_start.end(), expect.begin());
            EXPECT_EQ(0, std::memcmp(ram, expect.data(), 0x10000)) << c.name;
        } else {
            EXPECT_EQ(0, std::memcmp(ram, before.data(), 0x10000)) << c.name;
        }
    }
    // What the saver writes is exact.
    std::vector<uint8_t> ram(0x10000, 0);
    for (size_t i = 0; i < ram.size(); i += 77) ram[i] = uint8_t(i | 1);
    const std::vector<uint8_t> good = pack(ram, backup_ram_mask);
    bool exact = false;
    EXPECT_TRUE(sram_load_bytes(good.data(), good.size(), &exact));
    EXPECT_TRUE(exact);
}

// A nested folder setting is made level by level, so the game's backup RAM and pictures land in
// it (levels matched without regard to case, either separator).
TEST_F(BackupRamFileTest, NestedFoldersAreMade) {
    struct Case {
        const char* folder;
        const char* made;  // relative to the scratch folder
    } cases[] = {
        {"RECORDS\\sub\\", "RECORDS/sub"},
        {"RECORDS/sub\\deeper\\", "RECORDS/sub/deeper"},
        {"records\\SUB\\deeper\\more", "RECORDS/sub/deeper/more"},
    };
    std::memset(backup_ram, 0, sizeof backup_ram);
    bytes_of(backup_ram)[7] = 0x42;
    for (const auto& c : cases) {
        std::strcpy(path_settings.record_path, c.folder);
        sram_save_file();
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / c.made / "kvtest.brm")) << c.folder;
        std::memset(backup_ram, 0, sizeof backup_ram);
        sram_load_file();
        EXPECT_EQ(bytes_of(backup_ram)[7], 0x42) << c.folder;
        std::strcpy(path_settings.photo_path, c.folder);
        const std::vector<uint8_t> picture(200 * 148, 1);
        EXPECT_EQ(shot_write_bmp(picture.data(), 8, 200, 148, 200, nullptr), 1) << c.folder;
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / c.made / "kvtest1.bmp")) << c.folder;
    }
    std::strcpy(path_settings.photo_path, "FOTOS\\");
}

// Nothing a player saved is lost: a file that is not one whole packing of the 64 KB is copied to
// "<file>.bad" at load, before leaving the game writes the file again, and that is reported.
// A packing without its final run of zeros is whole: it loads with a zero tail, told nowhere.
TEST_F(BackupRamFileTest, FilesNotTakenExactlyAreKeptBeforeTheSave) {
    std::vector<uint8_t> scores(0x10000, 0);
    for (size_t i = 0; i < scores.size(); i += 3) scores[i] = uint8_t(0x21 + i % 90);
    const std::vector<uint8_t> good = pack(scores, backup_ram_mask);
    auto with_stray_byte = good;
    with_stray_byte.push_back(0x0A);
    // Longer than the longest packing the saver writes (98,306 bytes), its 64 KB whole.
    auto with_a_long_tail = good;
    with_a_long_tail.insert(with_a_long_tail.end(), 40000, 0x31);
    ASSERT_GT(with_a_long_tail.size(), zrun_packed_bound(0x10000));
    // Cut right after a 0x00 (no count follows) and cut after a literal (no final run).
    size_t mid_pair = good.size() / 2;
    while ((good[mid_pair - 1] ^ backup_ram_mask[(mid_pair - 1) & 3]) != 0) ++mid_pair;
    const std::vector<uint8_t> cut_in_a_run(good.begin(), good.begin() + ptrdiff_t(mid_pair));
    const std::vector<uint8_t> cut_after_a_literal(good.begin(), good.begin() + ptrdiff_t(mid_pair - 1));
    // The longest packing of 64 KB, every zero its own pair (131,072 bytes), and one byte more: the
    // reader takes the file's first 131,073 bytes, so it sees that byte and keeps the file.
    std::vector<uint8_t> zeros_one_by_one;
    for (int i = 0; i < 0x10000; ++i) zeros_one_by_one.insert(zeros_one_by_one.end(), {0x00, 0x01});
    auto zeros_one_by_one_and_more = zeros_one_by_one;
    zeros_one_by_one_and_more.push_back(0x07);
    zeros_one_by_one = pack_bytes(zeros_one_by_one, backup_ram_mask);
    zeros_one_by_one_and_more = pack_bytes(zeros_one_by_one_and_more, backup_ram_mask);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* loads;  // "all", "start" (a zero tail), "literals", "zeros" or "no"
        bool kept;
    };
    const Case cases[] = {
        {"exact", good, "all", false},
        {"one stray byte at the end", with_stray_byte, "all", true},
        {"a long tail after the 64 KB", with_a_long_tail, "all", true},
        {"cut inside a run", cut_in_a_run, "no", true},
        {"cut after a literal", cut_after_a_literal, "start", false},
        {"literals only, longer than any packing", std::vector<uint8_t>(100000, 0x31), "literals", true},
        {"empty", {}, "no", true},
        {"every zero its own pair", zeros_one_by_one, "zeros", false},
        {"every zero its own pair, one byte more", zeros_one_by_one_and_more, "zeros", true},
    };
    const auto records = dir_ / "RECORDS";
    const auto brm = records / "kvtest.brm";
    const auto bad = records / "kvtest.brm.bad";
    for (const Case& c : cases) {
        std::filesystem::remove_all(records);
        std::filesystem::create_directories(records);
        std::ofstream(brm, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        CapturedFileReports reports;
        const std::string loads = c.loads;
        // As game start leaves it; where the file holds only zeros, other bytes show it loaded.
        std::memset(backup_ram, loads == "zeros" ? 0x5A : 0, sizeof backup_ram);
        sram_load_file();
        const uint8_t* ram = bytes_of(backup_ram);
        if (loads == "all") {
            EXPECT_EQ(0, std::memcmp(ram, scores.data(), scores.size())) << c.name;
        } else if (loads == "start") {
            EXPECT_EQ(ram[0], scores[0]) << c.name;
            EXPECT_EQ(ram[0xFFFF], 0) << c.name;  // the zero tail (the scores hold 0x30 there)
        } else if (loads == "zeros") {
            EXPECT_EQ(std::count(ram, ram + 0x10000, 0), 0x10000) << c.name;
        } else if (loads == "literals") {
            EXPECT_EQ(ram[0], 0x31 ^ backup_ram_mask[0]) << c.name;
            EXPECT_EQ(ram[0xFFFF], 0x31 ^ backup_ram_mask[3]) << c.name;
        } else {
            EXPECT_EQ(ram[0], 0) << c.name;
        }
        sram_save_file();  // leaving the game
        EXPECT_EQ(std::filesystem::exists(bad), c.kept) << c.name;
        if (c.kept) {
            EXPECT_EQ(read_bytes(bad), c.file) << c.name;
            ASSERT_EQ(reports.lines().size(), 1u) << c.name;
            const bool refused = loads == "no";
            EXPECT_EQ(reports.lines()[0], std::string("kolvanta: backup RAM file ") +
                                              (refused ? "refused" : "damaged but loaded") +
                                              ", kept as RECORDS/kvtest.brm.bad")
                << c.name;
            EXPECT_EQ(reports.log_forms(file_report_log_line)[0],
                      std::string(refused ? "RAM rechazada" : "RAM con fallas") + ", copia kvtest.brm.bad")
                << c.name;
        } else {
            EXPECT_TRUE(reports.lines().empty()) << c.name;
        }
        // The file written on leaving is exactly the RAM's packing.
        const std::vector<uint8_t> written = read_bytes(brm);
        bool exact = false;
        std::memset(backup_ram, 0xEE, sizeof backup_ram);
        EXPECT_TRUE(sram_load_bytes(written.data(), written.size(), &exact)) << c.name;
        EXPECT_TRUE(exact) << c.name;
    }
}

// A second refusal of other bytes keeps a second copy; a copy that cannot be made keeps the file
// from being written over until one can. That is told once at load and once on leaving.
TEST_F(BackupRamFileTest, ARefusedFileIsNeverWrittenOverUncopied) {
    const auto records = dir_ / "RECORDS";
    const auto brm = records / "kvtest.brm";
    std::filesystem::create_directories(records);
    for (const char* kept : {"kvtest.brm.bad", "kvtest.brm.bad2"}) {
        const std::vector<uint8_t> damaged =
            pack_bytes({uint8_t(std::string(kept).back() == '2' ? 0x66 : 0x55), 0x00}, backup_ram_mask);
        std::ofstream(brm, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
        sram_load_file();
        sram_save_file();
        EXPECT_EQ(read_bytes(records / kept), damaged) << kept;
    }
    // 30,000 literals, then a run of 0: refused, and larger than the copy may grow.
    std::vector<uint8_t> refused(30000, 0x31);
    refused.insert(refused.end(), {0x00, 0x00});
    refused = pack_bytes(refused, backup_ram_mask);
    std::ofstream(brm, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(refused.data()), std::streamsize(refused.size()));
    CapturedFileReports reports;
    {
        FileSizeLimit limit(20000);  // the copy cannot be written; the new packing (516 bytes) could
        sram_load_file();
        EXPECT_EQ(reports.lines(), std::vector<std::string>{
                                       "kolvanta: could not write RECORDS/kvtest.brm.bad3: File too large"});
        sram_save_file();
    }
    EXPECT_EQ(read_bytes(brm), refused);
    EXPECT_FALSE(std::filesystem::exists(records / "kvtest.brm.bad3"));
    ASSERT_EQ(reports.lines().size(), 2u);
    EXPECT_EQ(reports.lines()[1],
              "kolvanta: could not write RECORDS/kvtest.brm: its old file could not be kept first");
    EXPECT_EQ(reports.log_forms(file_report_log_line),
              (std::vector<std::string>{"No se pudo grabar kvtest.brm.bad3: muy grande",
                                        "No se pudo grabar kvtest.brm: falta copia"}));
    // With room again, the next leave keeps the copy first, then writes.
    sram_save_file();
    EXPECT_EQ(read_bytes(records / "kvtest.brm.bad3"), refused);
    EXPECT_EQ(std::filesystem::file_size(brm), 516u);
    ASSERT_EQ(reports.lines().size(), 3u);
    EXPECT_EQ(reports.lines().back(), "kolvanta: backup RAM file refused, kept as RECORDS/kvtest.brm.bad3");

    // A file that loaded but was not exact (a stray byte after the packing) is told as such when
    // its copy is only made on leaving.
    std::vector<uint8_t> loaded = read_bytes(brm);
    loaded.push_back(0x07);
    std::ofstream(brm, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(loaded.data()), std::streamsize(loaded.size()));
    {
        FileSizeLimit limit(100);  // the copy (517 bytes) cannot be written
        sram_load_file();
    }
    sram_save_file();
    EXPECT_EQ(read_bytes(records / "kvtest.brm.bad4"), loaded);
    EXPECT_EQ(reports.lines().back(),
              "kolvanta: backup RAM file damaged but loaded, kept as RECORDS/kvtest.brm.bad4");
    EXPECT_EQ(reports.log_forms(file_report_log_line).back(), "RAM con fallas, copia kvtest.brm.bad4");
}

// A refused file that the leave does not replace (the game was killed before leaving, or the
// file may not be written) is kept once: the starts after the first name the copy already there.
// A file far longer than any packing is moved aside whole instead of copied, and the save goes on.
TEST_F(BackupRamFileTest, ARefusedFileIsKeptOnceWhateverItsSize) {
    const auto records = dir_ / "RECORDS";
    const auto brm = records / "kvtest.brm";
    std::filesystem::create_directories(records);
    std::vector<uint8_t> refused(30000, 0x31);
    refused.insert(refused.end(), {0x00, 0x00});
    refused = pack_bytes(refused, backup_ram_mask);
    std::ofstream(brm, std::ios::binary)
        .write(reinterpret_cast<const char*>(refused.data()), std::streamsize(refused.size()));
    CapturedFileReports reports;
    for (int start = 0; start < 3; ++start) sram_load_file();  // no leave in between
    EXPECT_EQ(read_bytes(records / "kvtest.brm.bad"), refused);
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(records), std::filesystem::directory_iterator()),
        2);
    EXPECT_EQ(reports.lines(),
              (std::vector<std::string>{
                  "kolvanta: backup RAM file refused, kept as RECORDS/kvtest.brm.bad",
                  "kolvanta: backup RAM file refused, already kept as RECORDS/kvtest.brm.bad",
                  "kolvanta: backup RAM file refused, already kept as RECORDS/kvtest.brm.bad"}));
    EXPECT_EQ(reports.log_forms(file_report_log_line).back(), "RAM rechazada, ya en copia kvtest.brm.bad");

    // 2 GB (sparse) with a damaged start: moved aside, not copied; the leave writes a new file. So
    // too on a file system with neither a no-replace rename nor hard links (the seam answers as
    // one does).
    for (const bool lacking : {false, true}) {
        std::optional<FileSystemCallsSeam> seam;
        if (lacking) seam.emplace(calls_of_a_file_system(false, false, false));
        std::filesystem::remove_all(records);
        std::filesystem::create_directories(records);
        std::ofstream(brm, std::ios::binary)
            .write(reinterpret_cast<const char*>(refused.data()), std::streamsize(refused.size()));
        const uintmax_t huge = uintmax_t(2) << 30;
        std::filesystem::resize_file(brm, huge);
        reports.lines().clear();
        reports.reports().clear();
        sram_load_file();
        EXPECT_EQ(
            reports.lines(),
            std::vector<std::string>{"kolvanta: backup RAM file refused, moved to RECORDS/kvtest.brm.bad"})
            << lacking;
        EXPECT_EQ(reports.log_forms(file_report_log_line).back(), "RAM rechazada, movida a kvtest.brm.bad");
        EXPECT_EQ(std::filesystem::file_size(records / "kvtest.brm.bad"), huge) << lacking;
        EXPECT_FALSE(std::filesystem::exists(brm)) << lacking;
        std::memset(backup_ram, 0, sizeof backup_ram);
        sram_save_file();
        EXPECT_EQ(std::filesystem::file_size(brm), 516u) << lacking;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(records),
                                std::filesystem::directory_iterator()),
                  2)
            << lacking;
        EXPECT_EQ(reports.lines().size(), 1u) << lacking;
    }
}

// In the menu's log, every form of a kept file's report shows the kept file's whole name within
// the events panel's 48 columns.
TEST_F(BackupRamFileTest, EveryKeptFormShowsTheCopysNameInTheLog) {
    constexpr size_t kEventsPanelColumns = 48;
    const auto records = dir_ / "RECORDS";
    const auto brm = records / "kvtest.brm";
    const std::vector<uint8_t> refused = pack_bytes({0x00, 0x00}, backup_ram_mask);  // a run of 0
    std::vector<uint8_t> damaged = pack(std::vector<uint8_t>(0x10000, 0x21), backup_ram_mask);
    damaged.push_back(0x07);
    struct Case {
        std::vector<uint8_t> file;
        uintmax_t size;  // grown to this (sparse), or 0
        const char* log;
    } cases[] = {
        {refused, 0, "RAM rechazada, copia kvtest.brm.bad"},
        {refused, 0, "RAM rechazada, ya en copia kvtest.brm.bad"},
        {damaged, 0, "RAM con fallas, copia kvtest.brm.bad2"},
        {damaged, 0, "RAM con fallas, ya en copia kvtest.brm.bad2"},
        {refused, uintmax_t(3) << 20, "RAM rechazada, movida a kvtest.brm.bad3"},
    };
    std::filesystem::create_directories(records);
    for (const auto& c : cases) {
        std::ofstream(brm, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        if (c.size) std::filesystem::resize_file(brm, c.size);
        CapturedFileReports reports;
        sram_load_file();
        ASSERT_EQ(reports.reports().size(), 1u) << c.log;
        EXPECT_EQ(file_report_log_line(reports.reports()[0].view(), kEventsPanelColumns), c.log);
    }
}

// A refused file far longer than any packing is moved aside only where this program may write
// it (a move would let the leave replace it): as an ordinary user, the user's own read-only file
// and another owner's file stay as they are, not kept, and the leave keeps them and says why.
// Moved, the new file takes what the moved one carried: its owner and group where they can be
// set, its permission bits and its access list.
TEST_F(BackupRamFileTest, AVeryLargeRefusedFileIsMovedOnlyWhereItMayBeWritten) {
    const bool root = ::geteuid() == 0;
    const auto records = dir_ / "RECORDS";
    const auto brm = records / "kvtest.brm";
    const uintmax_t large = uintmax_t(2) << 20;
    struct Case {
        const char* name;
        bool as_root;    // else as an ordinary user
        bool users_own;  // else another owner's (root's; for root, the ordinary user's)
        mode_t mode;
        const char* list;  // an access list set on it, or nullptr
        bool moved;
    } cases[] = {
        {"the user's own, read-only", false, true, 0444, nullptr, false},
        {"another owner's, for everyone to read", false, false, 0644, nullptr, false},
        {"the user's own, private", false, true, 0600, nullptr, true},
        {"another user's, private, written by root", true, false, 0600, nullptr, true},
        {"another user's, with a user's entry, written by root", true, false, 0600,
         "u::rw-,u:1234:rw-,g::---,m::rw-,o::---", true},
    };
    std::filesystem::permissions(dir_, std::filesystem::perms(0755));
    NotRun not_run;
    for (const auto& c : cases) {
        if (c.as_root && !root) {
            not_run.add(c.name);
            continue;
        }
        std::filesystem::remove_all(records);
        std::filesystem::create_directories(records);
        const std::vector<uint8_t> refused = pack_bytes({0x00, 0x00}, backup_ram_mask);  // a run of 0
        std::ofstream(brm, std::ios::binary)
            .write(reinterpret_cast<const char*>(refused.data()), std::streamsize(refused.size()));
        std::filesystem::resize_file(brm, large);
        const uid_t user = root ? kOrdinaryUser : ::geteuid();
        const gid_t group = root ? kOrdinaryGroup : ::getegid();
        if (root) {
            // The user's folder; the file the user's, root's (another owner's for the user) or, for
            // root, the user's (another user's).
            ASSERT_EQ(::chown(records.c_str(), kOrdinaryUser, kOrdinaryGroup), 0);
            const bool users = c.as_root || c.users_own;
            ASSERT_EQ(::chown(brm.c_str(), users ? user : 0, users ? group : 0), 0);
        } else if (!c.users_own) {
            not_run.add(c.name);
            continue;
        }
        ::chmod(brm.c_str(), c.mode);
        if (c.list && !set_access_list(brm, c.list)) {
            not_run.add(std::string(c.name) + " (no access lists here)");
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::stat(brm.c_str(), &before), 0);
        const std::string list_before = access_list_of(brm);
        const auto leave = [&]() -> std::string {
            CapturedFileReports reports;
            testing::internal::CaptureStderr();
            sram_load_file();
            bytes_of(backup_ram)[0] = 0x77;
            sram_save_file();
            const std::string told = testing::internal::GetCapturedStderr();
            const std::string expected =
                c.moved ? "kolvanta: backup RAM file refused, moved to RECORDS/kvtest.brm.bad\n"
                        : "kolvanta: could not keep RECORDS/kvtest.brm: Permission denied\n"
                          "kolvanta: could not write RECORDS/kvtest.brm: Permission denied\n";
            return told == expected ? "" : "told: " + told;
        };
        const std::string said = c.as_root ? leave() : as_ordinary_user(leave);
        EXPECT_EQ(said, "") << c.name;
        struct stat after {};
        ASSERT_EQ(::stat(brm.c_str(), &after), 0) << c.name;
        if (!c.moved) {
            EXPECT_EQ(after.st_size, off_t(large)) << c.name;
            EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
            EXPECT_FALSE(std::filesystem::exists(records / "kvtest.brm.bad")) << c.name;
        } else {
            EXPECT_EQ(std::filesystem::file_size(records / "kvtest.brm.bad"), large) << c.name;
            const std::vector<uint8_t> written = read_bytes(brm);
            EXPECT_TRUE(sram_load_bytes(written.data(), written.size())) << c.name;
            EXPECT_EQ(bytes_of(backup_ram)[0], 0x77) << c.name;
            EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
            EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
            EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << c.name;
            EXPECT_EQ(access_list_of(brm), list_before) << c.name;
        }
    }
    if (not_run.any()) GTEST_SKIP() << "not run, they need root: " << not_run.list();
}

// A set name so long that "<file>.bad" passes the folder's limit on a name: the refused file is
// still kept, under a name that fits beside it (its stem cut), and the backup RAM is saved.
// So too where the folder reports a longer limit than it takes (vfat, exfat: the seam reports
// theirs, this file system's refusal of longer names stands for theirs), and for a name of
// multi-byte characters, which gives up whole characters.
TEST_F(BackupRamFileTest, ALongSetNameKeepsItsRefusedFileAndSaves) {
    const auto records = dir_ / "RECORDS";
    std::filesystem::create_directories(records);
    const size_t limit = size_t(::pathconf(records.c_str(), _PC_NAME_MAX));
    ASSERT_EQ(limit, 255u);
    const std::vector<uint8_t> damaged = pack_bytes({0x55, 0x00}, backup_ram_mask);
    std::string accented;
    for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";
    struct Case {
        std::string set, kept;
    } cases[] = {
        {std::string(242, 'k'), std::string(242, 'k') + ".brm.bad"},
        {std::string(248, 'k'), std::string(247, 'k') + ".brm.bad"},
        {std::string(249, 'k'), std::string(247, 'k') + ".brm.bad"},
        {std::string(250, 'k'), std::string(247, 'k') + ".brm.bad"},
        {std::string(251, 'k'), std::string(247, 'k') + ".brm.bad"},
        {accented, accented.substr(0, 246) + ".brm.bad"},
    };
    for (const bool reports_larger : {false, true})
        for (const auto& c : cases) {
            std::optional<FileSystemCallsSeam> seam;
            if (reports_larger) seam.emplace(calls_of_a_file_system(true, true, true));
            const size_t length = c.set.size();
            std::filesystem::remove_all(records);
            std::filesystem::create_directories(records);
            const std::string& set = c.set;
            std::strcpy(game_name, set.c_str());
            const auto brm = records / (set + ".brm");
            std::ofstream(brm, std::ios::binary)
                .write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
            CapturedFileReports reports;
            std::memset(backup_ram, 0, sizeof backup_ram);
            sram_load_file();
            bytes_of(backup_ram)[0] = 0x77;
            sram_save_file();
            const std::string& kept = c.kept;
            EXPECT_EQ(read_bytes(records / kept), damaged) << length;
            ASSERT_EQ(reports.lines().size(), 1u) << length;
            EXPECT_EQ(reports.lines()[0], "kolvanta: backup RAM file refused, kept as RECORDS/" + kept)
                << length;
            const std::vector<uint8_t> written = read_bytes(brm);
            std::memset(backup_ram, 0, sizeof backup_ram);
            EXPECT_TRUE(sram_load_bytes(written.data(), written.size())) << length;
            EXPECT_EQ(bytes_of(backup_ram)[0], 0x77) << length;
        }
}

TEST_F(BackupRamFileTest, MissingFileClearsTheRamAndBadNamesWriteNothing) {
    std::memset(backup_ram, 0x11, sizeof backup_ram);
    sram_load_file();
    EXPECT_EQ(bytes_of(backup_ram)[0x1234], 0);
    for (const char* bad : {"..", "a/b", "", "x\\y"}) {
        std::strcpy(game_name, bad);
        sram_save_file();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "RECORDS" / ".brm"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "RECORDS" / "...brm"));
}

// On-screen drawing into a work buffer with a font whose glyph c has pixel (row, col) = 2
// (background) unless col == row, where it holds ink.
class OsdTest : public ::testing::Test {
   protected:
    void SetUp() override {
        buffer_.assign(0x100000, 0x5A);
        font_.assign(0x200000, 0);
        for (int c = 0; c < 256; ++c)
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    font_[0x100000 + c * 64 + row * 8 + col] = col == row ? 7 : 2;
        saved_work_ = work_buffer;
        saved_fix_ = fix_tiles;
        work_buffer = buffer_.data();
        fix_tiles = font_.data();
        saved_flags_ = video_flags;
    }
    void TearDown() override {
        work_buffer = saved_work_;
        fix_tiles = saved_fix_;
        video_flags = saved_flags_;
    }
    uint16_t pixel16(int column, int line) const {
        uint16_t v;
        std::memcpy(&v, &buffer_[size_t(line) * 1024 + size_t(column) * 2], 2);
        return v;
    }
    uint8_t pixel8(int column, int line) const { return buffer_[size_t(line) * 1024 + size_t(column)]; }
    std::vector<uint8_t> buffer_, font_;
    uint8_t *saved_work_ = nullptr, *saved_fix_ = nullptr;
    uint32_t saved_flags_ = 0;
};

TEST_F(OsdTest, TextCells16And8) {
    video_flags &= ~VIDEO_FLAG_8BIT;
    const char text[] = "0123456789012345678901234567890123456789012";  // 43 characters
    osd_draw_text(text, 8, 16, 0);
    EXPECT_EQ(pixel16(8, 16), 0xFFFF);  // glyph diagonal
    EXPECT_EQ(pixel16(9, 16), 0x0000);  // background
    EXPECT_EQ(pixel16(351, 23), 0xFFFF);
    EXPECT_EQ(pixel16(352, 23), 0x5A5A);  // past the 43rd cell
    EXPECT_EQ(pixel16(7, 16), 0x5A5A);
    EXPECT_EQ(pixel16(8, 24), 0x5A5A);

    video_flags |= VIDEO_FLAG_8BIT;
    osd_draw_text("AB", 9, 100, 0);  // an odd 8-bit column is rounded down to an even address
    EXPECT_EQ(pixel8(8, 100), 0xFF);
    EXPECT_EQ(pixel8(9, 100), 0x00);
    EXPECT_EQ(pixel8(23, 107), 0xFF);
}

TEST_F(OsdTest, TextStopsAfterEightyCharacters) {
    video_flags |= VIDEO_FLAG_8BIT;
    std::string text(100, 'x');
    osd_draw_text(text.c_str(), 0, 300, 0);
    EXPECT_EQ(pixel8(79 * 8, 300), 0xFF);
    EXPECT_EQ(pixel8(80 * 8, 300), 0x5A);
}

TEST_F(OsdTest, TextNearTheBufferEndIsClipped) {
    video_flags &= ~VIDEO_FLAG_8BIT;
    osd_draw_text("ABCDEFGH", 500, 1020, 0);  // would run past the 1 MB buffer
    EXPECT_EQ(pixel16(500, 1020), 0xFFFF);
    EXPECT_EQ(buffer_.size(), 0x100000u);
}

// Text is clipped to its own lines: nothing runs on into the next line past the right edge,
// or into the line before past the left one.
TEST_F(OsdTest, TextIsClippedToItsLines) {
    video_flags &= ~VIDEO_FLAG_8BIT;
    osd_draw_text("ABCDEFGH", 500, 100, 0);
    EXPECT_EQ(pixel16(500, 100), 0xFFFF);
    EXPECT_EQ(pixel16(511, 100), 0x0000);  // the second cell, cut at the line's end
    for (int line = 100; line < 109; ++line)
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(pixel16(column, line), 0x5A5A) << column << "," << line;

    video_flags |= VIDEO_FLAG_8BIT;
    osd_draw_text("AB", 1020, 200, 0);
    EXPECT_EQ(pixel8(1020, 200), 0xFF);
    EXPECT_EQ(pixel8(0, 201), 0x5A);
    osd_draw_text("AB", -4, 300, 0);
    EXPECT_EQ(pixel8(4, 300), 0xFF);  // 'B' from column 4: its diagonal
    EXPECT_EQ(pixel8(0, 304), 0xFF);  // the right half of 'A'
    EXPECT_EQ(pixel8(0, 300), 0x00);
    for (int column = 1016; column < 1024; ++column) EXPECT_EQ(pixel8(column, 299), 0x5A) << column;
}

TEST_F(OsdTest, WindowAndSelectBoxGeometry) {
    video_flags &= ~VIDEO_FLAG_8BIT;
    osd_draw_window(10, 10, 284, 204);
    EXPECT_EQ(pixel16(18, 27), 0xFFFF);    // outer frame top-left
    EXPECT_EQ(pixel16(301, 230), 0xFFFF);  // bottom-right
    EXPECT_EQ(pixel16(302, 230), 0x5A5A & 0xFFFF);
    EXPECT_EQ(pixel16(19, 28), 0x0000);   // gap between the frames
    EXPECT_EQ(pixel16(20, 29), 0xFFFF);   // inner frame
    EXPECT_EQ(pixel16(100, 41), 0xFFFF);  // title rule on row 14
    EXPECT_EQ(pixel16(100, 42), 0x0000);
    EXPECT_EQ(pixel16(0, 17), 0x0000);  // checkerboard outside the window
    EXPECT_EQ(pixel16(1, 17), 0x5A5A);
    EXPECT_EQ(pixel16(1, 18), 0x0000);
    EXPECT_EQ(pixel16(0, 16), 0x5A5A);  // above the picture

    osd_draw_select_box(90, 31, 202, 12);
    EXPECT_EQ(pixel16(90, 48), 0xFFFF);
    EXPECT_EQ(pixel16(290, 48), 0xFFFF);
    EXPECT_EQ(pixel16(290, 60), 0xFFFF);
    EXPECT_EQ(pixel16(91, 49), 0x0000);
    EXPECT_EQ(pixel16(291, 48), 0x0000);  // column w-1 is left as the window drew it
}

}  // namespace

namespace {

class ScreenshotTest : public BackupRamFileTest {
   protected:
    void SetUp() override {
        BackupRamFileTest::SetUp();
        std::strcpy(path_settings.photo_path, "FOTOS\\");
        std::strcpy(game_name, "mslug");
        std::memcpy(kept_shifts_, colour_shifts, sizeof kept_shifts_);
        colour_shifts[0] = 12;  // 565
        colour_shifts[1] = 7;
        colour_shifts[2] = 1;
    }
    void TearDown() override {
        std::memcpy(colour_shifts, kept_shifts_, sizeof kept_shifts_);
        BackupRamFileTest::TearDown();
    }
    std::vector<uint8_t> read(const std::string& name) {
        std::ifstream in(dir_ / "FOTOS" / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }
    static uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }

   private:
    int32_t kept_shifts_[3] = {};
};

TEST_F(ScreenshotTest, SixteenBitScreenGivesA24BitFileBottomUp) {
    std::vector<uint16_t> screen(640 * 480, 0);
    screen[0] = 0xFFFF;              // top-left white
    screen[479 * 640 + 1] = 0xF800;  // bottom row, second pixel: red
    char label[40];
    ASSERT_EQ(shot_write_bmp(screen.data(), 16, 640, 480, 1280, label), 1);
    EXPECT_STREQ(label, "MSLUG1.BMP");
    const auto file = read("mslug1.bmp");
    ASSERT_EQ(file.size(), 54u + 921600u);
    EXPECT_EQ(u32(file, 2), 54u + 921600u);
    EXPECT_EQ(u32(file, 10), 54u);
    EXPECT_EQ(u32(file, 18), 640u);
    EXPECT_EQ(u32(file, 22), 480u);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(u32(file, 34), 921600u);
    EXPECT_EQ(u32(file, 38), 3790u);
    // First stored row is the bottom one.
    EXPECT_EQ(file[54 + 3], 0x00);
    EXPECT_EQ(file[54 + 5], 0xF8);  // red of the bottom row's second pixel
    const size_t top = 54 + 479 * 640 * 3;
    EXPECT_EQ(file[top], 0xF8);
    EXPECT_EQ(file[top + 1], 0xF8);
    EXPECT_EQ(file[top + 2], 0xF8);
}

TEST_F(ScreenshotTest, Pixel555WhiteAlsoGivesF8) {
    colour_shifts[0] = 11;
    colour_shifts[1] = 6;
    colour_shifts[2] = 1;
    const uint16_t screen[4] = {0x7FFF, 0x7C00, 0x03E0, 0x001F};
    ASSERT_EQ(shot_write_bmp(screen, 16, 4, 1, 8, nullptr), 1);
    const auto file = read("mslug1.bmp");
    const uint8_t expected[12] = {0xF8, 0xF8, 0xF8, 0, 0, 0xF8, 0, 0xF8, 0, 0xF8, 0, 0};
    ASSERT_EQ(file.size(), 54u + 12u);
    EXPECT_EQ(0, std::memcmp(&file[54], expected, 12));
}

TEST_F(ScreenshotTest, NumbersAndEightBitPreview) {
    std::filesystem::create_directories(dir_ / "FOTOS");
    for (const char* n : {"mslug1.bmp", "mslug2.bmp", "mslug3.bmp"}) std::ofstream(dir_ / "FOTOS" / n) << "x";
    std::vector<uint8_t> picture(1024 * 148, 7);
    char label[40];
    ASSERT_EQ(shot_write_bmp(picture.data(), 8, 200, 148, 1024, label), 1);
    EXPECT_STREQ(label, "MSLUG4.BMP");
    const auto file = read("mslug4.bmp");
    EXPECT_EQ(file.size(), 1078u + 29600u);
    EXPECT_EQ(u32(file, 10), 1078u);
    EXPECT_EQ(file[28], 8);
    EXPECT_EQ(file[1078], 7);
}

TEST_F(ScreenshotTest, PreviewKeepsTwoOfEveryThreePixelsAndLines) {
    std::vector<uint8_t> buffer(0x100000, 0);
    uint8_t* saved = work_buffer;
    work_buffer = buffer.data();
    const uint32_t slot = frame_slot_line;
    for (int line = 0; line < 224; ++line)
        for (int x = 0; x < 320; ++x) buffer[size_t(slot + line) * 1024 + x] = uint8_t(line * 7 + x);
    shot_make_preview8();
    auto out = [&](int row, int x) { return buffer[size_t(slot + 240 + row) * 1024 + x]; };
    auto src = [&](int line, int x) { return uint8_t(line * 7 + x); };
    EXPECT_EQ(out(0, 0), src(1, 10));
    EXPECT_EQ(out(0, 1), src(1, 11));
    EXPECT_EQ(out(0, 2), src(1, 13));
    EXPECT_EQ(out(1, 0), src(3, 10));
    EXPECT_EQ(out(2, 0), src(4, 10));
    EXPECT_EQ(out(147, 199), src(3 * 73 + 3, 10 + 99 * 3 + 1));
    // Only the 148 rows the picture keeps are made.
    for (int row = 148; row < 200; ++row) EXPECT_EQ(out(row, 0), 0) << row;
    work_buffer = saved;
}

}  // namespace
