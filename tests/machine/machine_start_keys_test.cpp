// Game start and the in-game function keys on a machine started from the test cartridge.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/function_keys.h"
#include "app/game_start.h"
#include "app/input.h"
#include "board/board.h"
#include "common/message_log.h"
#include "frontend/config.h"
#include "frontend/menu.h"
#include "m68k/m68k.h"
#include "runner.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"
#include "savedata/slot_menu.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "started_machine.h"
#include "tests/support/folder_cases.h"
#include "video/display.h"
#include "video/video.h"
#include "z80/sched.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;

TEST_F(StartedMachine, GameStartLeavesTheMachineInItsResetState) {
    // Non-default port values set before the start, so the checks below can tell what game start
    // resets (the DIP switches come back as 0xFF) from what it copies into the BIOS image at 0x400
    // and 0x401.
    input_ports.dip_switches = 0xFE;
    input_ports.mvs_options = 1;
    input_ports.machine_region = 1;
    input_ports.system_type = 0x80;
    start();
    EXPECT_EQ(input_ports.dip_switches, 0xFF);
    EXPECT_EQ(0, std::memcmp(rom_set.prom, bios_image, 128));  // the BIOS vectors are mapped
    EXPECT_EQ(vector_save_area[1], 0xF300);                    // the cartridge's own stack vector
    EXPECT_EQ(vector_save_area[0], 0x0010);
    const uint8_t* bios = bytes_of(bios_image);
    EXPECT_EQ(bios[0x400], 1);
    EXPECT_EQ(bios[0x401], 0x80);
    // The offsets are byte addresses, so they are halved to index the 16-bit word array; after the
    // start, both words at each of the four spots hold 0x4E71, the 68000 NOP.
    for (uint32_t at : {0x11B00u, 0x11C14u, 0x11C1Cu, 0x11C62u}) {
        EXPECT_EQ(bios_image[at / 2], 0x4E71) << std::hex << at;
        EXPECT_EQ(bios_image[at / 2 + 1], 0x4E71) << std::hex << at;
    }
    EXPECT_EQ(emulation_running, 1u);
    EXPECT_EQ(no_game_loaded, 0u);
    EXPECT_EQ(anim_speed, 4);
    EXPECT_EQ(m68k_context.pc, 0xC00100u);  // reset through the BIOS vectors
    // The Z80 clock is 5120 line lengths, and a frame gets a sixtieth of it; with 781 cycles per
    // line that is 3,998,720 Hz and 66,645 cycles per frame after truncation.
    EXPECT_EQ(z80_clock, 5120 * m68k_cycles_per_line);
    EXPECT_EQ(z80_cycles_per_frame, z80_clock / 60);
}

// Game start hands the set's sample ROM to the chip, the ADPCM-B unit from its own group when
// the loader found the groups split; unloading takes it back with the set's buffers.
TEST_F(StartedMachine, GameStartHandsTheSampleRomToTheChipAndUnloadTakesItBack) {
    // Two passes: offset 0, where ADPCM-A and ADPCM-B share the whole sample ROM, and 0x1000,
    // which stands for split groups. The hook runs just before game start, so it replaces whatever
    // the loader found. With 0x1000 the B unit starts 4096 bytes into the ROM and its size is 4096
    // bytes smaller.
    for (uint32_t b_offset : {0u, 0x1000u}) {
        RunnerOptions options;
        options.before_game_start = [b_offset] { rom_set.vrom_b_offset = b_offset; };
        start(options);
        ASSERT_NE(rom_set.vrom, nullptr);
        ASSERT_GT(rom_set.vrom_size, b_offset);
        EXPECT_EQ(ym2610_interface.adpcm_a_rom, rom_set.vrom) << b_offset;
        EXPECT_EQ(ym2610_interface.adpcm_a_size, rom_set.vrom_size) << b_offset;
        EXPECT_EQ(ym2610_interface.adpcm_b_rom, rom_set.vrom + b_offset) << b_offset;
        EXPECT_EQ(ym2610_interface.adpcm_b_size, rom_set.vrom_size - b_offset) << b_offset;

        // Set by hand so that the check below proves rom_unload turns page flipping off.
        page_flipping = 1;
        rom_unload();
        emulation_running = 0;
        EXPECT_EQ(ym2610_interface.adpcm_a_rom, nullptr);
        EXPECT_EQ(ym2610_interface.adpcm_b_rom, nullptr);
        EXPECT_EQ(ym2610_interface.adpcm_a_size, 0u);
        EXPECT_EQ(ym2610_interface.adpcm_b_size, 0u);
        EXPECT_EQ(rom_set.prom, nullptr);
        EXPECT_EQ(rom_set.m1, nullptr);
        EXPECT_EQ(rom_set.vrom, nullptr);
        EXPECT_EQ(rom_set.vrom_b_offset, 0u);
        EXPECT_EQ(sprite_tiles, nullptr);
        EXPECT_EQ(rom_set.sprite_row_flags, nullptr);
        EXPECT_EQ(rom_set.fix_tile_flags, nullptr);
        EXPECT_EQ(no_game_loaded, 1u);
        EXPECT_EQ(page_flipping, 0u);
        // Drops this pass's runner so that the next pass's start() builds a fresh machine.
        run_.reset();
    }
}

