// The menu driven as a player drives it: whole menu frames with mouse presses and releases,
// from the opening animation to a game selected and a video option changed, and the picture
// that reaches the display.
#include "ui_fixture.h"

#include "app/app.h"
#include "app/frame_driver.h"
#include "sound/sound_device.h"

#include <functional>

namespace {

using namespace ui_test;

class MenuFlowTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        enter_scratch_directory();
        pointer.assign(20 * 20, 0);
        for (int k = 0; k < 20; ++k) pointer[k * 20] = 0x07E0;  // a green line down the left edge
        busy.assign(20 * 30, 0xF81F);
        saved_pointer = menu_pointer_image;
        saved_busy = menu_busy_image;
        menu_pointer_image = pointer.data();
        menu_busy_image = busy.data();
        fill_game_list(40);
    }
    void TearDown() override {
        menu_pointer_image = saved_pointer;
        menu_busy_image = saved_busy;
        leave_scratch_directory();
        UiTest::TearDown();
    }
    void move(int x, int y) {
        mouse_state.x = static_cast<uint16_t>(x);
        mouse_state.y = static_cast<uint16_t>(y);
    }
    // Press and release at (x, y): the release is seen in the third frame.
    void click(int x, int y) {
        move(x, y);
        mouse_state.buttons = 1;
        menu_frame();
        mouse_state.buttons = 0;
        menu_frame();
        menu_frame();
    }
    void frames(int count) {
        for (int k = 0; k < count; ++k) menu_frame();
    }
    uint32_t shown(int x, int y) { return backend.presented[static_cast<size_t>(y) * 640 + x]; }
    std::vector<uint16_t> pointer, busy;
    uint16_t* saved_pointer = nullptr;
    uint16_t* saved_busy = nullptr;
};

TEST_F(MenuFlowTest, SelectAGameAndChangeAVideoOption) {
    // A click ends the opening animation; the buttons, list and options then appear.
    move(600, 400);
    frames(3);
    EXPECT_NE(menu_state.intro_count, 0);
    click(600, 400);
    EXPECT_EQ(menu_state.intro_count, 0);
    frames(1);
    EXPECT_EQ(menu_state.intro_done, 1u);
    ASSERT_EQ(backend.presented.size(), 640u * 480u);
    EXPECT_EQ(shown(600, 405), 0x00FF00u & shown(600, 405));  // the pointer's green line
    EXPECT_GT((shown(600, 405) >> 8) & 0xFF, 0xF0u);

    // The second row is selected with a press; it shows black on yellow.
    click(60, 16 + 15 + 4);
    EXPECT_EQ(menu_state.selected_game, 1);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "GAME 001 seleccionado");
    move(600, 400);
    frames(1);
    const uint32_t yellow = shown(21, 31);
    EXPECT_GT(yellow >> 16, 0xF0u);
    EXPECT_GT((yellow >> 8) & 0xFF, 0xF0u);
    EXPECT_LT(yellow & 0xFF, 0x10u);

    // "CONFIG.D VIDEO" slides its title up over 20 frames, then the scanline stepper works.
    click(380, 127);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageVideo));
    frames(20);
    EXPECT_EQ(menu_state.slide_counter, 0u);
    click(444, 102);
    EXPECT_EQ(video_flags & VIDEO_FLAG_SCANLINES, VIDEO_FLAG_SCANLINES);
    click(414, 242);  // "REGRESR"
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));

    // JUGAR with the selection asks for the staged load and shows the busy picture.
    click(290, 300);
    EXPECT_EQ(menu_state.menu_action, 2u);
    EXPECT_EQ(menu_state.load_stage, 6u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Cargand GAME 001...");
    frames(1);  // the load waits for the log hold: busy meanwhile
    EXPECT_EQ(menu_state.menu_busy, 1u);
    EXPECT_EQ(pixel(315, 230), 0xF81F);
}

// The scripted joystick of the options table: one report, answered or not.
JoystickReport stick_report;
bool stick_answers = true;
int read_scripted_stick(uint32_t, JoystickReport* report) {
    *report = stick_report;
    return stick_answers ? 1 : 0;
}

