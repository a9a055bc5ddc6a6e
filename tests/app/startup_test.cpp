// The start-up failure ladder and whole runs of the shell over the headless back end.
#include "shell_fixture.h"

#include "app/input.h"
#include "app/game_start.h"
#include "board/rom_set.h"
#include "sound/stream.h"
#include "sound/ym2610.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class StartupTest : public ShellFixture {
   protected:
    // Runs the program; what it wrote to standard error is kept in `errors`.
    int run() {
        // Standard error is captured only around win_main, so `errors` holds exactly what this run
        // wrote, and report_lines() reads it from there.
        app_static_init();
        ::testing::internal::CaptureStderr();
        const int status = win_main(1, 0, "", 1);
        errors = ::testing::internal::GetCapturedStderr();
        return status;
    }
    // The lines the program wrote for whoever started it.
    std::vector<std::string> report_lines() const {
        std::vector<std::string> lines;
        size_t at = 0;
        // Each line runs from a "kolvanta: " marker up to the next newline; for "kolvanta:
        // a\nkolvanta: b" it yields two lines. A marker with no newline after it gives end ==
        // npos, so substr takes the rest, `at` becomes npos and the next find ends the loop.
        while ((at = errors.find("kolvanta: ", at)) != std::string::npos) {
            const size_t end = errors.find('\n', at);
            lines.push_back(errors.substr(at, end - at));
            at = end;
        }
        return lines;
    }
    std::string errors;
};

TEST_F(StartupTest, MissingBiosShowsItsBoxAndEndsBeforeAnyWindow) {
    // The BIOS loader's own failure path: its box, then a failure status.
    app_bios_loader = [] {
        // The loader shows its own box, and the run must not add another one, so exactly one box
        // is expected below.
        message_box_show(0, "Imposible cargar la Bios del Sistema", "Kolvant Error");
        return 0;
    };
    EXPECT_EQ(run(), kExitStartupFailed);
    ASSERT_EQ(backend.message_boxes.size(), 1u);
    EXPECT_EQ(backend.message_boxes[0].caption, "Kolvant Error");
    EXPECT_EQ(backend.message_boxes[0].text, "Imposible cargar la Bios del Sistema");
    EXPECT_FALSE(backend.window_is_open);
    EXPECT_EQ(work_buffer, nullptr);  // nothing is left allocated
    EXPECT_EQ(fix_tiles, nullptr);
    EXPECT_EQ(app_frames_run, 0u);
}

// The real BIOS loader in the test's scratch directory: no BIOS anywhere, then a generated one.
class BiosStartupTest : public StartupTest {
   protected:
    void SetUp() override {
        StartupTest::SetUp();
        // Replaces the fixture's always-successful loader with the real one, which searches the
        // test's scratch directory.
        app_bios_loader = app_load_bios;
    }
};

// The box keeps its text; one line names the files looked for and every folder searched, in
// the order of the search; the status says the start failed.
TEST_F(BiosStartupTest, NoBiosGivesTheLoadersBoxOneLineAndAFailureStatus) {
    namespace fs = std::filesystem;
    fs::create_directory("roms");  // found whatever the case of the name
    struct Case {
        const char* name;
        bool fix_rom_only;  // the archive holds neo-geo.rom but not ng-sfix.rom
        const char* box;
        const char* file;
    } cases[] = {
        {"nothing anywhere", false, "Imposible cargar la Bios del Sistema", "neo-geo.rom"},
        {"no fix ROM", true, "Imposible cargar la rom Neogeo", "ng-sfix.rom"},
    };
    for (const auto& c : cases) {
        // The same fixture serves both cases, so boxes left from the first case would otherwise be
        // counted in the second case's size check.
        backend.message_boxes.clear();
        if (c.fix_rom_only) {
            // Writes an archive holding only a zero-filled neo-geo.rom of 131072 bytes. The search
            // then finds the main BIOS and fails on ng-sfix.rom. This needs python3 on the path,
            // and a non-zero exit status fails the test.
            ASSERT_EQ(std::system("python3 -c \"import zipfile\n"
                                  "with zipfile.ZipFile('neogeo.zip', 'w') as z:\n"
                                  "    z.writestr('neo-geo.rom', bytes(131072))\""),
                      0);
        }
        EXPECT_EQ(run(), kExitStartupFailed) << c.name;
        ASSERT_EQ(backend.message_boxes.size(), 1u) << c.name;
        EXPECT_EQ(backend.message_boxes[0].text, c.box) << c.name;
        EXPECT_EQ(backend.message_boxes[0].caption, "Kolvant Error") << c.name;
        const auto lines = report_lines();
        ASSERT_EQ(lines.size(), 1u) << errors;
        const std::string here = fs::current_path().string();
        const std::string file = c.file;
        EXPECT_EQ(lines[0], "kolvanta: cannot start without the BIOS: " + file +
                                " was looked for inside neogeo.zip in " + here + ", " + here +
                                "/roms, D:\\ (not a folder on this system), then as the file " + file +
                                " in " + here)
            << c.name;
        EXPECT_FALSE(backend.window_is_open) << c.name;
        EXPECT_EQ(work_buffer, nullptr) << c.name;
        EXPECT_EQ(app_frames_run, 0u) << c.name;
    }
}