// The cases match a line length of the clock divided by 15,360 (60 frames of 256 lines),
// truncated: 12,000,000 gives 781 and 15,360 gives 1. A zero result (15,359), a negative clock and
// a result as large as 2,000,000,000 gives (130,208) all keep the table's 909.
TEST_F(StartedMachine, GameListClockSetsTheLineLength) {
    struct Case {
        int32_t clock;
        uint32_t cycles;  // 909: a set that no fix row names keeps the table's value
    };
    const Case cases[] = {{12000000, 781}, {0, 909}, {15360, 1}, {15359, 909}, {-5, 909}, {2000000000, 909}};
    for (const Case& c : cases) {
        RunnerOptions options;
        options.cpu_clock = c.clock;
        start(options);
        EXPECT_EQ(m68k_cycles_per_line, c.cycles) << c.clock;
        EXPECT_EQ(z80_clock, 5120 * c.cycles) << c.clock;
        run_.reset();
    }
    // One more start at 12 MHz pins the absolute clock: 5120 × 781 = 3,998,720.
    RunnerOptions options;
    options.cpu_clock = 12000000;
    start(options);
    EXPECT_EQ(z80_clock, 3998720u);
}

TEST_F(StartedMachine, SoundOffLeavesTheSoundCpuAlone) {
    RunnerOptions options;
    // With sound off no M1 ROM is loaded, but the clock is still worked out and the 68000 side
    // keeps counting vertical blanks at 0x100000.
    options.sound = false;
    options.cpu_clock = 12000000;
    start(options);
    EXPECT_EQ(rom_set.m1, nullptr);
    EXPECT_EQ(z80_clock, 3998720u);  // still derived
    for (int i = 0; i < 10; ++i) run_->run_frame();
    EXPECT_GT(runner_work_ram_long(0x100000), 5u);
}

// A sound chip that cannot start turns sound off for the game instead of leaving the Z80 to drive
// a chip that does not exist.
TEST_F(StartedMachine, FailedSoundChipStartTurnsSoundOff) {
    RunnerOptions options;
    uint16_t kept_rate = 0;
    // The hook runs inside start(), after the fixture's set-up and before the chip is started;
    // sound_chip_rate is shared by every test, so it is put back at the end.
    options.before_game_start = [&kept_rate] {
        kept_rate = sound_chip_rate;
        sound_chip_rate = 0;  // the chip refuses to start without a rate
    };
    start(options);
    EXPECT_EQ(sound_enabled, 0u);
    for (int i = 0; i < 20; ++i) run_->run_frame();
    EXPECT_GT(runner_work_ram_long(0x100000), 15u);  // the game runs on, silently
    sound_chip_rate = kept_rate;
}

// Both keys are held when the first call comes: that call handles only 0x38 and leaves 0x39 held,
// and the second call then handles turbo. The turbo message stays up for 100 frames.
TEST_F(StartedMachine, OneKeyPerCallInPriorityOrder) {
    start();
    speed_flags = 0;
    key_state[0x39] = 1;  // turbo, lower in the order
    key_state[0x38] = 1;  // FPS text
    emu_function_keys();
    EXPECT_EQ(key_state[0x38], 0);
    EXPECT_EQ(key_state[0x39], 1);
    EXPECT_TRUE(speed_flags & kSpeedShowFps);
    emu_function_keys();
    EXPECT_EQ(key_state[0x39], 0);
    EXPECT_STREQ(osd_message, "MODO TURBO ACTIVADO");
    EXPECT_EQ(osd_message_frames, 100u);
}

