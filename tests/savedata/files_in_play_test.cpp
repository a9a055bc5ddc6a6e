// The files a player can lose, on the test cartridge as the program runs it: a backup-RAM file
// the load does not take exactly survives the game and its leaving, and every file that cannot
// be written is told on standard error and in the menu's log, not on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/function_keys.h"
#include "board/board.h"
#include "common/message_log.h"
#include "frontend/config.h"
#include "frontend/menu.h"
#include "runner.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "started_machine.h"
#include "tests/support/file_fixtures.h"
#include "video/display.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (int k = 0; k < message_log.log_count; ++k) lines.emplace_back(message_log.log_lines[k]);
    return lines;
}

bool begins_with(const std::vector<uint8_t>& bytes, const std::string& start) {
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

size_t count_of(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// StartedMachine puts the folder settings back after each case (TearDown, also between the rows
// of a case that starts the machine again).
class FilesInPlay : public StartedMachine {
   protected:
    // F11, then Enter in the slot menu: slot 1 saved as a player saves it.
    void save_state_by_keys() {
        key_state[0x7A] = 1;
        run_->run_frame_keeping_keys();
        run_->run_frame_keeping_keys();
        key_state[0x0D] = 1;
        run_->run_frame_keeping_keys();
    }
};

// A good file with a stray byte at its end, and one cut inside a run: after the game and Escape,
// the file's own bytes are still on disk beside the newly written one. The full line goes to
// standard error, its short Spanish form to the menu's log. One cut after a literal (no final
// run) is whole: it loads, nothing is told and nothing kept.
TEST_F(FilesInPlay, ABackupRamFileNotTakenExactlySurvivesTheGame) {
    std::vector<uint8_t> scores(0x10000, 0);
    for (size_t i = 0; i < 0x400; i += 2) scores[i] = uint8_t(0x30 + i % 40);
    std::vector<uint8_t> good(zrun_packed_bound(scores.size()));
    good.resize(zrun_pack(scores.data(), scores.size(), good.data(), good.size(), backup_ram_mask));
    ASSERT_GT(good.size(), 600u);
    auto stray = good;
    stray.push_back(0x0A);
    // The packing starts with literal, 0x00, 1, literal, 0x00, 1, ...: byte 400 is a run's 0x00.
    ASSERT_EQ(good[400] ^ backup_ram_mask[400 & 3], 0);
    const std::vector<uint8_t> cut_in_a_run(good.begin(), good.begin() + 401);
    const std::vector<uint8_t> cut_after_a_literal(good.begin(), good.begin() + 400);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* line;  // "" when nothing is told
        const char* log;
    } cases[] = {
        {"one stray byte", stray,
         "kolvanta: backup RAM file damaged but loaded, kept as RECORDS/kvtest.brm.bad",
         "RAM con fallas, copia kvtest.brm.bad"},
        {"cut inside a run", cut_in_a_run,
         "kolvanta: backup RAM file refused, kept as RECORDS/kvtest.brm.bad",
         "RAM rechazada, copia kvtest.brm.bad"},
        {"cut after a literal", cut_after_a_literal, "", ""},
    };
    for (const auto& c : cases) {
        RunnerOptions options;
        options.before_game_start = [&] {
            log_clear();
            write_bytes("RECORDS/kvtest.brm", c.file);
            testing::internal::CaptureStderr();
        };
        start(options);
        const std::string said = testing::internal::GetCapturedStderr();
        const fs::path records = fs::path(work_dir_) / "RECORDS";
        const bool told = c.line[0] != 0;
        if (told) {
            EXPECT_EQ(count_of(said, std::string(c.line) + "\n"), 1u) << c.name << ": " << said;
            EXPECT_EQ(log_lines(), std::vector<std::string>{c.log}) << c.name;
        } else {
            EXPECT_EQ(said.find("kolvanta:"), std::string::npos) << c.name << ": " << said;
            EXPECT_TRUE(log_lines().empty()) << c.name;
            EXPECT_EQ(0, std::memcmp(backup_ram, scores.data(), 0x100)) << c.name;
            EXPECT_NE(scores[0x300], 0) << c.name;
            EXPECT_EQ(bytes_of(backup_ram)[0x300], 0) << c.name;  // the zero tail
        }
        if (c.file == stray) {
            EXPECT_EQ(0, std::memcmp(backup_ram, scores.data(), scores.size())) << c.name;
        }
        for (int k = 0; k < 5; ++k) run_->run_frame();
        const std::vector<uint8_t> ram(bytes_of(backup_ram), bytes_of(backup_ram) + 0x10000);
        run_->stop();  // Escape: the backup RAM is saved
        // Written again on leaving: the file is one whole packing of the game's RAM as it was.
        const std::vector<uint8_t> saved = read_bytes(records / "kvtest.brm");
        std::vector<uint8_t> unpacked(0x10000);
        EXPECT_EQ(zrun_unpack(saved.data(), saved.size(), unpacked.data(), unpacked.size(), backup_ram_mask),
                  std::optional<size_t>(0x10000))
            << c.name;
        EXPECT_TRUE(unpacked == ram) << c.name;
        if (told) {
            EXPECT_EQ(read_bytes(records / "kvtest.brm.bad"), c.file) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(records / "kvtest.brm.bad")) << c.name;
        }
        EXPECT_FALSE(fs::exists(records / "kvtest.brm.bad2")) << c.name;
    }
}

