// The options pages: what their items do to the settings, the shared page rules (slide-in,
// entry, leaving) and what is unavailable.
#include "ui_fixture.h"

#include "tests/support/folder_cases.h"

#include "app/frame_driver.h"
#include "board/memory_map.h"
#include "board/rom_set.h"
#include "m68k/m68k.h"
#include "sound/sound_device.h"
#include "sound/stream.h"

namespace {

using namespace ui_test;

class OptionsTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        enter_scratch_directory();
        joystick_count = 0;
        frameskip_setting = 12;
        speed_flags = kSpeedAutoSkip;
        sound_volume = 80;
        sound_flags = SOUND_FLAGS_START;
        sound_enabled = 1;
        saved_source = joystick_source;
    }
    void TearDown() override {
        joystick_source = saved_source;
        joystick_count = 0;
        app_click_sound_release();
        dsound_release();
        dsound_ready = 0;
        leave_scratch_directory();
        UiTest::TearDown();
    }
    // One frame of `page` shown whole (no slide), the mouse released at (x, y) or not at all.
    static void frame(uint32_t page, int x = -1, int y = -1) {
        menu_state.options_page = page;
        menu_state.slide_counter = 0;
        if (x >= 0) {
            release_at(x, y);
        } else {
            mouse_state.x = 0;
            mouse_state.y = 0;
            menu_state.click_state = 0;
        }
        menu_options_run();
        menu_state.click_state = 0;
    }
    // A click on the item whose text starts at (x, y).
    static void click(uint32_t page, int x, int y) { frame(page, x + 2, y + 2); }
    JoystickSource saved_source{};
};

TEST_F(OptionsTest, TitleSlidesInThenThePageShows) {
    release_at(400, 70);
    menu_state.options_page = kPageMain;
    menu_options_run();  // "CONTROLES" clicked: page 1 with a slide
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageControls));
    EXPECT_EQ(menu_state.slide_counter, 20u);
    menu_state.click_state = 0;
    menu_state.selected_item = 9;
    for (int k = 0; k < 19; ++k) {
        std::fill(work.begin(), work.end(), 0);
        menu_options_run();
        EXPECT_EQ(menu_state.page_entered, 1u);
        EXPECT_EQ(menu_state.selected_item, 0u);  // entering cleared it
        EXPECT_EQ(pixel(370, 80), 0) << k;        // no links while sliding
    }
    std::fill(work.begin(), work.end(), 0);
    menu_options_run();  // the 20th frame: the title is at 20, the page shows
    EXPECT_EQ(menu_state.page_entered, 0u);
    EXPECT_EQ(pixel(398, 20), 0xFFFF);  // title
    EXPECT_EQ(pixel(370, 80), 0xFFFF);  // first link
}

TEST_F(OptionsTest, UnavailableLinksAndPhotoPageFallback) {
    struct Case {
        const char* name;
        uint32_t page;
        int x, y;
        bool suspended;
        uint32_t joysticks;
        uint32_t page_after;
    } cases[] = {
        {"photo link without a game", kPageMain, 378, 215, false, 0, kPageMain},
        {"photo link with a game held", kPageMain, 378, 215, true, 0, kPagePhoto},
        {"joystick link without joysticks", kPageControls, 374, 140, false, 0, kPageControls},
        {"joystick link with one", kPageControls, 374, 140, false, 1, kPageJoystick},
        {"back to the main page", kPageControls, 382, 200, false, 0, kPageMain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game_suspended = c.suspended;
        joystick_count = c.joysticks;
        std::fill(work.begin(), work.end(), 0);
        click(c.page, c.x, c.y);
        EXPECT_EQ(menu_state.options_page, c.page_after);
        if (c.page_after == c.page) {
            EXPECT_EQ(pixel(c.x, c.y), ui_grey(6));  // drawn grey
        }
    }
    game_suspended = 0;
    menu_state.options_page = kPagePhoto;
    menu_options_run();
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));
}