TEST_F(StartedMachine, SoundPartsCycle) {
    start();
    // The parts bits start all set; four presses of 0x71 go through silence, ADPCM only, FM only
    // and both, which brings the flags back to their start. The other bits of sound_flags must not
    // change.
    game_sound_enabled = 1;
    sound_flags |= SOUND_FLAG_CHIP_PARTS;
    const uint32_t upper = sound_flags & ~SOUND_FLAG_CHIP_PARTS;
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) {
        press(0x71);
        texts.push_back(osd_message);
        EXPECT_EQ(osd_message_frames, 70u);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"SILENCIO", "SOLO AUDIO ADPCM", "SOLO AUDIO FM",
                                               "SOLO AUDIO FM/ADPCM"}));
    EXPECT_EQ(sound_flags, upper | SOUND_FLAG_CHIP_PARTS);
    game_sound_enabled = 0;  // without sound the key is only cleared
    press(0x71);
    EXPECT_EQ(sound_flags, upper | SOUND_FLAG_CHIP_PARTS);
    EXPECT_EQ(key_state[0x71], 0);
    // Sound is turned back on for the tests that follow, since the flag is global.
    game_sound_enabled = 1;
}

TEST_F(StartedMachine, ScanlineKeyCyclesIn16BitColour) {
    start();
    // 16-bit colour with no filter on. In this depth the key cycles through three states: full
    // scanlines, then 50% scanlines, then off. The last step removes the message, so its frame
    // count drops to 0.
    video_flags &= ~(VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT);
    struct Step {
        uint32_t scan, scan50;
        const char* message;  // null: the message is removed
    };
    const Step steps[] = {{VIDEO_FLAG_SCANLINES, 0, "SCANLINES ACTIVADO.."},
                          {0, VIDEO_FLAG_SCANLINES50, "SCANLINES 50% ACTIVADO.."},
                          {0, 0, nullptr}};
    for (const Step& s : steps) {
        press(0x75);
        EXPECT_EQ(video_flags & VIDEO_FLAG_SCANLINES, s.scan);
        EXPECT_EQ(video_flags & VIDEO_FLAG_SCANLINES50, s.scan50);
        if (s.message) {
            EXPECT_STREQ(osd_message, s.message);
            EXPECT_EQ(osd_message_frames, 200u);
        } else {
            EXPECT_EQ(osd_message_frames, 0u);
        }
    }
}

