// The test cartridge found by the ROM scan and loaded through the real loaders, one stage per
// menu frame, up to the running game; then the photo page's emulated frame and a resume.
#include "frontend_fixture.h"

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/game_start.h"
#include "board/memory_map.h"
#include "board/rom_set.h"
#include "common/timer.h"
#include "platform/headless_platform.h"
#include "video/display.h"

#include <cstdio>
#include <filesystem>

namespace frontend_test {
namespace {

// The set identifier by an independent reader: Python's zipfile.
uint32_t python_set_id(const std::string& zip) {
    const std::string command =
        "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "n = [m for m in z.namelist() if m.lower().endswith('p1.rom')][0]; print(sum(z.read(n)[:1024]))\" " +
        zip;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 0;
    unsigned long value = 0;
    if (std::fscanf(pipe, "%lu", &value) != 1) value = 0;
    pclose(pipe);
    return static_cast<uint32_t>(value);
}

class StagedLoadTest : public FrontendTest {
   protected:
    void SetUp() override {
        FrontendTest::SetUp();
        platform.quiet = true;
        platform.counter_step_per_read = 0;
        platform_install(&platform);
        namespace fs = std::filesystem;
        fs::create_directories("Second");
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "neogeo.zip", "neogeo.zip");
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "kvtest.zip", "Second/KVTest.zip");
        std::strcpy(path_settings.rom_path,
                    "ROMS");  // a folder that does not exist, typed without its backslash
        std::strcpy(path_settings.rom_path2, "second");
        std::memset(key_state, 0, sizeof key_state);
        mouse_state = MouseState{};
        game_suspended = 0;
        emulation_running = 0;

        timer_reset();
        app_static_init();
        ASSERT_EQ(app_alloc_buffers(), 1);
        ASSERT_EQ(bios_load(), 1);
        timer_init();
        main_window = window_create("Kolvanta", win_window_proc);
        ASSERT_EQ(display_create(main_window), kResultOk);
        ASSERT_EQ(app_set_menu_display_mode(), 1);
        menu_state.intro_count = 0;
    }
    void TearDown() override {
        if (!no_game_loaded) rom_unload();
        emulation_running = 0;
        game_suspended = 0;
        app_release_frontend();  // the menu pictures and click sound of a first-run initialisation
        display_release();
        if (dsound_ready) {
            stream_stop_all(0);
            dsound_release();
            dsound_ready = 0;
        }
        app_free_buffers();
        platform_install(nullptr);
        FrontendTest::TearDown();
    }
    HeadlessPlatform platform;
};