TEST_F(OptionsTest, PlayerDeviceSteppers) {
    constexpr uint32_t K1 = 0x80000001u, J1 = 0x00010001u, J2 = 0x00010002u;
    struct Case {
        uint32_t joysticks;
        int x;  // 442 back, 522 forward
        uint32_t sequence[4];
    } cases[] = {
        {1, 522, {K1, J1, K1, J1}},
        {2, 522, {K1, J1, J2, K1}},
        {1, 442, {K1, J1, K1, J1}},
        {2, 442, {K1, J2, J1, K1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.joysticks << " joysticks, x " << c.x);
        joystick_count = c.joysticks;
        player_devices[0] = c.sequence[0];
        for (int step = 1; step < 4; ++step) {
            click(kPagePlayerSetup, c.x, 100);
            EXPECT_EQ(player_devices[0], c.sequence[step]) << step;
        }
    }
    // Player 2's forward stepper; without joysticks there are no steppers.
    joystick_count = 1;
    player_devices[1] = 0x80000002u;
    click(kPagePlayerSetup, 522, 120);
    EXPECT_EQ(player_devices[1], J1);
    joystick_count = 0;
    player_devices[1] = 0x80000002u;
    click(kPagePlayerSetup, 522, 120);
    EXPECT_EQ(player_devices[1], 0x80000002u);
    // The autofire switches work with or without joysticks: both glyphs toggle.
    autofire_flags = 0;
    click(kPagePlayerSetup, 442, 140);
    EXPECT_EQ(autofire_flags, 1u);
    click(kPagePlayerSetup, 474, 160);
    EXPECT_EQ(autofire_flags, 3u);
    click(kPagePlayerSetup, 474, 140);
    EXPECT_EQ(autofire_flags, 2u);
}

TEST_F(OptionsTest, KeyboardItemTakesTheNextKey) {
    struct Case {
        int x, y;
        int entry;
        uint8_t key;
    } cases[] = {{250, 110, kKeyA, 'Q'},
                 {250, 50, kKeyUp, 0x1B},
                 {450, 215, 12 + kKeyHot4, 0x09},
                 {450, 95, 12 + kKeyRight, 0x70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const uint8_t before = key_map.keys[c.entry];
        click(kPageKeyboard, c.x, c.y);
        EXPECT_NE(menu_state.selected_item, 0u);
        EXPECT_EQ(edit_key, before);
        // While no key is down the item keeps waiting.
        frame(kPageKeyboard);
        EXPECT_NE(menu_state.selected_item, 0u);
        key_state[c.key] = 1;
        frame(kPageKeyboard);
        EXPECT_EQ(key_map.keys[c.entry], c.key);
        EXPECT_EQ(menu_state.selected_item, 0u);
        EXPECT_EQ(key_state[c.key], 0);  // the capture took the press
    }
    EXPECT_STREQ(key_names[0x25], "IZQ.");
    EXPECT_STREQ(key_names[0x69], "NUMPAD9");
    EXPECT_STREQ(key_names[0x87], "F24");
    EXPECT_STREQ(key_names[0xE2], "\\");
    EXPECT_STREQ(key_names[0x07], "");
}

JoystickReport joystick_answer;
int answer_joystick(uint32_t, JoystickReport* report) {
    *report = joystick_answer;
    return 1;
}

TEST_F(OptionsTest, JoystickAssignments) {
    joystick_count = 1;
    joystick_ids[0] = 0;
    joystick_source.read = answer_joystick;
    auto assign = [&](int function, JoystickReport report) {
        joystick_answer = JoystickReport{0x8000, 0x8000, 0};
        click(kPageJoystick, 250, 50 + 13 * function);
        EXPECT_EQ(menu_state.selected_item, static_cast<uint32_t>(function + 1));
        joystick_answer = report;
        frame(kPageJoystick);
    };
    // Button 3 for function A: whatever held button 3 before becomes "none".
    JoyFunctionMap& map = joy_function_maps[0];
    const int holder = [&] {
        for (int f = 0; f < 14; ++f)
            if (map.inputs[f] == 6) return f;
        return -1;
    }();
    assign(4, JoystickReport{0x8000, 0x8000, 1u << 2});
    EXPECT_EQ(map.inputs[4], 6);
    EXPECT_EQ(joy_mask_tables[0].masks[6], 0xEF);
    EXPECT_EQ(joy_mask_tables[0].masks[4], 0xFF);  // button 1 no longer presses A
    if (holder >= 0 && holder != 4) { EXPECT_EQ(map.inputs[holder], kJoyInputNone); }
    EXPECT_EQ(menu_state.selected_item, 0u);
    // Start takes no stick direction: the item keeps waiting and up keeps its input and mask.
    assign(12, JoystickReport{0x8000, 0x1000, 0});
    EXPECT_EQ(menu_state.selected_item, 13u);
    EXPECT_EQ(map.inputs[12], 12);
    EXPECT_EQ(map.inputs[0], 0);
    EXPECT_EQ(joy_mask_tables[0].masks[0], 0xFE);
    // Hotkey functions store the player's hotkey mask; buttons win over the stick.
    hotkey_masks[0][1] = 0x3F;
    assign(9, JoystickReport{0xFFFF, 0x8000, 1u << 9});
    EXPECT_EQ(map.inputs[9], 13);
    EXPECT_EQ(joy_mask_tables[0].masks[13], 0x3F);
    // A centred stick with no button leaves the item waiting.
    assign(5, JoystickReport{0x8000, 0x8000, 0});
    EXPECT_EQ(menu_state.selected_item, 6u);
}

uint32_t answered_id = 0;
bool button_down = false;
int answer_second_joystick(uint32_t id, JoystickReport* report) {
    answered_id = id;
    *report = JoystickReport{0x8000, 0x8000, id == 7 && button_down ? 1u : 0u};
    return 1;
}

TEST_F(OptionsTest, SecondJoystickSlot) {
    joystick_count = 2;
    joystick_ids[0] = 3;
    joystick_ids[1] = 7;
    joystick_source.read = answer_second_joystick;
    click(kPageJoystick, 450, 50 + 13 * 5);  // "JOY2 BOTON B"
    EXPECT_EQ(menu_state.selected_item, 26u);
    button_down = true;
    frame(kPageJoystick);
    EXPECT_EQ(answered_id, 7u);
    EXPECT_EQ(joy_function_maps[1].inputs[5], 4);  // button 1
    EXPECT_EQ(joy_mask_tables[1].masks[4], 0xDF);
    EXPECT_EQ(menu_state.selected_item, 0u);
    // With one joystick the second column is not there.
    joystick_count = 1;
    click(kPageJoystick, 450, 50 + 13 * 5);
    EXPECT_EQ(menu_state.selected_item, 0u);
}

TEST_F(OptionsTest, HotkeyCombinationsAndLeaving) {
    hotkey_masks[0][0] = 0x0F;     // no buttons
    click(kPageHotkeys, 372, 90);  // left glyph: + 1
    EXPECT_EQ(hotkey_masks[0][0], 0x1F);
    click(kPageHotkeys, 412, 90);  // right glyph: - 1
    click(kPageHotkeys, 412, 90);  // -1 wraps to 15
    EXPECT_EQ(hotkey_masks[0][0], 0xFF);
    click(kPageHotkeys, 372, 90);  // 16 wraps to 0
    EXPECT_EQ(hotkey_masks[0][0], 0x0F);
    click(kPageHotkeys, 602, 150);  // player 2, hotkey 4
    EXPECT_EQ(hotkey_masks[1][3], 0xFF - 0x10 * ((0xFF - hotkey_masks[1][3]) / 0x10));
    EXPECT_STREQ(hotkey_combo_names[15 - (0x0F >> 4)], "ABCD");
    EXPECT_STREQ(hotkey_combo_names[15 - (0xFF >> 4)], "");
    EXPECT_STREQ(hotkey_combo_names[15 - (0xAF >> 4)], "A C");

    // Leaving copies the hotkey masks into the joystick mask tables and writes the settings.
    for (int k = 0; k < 4; ++k) joy_function_maps[0].inputs[8 + k] = static_cast<uint8_t>(9 + k);
    joy_function_maps[1].inputs[11] = kJoyInputNone;
    hotkey_masks[0][0] = 0x5F;
    hotkey_masks[1][3] = 0x7F;
    click(kPageHotkeys, 412, 240);  // REGRESR
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageControls));
    EXPECT_EQ(joy_mask_tables[0].masks[9], 0x5F);
    EXPECT_EQ(joy_mask_tables[1].masks[kJoyInputNone], 0x7F);
    EXPECT_TRUE(std::filesystem::exists("kolvant.ini"));
    // Leaving the other control pages writes nothing.
    std::filesystem::remove("kolvant.ini");
    click(kPageKeyboard, 412, 240);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageControls));
    EXPECT_FALSE(std::filesystem::exists("kolvant.ini"));
}