// A refused file whose copy cannot be made (no room for it): told once at load, when the copy
// fails, and once on leaving, when the file is not written over; the file stays as it was.
TEST_F(FilesInPlay, AnUncopiedBackupRamFileIsToldOnceAtLoadAndOnceOnLeaving) {
    std::vector<uint8_t> refused(30000, 0x31);      // literals, then a run of 0
    refused.push_back(backup_ram_mask[30000 & 3]);  // 0x00 and 0x00, masked
    refused.push_back(backup_ram_mask[30001 & 3]);
    std::optional<FileSizeLimit> limit;
    RunnerOptions options;
    options.before_game_start = [&] {
        log_clear();
        write_bytes("RECORDS/kvtest.brm", refused);
        limit.emplace(20000);  // the copy cannot be written; the new packing (516 bytes) could
        testing::internal::CaptureStderr();
    };
    start(options);
    for (int k = 0; k < 5; ++k) run_->run_frame();
    run_->stop();  // Escape: the backup RAM would be saved
    const std::string said = testing::internal::GetCapturedStderr();
    limit.reset();
    EXPECT_EQ(said,
              "kolvanta: could not write RECORDS/kvtest.brm.bad: File too large\n"
              "kolvanta: could not write RECORDS/kvtest.brm: its old file could not be kept first\n");
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"No se pudo grabar kvtest.brm.bad: muy grande",
                                                     "No se pudo grabar kvtest.brm: falta copia"}));
    const fs::path records = fs::path(work_dir_) / "RECORDS";
    EXPECT_EQ(read_bytes(records / "kvtest.brm"), refused);
    EXPECT_FALSE(fs::exists(records / "kvtest.brm.bad"));
}

