// The built-in game list, the ROM cache lines and the ROM folder scan over zip files built here.
#include "frontend_fixture.h"

#include "board/rom_set.h"
#include "tests/support/folder_cases.h"

#include <filesystem>

namespace frontend_test {
namespace {

using GameListTest = FrontendTest;

TEST_F(GameListTest, BuiltInTableCountAndEndRecord) {
    EXPECT_EQ(game_list_count(), 186u);
    EXPECT_EQ(std::size(game_list), 207u);
    for (int k = kGameListBuiltin; k < 207; ++k) EXPECT_EQ(game_list[k].id, kGameListEnd) << k;
    EXPECT_STREQ(game_list[0].title, "2020 Super Baseball");
    EXPECT_EQ(game_list[0].id, 94605u);
    EXPECT_STREQ(game_list[185].title, "Zupapa !");
    EXPECT_EQ(game_list[185].id, 82354u);
    int with_alt = 0;
    for (int k = 0; k < kGameListBuiltin; ++k) {
        EXPECT_EQ(game_list[k].zip_name[0], '\0');
        EXPECT_EQ(game_list[k].found, 0u);
        EXPECT_EQ(game_list[k].cpu_clock, 0u);
        EXPECT_LE(game_list[k].id, 261120u);
        with_alt += game_list[k].alt_id != 0;
    }
    EXPECT_EQ(with_alt, 8);
    // Titles stored as shown.
    struct Expected {
        const char* title;
        uint32_t id, alt_id;
    };
    const Expected samples[] = {{"VF: Gowcaizer", 261120, 0},
                                {"Metal Slug X", 140886, 141099},
                                {"Zintrick (H/B)", 76682, 0},
                                {"King of Fighters 94", 542, 0},
                                {"Metal Slug", 28, 0},
                                {"Soccer Brawl", 71133, 61563},
                                {"C.Tiger H.Dragon 2003sp", 154467, 0},
                                {"Baseball Stars Pro", 161396, 221917}};
    for (const Expected& e : samples) {
        uint32_t how = 0;
        const int index = game_list_find(e.id, &how);
        ASSERT_GE(index, 0) << e.title;
        EXPECT_STREQ(game_list[index].title, e.title);
        EXPECT_EQ(game_list[index].alt_id, e.alt_id);
        EXPECT_EQ(how, 1u);
    }
}

TEST_F(GameListTest, SearchByIdThenAlternativeId) {
    uint32_t how = 0;
    EXPECT_EQ(game_list_find(141099, &how), game_list_find(140886));
    EXPECT_EQ(how, 2u);
    EXPECT_EQ(game_list_find(0), -1);  // no record's missing alternative id matches 0
    EXPECT_EQ(game_list_find(5), -1);
}

TEST_F(GameListTest, CacheLinesMarkRecordsPresent) {
    std::filesystem::create_directories("ROMS");
    std::filesystem::create_directories("second");
    std::strcpy(path_settings.rom_path2, "second\\");
    write_file("ROMS/mslugx.zip", {1});
    write_file("second/MSX2.ZIP", {1});
    write_file("here.zip", {1});
    game_list_prepare_for_cache();

    gamelist_apply_cache_line("140886", "mslugx.zip", 0);
    const int slug = game_list_find(140886);
    EXPECT_EQ(game_list[slug].found, 1u);
    EXPECT_STREQ(game_list[slug].zip_name, "mslugx.zip");
    // The same set again, by its other release: the first line read wins.
    gamelist_apply_cache_line("141099", "MSX2.ZIP", 0);
    EXPECT_EQ(game_list[slug].found, 1u);
    EXPECT_STREQ(game_list[slug].zip_name, "mslugx.zip");

    // Matched by the alternative id, file in the second folder (name in any case).
    gamelist_apply_cache_line("221917", "msx2.zip", 12000000);
    const int stars = game_list_find(161396);
    EXPECT_EQ(game_list[stars].found, 2u);
    EXPECT_EQ(game_list[stars].cpu_clock, 12000000u);
    // A file in the current directory.
    gamelist_apply_cache_line("542", "here.zip", 0);
    EXPECT_EQ(game_list[game_list_find(542)].found, 1u);
    // A file that is gone: the name is kept, the record stays absent.
    gamelist_apply_cache_line("28", "gone.zip", 0);
    EXPECT_EQ(game_list[game_list_find(28)].found, 0u);
    EXPECT_STREQ(game_list[game_list_find(28)].zip_name, "gone.zip");
    EXPECT_EQ(menu_state.game_list_found, 3u);
    EXPECT_EQ(menu_state.game_list_extra, 0u);
}

TEST_F(GameListTest, UnsafeOrImpossibleLinesAreIgnored) {
    game_list_prepare_for_cache();
    const char* names[] = {"../x.zip", "a/b.zip", "a\\b.zip", "..", "bad\x01.zip"};
    for (const char* name : names) gamelist_apply_cache_line("7", name, 0);
    gamelist_apply_cache_line("0", "zero.zip", 0);
    gamelist_apply_cache_line("4294967295", "end.zip", 0);
    gamelist_apply_cache_line("-1", "end.zip", 0);
    EXPECT_EQ(menu_state.game_list_extra, 0u);
    EXPECT_EQ(menu_state.game_list_found, 0u);
    EXPECT_EQ(game_list[0].found, 0u);
    EXPECT_EQ(game_list_count(), 186u);
}

TEST_F(GameListTest, UnknownSetsFillAtMostTwentySlots) {
    std::filesystem::create_directories("ROMS");
    game_list_prepare_for_cache();
    for (int k = 0; k < 25; ++k) {
        const std::string id = std::to_string(300000 + k);
        const std::string name = "unknown_set_with_a_long_name_" + std::to_string(k) + ".zip";
        write_file("ROMS/" + name, {1});
        gamelist_apply_cache_line(id.c_str(), name.c_str(), k == 3 ? 9000000 : 0);
    }
    EXPECT_EQ(menu_state.game_list_extra, 20u);
    EXPECT_EQ(menu_state.game_list_found, 20u);
    EXPECT_EQ(game_list_count(), 206u);
    EXPECT_EQ(game_list[206].id, kGameListEnd);
    const GameListEntry& first = game_list[kGameListBuiltin];
    EXPECT_EQ(first.id, 300000u);
    EXPECT_EQ(first.found, 1u);
    // No header to read (not a zip file): the first 18 characters of the zip name and " (?)".
    EXPECT_STREQ(first.title, "unknown_set_with_a (?)");
    EXPECT_EQ(game_list[kGameListBuiltin + 3].cpu_clock, 9000000u);
    EXPECT_STREQ(game_list[kGameListBuiltin + 19].zip_name, "unknown_set_with_a_long_name_19.zip");

    // A new reading of the cache frees the slots again.
    game_list_prepare_for_cache();
    EXPECT_EQ(game_list_count(), 186u);
    EXPECT_EQ(menu_state.game_list_extra, 0u);
}

TEST_F(GameListTest, UnknownSetTakesASlotOnlyForAFileThatIsThere) {
    std::filesystem::create_directories("ROMS/folder.zip");
    std::filesystem::create_directories("second");
    std::strcpy(path_settings.rom_path2, "second\\");
    write_file("second/other.zip", {1});
    write_file("here.zip", {1});
    struct Case {
        const char* name;
        const char* zip;
        bool added;
        bool kept;  // not listed, but the line is kept for the writer
    };
    const Case cases[] = {
        {"no such file", "gone.zip", false, true},
        {"empty name", "", false, false},
        {"a folder of that name", "folder.zip", false, true},
        {"in the second ROM folder", "other.zip", true, false},
        {"in the current directory", "here.zip", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_list_prepare_for_cache();
        gamelist_apply_cache_line("300000", c.zip, 7000000);
        EXPECT_EQ(menu_state.game_list_extra, c.added ? 1u : 0u);
        EXPECT_EQ(menu_state.game_list_found, c.added ? 1u : 0u);
        EXPECT_EQ(game_list_count(), c.added ? 187u : 186u);
        if (c.added) {
            EXPECT_EQ(std::string(game_list[kGameListBuiltin].title), std::string(c.zip) + " (?)");
        }
        ASSERT_EQ(game_list_absent_count, c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(game_list_absent[0].id, 300000u);
            EXPECT_STREQ(game_list_absent[0].zip_name, c.zip);
            EXPECT_EQ(game_list_absent[0].cpu_clock, 7000000u);
        }
    }
}

// The cache lines that follow the built-in records' ones in a written file's lines.
std::vector<std::string> after_builtin_records(const std::vector<std::string>& lines) {
    const auto roms = std::find(lines.begin(), lines.end(), "/*ROMS*/");
    if (lines.end() - roms <= kGameListBuiltin) return {};
    return std::vector<std::string>(roms + 1 + kGameListBuiltin, lines.end());
}

// A set the list does not know whose zip file is missing (it may be in a folder that is only
// sometimes there) is not listed, but its line stays in the file through every write; once the
// file is back, the next reading lists it.
TEST_F(GameListTest, UnknownSetWhoseFileIsMissingKeepsItsLine) {
    std::filesystem::create_directories("ROMS");
    write_file("ROMS/here.zip", {1});
    write_file("ROMS/here2.zip", {1});
    write_text(kIniFileName,
               "/*ROMS*/\n"
               "300001,away.zip,9000000\n"  // missing: kept
               "300002,here.zip\n"          // present: listed
               "300001,again.zip\n"         // the same set again: the first line wins
               "300003,\n"                  // names no file: dropped
               "300004,later.zip\n"         // missing, but another line of the set is present...
               "300004,here2.zip\n");       // ...which is listed, and the missing line goes
    ASSERT_EQ(ini_read(), 1);
    EXPECT_EQ(menu_state.game_list_extra, 2u);
    EXPECT_EQ(menu_state.game_list_found, 2u);
    EXPECT_EQ(record_of("away.zip"), -1);
    EXPECT_EQ(record_of("later.zip"), -1);
    const std::vector<std::string> expected = {"300002,here.zip", "300004,here2.zip",
                                               "300001,away.zip,9000000"};
    ini_write_all();
    EXPECT_EQ(after_builtin_records(read_lines(kIniFileName)), expected);
    // Read and written again: the same lines.
    const std::string written = read_text(kIniFileName);
    ASSERT_EQ(ini_read(), 1);
    ini_write_all();
    EXPECT_EQ(read_text(kIniFileName), written);

    // The file is back.
    write_file("ROMS/away.zip", {1});
    ASSERT_EQ(ini_read(), 1);
    const int away = record_of("away.zip");
    ASSERT_GE(away, kGameListBuiltin);
    EXPECT_EQ(game_list[away].found, 1u);
    EXPECT_EQ(game_list[away].cpu_clock, 9000000u);
    EXPECT_EQ(menu_state.game_list_found, 3u);
    EXPECT_EQ(game_list_absent_count, 0u);

    // At most twenty such lines are kept, the first ones read.
    std::string text = "/*ROMS*/\n";
    for (int k = 0; k < 25; ++k) text += std::to_string(310000 + k) + ",gone" + std::to_string(k) + ".zip\n";
    write_text(kIniFileName, text);
    ASSERT_EQ(ini_read(), 1);
    ini_write_all();
    const auto kept = after_builtin_records(read_lines(kIniFileName));
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front(), "310000,gone0.zip");
    EXPECT_EQ(kept.back(), "310019,gone19.zip");
    EXPECT_EQ(menu_state.game_list_extra, 0u);
}

// ---- the scan over zip files ----------------------------------------------------------------

// A new-scheme program ROM whose header names the set: "NEO-" at 0x100 (host-order words),
// the name's offset at 0x11C/0x11E, the name in 68000 byte order ended by 0xFF.
std::vector<uint8_t> program_with_header(const std::string& name, uint32_t name_offset,
                                         size_t header_at = 0) {
    std::vector<uint8_t> data(header_at + 0x1400, 0);
    uint8_t* header = data.data() + header_at;
    const char tag[] = {'E', 'N', '-', 'O'};
    std::memcpy(header + 0x100, tag, 4);
    header[0x11C] = static_cast<uint8_t>(name_offset);
    header[0x11D] = static_cast<uint8_t>(name_offset >> 8);
    header[0x11E] = static_cast<uint8_t>(name_offset >> 16);
    header[0x11F] = static_cast<uint8_t>(name_offset >> 24);
    std::string stored = name + '\xFF';  // 68000 order, ended by 0xFF
    if (stored.size() % 2) stored.push_back('\xFF');
    for (size_t k = 0; k < stored.size() && name_offset + k + 1 < 0x1400; k += 2) {  // into host-order words
        header[name_offset + k] = static_cast<uint8_t>(stored[k + 1]);
        header[name_offset + k + 1] = static_cast<uint8_t>(stored[k]);
    }
    return data;
}

uint32_t byte_sum(const std::vector<uint8_t>& data) {
    uint32_t sum = 0;
    for (size_t k = 0; k < 0x400; ++k) sum += data[k];
    return sum;
}

TEST_F(GameListTest, SetIdentifierIsTheSumOfTheFirstKilobyte) {
    std::filesystem::create_directories("ROMS");
    const auto header = program_with_header("HEADER NAME", 0x200);
    struct Case {
        const char* path;
        std::vector<ZipMember> members;
        uint32_t id;
    };
    const Case cases[] = {
        {"ROMS\\mslug.zip", {{"readme.txt", {9}}, {"MSLUG-P1.ROM", program_with_id(28, 0x8000)}}, 28},
        {"ROMS\\full.zip", {{"x-p1.rom", std::vector<uint8_t>(0x800, 0xFF)}}, 261120},
        {"ROMS\\header.zip", {{"h-p1.rom", header}}, byte_sum(header)},
        {"ROMS\\old.zip", {{"n046001a.038", program_with_id(4242)}}, 4242},
        {"ROMS\\short.zip", {{"s-p1.rom", {200, 100}}}, 300},  // a short member reads as zeros after its end
        {"ROMS\\noprog.zip", {{"s-c1.rom", {1, 2, 3}}}, 0},
        {"ROMS\\missing.zip", {}, 0},
    };
    for (const Case& c : cases) {
        if (!c.members.empty()) {
            std::string host = c.path;
            std::replace(host.begin(), host.end(), '\\', '/');
            write_zip(host, c.members);
        }
        EXPECT_EQ(romscan_set_id(c.path), c.id) << c.path;
    }
    write_file("ROMS/broken.zip", {'P', 'K', 3, 4, 0, 0});
    EXPECT_EQ(romscan_set_id("ROMS\\broken.zip"), 0u);
}

TEST_F(GameListTest, HeaderNames) {
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        const char* expected;
    };
    auto no_tag = program_with_header("NAME", 0x200);
    no_tag[0x100] = 'X';
    auto zero_offset = program_with_header("NAME", 0x200);
    zero_offset[0x11C] = 0;
    zero_offset[0x11D] = 0;
    auto far_offset = program_with_header("NAME", 0x200);
    far_offset[0x11E] = 1;  // 0x10200: past the 0x1400 bytes read
    auto no_end = program_with_header("ABCD", 0x13FC);
    const Case cases[] = {
        {"plain", program_with_header("METAL SLUG", 0x200), "METAL SLUG (?)"},
        {"odd length", program_with_header("PUZZLED", 0x300), "PUZZLED (?)"},
        {"cut to the title", program_with_header("A VERY LONG GAME NAME INDEED", 0x200),
         "A VERY LONG GAME NAM (?)"},
        {"second megabyte", program_with_header("LATE HEADER", 0x400, 0x100000), "LATE HEADER (?)"},
        {"no header", no_tag, ""},
        {"offset 0", zero_offset, ""},
        {"offset too far", far_offset, ""},
        {"name runs to the end of what was read", no_end, "ABCD (?)"},
    };
    for (const Case& c : cases) {
        write_zip("h.zip", {{"HH-P1.ROM", c.program}});
        EXPECT_EQ(romscan_name_from_header("h.zip"), c.expected) << c.name;
        std::filesystem::remove("h.zip");
    }
    write_zip("old.zip", {{"n046001a.038", program_with_header("OLD", 0x200)}});
    EXPECT_EQ(romscan_name_from_header("old.zip"), "");
    EXPECT_EQ(romscan_name_from_header("nothing.zip"), "");
}

TEST_F(GameListTest, RescanOverFoldersOfZipFiles) {
    std::filesystem::create_directories("roms");  // the setting says "ROMS": matched in any case
    std::filesystem::create_directories("More");
    std::strcpy(path_settings.rom_path, "ROMS");  // no backslash: the scan appends one
    std::strcpy(path_settings.rom_path2, "more\\");
    write_zip("roms/MSlugX.ZIP", {{"MSLUGX-P1.ROM", program_with_id(140886)}});
    write_zip("roms/msx2.zip", {{"msx2-p1.rom", program_with_id(141099)}});
    write_zip("More/Puzzled.Zip", {{"pz-p1.rom", program_with_id(137918)}});  // alternative id
    write_zip("More/nocode.zip", {{"nc-c1.rom", {1}}});
    write_zip("roms/homebrew.zip", {{"HB-P1.ROM", program_with_header("HOMEBREW", 0x200)}});
    // An unknown set in the current directory is titled after its zip name.
    write_zip("here.zip", {{"HB-P1.ROM", program_with_header("HERE", 0x200)}});
    write_file("notazip.txt", {1, 2});
    const uint32_t homebrew_id = byte_sum(program_with_header("HOMEBREW", 0x200));
    game_list[game_list_find(137918)].cpu_clock =
        14000000;  // a clock the list holds is written with the line

    menu_state.menu_action = 1;
    romscan_rescan();
    EXPECT_STREQ(path_settings.rom_path, "ROMS\\");
    EXPECT_EQ(menu_state.menu_action, 0u);

    const auto lines = read_lines(kIniFileName);
    auto roms = std::find(lines.begin(), lines.end(), "/*ROMS*/");
    ASSERT_NE(roms, lines.end());
    const std::vector<std::string> cache(roms + 1, lines.end());
    const uint32_t here_id = byte_sum(program_with_header("HERE", 0x200));
    const std::vector<std::string> expected = {
        "140886,MSlugX.ZIP", std::to_string(homebrew_id) + ",homebrew.zip", "141099,msx2.zip",
        "137918,Puzzled.Zip,14000000", std::to_string(here_id) + ",here.zip"};
    EXPECT_EQ(cache, expected);

    const int slug = game_list_find(140886);
    EXPECT_EQ(game_list[slug].found, 1u);
    EXPECT_STREQ(game_list[slug].zip_name, "MSlugX.ZIP");
    const int puzzled = game_list_find(190607);
    EXPECT_EQ(game_list[puzzled].found, 2u);
    EXPECT_EQ(game_list[puzzled].cpu_clock, 14000000u);
    EXPECT_EQ(menu_state.game_list_extra, 2u);
    EXPECT_STREQ(game_list[kGameListBuiltin].title, "HOMEBREW (?)");
    EXPECT_EQ(game_list[kGameListBuiltin].id, homebrew_id);
    EXPECT_STREQ(game_list[kGameListBuiltin + 1].title, "here.zip (?)");
    EXPECT_EQ(menu_state.game_list_found, 4u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Hay. 4 juego(s) detectados");

    // The exit writes the cache for every record; reading that file gives the same list.
    ini_write_all();
    game_list_reset();
    ASSERT_EQ(ini_read(), 1);
    EXPECT_EQ(game_list[slug].found, 1u);
    EXPECT_EQ(game_list[puzzled].found, 1u);  // written under the record's own id
    EXPECT_EQ(game_list[puzzled].cpu_clock, 14000000u);
    EXPECT_STREQ(game_list[kGameListBuiltin].title, "HOMEBREW (?)");
    EXPECT_EQ(menu_state.game_list_found, 4u);
}

// The ROM folders go through the folder rule wherever they are read: from "kolvant.ini" at
// start-up, where a cache line's set is looked for in them; held as they stand (a setting no
// rule has touched yet) when a cache line is applied; and in the scan. Each row puts a set the
// list does not know, with a header name, only in the folder's own host place: its title comes
// from that file only when the set's path was joined by the rule (else the zip name stands in).
TEST_F(GameListTest, RomFoldersFollowTheFolderRule) {
    namespace fs = std::filesystem;
    const auto program = program_with_header("FOLDER SET", 0x200);
    const std::string id = std::to_string(byte_sum(program));
    const std::string others[2] = {"ROMS\\", "D:\\"};  // the other folder: nothing there
    for (const auto& row : folder_test::folder_cases(fs::absolute("abs").string())) {
        for (const int k : {0, 1}) {
            SCOPED_TRACE(row.name + (k ? " as the second ROM folder" : " as the first ROM folder"));
            const fs::path folder = row.host.empty() ? fs::path(".") : fs::path(row.host);
            fs::create_directories(folder);
            write_zip((folder / "fold.zip").string(), {{"fd-p1.rom", program}});
            const std::string line = (k ? others[0] : row.given) + "\n" + (k ? row.given : others[1]) + "\n";

            write_text(kIniFileName, "/*RUTAS*/\n" + line + "/*ROMS*/\n" + id + ",fold.zip\n");
            ASSERT_EQ(ini_read(), 1);
            EXPECT_STREQ(game_list[kGameListBuiltin].title, "FOLDER SET (?)") << "read at start-up";
            EXPECT_EQ(menu_state.game_list_found, 1u);

            char(&setting)[100] = k ? path_settings.rom_path2 : path_settings.rom_path;
            std::snprintf(setting, sizeof setting, "%s", row.given.c_str());
            game_list_prepare_for_cache();
            gamelist_apply_cache_line(id.c_str(), "fold.zip", 0);
            EXPECT_STREQ(game_list[kGameListBuiltin].title, "FOLDER SET (?)") << "held as typed";

            // The scan lists the set from its ROM folder; a folder that is the current directory
            // lists it once as the ROM folder and again as the current directory.
            std::snprintf(setting, sizeof setting, "%s", row.given.c_str());
            romscan_scan_dirs();
            const auto lines = read_lines(kIniFileName);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), id + ",fold.zip"), row.host.empty() ? 2 : 1)
                << "scanned";

            for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
            reset_frontend_settings();
        }
    }
}