TEST_F(OptionsTest, VideoItems) {
    constexpr uint32_t B8 = VIDEO_FLAG_8BIT, SL = VIDEO_FLAG_SCANLINES, S50 = VIDEO_FLAG_SCANLINES50,
                       IN = VIDEO_FLAG_INTERPOLATION, ED = VIDEO_FLAG_EDGE, MMX = VIDEO_FLAG_MMX,
                       TB = VIDEO_FLAG_TRIPLE_BUFFER, VS = VIDEO_FLAG_VSYNC;
    struct Case {
        const char* name;
        uint32_t before;
        int x, y;
        uint32_t after;
    } cases[] = {
        {"scanlines NO -> SI", 0, 442, 100, SL},
        {"scanlines SI -> 50%", SL, 474, 100, S50},
        {"scanlines 50% -> NO", S50, 442, 100, 0},
        {"scanlines value is an item", 0, 454, 100, SL},
        {"scanlines in 8-bit toggle", B8 | SL, 442, 100, B8},
        {"scanlines turn edge off", MMX | ED, 442, 100, MMX | SL},
        {"to 8-bit with 50%", S50 | IN, 442, 80, B8 | SL},
        {"to 16-bit", B8 | SL, 498, 80, SL},
        {"interpolation on turns edge off", MMX | ED, 474, 120, MMX | IN},
        {"interpolation grey in 8-bit", B8, 474, 120, B8},
        {"edge on clears the others", MMX | SL | IN, 442, 140, MMX | ED},
        {"edge grey without MMX", 0, 442, 140, 0},
        {"triple buffering", 0, 474, 160, TB},
        {"vsync grey without triple buffering", 0, 442, 200, 0},
        {"vsync", TB, 474, 200, TB | VS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        video_flags = c.before;
        click(kPageVideo, c.x, c.y);
        EXPECT_EQ(video_flags, c.after);
        EXPECT_EQ(menu_state.selected_item, 0u);
    }
    // The red notes in 8-bit colour and without MMX.
    video_flags = B8;
    std::fill(work.begin(), work.end(), 0);
    frame(kPageVideo);
    const uint16_t red = ui_rgb_level(0, -1, -1);
    EXPECT_EQ(pixel(488 + 8 * 0, 100), red);  // "50% - SOLO 16BIT!" starts with '5'
    EXPECT_EQ(pixel(488, 120), red);
    EXPECT_EQ(pixel(488, 140), red);
}

TEST_F(OptionsTest, FrameSkipSteps) {
    struct Case {
        uint32_t before;
        int x;  // 442 down, 482 up
        uint32_t after;
        bool automatic;
    } cases[] = {{0, 442, 12, true},  {12, 482, 0, false}, {12, 442, 11, false},
                 {11, 482, 12, true}, {5, 482, 6, false},  {1, 442, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.before << " " << c.x);
        frameskip_setting = c.before;
        speed_flags = c.before == 12 ? kSpeedAutoSkip : 0;
        click(kPageVideo, c.x, 180);
        EXPECT_EQ(frameskip_setting, c.after);
        EXPECT_EQ((speed_flags & kSpeedAutoSkip) != 0, c.automatic);
    }
}

TEST_F(OptionsTest, SoundItems) {
    ASSERT_EQ(dsound_init(main_window, nullptr, 22050), 1);
    dsound_ready = 1;
    struct Case {
        const char* name;
        int x, y;
        int32_t volume;
        uint32_t flags;
        bool restarts;
    } cases[] = {
        {"volume down", 452, 100, 70, 0x0B, false}, {"volume up", 548, 100, 80, 0x0B, false},
        {"chips down", 452, 120, 80, 0x0A, false},  {"chips up", 540, 120, 80, 0x0B, false},
        {"output", 452, 140, 80, 0x03, true},       {"sample size", 508, 160, 80, 0x07, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.audio_requested.reset();
        click(kPageSound, c.x, c.y);
        EXPECT_EQ(sound_volume, c.volume);
        EXPECT_EQ(sound_flags & ~SOUND_FLAG_RECORDING, c.flags);
        EXPECT_EQ(backend.audio_requested.has_value(), c.restarts);
        EXPECT_EQ(dsound_ready, 1u);
        if (c.restarts) {
            EXPECT_NE(click_sound, nullptr);  // made again after a restart
        }
    }
    // Volume stays within 0-100; chip mode 0 switches sound emulation off.
    sound_volume = 100;
    click(kPageSound, 548, 100);
    EXPECT_EQ(sound_volume, 100);
    sound_flags = (sound_flags & ~SOUND_FLAG_CHIP_PARTS) | SOUND_FLAG_ADPCM;
    click(kPageSound, 452, 120);
    EXPECT_EQ(sound_flags & SOUND_FLAG_CHIP_PARTS, 0u);
    EXPECT_EQ(sound_enabled, 0u);
    // Interpolation needs MMX and 44 kHz: grey otherwise.
    video_flags = 0;
    const uint32_t flags = sound_flags;
    click(kPageSound, 452, 200);
    EXPECT_EQ(sound_flags, flags);
    // A device that will not open again: sound stays off and the page greys out, but for the
    // rows that restart the output, whose retries that fail again leave the format as it was.
    backend.audio_open_answer = kResultFail;
    click(kPageSound, 452, 140);
    EXPECT_EQ(dsound_ready, 0u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Falla al iniciar el audio!");
    const uint32_t flags_off = sound_flags;
    const int32_t volume_off = sound_volume;
    const int opens = backend.audio_open_calls;
    std::fill(work.begin(), work.end(), 0);
    click(kPageSound, 452, 100);  // volume: grey, no click
    EXPECT_EQ(sound_volume, volume_off);
    EXPECT_EQ(pixel(298, 100), ui_grey(6));
    click(kPageSound, 452, 140);
    EXPECT_EQ(backend.audio_open_calls, opens + 1);
    EXPECT_EQ(sound_flags, flags_off);
    EXPECT_EQ(dsound_ready, 0u);
}

TEST_F(OptionsTest, SoundInterpolationNeedsMmxAnd44kHz) {
    ASSERT_EQ(dsound_init(main_window, nullptr, 44100), 1);
    dsound_ready = 1;
    video_flags = VIDEO_FLAG_MMX;
    sound_flags = SOUND_FLAGS_START | SOUND_FLAG_44KHZ;
    backend.audio_requested.reset();
    click(kPageSound, 484, 200);
    EXPECT_EQ(sound_flags & SOUND_FLAG_INTERPOLATION, SOUND_FLAG_INTERPOLATION);
    EXPECT_TRUE(backend.audio_requested.has_value());  // the output restarted
    EXPECT_EQ(dsound_ready, 1u);
    // Back to 22 kHz: the row greys out and its red note shows.
    click(kPageSound, 508, 180);
    EXPECT_EQ(sound_flags & SOUND_FLAG_44KHZ, 0u);
    std::fill(work.begin(), work.end(), 0);
    frame(kPageSound);
    EXPECT_EQ(pixel(298, 200), ui_grey(6));
    EXPECT_EQ(pixel(498, 200), ui_rgb_level(0, -1, -1));
}

TEST_F(OptionsTest, SoundPageGreyForASilentSuspendedGame) {
    ASSERT_EQ(dsound_init(main_window, nullptr, 22050), 1);
    dsound_ready = 1;
    game_suspended = 1;
    game_sound_enabled = 0;
    std::fill(work.begin(), work.end(), 0);
    click(kPageSound, 452, 100);
    EXPECT_EQ(sound_volume, 80);
    EXPECT_EQ(pixel(298, 100), ui_grey(6));
    game_sound_enabled = 1;
}

TEST_F(OptionsTest, MachineItems) {
    auto* bios = reinterpret_cast<uint8_t*>(bios_image);
    struct Case {
        int x, y;
        uint8_t region_before, region_after;
    } cases[] = {{442, 80, 0, 2}, {442, 80, 2, 1}, {514, 80, 2, 0}, {514, 80, 0, 1}};
    for (const auto& c : cases) {
        input_ports.machine_region = c.region_before;
        click(kPageMachine, c.x, c.y);
        EXPECT_EQ(input_ports.machine_region, c.region_after);
        EXPECT_EQ(bios[0x400], c.region_after);
    }
    input_ports.system_type = 0x80;
    click(kPageMachine, 506, 100);
    EXPECT_EQ(input_ports.system_type, 0x00);
    EXPECT_EQ(bios[0x401], 0x00);
    const uint8_t dips = input_ports.dip_switches;
    input_ports.mvs_options = 0;
    click(kPageMachine, 442, 120);
    EXPECT_EQ(input_ports.mvs_options, 1);
    EXPECT_EQ(input_ports.dip_switches, dips ^ 1);
    click(kPageMachine, 474, 140);
    EXPECT_EQ(input_ports.dip_switches, dips ^ 1 ^ 0x40);
    // "REINICR" is grey and inert without a game held behind the menu.
    std::fill(work.begin(), work.end(), 0);
    click(kPageMachine, 366, 240);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMachine));
    EXPECT_EQ(pixel(366, 240), ui_grey(6));
    EXPECT_EQ(message_log.log_count, 0);
    click(kPageMachine, 458, 240);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));
}

