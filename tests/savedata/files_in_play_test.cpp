// The files a player can lose, on the test cartridge as the program runs it: a backup-RAM file
// the load does not take exactly survives the game and its leaving, and every file that cannot
// be written is told on standard error and in the menu's log, not on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "started_machine.h"
#include "tests/support/file_fixtures.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    for (int k = 0; k < message_log.log_count; ++k) lines.emplace_back(message_log.log_lines[k]);
    return lines;
}

size_t count_of(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

class FilesInPlay : public StartedMachine {
   protected:
    void TearDown() override {
        std::strcpy(path_settings.state_path, "ESTADOS\\");
        std::strcpy(path_settings.record_path, "RECORDS\\");
        std::strcpy(path_settings.photo_path, "FOTOS\\");
        std::strcpy(path_settings.sound_path, "SONIDOS\\");
        StartedMachine::TearDown();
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
         "RAM cargada con fallas, copia kvtest.brm.bad"},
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
        run_->stop();  // Escape: the backup RAM is saved
        if (told) {
            EXPECT_EQ(read_bytes(records / "kvtest.brm.bad"), c.file) << c.name;
            EXPECT_NE(read_bytes(records / "kvtest.brm"), c.file) << c.name;  // written again on leaving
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
                                                     "No se pudo grabar kvtest.brm: viejo sin copia"}));
    const fs::path records = fs::path(work_dir_) / "RECORDS";
    EXPECT_EQ(read_bytes(records / "kvtest.brm"), refused);
    EXPECT_FALSE(fs::exists(records / "kvtest.brm.bad"));
}

// Every kind of file the program writes, into a folder that cannot be: one line on standard
// error and in the log, the on-screen message as the Parts leave it, the old file untouched.
TEST_F(FilesInPlay, WriteFailuresAreToldOffScreen) {
    struct Case {
        const char* name;
        std::function<void()> prepare;  // folder settings, with the machine started
        std::function<void()> act;
        const char* line;
        const char* log;  // the menu log's short form
    } cases[] = {
        {"save state (F11, Enter)", [] { std::strcpy(path_settings.state_path, "blocker\\ESTADOS\\"); },
         [this] {
             key_state[0x7A] = 1;
             run_->run_frame_keeping_keys();
             run_->run_frame_keeping_keys();
             key_state[0x0D] = 1;
             run_->run_frame_keeping_keys();
         },
         "kolvanta: could not write blocker/ESTADOS/kvtest.dat1: Not a directory",
         "No se pudo grabar kvtest.dat1: no es carpeta"},
        {"screenshot (F9)", [] { std::strcpy(path_settings.photo_path, "blocker\\sub\\FOTOS\\"); },
         [this] { press(0x78); }, "kolvanta: could not write blocker/sub/FOTOS/kvtest1.bmp: Not a directory",
         "No se pudo grabar kvtest1.bmp: no es carpeta"},
        {"recording ('7')", [] { std::strcpy(path_settings.sound_path, "blocker\\SONIDOS\\"); },
         [this] { press(0x37); }, "kolvanta: could not write blocker/SONIDOS/kvtest1.wav: Not a directory",
         "No se pudo grabar kvtest1.wav: no es carpeta"},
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
        EXPECT_EQ(said, std::string(c.line) + "\n") << c.name;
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

// A recording written as it goes meets a full disk: told once, however many frames fail after.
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
    EXPECT_STREQ(osd_message, "SONIDO SALVADO kvtest1.wav");  // as the Part shows it
    EXPECT_LE(fs::file_size(fs::path(work_dir_) / "SONIDOS" / "kvtest1.wav"), 8000u);
}

}  // namespace