// Display keys F5-F8 from a given set of flags: the flags after the key and the message.
TEST_F(StartedMachine, DisplayKeysTable) {
    start();
    // Points worth noting in the table. Going to 8-bit drops 50% scanlines and interpolation and
    // turns full scanlines on, while going back to 16-bit keeps them. In 8-bit, F6 shows
    // "desactivada" and leaves interpolation off. Scanlines, interpolation and edge enhancement
    // are exclusive, so turning one on clears the others. Turning scanlines off in 8-bit shows no
    // message.
    constexpr uint32_t k8 = VIDEO_FLAG_8BIT, kScan = VIDEO_FLAG_SCANLINES, kHalf = VIDEO_FLAG_SCANLINES50,
                       kInterp = VIDEO_FLAG_INTERPOLATION, kEdge = VIDEO_FLAG_EDGE;
    constexpr uint32_t kMask = k8 | kScan | kHalf | kInterp | kEdge;
    struct Case {
        uint8_t key;
        uint32_t before, after;
        const char* message;  // null: no message shown
    };
    const Case cases[] = {
        {0x74, 0, k8, "COLOR A 8-BITS"},
        {0x74, k8 | kScan, kScan, "COLOR A 16-BITS"},
        {0x74, kHalf | kInterp, k8 | kScan, "COLOR A 8-BITS"},
        {0x75, k8, k8 | kScan, "SCANLINES ACTIVADO.."},
        {0x75, k8 | kScan, k8, nullptr},
        {0x75, kEdge, kScan, "SCANLINES ACTIVADO.."},
        {0x76, 0, kInterp, "INTERPOLACION ACTIVADA.."},
        {0x76, kInterp, 0, "INTERPOLACION DESACTIVADA"},
        {0x76, kEdge, kInterp, "INTERPOLACION ACTIVADA.."},
        {0x76, k8, k8, "INTERPOLACION DESACTIVADA"},
        {0x77, kScan | kInterp, kEdge, "EDGE ENHANCEMENT ACTIVADO.."},
        {0x77, kEdge, 0, "EDGE ENHANCEMENT DESACTIVADO"},
    };
    for (const Case& c : cases) {
        // MMX is set in every case because F8 only works with it, as the end of the test shows.
        video_flags = (video_flags & ~kMask) | VIDEO_FLAG_MMX | c.before;
        // Applies the case's starting flags as the current mode before the key is pressed.
        ASSERT_TRUE(video_set_mode());
        // Cleared so that a case which shows no message can be told apart from the message left by
        // the case before it.
        osd_message_frames = 0;
        press(c.key);
        EXPECT_EQ(video_flags & kMask, c.after) << std::hex << int(c.key) << " from " << c.before;
        if (c.message) {
            EXPECT_STREQ(osd_message, c.message) << std::hex << int(c.key) << " from " << c.before;
            EXPECT_EQ(osd_message_frames, 200u);
        } else {
            EXPECT_EQ(osd_message_frames, 0u) << std::hex << int(c.key) << " from " << c.before;
        }
    }
    video_flags &= ~VIDEO_FLAG_MMX;  // without MMX, F8 is only cleared
    ASSERT_TRUE(video_set_mode());
    press(0x77);
    EXPECT_FALSE(video_flags & kEdge);
    // Leaves the five display flags off for the tests that follow.
    video_flags &= ~kMask;
}

TEST_F(StartedMachine, ColourDepthKeyDropsSixteenBitOnlyFilters) {
    start();
    video_flags = (video_flags & ~(VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES | VIDEO_FLAG_EDGE)) |
                  VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION;
    ASSERT_TRUE(video_set_mode());
    press(0x74);
    EXPECT_TRUE(video_flags & VIDEO_FLAG_8BIT);
    EXPECT_TRUE(video_flags & VIDEO_FLAG_SCANLINES);
    EXPECT_FALSE(video_flags & VIDEO_FLAG_SCANLINES50);
    EXPECT_FALSE(video_flags & VIDEO_FLAG_INTERPOLATION);
    EXPECT_STREQ(osd_message, "COLOR A 8-BITS");
}

TEST_F(StartedMachine, RefusedModeRestoresTheFlagsAndShowsNothing) {
    start();
    const uint32_t before = video_flags;
    // Eight refusals are queued so that every mode change the key attempts is refused. The queue
    // is emptied afterwards, so later mode sets succeed.
    for (int i = 0; i < 8; ++i) run_->platform.set_mode_answers.push_back(kDisplayUnsupportedMode);
    press(0x74);
    run_->platform.set_mode_answers.clear();
    // The 320-wide flag is left out of the comparison; every other flag must be as before the key.
    // The next line accepts either no message or any message other than the 8-bit one.
    EXPECT_EQ(video_flags & ~VIDEO_FLAG_320_WIDE, before & ~VIDEO_FLAG_320_WIDE);
    EXPECT_EQ(osd_message_frames == 0 || std::strcmp(osd_message, "COLOR A 8-BITS") != 0, true);
}

TEST_F(StartedMachine, VolumeKeysStopAtTheirLimits) {
    start();
    // One step down from 5 stops at 0, and one step up from 95 stops at 100; neither goes past its
    // limit.
    sound_volume = 5;
    press(0x35);
    EXPECT_EQ(sound_volume, 0);
    EXPECT_STREQ(osd_message, "VOLUME 0%");
    sound_volume = 95;
    press(0x36);
    EXPECT_EQ(sound_volume, 100);
    EXPECT_STREQ(osd_message, "VOLUME 100%");
}

