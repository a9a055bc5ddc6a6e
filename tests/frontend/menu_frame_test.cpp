// The menu frame: opening animation, log hold, pending actions, the three buttons and keys.
#include "frontend_fixture.h"

#include "common/app_state.h"
#include "common/machine_state.h"

#include <filesystem>

namespace frontend_test {
namespace {

class MenuFrameTest : public FrontendTest {
   protected:
    void SetUp() override {
        FrontendTest::SetUp();
        std::memset(key_state, 0, sizeof key_state);
        mouse_state = MouseState{};
        game_suspended = 0;
        emulation_running = 0;
        menu_state.intro_count = 0;
    }
    void TearDown() override {
        std::memset(key_state, 0, sizeof key_state);
        mouse_state = MouseState{};
        game_suspended = 0;
        FrontendTest::TearDown();
    }
    // Press at one point, release at another (one frame each), then one frame to act.
    static void click(int press_x, int press_y, int release_x, int release_y) {
        mouse_state.x = static_cast<uint16_t>(press_x);
        mouse_state.y = static_cast<uint16_t>(press_y);
        mouse_state.buttons = 1;
        menu_frame();  // click_state becomes 1
        menu_frame();  // the hit test sees the held button over (press_x, press_y)
        mouse_state.x = static_cast<uint16_t>(release_x);
        mouse_state.y = static_cast<uint16_t>(release_y);
        mouse_state.buttons = 0;
        menu_frame();  // the hit test of the moved pointer ... then released (click_state 2)
        menu_frame();  // the clicked flag is acted on
    }
    static void click(int x, int y) { click(x, y, x, y); }
};

TEST_F(MenuFrameTest, ButtonHotAreasHaveExclusiveBounds) {
    struct Case {
        int x, y;
        uint32_t button;
    };
    const Case cases[] = {{255, 291, 1}, {333, 309, 1}, {254, 300, 0}, {334, 300, 0}, {300, 290, 0},
                          {300, 310, 0}, {393, 300, 2}, {471, 300, 2}, {472, 300, 0}, {531, 300, 3},
                          {609, 300, 3}, {610, 300, 0}, {362, 300, 0}};
    for (const Case& c : cases) {
        menu_state.click_state = 1;
        mouse_state.x = static_cast<uint16_t>(c.x);
        mouse_state.y = static_cast<uint16_t>(c.y);
        menu_hit_test_buttons();
        EXPECT_EQ(menu_state.pressed_button, c.button) << c.x << "," << c.y;
    }
    // Released: the pressed button's flag for one frame; then cleared with the button.
    menu_state.pressed_button = 2;
    menu_state.click_state = 2;
    menu_hit_test_buttons();
    EXPECT_EQ(menu_state.button_clicked[2], 1u);
    EXPECT_EQ(menu_state.pressed_button, 2u);
    menu_state.click_state = 0;
    menu_hit_test_buttons();
    EXPECT_EQ(menu_state.button_clicked[2], 0u);
    EXPECT_EQ(menu_state.pressed_button, 0u);
    // Held while a game is suspended: nothing changes.
    game_suspended = 1;
    menu_state.pressed_button = 0;
    menu_state.click_state = 1;
    mouse_state.x = 300;
    mouse_state.y = 300;
    menu_hit_test_buttons();
    EXPECT_EQ(menu_state.pressed_button, 0u);
}

TEST_F(MenuFrameTest, PlayWithoutSelectionAsksForOne) {
    click(290, 300);
    ASSERT_EQ(message_log.log_count, 1);
    EXPECT_STREQ(message_log.log_lines[0], "Seleccione el juego!");
    EXPECT_EQ(menu_state.menu_action, 0u);
}

TEST_F(MenuFrameTest, PlayWithSelectionRequestsTheStagedLoad) {
    menu_state.selected_game = game_list_find(28);
    click(290, 300);
    EXPECT_EQ(menu_state.menu_action, 2u);
    EXPECT_EQ(menu_state.load_stage, 6u);
    EXPECT_EQ(menu_state.photo_refresh, 1u);
    EXPECT_STREQ(message_log.log_lines[0], "Cargand Metal Slug...");
}

TEST_F(MenuFrameTest, MovingOffTheButtonCancelsTheClick) {
    click(290, 300, 100, 100);
    EXPECT_EQ(message_log.log_count, 0);
    EXPECT_EQ(quit_requested, 0u);
}

TEST_F(MenuFrameTest, DetectRescansAfterTheLogHold) {
    click(430, 300);
    EXPECT_EQ(menu_state.menu_action, 1u);
    EXPECT_STREQ(message_log.log_lines[0], "Buscando mas roms... Un momento!");
    EXPECT_EQ(message_log.log_hold_frames, 2);
    menu_frame();  // hold 2 -> 1
    EXPECT_EQ(menu_state.menu_action, 1u);
    EXPECT_EQ(menu_state.menu_busy, 1u);
    EXPECT_FALSE(std::filesystem::exists(kIniFileName));
    menu_frame();  // hold 1 -> 0: the rescan runs
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_TRUE(std::filesystem::exists(kIniFileName));
    EXPECT_STREQ(message_log.log_lines[1], "Hay. 0 juego(s) detectados");
    // The rescan's own lines hold the menu busy no longer: no action is pending.
    menu_frame();
    menu_frame();
    menu_frame();
    EXPECT_EQ(menu_state.menu_busy, 0u);
}

TEST_F(MenuFrameTest, ExitWritesTheFileAndQuits) {
    struct Case {
        const char* name;
        bool escape;
    };
    for (const Case c : {Case{"SALIR", false}, Case{"Escape", true}}) {
        quit_requested = 0;
        if (c.escape) {
            key_state[kMenuKeyEscape] = 1;
            menu_frame();
        } else {
            click(570, 300);
        }
        EXPECT_EQ(quit_requested, 1u) << c.name;
        EXPECT_EQ(key_state[kMenuKeyEscape], 0) << c.name;
        EXPECT_TRUE(std::filesystem::exists(kIniFileName)) << c.name;
        std::filesystem::remove(kIniFileName);
    }
}

TEST_F(MenuFrameTest, BusyMenuIgnoresButtonsAndEscape) {
    menu_state.menu_action = 1;
    log_add("waiting");  // the hold makes the action wait: the menu is busy
    key_state[kMenuKeyEscape] = 1;
    menu_frame();
    EXPECT_EQ(menu_state.menu_busy, 1u);
    EXPECT_EQ(quit_requested, 0u);
    EXPECT_EQ(key_state[kMenuKeyEscape], 1);
}

TEST_F(MenuFrameTest, OpeningAnimation) {
    menu_state.intro_count = 190;
    for (int k = 0; k < 189; ++k) menu_frame();
    EXPECT_EQ(menu_state.intro_count, 1);
    menu_frame();
    EXPECT_EQ(menu_state.intro_count, 0);

    // Enter or Space ends it at once and stays set for the next reader.
    for (uint8_t key : {kMenuKeyEnter, kMenuKeySpace}) {
        menu_state.intro_count = 150;
        key_state[key] = 1;
        menu_frame();
        EXPECT_EQ(menu_state.intro_count, 0);
        EXPECT_EQ(key_state[key], 1);
        key_state[key] = 0;
    }
    // So does a released mouse button.
    menu_state.intro_count = 150;
    menu_state.click_state = 2;
    menu_frame();
    EXPECT_EQ(menu_state.intro_count, 0);
}

TEST_F(MenuFrameTest, ActionRequestedDuringTheAnimationWaitsForItsEnd) {
    // As the first start without a configuration file does.
    menu_state.intro_count = 190;
    menu_state.menu_action = 1;
    log_add("Buscando mas roms... Un momento!");
    for (int k = 0; k < 190; ++k) {
        menu_frame();
        ASSERT_EQ(menu_state.menu_action, 1u) << k;
    }
    EXPECT_EQ(message_log.log_hold_frames, 2);
    menu_frame();
    EXPECT_EQ(menu_state.menu_action, 1u);
    menu_frame();
    EXPECT_EQ(menu_state.menu_action, 0u);

    // With no hold, a requested action runs in the very next frame.
    menu_state.menu_action = 1;
    message_log.log_hold_frames = 0;
    menu_frame();
    EXPECT_EQ(menu_state.menu_action, 0u);
}

TEST_F(MenuFrameTest, SuspendedGameIgnoresButtonsAndResumesOnTabOrEscape) {
    game_suspended = 1;
    click(570, 300);
    EXPECT_EQ(quit_requested, 0u);
    menu_state.selected_game = 0;
    click(290, 300);
    EXPECT_EQ(menu_state.menu_action, 0u);
    menu_frame();
    key_state[kMenuKeyTab] = 0;

    // No display: the display mode for play fails; the game stays held behind the menu.
    for (uint8_t key : {kMenuKeyTab, kMenuKeyEscape}) {
        log_clear();
        key_state[key] = 1;
        menu_frame();
        EXPECT_EQ(key_state[kMenuKeyTab], 0);
        EXPECT_EQ(key_state[kMenuKeyEscape], 0);
        ASSERT_EQ(message_log.log_count, 2);
        EXPECT_STREQ(message_log.log_lines[0], "Falla al iniciarse el modo de video electo");
        EXPECT_STREQ(message_log.log_lines[1], "Please undo any changes and retry again!");
        EXPECT_EQ(emulation_running, 0u);
        EXPECT_EQ(game_suspended, 1u);
        EXPECT_EQ(quit_requested, 0u);
    }
}

TEST_F(MenuFrameTest, TabWithoutSuspendedGameDoesNothing) {
    key_state[kMenuKeyTab] = 1;
    menu_frame();
    EXPECT_EQ(key_state[kMenuKeyTab], 1);
    EXPECT_EQ(emulation_running, 0u);
    EXPECT_EQ(message_log.log_count, 0);
}

TEST_F(MenuFrameTest, LoadStepsOutsideTheStagesOnlyCountDown) {
    menu_state.menu_action = 2;
    menu_state.selected_game = 0;
    for (uint32_t stage : {0u, 7u, 100u}) {
        menu_state.load_stage = stage;
        EXPECT_EQ(menu_load_step(), 0);
        EXPECT_EQ(menu_state.load_stage, stage - 1);
        EXPECT_EQ(menu_state.menu_action, 2u);
    }
}

TEST_F(MenuFrameTest, SetNotFoundAnywhereAbandonsTheLoad) {
    std::strcpy(path_settings.rom_path, "ROMS");
    const int slug = game_list_find(28);
    std::strcpy(game_list[slug].zip_name, "mslug.zip");
    menu_state.selected_game = slug;
    menu_state.menu_action = 2;
    menu_state.load_stage = 6;
    EXPECT_EQ(menu_load_step(), 0);
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_EQ(menu_state.load_stage, 5u);
    EXPECT_STREQ(message_log.log_lines[0], "Falla al cargar el juego!");
    EXPECT_STREQ(path_settings.rom_path, "ROMS\\");  // the backslash is appended to the setting
    EXPECT_STREQ(menu_text, "mslug.zip");            // the last attempt: the bare name
}

}  // namespace
}  // namespace frontend_test