// Every kind of file the program writes, into a folder that cannot be: one line on standard
// error and in the log, no message over the game, the old file untouched. The log's line is the
// program's own (the hook start-up installs), cut to the 48 columns of the events panel.
TEST_F(FilesInPlay, WriteFailuresAreToldOffScreen) {
    const std::string long_set(40, 'z');
    struct Case {
        const char* name;
        std::function<void()> prepare;  // folder settings, with the machine started
        std::function<void()> act;
        std::string line;
        std::string log;  // the menu log's short form
    } cases[] = {
        {"save state (F11, Enter)", [] { std::strcpy(path_settings.state_path, "blocker\\ESTADOS\\"); },
         [this] { save_state_by_keys(); },
         "kolvanta: could not write blocker/ESTADOS/kvtest.dat1: Not a directory",
         "No se pudo grabar kvtest.dat1: no es carpeta"},
        {"screenshot (F9)", [] { std::strcpy(path_settings.photo_path, "blocker\\sub\\FOTOS\\"); },
         [this] { press(0x78); }, "kolvanta: could not write blocker/sub/FOTOS/kvtest1.bmp: Not a directory",
         "No se pudo grabar kvtest1.bmp: no es carpeta"},
        {"recording ('7')", [] { std::strcpy(path_settings.sound_path, "blocker\\SONIDOS\\"); },
         [this] { press(0x37); }, "kolvanta: could not write blocker/SONIDOS/kvtest1.wav: Not a directory",
         "No se pudo grabar kvtest1.wav: no es carpeta"},
        {"recording of a set with a long name",
         [&long_set] {
             std::strcpy(path_settings.sound_path, "blocker\\SONIDOS\\");
             std::snprintf(game_name, sizeof game_name, "%s", long_set.c_str());
         },
         [this] { press(0x37); },
         "kolvanta: could not write blocker/SONIDOS/" + long_set + "1.wav: Not a directory",
         "No se pudo grabar ...zzzzzzz1.wav: no es carpeta"},
        {"backup RAM (Escape)", [] { std::strcpy(path_settings.record_path, "blocker\\RECORDS\\"); },
         [this] { run_->stop(); }, "kolvanta: could not write blocker/RECORDS/kvtest.brm: Not a directory",
         "No se pudo grabar kvtest.brm: no es carpeta"},
        {"photo (SALVR FOTO)", [] { std::strcpy(path_settings.photo_path, "blocker\\FOTOS\\"); },
         [] { menu_save_photo(); }, "kolvanta: could not write blocker/FOTOS/kvtest1.bmp: Not a directory",
         "No se pudo grabar kvtest1.bmp: no es carpeta"},
        {"kolvant.ini (menu exit)", [] { fs::create_directory("kolvant.ini"); }, [] { ini_write_all(); },
         "kolvanta: could not write kolvant.ini: Is a directory",
         "No se pudo grabar kolvant.ini: es carpeta"},
    };
    for (const auto& c : cases) {
        start();
        for (int k = 0; k < 3; ++k) run_->run_frame();
        std::ofstream("blocker") << "a file where a folder is asked for";
        c.prepare();
        log_clear();
        osd_message[0] = 0;
        osd_message_frames = 0;
        testing::internal::CaptureStderr();
        c.act();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, c.line + "\n") << c.name;
        EXPECT_EQ(log_lines(), std::vector<std::string>{c.log}) << c.name;
        EXPECT_STREQ(osd_message, "") << c.name;
        EXPECT_EQ(sound_flags & SOUND_FLAG_RECORDING, 0u) << c.name;
        std::ifstream blocker("blocker");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(blocker), {}),
                  "a file where a folder is asked for")
            << c.name;
        TearDown();
    }
}

// A player's read-only saves, as an ordinary user (for root every file is writable): the state
// slot (F11, Enter), the backup RAM on leaving and "kolvant.ini" on the menu's exit each keep the
// file byte for byte, say nothing saved over the game, and tell the refusal once, in the log too.
TEST_F(FilesInPlay, AReadOnlySaveIsKeptByEveryWriter) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void()> act;
    } cases[] = {
        {"save state (F11, Enter)", "ESTADOS/kvtest.dat1", [this] { save_state_by_keys(); }},
        {"backup RAM (Escape)", "RECORDS/kvtest.brm", [this] { run_->stop(); }},
        {"kolvant.ini (menu exit)", "kolvant.ini", [] { ini_write_all(); }},
    };
    for (const auto& c : cases) {
        start();
        for (int k = 0; k < 3; ++k) run_->run_frame();
        const std::vector<uint8_t> saved = {'p', 'l', 'a', 'y', 'e', 'r'};
        write_bytes(c.file, saved);
        ::chmod(c.file, 0444);
        // The user's own folders, so only the file's mode stands in the way.
        for (const char* folder : {".", "ESTADOS", "RECORDS"}) {
            fs::create_directories(folder);
            if (::geteuid() == 0) { ASSERT_EQ(::chown(folder, kOrdinaryUser, kOrdinaryGroup), 0); }
        }
        if (::geteuid() == 0) { ASSERT_EQ(::chown(c.file, kOrdinaryUser, kOrdinaryGroup), 0); }
        log_clear();
        osd_message[0] = 0;
        osd_message_frames = 0;
        const std::string name = fs::path(c.file).filename().string();
        const std::string said = as_ordinary_user([&]() -> std::string {
            testing::internal::CaptureStderr();
            c.act();
            const std::string told = testing::internal::GetCapturedStderr();
            std::string wrong;
            if (told != "kolvanta: could not write " + std::string(c.file) + ": Permission denied\n")
                wrong += "told: " + told + "; ";
            if (log_lines() != std::vector<std::string>{"No se pudo grabar " + name + ": sin permiso"})
                wrong += "log: " + (log_lines().empty() ? std::string() : log_lines().back()) + "; ";
            if (osd_message[0] != 0) wrong += std::string("shown: ") + osd_message + "; ";
            return wrong;
        });
        EXPECT_EQ(said, "") << c.name;
        EXPECT_EQ(read_bytes(c.file), saved) << c.name;
        struct stat info {};
        EXPECT_EQ(::stat(c.file, &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 07777, 0444u) << c.name;
        TearDown();
    }
}