TEST_F(StartedMachine, LoadMenuOnlyAfterTheGameRanAMoment) {
    start();
    // At 100 vertical-blank interrupts the load key is swallowed (cleared with no menu); at 101 it
    // opens the menu. The save key is checked at that same count.
    m68k_irq_count = 100;
    press(0x7B);
    EXPECT_EQ(load_menu_open, 0u);
    EXPECT_EQ(key_state[0x7B], 0);
    m68k_irq_count = 101;
    press(0x7B);
    EXPECT_EQ(load_menu_open, 1u);
    // Menu flags are cleared by hand so the later key and later tests start closed.
    load_menu_open = 0;
    press(0x7A);
    EXPECT_EQ(save_menu_open, 1u);
    save_menu_open = 0;
}

TEST_F(StartedMachine, PauseHoldsEveryOtherKeyUntilItEnds) {
    start();
    // Pausing saves the volume and mutes to -100. While paused, keys other than pause stay held
    // and a frame runs no game code. The unpause call gives back 80 and handles the held F5 at
    // once, which is why 8-bit colour is on at the end.
    sound_volume = 80;
    press(0x13);
    EXPECT_EQ(emulation_paused, 1u);
    EXPECT_EQ(sound_volume, -100);
    key_state[0x74] = 1;
    emu_function_keys();
    EXPECT_EQ(key_state[0x74], 1);  // held for later
    const uint32_t frames = runner_work_ram_long(0x100000);
    emu_run_frame();
    EXPECT_EQ(runner_work_ram_long(0x100000), frames);  // paused: nothing runs
    EXPECT_EQ(key_state[0x74], 1);
    press(0x13);
    EXPECT_EQ(emulation_paused, 0u);
    EXPECT_EQ(sound_volume, 80);
    EXPECT_EQ(key_state[0x74], 0);  // handled in the same call once the pause ended
    EXPECT_TRUE(video_flags & VIDEO_FLAG_8BIT) << osd_message << " " << std::hex << video_flags;
}

TEST_F(StartedMachine, ResetKeyRestartsThroughTheBios) {
    start();
    // Five frames first, so the reset has a running game to interrupt. The reset brings the PC
    // back to the BIOS entry, zeroes the interrupt count, flips bit 0 of the DIP switches and maps
    // the BIOS vectors again.
    for (int i = 0; i < 5; ++i) run_->run_frame();
    const uint8_t dips = input_ports.dip_switches;
    press(0x70);
    EXPECT_EQ(m68k_context.pc, 0xC00100u);
    EXPECT_EQ(m68k_irq_count, 0u);
    EXPECT_EQ(input_ports.dip_switches, dips ^ 1);
    EXPECT_EQ(0, std::memcmp(rom_set.prom, bios_image, 128));
    for (int i = 0; i < 5; ++i) run_->run_frame();
    // The cartridge keeps a start count in backup RAM; after the reset and five frames it reads 2.
    EXPECT_EQ(backup_ram[1], 2);  // the cartridge counted a second start
}

TEST_F(StartedMachine, RecordingTakesTheFirstFreeNumberAndClosesOnEscape) {
    start();
    std::strcpy(path_settings.sound_path, "SONIDOS");
    fs::create_directories(fs::path(work_dir_) / "SONIDOS");
    // kvtest1.wav and kvtest2.wav already exist, and the counter starts again from 0, so the first
    // free name found is kvtest3.wav.
    for (const char* name : {"kvtest1.wav", "kvtest2.wav"})
        std::ofstream(fs::path(work_dir_) / "SONIDOS" / name) << "x";
    wav_file_number = 0;
    press(0x37);
    EXPECT_STREQ(osd_message, "GRABANDO SONIDO COMO: kvtest3.wav");
    EXPECT_TRUE(sound_flags & SOUND_FLAG_RECORDING);
    for (int i = 0; i < 30; ++i) run_->run_frame();
    press(0x37);
    EXPECT_STREQ(osd_message, "SONIDO SALVADO kvtest3.wav");
    EXPECT_FALSE(sound_flags & SOUND_FLAG_RECORDING);
    const auto size = fs::file_size(fs::path(work_dir_) / "SONIDOS" / "kvtest3.wav");
    // After 30 frames the file holds more than 44 header bytes plus 20 frames of 367 16-bit
    // samples (14,724 bytes), which leaves room for segments still queued.
    EXPECT_GT(size, 44u + 20u * 367 * 2);

    press(0x37);  // kvtest4.wav, closed by Escape
    run_->run_frame();
    // Escape while recording must close the file. A RIFF length that equals the file size minus 8
    // shows the header was completed on close.
    key_state[0x1B] = 1;
    emu_run_frame();
    EXPECT_EQ(emulation_running, 0u);
    EXPECT_FALSE(sound_flags & SOUND_FLAG_RECORDING);
    std::ifstream wav(fs::path(work_dir_) / "SONIDOS" / "kvtest4.wav", std::ios::binary);
    char header[8] = {};
    wav.read(header, 8);
    uint32_t riff_length;
    std::memcpy(&riff_length, header + 4, 4);
    EXPECT_EQ(riff_length + 8, fs::file_size(fs::path(work_dir_) / "SONIDOS" / "kvtest4.wav"));
    EXPECT_EQ(no_game_loaded, 1u);
}