// Option-page interactions as the player makes them, through whole menu frames: an item
// clicked, then what the player does while it waits, then the settings and whether the menu
// quit or resumed the held game.
class OptionsThroughTheMenuTest : public MenuFlowTest {
   protected:
    void SetUp() override {
        MenuFlowTest::SetUp();
        saved_source = joystick_source;
    }
    void TearDown() override {
        joystick_source = saved_source;
        joystick_count = 0;
        stick_answers = true;
        emulation_running = 0;
        app_click_sound_release();
        dsound_release();
        dsound_ready = 0;
        MenuFlowTest::TearDown();
    }
    // The menu as it stands after its intro, in its start state, no game running and no quit asked.
    static void menu_past_its_intro() {
        reset_menu_and_input();
        menu_state.intro_count = 0;
        quit_requested = 0;
        emulation_running = 0;
    }
    JoystickSource saved_source{};
};

// The controller bytes that the real reader makes of one report of slot 1 for player 1.
uint16_t read_stick(JoystickReport report) {
    stick_report = report;
    input_reset_ports();
    input_read_joystick(joystick_ids[0], 1);
    return static_cast<uint16_t>(input_ports.p1_controller << 8 | input_ports.start_select);
}

constexpr JoystickReport kCentred{0x8000, 0x8000, 0};
constexpr JoystickReport kUp{0x8000, 0x1000, 0};