// A recording written as it goes meets a full disk: told once, however many frames fail after,
// and never called saved; what reached the file stays there.
TEST_F(FilesInPlay, ARecordingThatCannotBeWrittenIsToldOnce) {
    start();
    std::strcpy(path_settings.sound_path, "SONIDOS\\");
    wav_file_number = 0;
    log_clear();
    const std::string line = "kolvanta: could not write SONIDOS/kvtest1.wav: File too large";
    const std::string log = "No se pudo grabar kvtest1.wav: muy grande";
    testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(8000);  // about ten frames of sound
        press(0x37);
        ASSERT_TRUE(sound_flags & SOUND_FLAG_RECORDING);
        EXPECT_STREQ(osd_message, "GRABANDO SONIDO COMO: kvtest1.wav");
        for (int k = 0; k < 60; ++k) run_->run_frame();
        EXPECT_EQ(log_lines(), std::vector<std::string>{log});  // told while it goes on
        press(0x37);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, line + "\n");
    EXPECT_EQ(log_lines(), std::vector<std::string>{log});
    EXPECT_EQ(sound_flags & SOUND_FLAG_RECORDING, 0u);
    EXPECT_STRNE(osd_message, "SONIDO SALVADO kvtest1.wav");
    const fs::path kept = fs::path(work_dir_) / "SONIDOS" / "kvtest1.wav";
    EXPECT_LE(fs::file_size(kept), 8000u);
    EXPECT_GT(fs::file_size(kept), 44u);
}

// A recording that cannot begin (no folder, no room for its header, a read-only folder) leaves
// recording off, no file, nothing on the screen and its number free: the next press tries the
// same name, and once the folder takes files the recording gets that number.
TEST_F(FilesInPlay, ARecordingThatCannotBeginKeepsItsNumberAndLeavesNoFile) {
    struct Case {
        const char* name;
        bool read_only;
        std::optional<rlim_t> size_limit;
        const char* folder;  // the sound folder setting
        const char* log;     // told in the menu's log at each press
    } cases[] = {
        {"no room for the header", false, 20, "SONIDOS\\", "No se pudo grabar kvtest1.wav: muy grande"},
        {"read-only folder", true, std::nullopt, "SONIDOS\\", "No se pudo grabar kvtest1.wav: sin permiso"},
        {"folder is a file", false, std::nullopt, "blocker\\",
         "No se pudo grabar kvtest1.wav: no es carpeta"},
    };
    for (const auto& c : cases) {
        start();
        for (int k = 0; k < 3; ++k) run_->run_frame();
        fs::create_directory("SONIDOS");
        std::ofstream("blocker") << "a file where a folder is asked for";
        std::strcpy(path_settings.sound_path, c.folder);
        wav_file_number = 0;
        log_clear();
        {
            // Standard error is not captured here: its file would meet the size limit too.
            std::optional<ReadOnlyFolder> read_only;
            if (c.read_only) read_only.emplace("SONIDOS");
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(*c.size_limit);
            for (int press_number = 0; press_number < 2; ++press_number) {
                press(0x37);
                EXPECT_EQ(sound_flags & SOUND_FLAG_RECORDING, 0u) << c.name;
                EXPECT_STREQ(osd_message, "") << c.name;
                EXPECT_EQ(wav_file_number, 0u) << c.name;
                run_->run_frame();
            }
        }
        const std::string log(c.log);
        EXPECT_EQ(log_lines(), (std::vector<std::string>{log, log})) << c.name;
        EXPECT_TRUE(fs::is_empty("SONIDOS")) << c.name;
        // The folder takes files again: the number that could not be used is used now.
        std::strcpy(path_settings.sound_path, "SONIDOS\\");
        press(0x37);
        EXPECT_STREQ(osd_message, "GRABANDO SONIDO COMO: kvtest1.wav") << c.name;
        for (int k = 0; k < 3; ++k) run_->run_frame();
        press(0x37);
        EXPECT_STREQ(osd_message, "SONIDO SALVADO kvtest1.wav") << c.name;
        EXPECT_GT(fs::file_size("SONIDOS/kvtest1.wav"), 44u) << c.name;
        TearDown();
    }
}