// The scan and the exit write the file through one writer: the same settings, and a set's cache
// line the same whichever wrote it (a zip name of the 70 characters a record holds, whole; a
// longer one is no line at all).
TEST_F(GameListTest, ScanAndExitWriteTheSameLines) {
    std::filesystem::create_directories("ROMS");
    const std::string name70 = std::string(66, 'n') + ".zip";
    const std::string name71 = std::string(67, 'm') + ".zip";
    write_zip("ROMS/" + name70, {{"ms-p1.rom", program_with_id(28)}});
    write_zip("ROMS/" + name71, {{"kof-p1.rom", program_with_id(542)}});
    write_zip("ROMS/unknown.zip", {{"u-p1.rom", program_with_id(250001)}});
    game_list[game_list_find(28)].cpu_clock = 13000000;
    std::strcpy(path_settings.sound_path, "");
    sound_volume = 35;

    romscan_rescan();
    const auto scanned = read_lines(kIniFileName);
    const auto scan_roms = std::find(scanned.begin(), scanned.end(), "/*ROMS*/");
    const std::vector<std::string> scan_cache(scan_roms + 1, scanned.end());
    EXPECT_EQ(scan_cache, (std::vector<std::string>{"28," + name70 + ",13000000", "250001,unknown.zip"}));

    ini_write_all();
    const auto exited = read_lines(kIniFileName);
    const auto exit_roms = std::find(exited.begin(), exited.end(), "/*ROMS*/");
    EXPECT_EQ(std::vector<std::string>(scanned.begin(), scan_roms + 1),
              std::vector<std::string>(exited.begin(), exit_roms + 1));
    for (const std::string& line : scan_cache)
        EXPECT_NE(std::find(exit_roms, exited.end(), line), exited.end()) << line;
    EXPECT_EQ(std::find_if(exit_roms, exited.end(),
                           [&](const std::string& line) { return line.find(name71) != std::string::npos; }),
              exited.end());
}