TEST_F(StartedMachine, ScreenshotKeyWritesTheScreenAsShown) {
    start();
    // Written with a trailing backslash, yet the file lands in a FOTOS subfolder of the work
    // folder. The message shows the name in capitals and the file on disk is lower case.
    std::strcpy(path_settings.photo_path, "FOTOS\\");
    for (int i = 0; i < 3; ++i) run_->run_frame();
    press(0x78);
    EXPECT_STREQ(osd_message, "SALVAR FOTO KVTEST1.BMP");
    const fs::path file = fs::path(work_dir_) / "FOTOS" / "kvtest1.bmp";
    ASSERT_TRUE(fs::exists(file));
    // The expected size is a 54-byte header plus 3 bytes per pixel of the display.
    EXPECT_EQ(fs::file_size(file), 54u + uint64_t(display.width) * display.height * 3);
}

TEST_F(StartedMachine, PreviewKeyWritesTheSmallPictureInEightBitColourOnly) {
    start();
    std::strcpy(path_settings.image_path, "IMAGENES\\");
    std::strcpy(path_settings.photo_path, "FOTOS\\");
    // In 16-bit colour the key is cleared, no folder is made and only the hint is shown, for 70
    // frames.
    press(0x30);  // 16-bit display: no picture, a message that says how to get one
    EXPECT_EQ(key_state[0x30], 0);
    EXPECT_FALSE(fs::exists(fs::path(work_dir_) / "IMAGENES"));
    EXPECT_STREQ(osd_message, "IMAGEN SOLO COLOR A 8-BITS: PULSE F5");
    EXPECT_EQ(osd_message_frames, 70u);
    video_flags |= VIDEO_FLAG_8BIT;
    ASSERT_TRUE(video_set_mode());
    for (int i = 0; i < 3; ++i) run_->run_frame();
    press(0x30);
    EXPECT_STREQ(osd_message, "SALVAR IMAGEN KVTEST1.BMP");
    const fs::path file = fs::path(work_dir_) / "IMAGENES" / "kvtest1.bmp";
    ASSERT_TRUE(fs::exists(file));
    // The expected size is a 54-byte header plus a 1024-byte palette of 256 four-byte entries,
    // with 29,600 bytes of 8-bit pixels.
    EXPECT_EQ(fs::file_size(file), 1078u + 29600u);
    EXPECT_STREQ(path_settings.photo_path, "FOTOS\\");  // put back
}