TEST_F(OptionsTest, RestartWithTheNewMachineSettings) {
    // A held game's program ROM gets the BIOS vectors and the processors restart from them.
    std::vector<uint8_t> program(0x100000, 0xAB);
    RomSet kept = rom_set;
    rom_set.prom = program.data();
    rom_set.prom_size = 0x100000;
    bus_set_program_rom(program.data(), 0x100000);
    const uint16_t kept_vectors[4] = {bios_image[0], bios_image[1], bios_image[2], bios_image[3]};
    bios_image[0] = 0x0010;
    bios_image[1] = 0xF300;
    bios_image[2] = 0x00C0;
    bios_image[3] = 0x0402;
    game_suspended = 1;
    click(kPageMachine, 366, 240);  // "REINICR"
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMachine));
    EXPECT_EQ(std::memcmp(program.data(), bios_image, 128), 0);
    EXPECT_EQ(program[128], 0xAB);
    EXPECT_EQ(m68k_context.pc, 0x00C00402u);
    EXPECT_EQ(m68k_context.a[7], 0x0010F300u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1],
                 "Las opciones de MAQUINA son ahora activas");
    for (int k = 0; k < 4; ++k) bios_image[k] = kept_vectors[k];
    bus_set_program_rom(nullptr, 0);
    rom_set = kept;
}