TEST_F(StagedLoadTest, ScanFindsTheCartridgeAndTheLoadStartsItInTheEleventhFrame) {
    struct Case {
        const char* name;
        uint32_t sound_flags;
        uint32_t clock;
        uint32_t game_sound;
    };
    const Case cases[] = {{"sound on, default clock", 0x0F, 0, 1},
                          {"sound chips off, own clock", 0x0C, 12000000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound_flags = c.sound_flags;
        sound_enabled = (c.sound_flags & SOUND_FLAG_CHIP_PARTS) ? 1 : 0;
        if (sound_enabled && !dsound_ready) {
            ASSERT_TRUE(dsound_init(main_window, nullptr, 22050));
            dsound_ready = 1;
        }
        log_clear();
        menu_state.menu_action = 1;
        menu_frame();  // the rescan
        ASSERT_EQ(menu_state.game_list_extra, 1u);
        const int index = kGameListBuiltin;
        const uint32_t expected_id = python_set_id("Second/KVTest.zip");
        ASSERT_NE(expected_id, 0u);
        EXPECT_EQ(game_list[index].id, expected_id);
        EXPECT_STREQ(game_list[index].zip_name, "KVTest.zip");
        EXPECT_EQ(game_list[index].found, 1u);
        game_list[index].cpu_clock = c.clock;

        menu_state.selected_game = index;
        log_clear();
        // JUGAR: pressed, held, released.
        mouse_state.x = 290;
        mouse_state.y = 300;
        mouse_state.buttons = 1;
        menu_frame();
        menu_frame();
        mouse_state.buttons = 0;
        menu_frame();
        menu_frame();  // the click acts: the load is requested
        ASSERT_EQ(menu_state.menu_action, 2u);
        int frames = 0;
        while (!emulation_running && frames < 30) {
            menu_frame();
            ++frames;
        }
        EXPECT_EQ(frames, 11);
        EXPECT_EQ(emulation_running, 1u);
        EXPECT_EQ(no_game_loaded, 0u);
        EXPECT_EQ(menu_state.menu_action, 0u);
        EXPECT_NE(rom_set.prom, nullptr);
        EXPECT_EQ(current_game_id, expected_id);
        EXPECT_EQ(game_cpu_clock, static_cast<int32_t>(c.clock));
        EXPECT_EQ(game_sound_enabled, c.game_sound);
        EXPECT_STREQ(path_settings.rom_path, "ROMS\\");
        EXPECT_STREQ(zip_path, "second\\KVTest.zip");
        const std::vector<std::string> expected = {std::string("Cargand ") + game_list[index].title + "...",
                                                   "Graficas C?,S1", "Programa P? Roms", "Sonido V?,M1 Roms",
                                                   "Organizando Buffers de Memoria"};
        ASSERT_EQ(message_log.log_count, 5);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(message_log.log_lines[k], expected[k]);

        // A menu frame while the display is still in the game's mode presents nothing.
        menu_state.menu_action = 0;
        menu_frame();

        // Back to the menu with Tab, the set kept.
        std::memset(key_state, 0, sizeof key_state);
        key_state[kMenuKeyTab] = 1;
        emu_run_frame();
        ASSERT_EQ(emulation_running, 0u);
        ASSERT_EQ(game_suspended, 1u);

        // The photo page's one emulated frame: 16-bit colour for that frame only.
        video_flags |= VIDEO_FLAG_8BIT;
        const uint32_t flags = video_flags;
        menu_state.photo_refresh = 0;
        menu_state.menu_action = 4;
        message_log.log_hold_frames = 0;
        menu_frame();
        EXPECT_EQ(menu_state.menu_action, 0u);
        EXPECT_EQ(menu_state.photo_refresh, 1u);
        EXPECT_EQ(menu_state.menu_busy, 1u);
        EXPECT_EQ(video_flags, flags);
        video_flags &= ~VIDEO_FLAG_8BIT;

        // Resume with Tab: the photo page replaced no backdrop, so the game's own colours stay,
        // the key colour included, whatever an earlier visit saved.
        palette_ram[4095] = 0x0F0F;
        palette_ram[4096 + 4095] = 0x1234;
        menu_state.saved_backdrop_bank0 = 0x0ABC;
        menu_state.saved_backdrop_bank1 = 0x0DEF;
        key_state[kMenuKeyTab] = 1;
        menu_frame();
        EXPECT_EQ(emulation_running, 1u);
        EXPECT_EQ(palette_ram[4095], 0x0F0F);
        EXPECT_EQ(palette_ram[4096 + 4095], 0x1234);
        EXPECT_EQ(key_state[kMenuKeyTab], 0);

        // Leave the game as Escape does, back to the menu for the next case.
        std::memset(key_state, 0, sizeof key_state);
        key_state[kMenuKeyEscape] = 1;
        emu_run_frame();
        EXPECT_EQ(emulation_running, 0u);
        EXPECT_EQ(no_game_loaded, 1u);
        std::memset(key_state, 0, sizeof key_state);
        game_suspended = 0;
        app_set_menu_display_mode();
    }
}

// The cartridge scanned, selected and loaded through the menu frames, up to the running game.
void start_cartridge() {
    romscan_rescan();
    ASSERT_EQ(menu_state.game_list_extra, 1u);
    menu_state.selected_game = kGameListBuiltin;
    menu_state.menu_action = 2;
    menu_state.load_stage = 6;
    message_log.log_hold_frames = 0;
    for (int frame = 0; frame < 30 && !emulation_running; ++frame) menu_frame();
    ASSERT_EQ(emulation_running, 1u);
}

void leave_game_with(uint8_t key) {
    std::memset(key_state, 0, sizeof key_state);
    key_state[key] = 1;
    emu_run_frame();
    std::memset(key_state, 0, sizeof key_state);
}

TEST_F(StagedLoadTest, ResumeGivesBackOnlyTheBackdropsThePhotoPageReplaced) {
    sound_flags = SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;  // no chip part: no sound
    sound_enabled = 0;
    ASSERT_NO_FATAL_FAILURE(start_cartridge());
    struct Case {
        const char* name;
        bool photo_page, key_switch;
        uint16_t bank0, bank1;  // the game's own backdrops
    };
    const Case cases[] = {
        {"menu only, the game's backdrop is the key colour", false, false, 0x0F0F, 0x0F0F},
        {"photo page with the key colour", true, true, 0x0ABC, 0x0F0F},
        {"photo page without it", true, false, 0x0F0F, 0x0123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        leave_game_with(kMenuKeyTab);
        ASSERT_EQ(game_suspended, 1u);
        palette_ram[4095] = c.bank0;
        palette_ram[4096 + 4095] = c.bank1;
        menu_state.saved_backdrop_bank0 = menu_state.saved_backdrop_bank1 = 0x1234;  // from an earlier visit
        if (c.photo_page) {
            menu_state.options_page = 9;
            menu_state.slide_counter = 0;
            menu_state.photo_backdrop_switch = c.key_switch;
            menu_state.photo_refresh = 1;
            menu_frame();
            EXPECT_EQ(palette_ram[4095], c.key_switch ? 0x0F0F : c.bank0);
        }
        key_state[kMenuKeyTab] = 1;
        menu_frame();
        ASSERT_EQ(emulation_running, 1u);
        EXPECT_EQ(palette_ram[4095], c.bank0);
        EXPECT_EQ(palette_ram[4096 + 4095], c.bank1);
        menu_state.options_page = 0;
    }
}

TEST_F(StagedLoadTest, PressesInPlayAreNoDoubleClickForTheList) {
    sound_flags = SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;  // no chip part: no sound
    sound_enabled = 0;
    ASSERT_NO_FATAL_FAILURE(start_cartridge());
    // The pointer rests on the selected row while the player presses the mouse in play.
    menu_state.list_top = kGameListBuiltin - 3;
    mouse_state.x = 60;
    mouse_state.y = 16 + 15 * 3 + 4;
    mouse_state.double_click = 1;
    leave_game_with(kMenuKeyEscape);
    ASSERT_EQ(emulation_running, 0u);
    EXPECT_EQ(mouse_state.double_click, 0u);
    menu_frame();
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_EQ(menu_state.selected_game, kGameListBuiltin);
}

TEST_F(StagedLoadTest, FirstStartWithoutConfigurationScansAfterTheOpeningAnimation) {
    sound_flags = SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;  // no chip part: no sound
    sound_enabled = 0;
    menu_reset_state();
    ASSERT_EQ(app_first_init(), 1);
    EXPECT_EQ(menu_state.game_list_builtin, 186u);
    EXPECT_EQ(menu_state.menu_action, 1u);
    bool asked = false;
    for (int line = 0; line < message_log.log_count; ++line) {
        asked |= std::string(message_log.log_lines[line]) == "Buscando mas roms... Un momento!";
    }
    EXPECT_TRUE(asked);
    // 190 frames of the opening animation, then the two frames of the log hold.
    for (int frame = 0; frame < 191; ++frame) {
        menu_frame();
        ASSERT_EQ(menu_state.menu_action, 1u) << frame;
    }
    menu_frame();
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_TRUE(std::filesystem::exists(kIniFileName));
    EXPECT_EQ(menu_state.game_list_found, 1u);
    EXPECT_STREQ(game_list[kGameListBuiltin].zip_name, "KVTest.zip");
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Hay. 1 juego(s) detectados");

    // The next start reads the file: no scan is scheduled and the set is known at once.
    game_list_reset();
    menu_reset_state();
    log_clear();
    ASSERT_EQ(ini_read(), 1);
    EXPECT_EQ(menu_state.game_list_found, 1u);
    EXPECT_EQ(menu_state.menu_action, 0u);
}

TEST_F(StagedLoadTest, SetInTheCurrentDirectoryLoadsThroughTheBareName) {
    std::filesystem::rename("Second/KVTest.zip", "kvtest.zip");
    sound_flags = SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;  // no chip part: no sound
    sound_enabled = 0;
    ASSERT_NO_FATAL_FAILURE(start_cartridge());
    EXPECT_STREQ(zip_path, "kvtest.zip");
}

TEST_F(StagedLoadTest, SetWithoutGraphicsStopsAtAllocation) {
    write_zip("Second/nographics.zip", {{"ng-p1.rom", program_with_id(1234, 0x100000)}});
    std::strcpy(path_settings.rom_path2, "second\\");  // as a scan leaves it: the cache line finds the file
    gamelist_apply_cache_line("1234", "nographics.zip", 0);
    menu_state.selected_game = kGameListBuiltin;
    menu_state.menu_action = 2;
    menu_state.load_stage = 6;
    message_log.log_hold_frames = 0;
    for (int k = 0; k < 15; ++k) menu_frame();
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_EQ(emulation_running, 0u);
    EXPECT_EQ(menu_state.load_stage, 4u);  // stage 5 failed and counted down
    EXPECT_EQ(menu_state.menu_busy, 0u);
}

}  // namespace
}  // namespace frontend_test