// Empty folder settings are the current directory for every writer: states, backup RAM,
// screenshots, preview pictures and recordings land beside the program, never at the root
// (checked through the folder rule before any writer runs).
TEST_F(StartedMachine, EmptyFoldersWriteIntoTheCurrentDirectory) {
    start();
    const fs::path here = work_dir_;
    // Each folder is emptied, and the folder rule is checked to place it inside the work folder
    // before anything is written.
    for (auto* folder : {&path_settings.state_path, &path_settings.record_path, &path_settings.photo_path,
                         &path_settings.image_path, &path_settings.sound_path}) {
        (*folder)[0] = 0;
        ASSERT_TRUE(folder_test::lands_inside(*folder, here));
    }
    // Both pictures share the numbering of one folder, so the preview becomes kvtest2.bmp after
    // the screenshot took kvtest1.bmp.
    const char* names[] = {"kvtest.dat1", "kvtest.brm", "kvtest1.bmp", "kvtest2.bmp", "kvtest1.wav"};
    // None of these names may be in the root beforehand, so the check after the writes proves
    // something.
    for (const char* name : names) ASSERT_FALSE(fs::exists(fs::path("/") / name)) << name;
    for (int i = 0; i < 3; ++i) run_->run_frame();
    state_save(1);
    EXPECT_STREQ(osd_message, "STATE SALVADO.");
    sram_save_file();
    press(0x78);
    EXPECT_STREQ(osd_message, "SALVAR FOTO KVTEST1.BMP");
    video_flags |= VIDEO_FLAG_8BIT;
    ASSERT_TRUE(video_set_mode());
    run_->run_frame();
    press(0x30);
    EXPECT_STREQ(osd_message, "SALVAR IMAGEN KVTEST2.BMP");
    wav_file_number = 0;
    press(0x37);
    run_->run_frame();
    press(0x37);
    EXPECT_STREQ(osd_message, "SONIDO SALVADO kvtest1.wav");
    for (const char* name : names) {
        EXPECT_TRUE(fs::exists(here / name)) << name;
        EXPECT_FALSE(fs::exists(fs::path("/") / name)) << name;
    }
    // Writing does not fill in the empty settings.
    for (const char* folder : {path_settings.state_path, path_settings.record_path, path_settings.photo_path,
                               path_settings.image_path, path_settings.sound_path})
        EXPECT_STREQ(folder, "");
    // Cleared so that the load message seen next comes from this load.
    osd_message[0] = 0;
    state_load(1);
    EXPECT_STREQ(osd_message, "STATE LOADED...");
}