TEST_F(BiosStartupTest, GeneratedBiosReachesTheMainLoop) {
    // Two zero-filled 128 KB members, written by Python's zipfile.
    ASSERT_EQ(std::system("python3 -c \"import zipfile\n"
                          "with zipfile.ZipFile('neogeo.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                          "    z.writestr('neo-geo.rom', bytes(131072))\n"
                          "    z.writestr('ng-sfix.rom', bytes(131072))\""),
              0);
    // The close arrives only after the scripted gap of pumps, which gives the main loop time to
    // run the frames counted below.
    backend.script_gap_pumps = 10;
    backend.scripted_messages = {{0, kMsgUserClose, 0, 0}};
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(backend.message_boxes.empty());
    EXPECT_EQ(app_first_init_ok, 1u);
    EXPECT_GT(app_frames_run, 5u);
    EXPECT_EQ(app_shutdown_done, 1u);
    EXPECT_EQ(work_buffer, nullptr);
}

// A global, so that the capture-less loader lambda below can increment it; each case sets it back
// to 0.
int bios_loads = 0;

TEST_F(StartupTest, BufferAllocationFailureEndsWithALine) {
    struct Case {
        const char* name;
        // The countdown given to mem_fail_allocation: n makes allocation n of the run fail. 1
        // fails the first allocation (the work buffer), 2 fails the second (the fix store).
        uint32_t failing_allocation;
    } cases[] = {{"work buffer", 1}, {"fix store", 2}};
    for (const auto& c : cases) {
        // SetUp and TearDown are called by hand around each case so that every case starts from
        // reset state. gtest still runs its own SetUp before the loop and its own TearDown after
        // it.
        SetUp();
        bios_loads = 0;
        app_bios_loader = [] { return ++bios_loads; };
        // In the fix-store case the work buffer was already allocated, so the block count can only
        // return to this value if the start freed it.
        const int64_t live = mem_live_blocks();
        mem_fail_allocation(c.failing_allocation);
        EXPECT_EQ(run(), kExitStartupFailed) << c.name;
        EXPECT_TRUE(backend.message_boxes.empty()) << c.name;
        EXPECT_EQ(report_lines(),
                  std::vector<std::string>{"kolvanta: cannot start: not enough memory for the work "
                                           "buffer and the tile store (3 MB)"})
            << c.name;
        EXPECT_FALSE(backend.window_is_open) << c.name;
        // Zero shows that the memory failure ends the start before the BIOS loader is called.
        EXPECT_EQ(bios_loads, 0) << c.name;
        EXPECT_EQ(work_buffer, nullptr) << c.name;
        EXPECT_EQ(fix_tiles, nullptr) << c.name;
        EXPECT_EQ(fix_tiles_active, nullptr) << c.name;
        EXPECT_EQ(mem_live_blocks(), live) << c.name << ": nothing is left allocated";
        EXPECT_EQ(app_frames_run, 0u) << c.name;
        TearDown();
    }
}

TEST_F(StartupTest, MenuPictureAllocationFailureFailsTheFirstInitAndFreesAll) {
    // The first-run initialisation allocates the background, the pointer, then the busy picture.
    for (uint32_t failing : {1u, 2u, 3u}) {
        SetUp();
        const int64_t live = mem_live_blocks();
        app_static_init();
        // The buffers, the window and the display are set up by hand, so that the failure is armed
        // for app_first_init's allocations only.
        ASSERT_EQ(app_alloc_buffers(), 1);
        main_window = window_create("t", win_window_proc);
        ASSERT_EQ(display_create(main_window), 0);
        mem_fail_allocation(failing);
        EXPECT_EQ(app_first_init(), 0) << failing;
        app_shutdown();
        EXPECT_EQ(menu_background, nullptr) << failing;
        EXPECT_EQ(menu_pointer_image, nullptr) << failing;
        EXPECT_EQ(menu_busy_image, nullptr) << failing;
        EXPECT_EQ(mem_live_blocks(), live) << failing;
        TearDown();
    }
}