// A set whose zip name is longer than the 70 characters a record holds is not listed, and the
// scan says so on standard error once per name, even when its folder is scanned twice (a ROM
// folder that is the current directory). Names left out for another reason, and long-named zips
// that hold no set, are not told.
TEST_F(GameListTest, ScanTellsOfSetsWhoseZipNameIsTooLong) {
    namespace fs = std::filesystem;
    const std::string name70 = std::string(66, 'n') + ".zip";
    const std::string name71 = std::string(67, 'm') + ".zip";
    const std::string told71 = "kolvanta: " + name71 + ": name longer than 70 characters, not listed\n";
    struct Case {
        const char* name;
        const char* rom_path;
        std::string zip;
        bool holds_set, listed;
        std::string told;
    };
    const Case cases[] = {
        {"70 characters", "ROMS\\", name70, true, true, ""},
        {"71 characters", "ROMS\\", name71, true, false, told71},
        {"71 characters, folder scanned twice", "", name71, true, false, told71},
        {"71 characters, no set inside", "ROMS\\", name71, false, false, ""},
        {"a comma in the name", "ROMS\\", "a,b.zip", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(path_settings.rom_path, c.rom_path);
        const fs::path folder = *c.rom_path ? fs::path("ROMS") : fs::path(".");
        fs::create_directories(folder);
        write_zip((folder / c.zip).string(),
                  {c.holds_set ? ZipMember{"ms-p1.rom", program_with_id(28)} : ZipMember{"ms-c1.rom", {1}}});

        testing::internal::CaptureStderr();
        romscan_rescan();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);

        const auto lines = read_lines(kIniFileName);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "28," + c.zip), c.listed ? 1 : 0);
        EXPECT_EQ(game_list[game_list_find(28)].found, c.listed ? 1u : 0u);
        EXPECT_EQ(menu_state.game_list_found, c.listed ? 1u : 0u);

        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        reset_frontend_settings();
    }
}