TEST_F(OptionsThroughTheMenuTest, ActionsTable) {
    auto key = [](uint8_t code) { return [code] { key_state[code] = 1; }; };
    struct Case {
        const char* name;
        bool suspended;
        uint32_t page;
        int item_x, item_y;  // the item clicked first; -1 none
        std::function<void()> act;
        std::function<void()> check;
        bool quits, resumes;
    };
    const Case cases[] = {
        {"Escape outside a capture quits", false, kPageKeyboard, -1, 0, key(kMenuKeyEscape), [] {}, true,
         false},
        {"Tab outside a capture resumes the held game", true, kPageKeyboard, -1, 0, key(kMenuKeyTab), [] {},
         false, true},
        {"Escape assigned to PL1 ARRIBA", false, kPageKeyboard, 252, 52, key(kMenuKeyEscape),
         [] { EXPECT_EQ(key_map.keys[kKeyUp], kMenuKeyEscape); }, false, false},
        {"Escape assigned while a game is held", true, kPageKeyboard, 252, 112, key(kMenuKeyEscape),
         [] { EXPECT_EQ(key_map.keys[kKeyA], kMenuKeyEscape); }, false, false},
        {"Tab assigned while a game is held", true, kPageKeyboard, 452, 217, key(kMenuKeyTab),
         [] { EXPECT_EQ(key_map.keys[12 + kKeyHot4], kMenuKeyTab); }, false, false},
        {"stick direction refused for start", false, kPageJoystick, 252, 50 + 13 * 12 + 2,
         [] { stick_report = kUp; },
         [&] {
             EXPECT_EQ(menu_state.selected_item, 13u);  // still waiting for a button
             EXPECT_EQ(joy_function_maps[0].inputs[kJoyFunctionStart], 12);
             EXPECT_EQ(read_stick(kUp), 0xFEFF);  // up still moves up; no start
             // A button is taken: A loses button 1, which then presses start only.
             stick_report = JoystickReport{0x8000, 0x8000, 1};
             frames(2);
             EXPECT_EQ(joy_function_maps[0].inputs[kJoyFunctionStart], 4);
             EXPECT_EQ(joy_function_maps[0].inputs[4], kJoyInputNone);
             EXPECT_EQ(read_stick(JoystickReport{0x8000, 0x8000, 1}), 0xFFFE);
         },
         false, false},
        {"A moved from button 1 to button 6", false, kPageJoystick, 252, 50 + 13 * 4 + 2,
         [] {
             stick_report = JoystickReport{0x8000, 0x8000, 1u << 5};
         },
         [&] {
             EXPECT_EQ(joy_function_maps[0].inputs[4], 9);
             EXPECT_EQ(joy_function_maps[0].inputs[9], kJoyInputNone);  // hotkey 2 lost button 6
             EXPECT_EQ(read_stick(JoystickReport{0x8000, 0x8000, 1}), 0xFFFF);
             EXPECT_EQ(read_stick(JoystickReport{0x8000, 0x8000, 1u << 5}), 0xEFFF);
         },
         false, false},
        {"a failed joystick read assigns nothing", false, kPageJoystick, 252, 50 + 13 * 4 + 2,
         [] {
             stick_report = JoystickReport{0x8000, 0x8000, 1u << 5};
             stick_answers = false;
         },
         [] {
             EXPECT_EQ(menu_state.selected_item, 5u);
             EXPECT_EQ(joy_function_maps[0].inputs[4], 4);
             EXPECT_EQ(joy_mask_tables[0].masks[9], 0x0F);
         },
         false, false},
        {"sound retried after the device failed: refused, then taken", false, kPageSound, -1, 0,
         [&] {
             // As after a failed start: no device, sound emulation off.
             sound_enabled = 0;
             backend.audio_open_answers = {kResultFail, kResultOk};
             click(454, 142);  // the output row's left glyph: mono, refused
             EXPECT_EQ(backend.audio_open_calls, 1);
             EXPECT_EQ(dsound_ready, 0u);
             EXPECT_EQ(sound_flags, SOUND_FLAGS_START);  // the format as it was
             EXPECT_EQ(sound_enabled, 0u);
             EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Falla al iniciar el audio!");
             click(454, 142);  // again: taken
         },
         [&] {
             EXPECT_EQ(backend.audio_open_calls, 2);
             EXPECT_EQ(dsound_ready, 1u);
             EXPECT_EQ(sound_flags, SOUND_FLAG_CHIP_PARTS);  // mono now
             EXPECT_EQ(sound_enabled, 1u);
             EXPECT_NE(click_sound, nullptr);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menu_past_its_intro();
        game_suspended = c.suspended;
        joystick_count = 1;
        joystick_ids[0] = 0;
        joystick_source.read = read_scripted_stick;
        stick_report = kCentred;
        stick_answers = true;
        sound_flags = SOUND_FLAGS_START;
        sound_enabled = 1;
        dsound_ready = 0;
        menu_state.options_page = c.page;
        menu_state.slide_counter = 0;
        if (c.item_x >= 0) click(c.item_x, c.item_y);
        c.act();
        frames(2);
        c.check();
        EXPECT_EQ(quit_requested, c.quits ? 1u : 0u);
        EXPECT_EQ(emulation_running, c.resumes ? 1u : 0u);
        EXPECT_EQ(key_state[kMenuKeyEscape], 0);
        EXPECT_EQ(key_state[kMenuKeyTab], 0);
    }
}

// A key taken on the keyboard page and held past the auto-repeat delay: its repeats, which the
// window gets as key presses, are the capture's too; the next real press is a key again.
TEST_F(OptionsThroughTheMenuTest, RepeatsOfACapturedKeyHeldDownAreNoKeys) {
    menu_past_its_intro();
    menu_state.options_page = kPageKeyboard;
    menu_state.slide_counter = 0;
    click(252, 52);  // PL1 ARRIBA waits for a key
    auto escape = [](uint32_t message, bool repeat) {
        win_window_proc(main_window, message, kMenuKeyEscape, key_lparam(0x01, repeat));
    };
    escape(kMsgKeyDown, false);
    frames(2);
    EXPECT_EQ(key_map.keys[kKeyUp], kMenuKeyEscape);
    for (int k = 0; k < 5; ++k) {
        escape(kMsgKeyDown, true);
        frames(1);
    }
    EXPECT_EQ(quit_requested, 0u);
    escape(kMsgKeyUp, false);
    frames(1);
    escape(kMsgKeyDown, false);
    frames(2);
    EXPECT_EQ(quit_requested, 1u);  // a new press of Escape on the page quits as ever
}

// In a folder being edited a held key types on as in any text box (Backspace erases, a letter
// repeats), and the key that ends the edit is one press again: Tab held there ends the edit and
// its repeats do not resume the held game; the next press of Tab does.
TEST_F(OptionsThroughTheMenuTest, KeysHeldInAFolderBeingEditedRepeatUntilTheEditEnds) {
    menu_past_its_intro();
    game_suspended = 1;
    std::strcpy(path_settings.rom_path, "ROMS\\");
    menu_state.options_page = kPageDirectories;
    menu_state.slide_counter = 0;
    click(362, 82);  // ROM RUTA 1 is edited
    ASSERT_EQ(menu_state.selected_item, 1u);
    // A press and three repeats, each with the character it types, one per frame.
    auto hold = [&](uint8_t key, uint32_t scan, uint8_t typed) {
        for (int k = 0; k < 4; ++k) {
            win_window_proc(main_window, kMsgKeyDown, key, key_lparam(scan, k > 0));
            win_window_proc(main_window, kMsgChar, typed, 0);
            frames(1);
        }
        win_window_proc(main_window, kMsgKeyUp, key, key_lparam(scan));
    };
    hold(8, 0x0E, 8);
    EXPECT_STREQ(path_settings.rom_path, "R");
    hold('A', 0x1E, 'a');
    EXPECT_STREQ(path_settings.rom_path, "RAAAA");
    hold(kMenuKeyTab, 0x0F, kMenuKeyTab);
    EXPECT_EQ(menu_state.selected_item, 0u);
    EXPECT_STREQ(path_settings.rom_path, "RAAAA\\");
    EXPECT_EQ(emulation_running, 0u);
    EXPECT_EQ(game_suspended, 1u);
    win_window_proc(main_window, kMsgKeyDown, kMenuKeyTab, key_lparam(0x0F));
    frames(1);
    EXPECT_EQ(emulation_running, 1u);
}

// Repeats count as presses only while a folder is being edited: however the edit ends, a held
// key's repeat in the frames after it sets nothing. Moving to another folder edits on.
TEST_F(OptionsThroughTheMenuTest, EveryWayOutOfAFolderEditEndsTheRepeats) {
    const auto pressed_for_a_frame = [this](uint8_t key, uint32_t scan) {
        win_window_proc(main_window, kMsgKeyDown, key, key_lparam(scan));
        frames(1);
        win_window_proc(main_window, kMsgKeyUp, key, key_lparam(scan));
    };
    const struct {
        const char* name;
        std::function<void()> leave;
        uint8_t editing_after;
    } cases[] = {
        {"Enter ends the edit", [&] { pressed_for_a_frame(kMenuKeyEnter, 0x1C); }, 0},
        {"Tab ends the edit", [&] { pressed_for_a_frame(kMenuKeyTab, 0x0F); }, 0},
        {"REGRESR leaves the page", [this] { click(414, 242); }, 0},
        {"another folder clicked is edited in its turn", [this] { click(362, 102); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu_past_its_intro();
        std::strcpy(path_settings.rom_path, "ROMS\\");
        std::strcpy(path_settings.rom_path2, "D:\\");
        menu_state.options_page = kPageDirectories;
        menu_state.slide_counter = 0;
        click(362, 82);  // ROM RUTA 1 is edited
        ASSERT_EQ(menu_state.selected_item, 1u);
        // F3 held: its repeats are presses for the field, each one consumed by it.
        win_window_proc(main_window, kMsgKeyDown, 0x72, key_lparam(0x3D));
        frames(1);
        win_window_proc(main_window, kMsgKeyDown, 0x72, key_lparam(0x3D, true));
        EXPECT_EQ(key_state[0x72], 1);
        frames(1);
        EXPECT_EQ(key_state[0x72], 0);
        c.leave();
        frames(2);
        win_window_proc(main_window, kMsgKeyDown, 0x72, key_lparam(0x3D, true));
        EXPECT_EQ(key_state[0x72], c.editing_after);
        win_window_proc(main_window, kMsgKeyUp, 0x72, key_lparam(0x3D));
    }
}

}  // namespace