TEST_F(StartupTest, ClickSoundCopyFailureLeavesNoBuffer) {
    main_window = window_create("t", win_window_proc);
    ASSERT_EQ(dsound_init(main_window, nullptr, 22050), 1);
    dsound_ready = 1;
    const int64_t live = mem_live_blocks();
    mem_fail_allocation(1);  // the copy of the WAVE resource
    EXPECT_EQ(app_click_sound_create(), 0);
    EXPECT_EQ(click_sound, nullptr);
    EXPECT_TRUE(backend.audio_buffers.empty());
    EXPECT_EQ(mem_live_blocks(), live);
    EXPECT_EQ(app_click_sound_create(), 1);  // the next try succeeds
    EXPECT_NE(click_sound, nullptr);
    app_click_sound_release();
    dsound_ready = 0;
}

TEST_F(StartupTest, RefusedDisplayShowsTheCodeAndEnds) {
    // The back end refuses the display. Its code, 88760078, must appear both in the box and in the
    // report line.
    backend.display_open_answer = kDisplayNoDevice;
    EXPECT_EQ(run(), kExitStartupFailed);
    ASSERT_EQ(backend.message_boxes.size(), 1u);
    EXPECT_EQ(backend.message_boxes[0].text, "Direct Draw Init Failed (88760078)\n");
    EXPECT_EQ(backend.message_boxes[0].caption, "ERROR");
    EXPECT_EQ(report_lines(),
              std::vector<std::string>{
                  "kolvanta: cannot start: no display device to show the picture on (code 88760078)"});
    EXPECT_FALSE(backend.window_is_open);
    // main_window is back to 0 and no window is open, so the window was closed again after the
    // display refusal.
    EXPECT_EQ(main_window, 0u);
    EXPECT_EQ(work_buffer, nullptr);
    EXPECT_EQ(app_frames_run, 0u);
}

TEST_F(StartupTest, RefusedWindowEndsWithALine) {
    backend.window_open_fails = true;
    EXPECT_EQ(run(), kExitStartupFailed);
    EXPECT_TRUE(backend.message_boxes.empty());
    EXPECT_EQ(report_lines(),
              std::vector<std::string>{"kolvanta: cannot start: the window could not be opened"});
    EXPECT_EQ(work_buffer, nullptr);
}