// A folder typed on the page goes through the folder rule, whether its edit ends with Enter or
// the page is left while it is being edited: every row that fits the page's 32 characters, in
// every one of the seven folders. (Typed text is upper case; the page writes no file.)
TEST_F(OptionsTest, TypedFoldersFollowTheFolderRule) {
    char(PathSettings::*const fields[7])[100] = {&PathSettings::rom_path,   &PathSettings::rom_path2,
                                                 &PathSettings::image_path, &PathSettings::photo_path,
                                                 &PathSettings::state_path, &PathSettings::record_path,
                                                 &PathSettings::sound_path};
    int rows = 0;
    for (const auto& row : folder_test::folder_cases("/KV/ABS")) {
        if (row.given.size() > 32) continue;
        ++rows;
        for (int k = 1; k <= 7; ++k) {
            for (const bool leave : {false, true}) {
                SCOPED_TRACE(row.name + ", folder " + std::to_string(k) +
                             (leave ? ", page left" : ", Enter"));
                char(&setting)[100] = path_settings.*fields[k - 1];
                setting[0] = '\0';
                click(kPageDirectories, 360, 60 + 20 * k);
                ASSERT_EQ(menu_state.selected_item, static_cast<uint32_t>(k));
                for (const char c : row.given) {
                    key_state[static_cast<uint8_t>(c)] = 1;
                    last_typed_char = static_cast<uint8_t>(c);
                    frame(kPageDirectories);
                }
                ASSERT_EQ(std::string(setting), row.given);
                if (leave) {
                    click(kPageDirectories, 412, 240);  // "REGRESR"
                    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));
                    menu_state.selected_item = 0;
                } else {
                    key_state[13] = 1;
                    frame(kPageDirectories);
                    EXPECT_EQ(menu_state.selected_item, 0u);
                }
                EXPECT_EQ(std::string(setting), row.held);
            }
        }
    }
    EXPECT_GE(rows, 10);
}