// A file that replaces its old self (a state, the backup RAM, kolvant.ini), its name held by
// something else: a regular file at the end of a chain of links is written through the links,
// which stay; anything else is left as it is and told off screen as "not a regular file", and
// nothing is made where a link points.
TEST_F(FilesInPlay, ReplacedFilesGoOnlyIntoRegularFiles) {
    struct Writer {
        const char* name;
        const char* file;
        std::function<void()> save;
        std::string begins;   // what the written file begins with
        const char* message;  // on the screen when saved
    } writers[] = {
        {"save state", "ESTADOS/kvtest.dat1", [] { state_save(1); },
         std::string(kSaveStateMagic, sizeof kSaveStateMagic), "STATE SALVADO."},
        {"backup RAM", "RECORDS/kvtest.brm", [] { sram_save_file(); }, "", ""},
        {"kolvant.ini", "kolvant.ini", [] { ini_write_all(); }, "/*RUTAS*/\n", ""},
    };
    const NameHolder holders[] = {NameHolder::Fifo,       NameHolder::Socket,     NameHolder::LinkToNothing,
                                  NameHolder::LinkToFile, NameHolder::LinkToLink, NameHolder::LinkToDevZero};
    for (const auto& w : writers) {
        for (const NameHolder holder : holders) {
            const std::string name = std::string(w.name) + ", " + name_holder_text(holder);
            start();
            for (int k = 0; k < 3; ++k) run_->run_frame();
            std::memset(backup_ram, 0x31, 0x100);
            const fs::path file = w.file;
            if (file.has_parent_path()) fs::create_directories(file.parent_path());
            fs::remove(file);
            ASSERT_TRUE(hold_name(holder, file, "elsewhere")) << name;
            log_clear();
            osd_message[0] = 0;
            testing::internal::CaptureStderr();
            EXPECT_TRUE(returns_without_a_partner(file, w.save)) << name << " waited";
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(still_held(holder, file, "elsewhere")) << name;
            const bool through = holder == NameHolder::LinkToFile || holder == NameHolder::LinkToLink;
            if (through) {
                const std::vector<uint8_t> written = read_bytes("elsewhere/linked");
                EXPECT_GE(written.size(), std::max<size_t>(w.begins.size(), 64)) << name;
                EXPECT_TRUE(begins_with(written, w.begins)) << name;
                EXPECT_EQ(said, "") << name;
                EXPECT_STREQ(osd_message, w.message) << name;
            } else {
                const std::string line =
                    "kolvanta: could not write " + file.string() + ": not a regular file";
                EXPECT_EQ(said, line + "\n") << name;
                const std::string log = "No se pudo grabar " + file.filename().string() + ": no es archivo";
                EXPECT_EQ(log_lines(), std::vector<std::string>{log}) << name;
                EXPECT_STREQ(osd_message, "") << name;
            }
            // Only the link's own files are on its far side.
            std::vector<std::string> far;
            for (const auto& entry : fs::directory_iterator("elsewhere"))
                far.push_back(entry.path().filename().string());
            std::sort(far.begin(), far.end());
            std::vector<std::string> expected;
            if (holder == NameHolder::LinkToLink) expected = {"hop", "linked"};
            if (holder == NameHolder::LinkToFile) expected = {"linked"};
            EXPECT_EQ(far, expected) << name;
            fs::remove(file);  // the game's end saves its backup RAM again
            TearDown();
        }
    }
}