TEST_F(StartupTest, FailingFirstInitRunsNoFrameAndShutsDownOnce) {
    struct Case {
        const char* name;
        void (*arrange)(HeadlessPlatform&);
        const char* line;
    } cases[] = {
        {"menu mode refused",
         [](HeadlessPlatform& b) {
             // Two refusals are queued for the set-mode calls made for the menu mode.
             b.set_mode_answers = {kDisplayUnsupportedMode, kDisplayUnsupportedMode};
         },
         "kolvanta: cannot start: the display refused the menu's 640x480 mode in 16-bit colour"},
        {"menu picture missing",
         [](HeadlessPlatform&) { resource_override(ResourceType::Bitmap, kResourcePointer, {}, true); },
         "kolvanta: cannot start: a menu picture (a bitmap built into the program) could not be read"},
        {"menu picture cannot be locked", [](HeadlessPlatform& b) { b.lock_answers = {kResultFail}; },
         "kolvanta: cannot start: a menu picture (a bitmap built into the program) could not be read"},
        {"no memory for the menu pictures", [](HeadlessPlatform&) { mem_fail_allocation(3); },
         "kolvanta: cannot start: not enough memory for the menu pictures"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.arrange(backend);
        // A user close arriving meanwhile must not run a second shut-down or any frame.
        backend.scripted_messages.push_back({0, kMsgUserClose, 0, 0});
        EXPECT_EQ(run(), kExitStartupFailed) << c.name;
        EXPECT_EQ(report_lines(), std::vector<std::string>{c.line}) << c.name;
        EXPECT_EQ(app_first_init_ok, 0u) << c.name;
        EXPECT_EQ(app_frames_run, 0u) << c.name;
        EXPECT_EQ(app_shutdown_done, 1u) << c.name;
        EXPECT_EQ(work_buffer, nullptr) << c.name;
        EXPECT_EQ(menu_background, nullptr) << c.name;
        // The display was created before the first init failed; it must be torn down with no
        // surface left alive.
        EXPECT_EQ(display.created, 0) << c.name;
        EXPECT_EQ(backend.live_surfaces, 0) << c.name;
        TearDown();
    }
}

TEST_F(StartupTest, RunsTheMenuAndLeavesThroughItsExitOnClose) {
    backend.script_gap_pumps = 5;
    // The mouse move packs x = 100 into the low 16 bits and y = 200 into the high 16 bits of its
    // parameter. It is handled before the close.
    backend.scripted_messages = {
        {0, kMsgMouseMove, 0, 100 | (200 << 16)},
        {0, kMsgUserClose, 0, 0},
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_first_init_ok, 1u);
    EXPECT_GT(app_frames_run, 0u);
    EXPECT_EQ(quit_requested, 1u);  // the menu's exit ran (it writes the configuration)
    EXPECT_EQ(app_shutdown_done, 1u);
    EXPECT_EQ(work_buffer, nullptr);
    EXPECT_EQ(menu_background, nullptr);
    EXPECT_EQ(click_sound, nullptr);
    EXPECT_EQ(dsound_device, nullptr);
    EXPECT_EQ(display.created, 0);
    EXPECT_EQ(backend.live_surfaces, 0);
    EXPECT_TRUE(backend.audio_buffers.empty());
    EXPECT_TRUE(backend.cursor_is_visible);
    EXPECT_GT(backend.presented_count, 0);
    // The window got the generated icon: 32x32, opaque in the middle, clear in the corners.
    ASSERT_EQ(backend.icon_width, 32);
    ASSERT_EQ(backend.icon_height, 32);
    // Pixel (16,16) sits at index 16*32+16 = 528, and its top byte, the alpha, is 0xFF. Index 0 is
    // the top-left corner, with alpha 0.
    EXPECT_EQ(backend.icon[16 * 32 + 16] >> 24, 0xFFu);
    EXPECT_EQ(backend.icon[0] >> 24, 0u);
    // The menu picture reached the screen in 640x480x16.
    EXPECT_EQ(backend.mode_width, 640);
    EXPECT_EQ(backend.mode_bpp, 16);
    // The log of the first run: processor, rescan, sound.
    EXPECT_NE(std::string(message_log.log_lines[0]).find("with MMX"), std::string::npos);
    EXPECT_STREQ(message_log.log_lines[1], "Buscando mas roms... Un momento!");
    EXPECT_STREQ(message_log.log_lines[2], "DIRECT SOUND Tipo de Audio detectada");
}

TEST(Icon, DamagedImagesAreRefused) {
    auto good = resource_find(ResourceType::Icon, kResourceIcon);
    ASSERT_FALSE(good.empty());
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(app_decode_icon(good.data(), good.size(), &width, &height, &pixels));
    EXPECT_EQ(pixels.size(), 32u * 32u);
    // Every prefix tried is shorter than the icon, so each must be refused. They are: empty,
    // inside the 6-byte header, one byte short of the header plus the first 16-byte directory
    // entry, part way into the image, and one byte short of the end.
    for (size_t cut : {size_t{0}, size_t{5}, size_t{21}, size_t{22 + 39}, good.size() - 1}) {
        EXPECT_FALSE(app_decode_icon(good.data(), cut, &width, &height, &pixels)) << cut;
    }
    std::vector<uint8_t> bad(good.begin(), good.end());
    bad[6 + 12] = 0xFF;  // image offset past the end
    // Setting both low bytes of the little-endian offset field to 0xFF makes the offset at least
    // 0xFFFF = 65535.
    bad[6 + 13] = 0xFF;
    EXPECT_FALSE(app_decode_icon(bad.data(), bad.size(), &width, &height, &pixels));
}

TEST_F(StartupTest, EscapeInTheMenuQuits) {
    backend.script_gap_pumps = 3;
    // Escape goes down with scan code 0x01 and no close is scripted, so the run can only end
    // through the menu acting on Escape.
    backend.scripted_messages = {{0, kMsgKeyDown, 0x1B, key_lparam(0x01)}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(quit_requested, 1u);
    EXPECT_EQ(app_shutdown_done, 1u);
}

TEST_F(StartupTest, NoSoundDeviceRunsSilently) {
    backend.audio_open_answer = kSoundNoDriver;
    backend.scripted_messages = {{0, kMsgUserClose, 0, 0}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_first_init_ok, 1u);
    // A missing sound driver turns sound off instead of failing the start.
    EXPECT_EQ(sound_enabled, 0u);
    EXPECT_EQ(dsound_ready, 0u);
}

TEST_F(StartupTest, MissingClickSoundIsLoggedAndTheMenuRuns) {
    // An empty override for the click WAVE resource makes the click sound fail during the first
    // init. The run still succeeds, and the failure shows only in the message log.
    resource_override(ResourceType::Wave, kResourceClickSound, {}, true);
    backend.scripted_messages = {{0, kMsgUserClose, 0, 0}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(app_first_init_ok, 1u);
    bool logged = false;
    // Every log line is searched, because the line's position depends on what else the first run
    // logged.
    for (int line = 0; line < message_log.log_count; ++line)
        logged |= std::string(message_log.log_lines[line]) == "Error en el menu de Sonidos";
    EXPECT_TRUE(logged);
}

TEST_F(StartupTest, JoystickChoosesPlayerOneDevice) {
    // joystick_count is not reset by reset_all, so the test puts it back to 0 at the end.
    joystick_count = 1;
    app_static_init();
    ASSERT_EQ(app_alloc_buffers(), 1);
    main_window = window_create("t", win_window_proc);
    ASSERT_EQ(display_create(main_window), 0);
    ASSERT_EQ(app_first_init(), 1);
    EXPECT_EQ(player_devices[0], 0x00010001u);
    EXPECT_EQ(player_devices[1], 0x80000002u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "1 joystick(s) detectado");
    joystick_count = 0;
}

TEST_F(StartupTest, MenuModeRetriesWhileStillDrawingButNotForever) {
    app_static_init();
    main_window = window_create("t", win_window_proc);
    ASSERT_EQ(display_create(main_window), 0);
    // The first three calls answer still-drawing and the fourth takes the back end's default. The
    // switch succeeds, with set_mode_calls at 4.
    backend.set_mode_answers = {kDisplayStillDrawing, kDisplayStillDrawing, kDisplayStillDrawing};
    // Page flipping set beforehand must be cleared by the switch to the menu mode.
    page_flipping = 1;
    EXPECT_EQ(app_set_menu_display_mode(), 1);
    EXPECT_EQ(page_flipping, 0u);
    EXPECT_EQ(backend.set_mode_calls, 4);
    // More still-drawing answers are queued than the retry limit allows. The switch gives up after
    // 2 * kDisplayRetryLimit calls, leaves the remaining answers unused and has no primary surface
    // afterwards.
    backend.set_mode_answers.assign(2 * kDisplayRetryLimit + 10, kDisplayStillDrawing);
    backend.set_mode_calls = 0;
    EXPECT_EQ(app_set_menu_display_mode(), 0);
    EXPECT_EQ(backend.set_mode_calls, 2 * kDisplayRetryLimit);
    EXPECT_EQ(display.primary, nullptr);
    // Two unsupported-mode answers are enough for the switch to report failure.
    backend.set_mode_answers = {kDisplayUnsupportedMode, kDisplayUnsupportedMode};
    EXPECT_EQ(app_set_menu_display_mode(), 0);
}

TEST_F(StartupTest, ShutdownEndsTheRecordingStopsTheChipThenReleasesTheDevice) {
    app_static_init();
    ASSERT_EQ(app_alloc_buffers(), 1);
    main_window = window_create("t", win_window_proc);
    ASSERT_EQ(display_create(main_window), 0);
    ASSERT_EQ(app_first_init(), 1);
    ASSERT_EQ(dsound_ready, 1u);
    // A game held behind the menu: its chip and stream live, a recording runs.
    ASSERT_EQ(ym2610_start(&ym2610_interface), 0);
    ASSERT_NE(stream_slots[0].sample_buffer, nullptr);
    std::string path = scratch_pattern("kolvanta_shutdown_wav_");
    // mkstemp rewrites the pattern in place, hence path.data(). The descriptor is then wrapped in
    // a FILE for the recorder.
    int descriptor = mkstemp(path.data());
    ASSERT_GE(descriptor, 0);
    std::FILE* file = fdopen(descriptor, "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(wav_start_recording(file), 1);
    // A single shutdown must end the recording, stop the chip and its stream, then release the
    // sound device. The header read below shows the recording was finished.
    app_shutdown();
    EXPECT_EQ(wav_file, nullptr);
    EXPECT_EQ(ym2610_chip, nullptr);
    EXPECT_EQ(stream_slots[0].sample_buffer, nullptr);
    EXPECT_EQ(stream_slots[0].device_buffer, nullptr);
    EXPECT_EQ(dsound_device, nullptr);
    EXPECT_TRUE(backend.audio_buffers.empty());
    // The recording's lengths were written: RIFF size 36, data size 0.
    std::FILE* written = std::fopen(path.c_str(), "rb");
    ASSERT_NE(written, nullptr);
    uint8_t header[44] = {};
    EXPECT_EQ(std::fread(header, 1, sizeof header, written), sizeof header);
    std::fclose(written);
    std::remove(path.c_str());
    // Bytes 4 to 7 hold the little-endian RIFF size: 36 is the 44-byte header minus its first 8
    // bytes, with no samples. Bytes 40 to 43 hold the data size, 0.
    EXPECT_EQ(header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24, 36);
    EXPECT_EQ(header[40] | header[41] << 8 | header[42] << 16 | header[43] << 24, 0);
}

TEST_F(StartupTest, ShutdownRunsOnceEvenIfAskedTwice) {
    app_static_init();
    ASSERT_EQ(app_alloc_buffers(), 1);
    main_window = window_create("t", win_window_proc);
    // Two closes are posted. Each leads to a destroy, counted as 2 below, yet the shutdown they
    // lead to runs only once.
    message_post(main_window, kMsgClose, 0, 0);
    message_post(main_window, kMsgClose, 0, 0);
    PlatformMessage message;
    int destroys = 0;
    // Drains the queue, including messages posted while the closes are handled, and dispatches
    // each one to the window procedure.
    while (message_get(&message)) {
        destroys += message.message == kMsgDestroy;
        message_dispatch(message);
    }
    EXPECT_EQ(destroys, 2);
    EXPECT_EQ(app_shutdown_done, 1u);
    EXPECT_EQ(work_buffer, nullptr);
}

}  // namespace

namespace {

// A user close while a game runs or is held behind the menu leaves the game as Escape does,
// then takes the menu's exit.
class UserCloseTest : public StartupTest {
   protected:
    // Brings the program through a completed first init without win_main, so that each case can
    // call the window procedure directly. app_first_init_ok is set to 1 as a successful start
    // leaves it.
    void SetUp() override {
        StartupTest::SetUp();
        app_static_init();
        ASSERT_EQ(app_alloc_buffers(), 1);
        main_window = window_create("t", win_window_proc);
        ASSERT_EQ(display_create(main_window), 0);
        ASSERT_EQ(app_first_init(), 1);
        app_first_init_ok = 1;
    }
    void TearDown() override {
        // The game flags are put back to "no game" before the base TearDown, so its app_shutdown
        // runs with no game running or held.
        emulation_running = 0;
        game_suspended = 0;
        no_game_loaded = 1;
        StartupTest::TearDown();
    }
};

TEST_F(UserCloseTest, RunningGameLeavesByEscapeThenTheMenuExits) {
    struct Case {
        const char* name;
        uint32_t running, suspended;
    } cases[] = {{"running", 1, 0}, {"held behind the menu", 0, 1}, {"menu only", 0, 0}};
    for (const auto& c : cases) {
        quit_requested = 0;
        emulation_running = c.running;
        game_suspended = c.suspended;
        // no_game_loaded follows the case: 0 when a game runs or is held behind the menu, 1 for
        // the menu alone.
        no_game_loaded = (c.running || c.suspended) ? 0 : 1;
        // The close is handled by a direct call rather than through the queue, so its effects can
        // be checked as soon as the call returns.
        win_window_proc(main_window, kMsgUserClose, 0, 0);
        EXPECT_EQ(emulation_running, 0u) << c.name;
        EXPECT_EQ(game_suspended, 0u) << c.name;
        EXPECT_EQ(no_game_loaded, 1u) << c.name;  // the set was unloaded (its backup RAM saved)
        // The Escape byte, 0x1B, is clear again once the game has been left.
        EXPECT_EQ(key_state[0x1B], 0) << c.name;
        EXPECT_EQ(quit_requested, 1u) << c.name;     // the menu's exit ran
        EXPECT_EQ(app_shutdown_done, 0u) << c.name;  // the loop closes the window next
    }
}

}  // namespace