TEST_F(OptionsTest, DirectoryEditing) {
    click(kPageDirectories, 360, 120);  // IMAGENES RUTA
    EXPECT_EQ(menu_state.selected_item, 3u);
    const char typed[] = "pics";
    for (const char* c = typed; *c; ++c) {
        key_state[static_cast<uint8_t>(std::toupper(*c))] = 1;
        last_typed_char = static_cast<uint8_t>(*c);
        frame(kPageDirectories);
    }
    EXPECT_STREQ(path_settings.image_path, "IMAGENES\\PICS");
    key_state[13] = 1;
    frame(kPageDirectories);
    EXPECT_EQ(menu_state.selected_item, 0u);
    EXPECT_STREQ(path_settings.image_path, "IMAGENES\\PICS\\");
    // Leaving while a folder is being edited keeps the text and still appends the backslash.
    click(kPageDirectories, 360, 80);
    key_state[8] = 1;
    last_typed_char = 8;
    frame(kPageDirectories);
    EXPECT_STREQ(path_settings.rom_path, "ROMS");
    // An emptied folder is the current directory: it stays empty (a lone backslash would name
    // the root) and keeps a cell that a click opens for editing again.
    std::strcpy(path_settings.rom_path2, "");
    click(kPageDirectories, 360, 100);
    EXPECT_EQ(menu_state.selected_item, 2u);
    key_state[13] = 1;
    frame(kPageDirectories);
    EXPECT_EQ(menu_state.selected_item, 0u);
    EXPECT_STREQ(path_settings.rom_path2, "");
    click(kPageDirectories, 412, 240);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));
    EXPECT_STREQ(path_settings.rom_path, "ROMS\\");
    EXPECT_STREQ(path_settings.rom_path2, "");
}

}  // namespace