// A new numbered file (a recording, a screenshot, a photo) whose first name something else holds
// takes the next one; the holder is left as it is and nothing is made where a link points.
TEST_F(FilesInPlay, NumberedFilesSkipNamesHeldByAnything) {
    struct Writer {
        const char* name;
        const char* first;  // the name something holds
        std::function<void()> make;
        const char* second;  // where the file goes
        std::string begins;
        std::function<bool()> told;  // the player is told of the second name
    } writers[] = {
        {"recording ('7')", "SONIDOS/kvtest1.wav",
         [this] {
             press(0x37);
             for (int k = 0; k < 3; ++k) run_->run_frame();
             press(0x37);
         },
         "SONIDOS/kvtest2.wav", "RIFF",
         [] { return std::string(osd_message) == "SONIDO SALVADO kvtest2.wav"; }},
        {"screenshot (F9)", "FOTOS/kvtest1.bmp", [this] { press(0x78); }, "FOTOS/kvtest2.bmp", "BM",
         [] { return std::string(osd_message) == "SALVAR FOTO KVTEST2.BMP"; }},
        {"photo (SALVR FOTO)", "FOTOS/kvtest1.bmp", [] { menu_save_photo(); }, "FOTOS/kvtest2.bmp", "BM",
         [] { return log_lines() == std::vector<std::string>{"Foto salvadas KVTEST2.BMP"}; }},
    };
    const NameHolder holders[] = {NameHolder::Fifo,       NameHolder::Socket,     NameHolder::LinkToNothing,
                                  NameHolder::LinkToFile, NameHolder::LinkToLink, NameHolder::LinkToDevZero,
                                  NameHolder::Folder};
    for (const auto& w : writers) {
        for (const NameHolder holder : holders) {
            const std::string name = std::string(w.name) + ", " + name_holder_text(holder);
            start();
            for (int k = 0; k < 3; ++k) run_->run_frame();
            wav_file_number = 0;
            const fs::path first = w.first;
            fs::create_directories(first.parent_path());
            ASSERT_TRUE(hold_name(holder, first, "elsewhere")) << name;
            log_clear();
            testing::internal::CaptureStderr();
            EXPECT_TRUE(returns_without_a_partner(first, w.make)) << name << " waited";
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
            EXPECT_TRUE(w.told()) << name << ": " << osd_message;
            EXPECT_TRUE(still_held(holder, first, "elsewhere")) << name;
            const std::vector<uint8_t> written = read_bytes(w.second);
            EXPECT_GT(written.size(), 44u) << name;
            EXPECT_TRUE(begins_with(written, w.begins)) << name;
            if (fs::exists("elsewhere/linked")) {
                const std::string linked = "linked save";
                EXPECT_EQ(read_bytes("elsewhere/linked"), std::vector<uint8_t>(linked.begin(), linked.end()))
                    << name;
            }
            TearDown();
        }
    }
}

// A set name of up to 250 characters leaves room for each file's own name, and the temporary
// that a replace writes first fits beside it too.
TEST_F(FilesInPlay, LongSetNamesSaveEveryFile) {
    // Also where the folder reports a longer name limit than it takes (vfat, exfat: the seam
    // reports theirs, this file system's refusal of longer names stands for theirs).
    for (const bool reports_larger : {false, true})
        for (const size_t length : {240u, 241u, 242u, 246u, 250u}) {
            std::optional<FileSystemCallsSeam> seam;
            if (reports_larger) seam.emplace(calls_of_a_file_system(true, true, true));
            start();
            for (int k = 0; k < 3; ++k) run_->run_frame();
            const std::string set(length, 'k');
            std::snprintf(game_name, sizeof game_name, "%s", set.c_str());
            testing::internal::CaptureStderr();
            state_save(1);
            EXPECT_STREQ(osd_message, "STATE SALVADO.") << length;
            press(0x78);
            EXPECT_EQ(std::string(osd_message), "SALVAR FOTO " + std::string(25, 'K')) << length;
            sram_save_file();
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << length;
            EXPECT_GT(read_bytes("ESTADOS/" + set + ".dat1").size(), sizeof kSaveStateMagic) << length;
            EXPECT_EQ(read_bytes("FOTOS/" + set + "1.bmp").size(),
                      54u + size_t(display.width) * display.height * 3)
                << length;
            EXPECT_GE(read_bytes("RECORDS/" + set + ".brm").size(), 516u) << length;
            for (const auto& entry : fs::recursive_directory_iterator("."))
                EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
            TearDown();
        }
}

}  // namespace