TEST_F(GameListTest, RescanWithNothingFound) {
    romscan_rescan();
    ASSERT_EQ(message_log.log_count, 3);
    EXPECT_STREQ(message_log.log_lines[0], "Hay. 0 juego(s) detectados");
    EXPECT_STREQ(message_log.log_lines[1], "Verificar las roms en los Directorios (ruta)");
    EXPECT_STREQ(message_log.log_lines[2], "en el directorio de roms NEO-GEO");
    EXPECT_TRUE(std::filesystem::exists(kIniFileName));
}

TEST_F(GameListTest, UnknownSetsFromTheScanStopAtTwenty) {
    for (int k = 0; k < 23; ++k) {
        char name[40];
        std::snprintf(name, sizeof name, "Unk%02d.zip", k);
        write_zip(name, {{"u-p1.rom", program_with_id(200000 + static_cast<uint32_t>(k))}});
    }
    romscan_rescan();
    const auto lines = read_lines(kIniFileName);
    const auto roms = std::find(lines.begin(), lines.end(), "/*ROMS*/");
    EXPECT_EQ(lines.end() - roms - 1,
              23u);  // every set gets its cache line
    EXPECT_EQ(menu_state.game_list_extra, 20u);
    EXPECT_EQ(game_list_count(), 206u);
    EXPECT_STREQ(game_list[kGameListBuiltin].title, "Unk00.zip (?)");
    EXPECT_STREQ(game_list[kGameListBuiltin + 19].zip_name, "Unk19.zip");
}

}  // namespace
}  // namespace frontend_test