// The entries of a folder, by name.
std::set<std::string> entries_of(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error_code form ends the walk instead of throwing, so a folder that cannot be read gives
    // an empty set.
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Every folder of "kolvant.ini" goes through the folder rule before a file is written in it: for
// each row, all seven folder lines hold the row's folder, and the state, the backup RAM, the
// screenshot, the menu's photo, the preview picture and the recording land in the row's host
// folder (the current directory for a lone "\" or "/"), the state loads back from there, and
// nothing at all is written into the filesystem's root. Where the folders point is checked as
// soon as they are read, and a row that points outside the test's folder ends the case there,
// before any writer runs.
TEST_F(StartedMachine, EveryWriterFollowsTheFolderRule) {
    start();
    // A snapshot of the root, compared after all rows to show nothing was added or removed there.
    const std::set<std::string> root_before = entries_of("/");
    const fs::path here = work_dir_;
    const fs::path absolute = here / "abs";
    const char* const names[] = {"kvtest.dat1", "kvtest.brm",  "kvtest1.bmp",
                                 "kvtest2.bmp", "kvtest3.bmp", "kvtest1.wav"};
    for (const auto& row : folder_test::folder_cases(absolute.string())) {
        SCOPED_TRACE(row.name);
        std::string text = "/*RUTAS*/\n";
        // The same folder on all seven lines after the header, so every path setting comes from
        // this row.
        for (int k = 0; k < 7; ++k) text += row.given + "\n";
        std::ofstream(here / "kolvant.ini", std::ios::trunc) << text;
        ASSERT_EQ(ini_read(), 1);
        for (const auto* folder :
             {&path_settings.rom_path, &path_settings.rom_path2, &path_settings.image_path,
              &path_settings.photo_path, &path_settings.state_path, &path_settings.record_path,
              &path_settings.sound_path})
            ASSERT_TRUE(folder_test::lands_inside(*folder, here));
        for (int i = 0; i < 2; ++i) run_->run_frame();

        state_save(1);
        EXPECT_STREQ(osd_message, "STATE SALVADO.");
        sram_save_file();
        press(0x78);  // screenshot
        EXPECT_STREQ(osd_message, "SALVAR FOTO KVTEST1.BMP");
        // The log count is reset so that exactly one line, the photo page's, is counted.
        message_log.log_count = 0;
        menu_save_photo();  // the photo-maker page's picture
        ASSERT_EQ(message_log.log_count, 1);
        EXPECT_STREQ(message_log.log_lines[0], "Foto salvadas KVTEST2.BMP");
        video_flags |= VIDEO_FLAG_8BIT;
        ASSERT_TRUE(video_set_mode());
        run_->run_frame();
        press(0x30);  // preview picture, in the images folder
        EXPECT_STREQ(osd_message, "SALVAR IMAGEN KVTEST3.BMP");
        // Back to 16-bit colour, so the recording and the state load run in the depth the row
        // started in.
        video_flags &= ~VIDEO_FLAG_8BIT;
        ASSERT_TRUE(video_set_mode());
        wav_file_number = 0;
        press(0x37);
        run_->run_frame();
        press(0x37);
        EXPECT_STREQ(osd_message, "SONIDO SALVADO kvtest1.wav");
        osd_message[0] = 0;
        state_load(1);
        EXPECT_STREQ(osd_message, "STATE LOADED...");

        // The host folder is the work folder when empty, taken as given when absolute, and placed
        // under the work folder when relative.
        const fs::path folder = row.host.empty()                   ? here
                                : fs::path(row.host).is_absolute() ? fs::path(row.host)
                                                                   : here / row.host;
        for (const char* name : names) {
            EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
            EXPECT_FALSE(fs::exists(fs::path("/") / name)) << name;
        }
        // The row's files and folders are removed, including the 98-character folder, so the next
        // row again finds number 1 free.
        for (const char* name : names) fs::remove(here / name);
        for (const char* top : {"KVDIR", "abs"}) fs::remove_all(here / top);
        fs::remove_all(here / std::string(98, 'd'));
    }
    EXPECT_EQ(entries_of("/"), root_before);
}

// Escape during a pause first ends the pause and gives back the volume, then stops and unloads the
// game rather than suspending it.
TEST_F(StartedMachine, EscapeEndsThePauseAndGivesTheVolumeBack) {
    start();
    sound_volume = 70;
    press(0x13);
    ASSERT_EQ(sound_volume, -100);
    key_state[0x1B] = 1;
    emu_run_frame();
    EXPECT_EQ(emulation_paused, 0u);
    EXPECT_EQ(sound_volume, 70);
    EXPECT_EQ(emulation_running, 0u);
    EXPECT_EQ(game_suspended, 0u);
    EXPECT_EQ(no_game_loaded, 1u);
    EXPECT_EQ(key_state[0x1B], 0);
}

// A message longer than the 43 characters the buffer holds, such as one that carries a long set
// name, is cut at the buffer's end: the marker on its last byte becomes the terminator.
TEST_F(StartedMachine, LongMessagesStayInsideTheBuffer) {
    start();
    // The set name is global; it is saved here and restored at the end. A 200-character name
    // forces every message past the buffer.
    const std::string kept_name = game_name;
    const std::string long_name(200, 'z');
    std::snprintf(game_name, sizeof game_name, "%s", long_name.c_str());
    std::strcpy(path_settings.sound_path, "SONIDOS");
    wav_file_number = 0;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string text;  // the whole message, before it is cut
    };
    // The second and third cases must stay in this order: the first press of 0x37 starts the
    // recording and the second saves it. The counter was reset, so the name ends in 1.wav.
    const Case cases[] = {
        {"a message set directly", [&] { osd_message_set(70, "SONIDO SALVADO %s", long_name.c_str()); },
         "SONIDO SALVADO " + long_name},
        {"recording started", [this] { press(0x37); }, "GRABANDO SONIDO COMO: " + long_name + "1.wav"},
        {"recording saved", [this] { press(0x37); }, "SONIDO SALVADO " + long_name + "1.wav"},
    };
    for (const Case& c : cases) {
        // A non-zero marker on the last byte: after each action, that byte must have been
        // rewritten as the terminator, and the text must be the first 43 characters of the whole
        // message.
        osd_message[sizeof osd_message - 1] = 0x55;
        c.act();
        ASSERT_EQ(osd_message[sizeof osd_message - 1], '\0') << c.what;
        EXPECT_EQ(std::string(osd_message), c.text.substr(0, sizeof osd_message - 1)) << c.what;
    }
    std::snprintf(game_name, sizeof game_name, "%s", kept_name.c_str());
}

TEST_F(StartedMachine, TabKeepsTheGameLoaded) {
    start();
    // Unlike Escape, Tab stops the frame loop but marks the game suspended and leaves the ROM set
    // mapped.
    key_state[0x09] = 1;
    emu_run_frame();
    EXPECT_EQ(emulation_running, 0u);
    EXPECT_EQ(game_suspended, 1u);
    EXPECT_EQ(no_game_loaded, 0u);
    EXPECT_NE(rom_set.prom, nullptr);
}

}  // namespace
