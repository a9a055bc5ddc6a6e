// Save states and the save and load slot menus on a machine started from the test cartridge,
// and the in-game texts (an on-screen message, both slot menus) drawn over it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_driver.h"
#include "board/board.h"
#include "png_file.h"
#include "runner.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"
#include "savedata/slot_menu.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "started_machine.h"
#include "video/video.h"

namespace fs = std::filesystem;

namespace {

class SaveStateTest : public StartedMachine {
   protected:
    void SetUp() override {
        start();
        std::strcpy(path_settings.state_path, "ESTADOS");
    }
    std::vector<uint64_t> run_hashes(int frames) {
        std::vector<uint64_t> out;
        for (int i = 0; i < frames; ++i) {
            run_->run_frame();
            out.push_back(run_->frame_hash());
        }
        return out;
    }
};

TEST_F(SaveStateTest, ImageSizesWithAndWithoutSound) {
    std::vector<uint8_t> image;
    EXPECT_EQ(state_build_image(image), 233128u);
    sound_enabled = 0;
    EXPECT_EQ(state_build_image(image), 216243u);
    sound_enabled = 1;
}

TEST_F(SaveStateTest, LoadingReturnsToTheSavedMoment) {
    for (int i = 0; i < 150; ++i) run_->run_frame();  // past every sound command
    state_save(3);
    EXPECT_STREQ(osd_message, "STATE SALVADO.");
    EXPECT_TRUE(fs::exists(fs::path(work_dir_) / "ESTADOS" / "kvtest.dat3"));
    const uint32_t vbl = runner_work_ram_long(0x100000);
    const uint16_t timer_b = uint16_t(rom_set.m1[0xF800] | rom_set.m1[0xF801] << 8);
    osd_message_frames = 0;  // the message would be in the pictures
    const std::vector<uint64_t> first = run_hashes(40);
    const uint16_t timer_b_after = uint16_t(rom_set.m1[0xF800] | rom_set.m1[0xF801] << 8);
    state_load(3);
    EXPECT_STREQ(osd_message, "STATE LOADED...");
    EXPECT_EQ(runner_work_ram_long(0x100000), vbl);
    EXPECT_EQ(uint16_t(rom_set.m1[0xF800] | rom_set.m1[0xF801] << 8), timer_b);
    osd_message_frames = 0;
    const std::vector<uint64_t> again = run_hashes(40);
    EXPECT_EQ(first, again);
    EXPECT_EQ(runner_work_ram_long(0x100000), vbl + 40);
    EXPECT_EQ(uint16_t(rom_set.m1[0xF800] | rom_set.m1[0xF801] << 8),
              timer_b_after);  // the sound CPU and chip timers too
}

TEST_F(SaveStateTest, MissingSlotChangesNothing) {
    for (int i = 0; i < 5; ++i) run_->run_frame();
    const uint32_t vbl = runner_work_ram_long(0x100000);
    osd_message_frames = 0;
    state_load(7);
    EXPECT_EQ(runner_work_ram_long(0x100000), vbl);
    EXPECT_EQ(osd_message_frames, 0u);
}

TEST_F(SaveStateTest, PaletteBankAndBackupLockComeBack) {
    for (int i = 0; i < 5; ++i) run_->run_frame();
    bus_set_palette_bank(0xFF);
    bus_set_backup_ram_unlocked(0);
    state_save(1);
    bus_set_palette_bank(0);
    bus_set_backup_ram_unlocked(1);
    state_load(1);
    EXPECT_EQ(palette_bank, 0xFF);
    EXPECT_NE(palette_bank_seen, uint32_t(palette_bank));
    EXPECT_EQ(backup_ram_unlocked, 0u);
    const uint16_t before = backup_ram[0x40];
    bus_write_word(0xD00080, 0x1234);
    EXPECT_EQ(backup_ram[0x40], before);  // writes are ignored again
}

// A file of the older layout (no magic, only channel 1's connection codes) still loads.
TEST_F(SaveStateTest, OlderLayoutLoads) {
    for (int i = 0; i < 20; ++i) run_->run_frame();
    std::vector<uint8_t> image;
    ASSERT_EQ(state_build_image(image), 233128u);
    const uint32_t vbl = runner_work_ram_long(0x100000);
    image.erase(image.begin() + 0x38CA0 + 4, image.begin() + 0x38CA0 + 24);
    std::vector<uint8_t> packed(zrun_packed_bound(image.size()));
    const PackMask mask = {0x53, 0x54, 0x41, 0x37};
    packed.resize(zrun_pack(image.data(), image.size(), packed.data(), packed.size(), mask));
    fs::create_directories(fs::path(work_dir_) / "ESTADOS");
    std::ofstream(fs::path(work_dir_) / "ESTADOS" / "kvtest.dat2", std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
    for (int i = 0; i < 10; ++i) run_->run_frame();
    state_load(2);
    EXPECT_STREQ(osd_message, "STATE LOADED...");
    EXPECT_EQ(runner_work_ram_long(0x100000), vbl);
}

TEST_F(SaveStateTest, DamagedFilesAreBounded) {
    fs::create_directories(fs::path(work_dir_) / "ESTADOS");
    const uint32_t vbl = runner_work_ram_long(0x100000);
    {
        std::ofstream f(fs::path(work_dir_) / "ESTADOS" / "kvtest.dat4", std::ios::binary);
        f.write("KVTSTATE07", 10);
        f.write("\x01\x02\x03", 3);  // far too short for a machine image
    }
    state_load(4);
    EXPECT_EQ(runner_work_ram_long(0x100000), vbl);
    {
        std::ofstream f(fs::path(work_dir_) / "ESTADOS" / "kvtest.dat5", std::ios::binary);
        std::vector<char> noise(600000, 0x5B);  // unpacks past the image limit
        f.write(noise.data(), std::streamsize(noise.size()));
    }
    state_load(5);  // restores whatever it unpacks to, within bounds
    run_->run_frame();
}

}  // namespace

namespace {

TEST_F(SaveStateTest, SlotMenusSaveLoadAndGoBack) {
    for (int i = 0; i < 5; ++i) run_->run_frame();
    sound_volume = 60;
    key_state[0x7A] = 1;  // F11
    run_->run_frame_keeping_keys();
    ASSERT_EQ(save_menu_open, 1u);
    run_->run_frame_keeping_keys();  // first menu frame: mutes and fills the labels
    EXPECT_EQ(sound_volume, -100);
    for (int k = 0; k < 8; ++k) EXPECT_STREQ(slot_labels[k], "---");
    const uint32_t frozen = runner_work_ram_long(0x100000);
    key_state[0x28] = 1;  // down to slot 2
    run_->run_frame_keeping_keys();
    EXPECT_EQ(slot_menu_cursor, 1u);
    EXPECT_EQ(runner_work_ram_long(0x100000), frozen);  // nothing runs while the menu is open
    key_state[0x0D] = 1;
    run_->run_frame_keeping_keys();
    EXPECT_EQ(save_menu_open, 0u);
    EXPECT_EQ(sound_volume, 60);
    EXPECT_TRUE(fs::exists(fs::path(work_dir_) / "ESTADOS" / "kvtest.dat2"));

    for (int i = 0; i < 10; ++i) run_->run_frame();
    load_menu_open = 1;
    run_->run_frame_keeping_keys();
    EXPECT_STREQ(slot_labels[0], "---");
    EXPECT_EQ(std::strlen(slot_labels[1]), 24u);  // e.g. "Sun Dec 13 16:42:00 2026"
    key_state[0x26] = 1;                          // up from slot 1 goes to REGRESR
    run_->run_frame_keeping_keys();
    EXPECT_EQ(slot_menu_cursor, 8u);
    key_state[0x28] = 1;  // and down from REGRESR to slot 1
    run_->run_frame_keeping_keys();
    EXPECT_EQ(slot_menu_cursor, 0u);
    key_state[0x28] = 1;
    run_->run_frame_keeping_keys();
    key_state[0x0D] = 1;  // load slot 2
    run_->run_frame_keeping_keys();
    EXPECT_EQ(load_menu_open, 0u);
    EXPECT_EQ(runner_work_ram_long(0x100000), frozen);

    save_menu_open = 1;
    run_->run_frame_keeping_keys();
    key_state[0x26] = 1;
    run_->run_frame_keeping_keys();
    key_state[0x0D] = 1;  // Enter on REGRESR only closes
    run_->run_frame_keeping_keys();
    EXPECT_EQ(save_menu_open, 0u);
    EXPECT_FALSE(fs::exists(fs::path(work_dir_) / "ESTADOS" / "kvtest.dat1"));
    EXPECT_EQ(sound_volume, 60);
}

// F11 or F12 pressed while Enter is held: the frame that opens the menu takes no key and drops
// the menu keys that are down, so nothing is saved or loaded until Enter is pressed again.
TEST_F(SaveStateTest, EnterHeldAcrossTheOpeningFrameActsOnlyWhenPressedAgain) {
    for (int i = 0; i < 110; ++i) run_->run_frame();  // the load menu needs the game to have run
    sound_volume = 60;
    const fs::path slot1 = fs::path(work_dir_) / "ESTADOS" / "kvtest.dat1";
    struct Case {
        uint8_t key;
        uint32_t* open;
    };
    for (const Case c : {Case{0x7A, &save_menu_open}, Case{0x7B, &load_menu_open}}) {
        SCOPED_TRACE(c.key);
        osd_message[0] = 0;
        key_state[c.key] = 1;
        key_state[0x0D] = 1;  // held down through the following frames
        run_->run_frame_keeping_keys();
        ASSERT_EQ(*c.open, 1u);
        const uint32_t vbl = runner_work_ram_long(0x100000);
        for (int frame = 0; frame < 3; ++frame) {
            run_->run_frame_keeping_keys();  // the opening frame, then two more with Enter still held
            EXPECT_EQ(*c.open, 1u);
            EXPECT_STREQ(osd_message, "");
            EXPECT_EQ(sound_volume, -100);
        }
        EXPECT_EQ(runner_work_ram_long(0x100000), vbl);
        key_state[0x0D] = 1;  // pressed again: slot 1
        run_->run_frame_keeping_keys();
        EXPECT_EQ(*c.open, 0u);
        EXPECT_STREQ(osd_message, c.key == 0x7A ? "STATE SALVADO." : "STATE LOADED...");
        EXPECT_TRUE(fs::exists(slot1));
        EXPECT_EQ(sound_volume, 60);
        for (int i = 0; i < 3; ++i) run_->run_frame();
    }
}

// The menu gives back only a volume it took: closing it from outside restores the volume it
// muted, and a close with no menu open leaves the pause's silence alone.
TEST_F(SaveStateTest, VolumeComesBackOnlyWhenTheMenuMutedIt) {
    for (int i = 0; i < 5; ++i) run_->run_frame();
    sound_volume = 60;
    key_state[0x7A] = 1;
    run_->run_frame_keeping_keys();
    run_->run_frame_keeping_keys();  // opening frame: muted
    ASSERT_EQ(sound_volume, -100);
    state_menu_close();
    EXPECT_EQ(save_menu_open, 0u);
    EXPECT_EQ(slot_menu_entered, 0u);
    EXPECT_EQ(sound_volume, 60);

    press(0x13);  // pause: its own silence
    ASSERT_EQ(sound_volume, -100);
    state_menu_close();
    EXPECT_EQ(sound_volume, -100);
    press(0x13);
    EXPECT_EQ(sound_volume, 60);
}

}  // namespace

namespace {

// What the player reads over the running test cartridge, drawn with the generated system font:
// an on-screen message and both slot menus, compared with the PNGs in golden/.
TEST_F(StartedMachine, InGameTextsMatchTheirPictures) {
    start();
    auto check = [&](const char* name) {
        const std::string golden = std::string(KOLVANTA_TEST_SOURCE_DIR) + "/golden/" + name + ".png";
        EXPECT_EQ(check_golden_png(golden, 304, 224, run_->picture(), ::testing::TempDir()), "") << name;
    };
    auto frames_with = [&](uint8_t key, int count) {
        if (key) key_state[key] = 1;
        for (int k = 0; k < count; ++k) run_->run_frame_keeping_keys();
    };
    frames_with(0, 110);  // past the 100 interrupts the load menu waits for
    frames_with('5', 2);
    ASSERT_STREQ(osd_message, "VOLUME 70%");
    check("osd_volume");
    frames_with(0, 80);    // the message has gone
    frames_with(0x7A, 3);  // F11: the save menu, its labels filled on its first frame
    frames_with(0x28, 2);  // down to slot 2 (a menu draws itself before it reads its keys)
    ASSERT_EQ(save_menu_open, 1u);
    check("slot_menu_save");
    frames_with(0x1B, 1);  // Escape closes it
    frames_with(0x7B, 3);  // F12: the load menu
    frames_with(0x26, 2);  // up from slot 1 to REGRESR
    ASSERT_EQ(load_menu_open, 1u);
    check("slot_menu_load");
}

// The on-screen message is drawn from work-buffer line 16, one line above the picture's first
// line. With the generated system font nothing of a letter lies on that line: every capital and
// digit begins on the picture's first line and is six lines high, in both colour depths.
TEST_F(StartedMachine, MessageLettersAreWholeInThePicture) {
    for (bool depth8 : {false, true}) {
        SCOPED_TRACE(depth8 ? "8-bit colour" : "16-bit colour");
        RunnerOptions options;
        options.depth8 = depth8;
        start(options);
        for (int k = 0; k < 5; ++k) run_->run_frame_keeping_keys();
        ASSERT_TRUE(depth8 || frame_slot_line == FRAME_SLOT_PLAY_LINE);
        const int bytes = depth8 ? 1 : 2;
        // Whether the work-buffer pixel holds the message's ink (white), its background (black)
        // or anything else.
        auto pixel = [&](int column, int line) {
            uint16_t v = 0;
            std::memcpy(&v, work_buffer + size_t(line) * WORK_LINE_BYTES + size_t(column) * bytes, bytes);
            return v;
        };
        const uint16_t ink = depth8 ? 0xFF : 0xFFFF;
        for (const char* message : {"GRABANDO SONIDO COMO: kvtest1.wav", "VOLUME 70%"}) {
            SCOPED_TRACE(message);
            osd_message_set(50, "%s", message);
            run_->run_frame_keeping_keys();
            constexpr int kTop = int(FRAME_SLOT_PLAY_LINE);  // the picture's first line
            for (size_t i = 0; message[i] != 0; ++i) {
                const char c = message[i];
                SCOPED_TRACE(::testing::Message() << "character " << i << " '" << c << "'");
                const int left = 8 + 8 * int(i);
                auto ink_on = [&](int line) {
                    int count = 0;
                    for (int x = 0; x < 8; ++x) {
                        const uint16_t v = pixel(left + x, line);
                        EXPECT_TRUE(v == ink || v == 0) << "line " << line << " column " << left + x;
                        count += v == ink;
                    }
                    return count;
                };
                EXPECT_EQ(ink_on(kTop - 1), 0);
                if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                    EXPECT_GT(ink_on(kTop), 0);
                    EXPECT_GT(ink_on(kTop + 5), 0);
                    EXPECT_EQ(ink_on(kTop + 6), 0);
                }
            }
        }
    }
}

// Ending a run while a slot menu is open closes the menu first, as closing the window does, so
// the game is really left: a frame with a menu open only redraws it and would ignore Escape.
TEST_F(StartedMachine, EndingTheRunWithASlotMenuOpenLeavesTheGame) {
    start();
    for (int k = 0; k < 110; ++k) run_->run_frame_keeping_keys();
    key_state[0x7A] = 1;  // F11: the save menu
    for (int k = 0; k < 3; ++k) run_->run_frame_keeping_keys();
    ASSERT_EQ(save_menu_open, 1u);
    run_->stop();
    EXPECT_EQ(save_menu_open, 0u);
    EXPECT_NE(no_game_loaded, 0u);
    EXPECT_EQ(emulation_running, 0u);
}

}  // namespace
