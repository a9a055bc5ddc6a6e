// Controller input: keyboard and joystick readers into the emulated controller bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "app/app.h"
#include "app/input.h"

namespace {

// The fake source answers from this table by id. count is what it reports as the number of sticks,
// and the tests lower it to hide ids from detection.
struct FakeSticks {
    std::map<uint32_t, JoystickReport> sticks;  // id -> report; a missing id does not answer
    uint32_t count = 16;
};
// joystick_source holds plain function pointers with no context, so the fakes reach the fixture's
// table through this global. SetUp sets it and TearDown clears it.
FakeSticks* fake = nullptr;
uint32_t fake_count() { return fake->count; }
// A missing id returns 0 and leaves the report untouched. Erasing an entry after detection is how
// a test unplugs a stick.
int fake_read(uint32_t id, JoystickReport* report) {
    auto it = fake->sticks.find(id);
    if (it == fake->sticks.end()) return 0;
    *report = it->second;
    return 1;
}

class InputTest : public ::testing::Test {
   protected:
    // The real joystick source is saved before it is replaced, so TearDown can put it back. The
    // ports are reset last, after the defaults are in place.
    void SetUp() override {
        input_reset_defaults();
        std::memset(key_state, 0, sizeof key_state);
        saved_ = joystick_source;
        joystick_source = {fake_count, fake_read};
        fake = &sticks_;
        input_reset_ports();
    }
    // joystick_count is zeroed as well, so sticks detected in one test are not still present in
    // the next.
    void TearDown() override {
        joystick_source = saved_;
        fake = nullptr;
        input_reset_defaults();
        joystick_count = 0;
        std::memset(key_state, 0, sizeof key_state);
    }
    // Keys stay held until key_state is cleared again.
    void press(std::initializer_list<uint8_t> keys) {
        for (uint8_t k : keys) key_state[k] = 1;
    }
    // The reads only clear bits: JoystickLeftWithKeyboardA gets 0xEB, which is left 0xFB ANDed
    // with A 0xEF. Without the reset, presses from earlier frames would stay set.
    void frame() {
        input_reset_ports();
        input_read_keyboard();
    }
    // 0x8000 on both axes falls inside the dead zone that DeadZoneLimits bounds at 0x4000-0xBFFF,
    // so only the buttons register.
    static constexpr JoystickReport centred(uint32_t buttons = 0) { return {0x8000, 0x8000, buttons}; }

    FakeSticks sticks_;
    JoystickSource saved_{};
};

TEST_F(InputTest, DefaultsMatchTheStartUpTables) {
    EXPECT_EQ(input_ports.dip_switches, 0xFE);
    EXPECT_EQ(input_ports.machine_region, 0x02);
    EXPECT_EQ(input_ports.system_type, 0x80);
    EXPECT_EQ(input_ports.mvs_options, 0x01);
    EXPECT_EQ(player_devices[0], 0x00010001u);
    EXPECT_EQ(player_devices[1], 0x80000002u);
    const uint8_t p2[12] = {'B', 'N', 'M', 0x2C, 0x66, 0x64, 0x62, 0x68, 'Z', 'X', 'C', 'V'};
    EXPECT_EQ(0, std::memcmp(&key_map.keys[12], p2, 12));
    const uint8_t slot1[14] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF,
                               0x7F, 0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(joy_mask_tables[0].masks, slot1, 14));
    EXPECT_EQ(joy_function_maps[1].inputs[kJoyFunctionStart], 12);
    EXPECT_EQ(joy_function_maps[1].inputs[kJoyFunctionSelect], 13);
    EXPECT_EQ(joy_button_bits[1][9], 0x200u);
}

// Held keys to controller bytes (player 1 on the arrows and A-F, player 2 on the pad and B, N, M, ',').
TEST_F(InputTest, HeldKeysGiveControllerBytes) {
    // The bytes are active low: 0xFF means nothing pressed. 'A' clears bit 4 (0x10), which the
    // autofire trace checks.
    struct Case {
        std::vector<uint8_t> keys;
        uint8_t p1, p2;
    };
    const Case cases[] = {
        {{}, 0xFF, 0xFF},
        {{'A'}, 0xEF, 0xFF},
        {{'S', 'D', 'F'}, 0x1F, 0xFF},
        {{0x27}, 0xF7, 0xFF},
        {{0x25, 0x27}, 0xF7, 0xFF},  // right wins over left
        {{0x26, 0x28}, 0xFD, 0xFF},  // down wins over up
        {{0x25, 0x26}, 0xFA, 0xFF},
        {{'Z'}, 0x0F, 0x0F},  // both players' hotkey 1 is Z
        {{'B', 0x64, 0x68}, 0xFF, 0xEA},
        {{0x2C}, 0xFF, 0x7F},
    };
    // key_state is cleared for each case, so no key leaks from the previous case.
    for (const Case& c : cases) {
        std::memset(key_state, 0, sizeof key_state);
        for (uint8_t k : c.keys) key_state[k] = 1;
        frame();
        EXPECT_EQ(input_ports.p1_controller, c.p1) << "first key " << int(c.keys.empty() ? 0 : c.keys[0]);
        EXPECT_EQ(input_ports.p2_controller, c.p2) << "first key " << int(c.keys.empty() ? 0 : c.keys[0]);
    }
}

TEST_F(InputTest, StartSelectAndCoinOnArcadeAndConsole) {
    struct Case {
        uint8_t system;
        std::vector<uint8_t> keys;
        uint8_t start_select, coins;
    };
    // With system_type 0x80, keys 3 and 4 clear the coin bits. With 0x00, they clear bits in
    // start_select instead and the coins stay at 0x03.
    const Case cases[] = {
        {0x80, {'1'}, 0xFE, 0x03}, {0x80, {'2'}, 0xFB, 0x03}, {0x80, {'1', '2'}, 0xFB, 0x03},
        {0x80, {'3'}, 0xFF, 0x02}, {0x80, {'4'}, 0xFF, 0x01}, {0x80, {'3', '4'}, 0xFF, 0x00},
        {0x00, {'3'}, 0xFD, 0x03}, {0x00, {'4'}, 0xF7, 0x03}, {0x00, {'1', '3'}, 0xFD, 0x03},
    };
    for (const Case& c : cases) {
        input_ports.system_type = c.system;
        std::memset(key_state, 0, sizeof key_state);
        for (uint8_t k : c.keys) key_state[k] = 1;
        frame();
        EXPECT_EQ(input_ports.start_select, c.start_select) << int(c.system) << " key " << int(c.keys[0]);
        EXPECT_EQ(input_ports.coin_switches, c.coins) << int(c.system) << " key " << int(c.keys[0]);
    }
}

// 0xE7 is A (0x10) and right (0x08) cleared together. Key '1' appears only in start_select.
TEST_F(InputTest, KeysReleasedNextFrameReleaseTheInputs) {
    press({'A', '1', 0x27});
    frame();
    EXPECT_EQ(input_ports.p1_controller, 0xE7);
    std::memset(key_state, 0, sizeof key_state);
    frame();
    EXPECT_EQ(input_ports.p1_controller, 0xFF);
    EXPECT_EQ(input_ports.start_select, 0xFF);
}

// A stick must be detected before it can be read; an undetected id reads 0, as
// UnknownJoystickIdIsNotRead shows.
TEST_F(InputTest, DeadZoneLimits) {
    sticks_.sticks[3] = centred();
    ASSERT_EQ(input_detect_joysticks(), 1u);
    struct Case {
        uint32_t x, y;
        uint8_t expected;
    };
    // The first axis clears bit 2 (left) at 0x3FFF and bit 3 (right) at 0xC000. The second clears
    // bit 0 at 0x3FFF and bit 1 at 0xC000. The corner 0,0 gives 0xFB & 0xFE = 0xFA.
    const Case cases[] = {
        {0x4000, 0x8000, 0xFF}, {0xBFFF, 0x8000, 0xFF}, {0x3FFF, 0x8000, 0xFB}, {0xC000, 0x8000, 0xF7},
        {0x8000, 0x4000, 0xFF}, {0x8000, 0xBFFF, 0xFF}, {0x8000, 0x3FFF, 0xFE}, {0x8000, 0xC000, 0xFD},
        {0, 0, 0xFA},           {65535, 65535, 0xF5},
    };
    for (const Case& c : cases) {
        // The report is changed after detection and the next read sees it, so each read goes back
        // to the source.
        sticks_.sticks[3] = {c.x, c.y, 0};
        input_reset_ports();
        EXPECT_EQ(input_read_joystick(3, 1), 1);
        EXPECT_EQ(input_ports.p1_controller, c.expected) << std::hex << c.x << "," << c.y;
    }
}

TEST_F(InputTest, JoystickButtonsStartAndCoin) {
    sticks_.sticks[0] = centred();
    sticks_.sticks[5] = centred();
    // Ids 0 and 5 answer and are stored in order. The gap is skipped, so slot 1 holds id 5.
    ASSERT_EQ(input_detect_joysticks(), 2u);
    EXPECT_EQ(joystick_ids[1], 5u);
    struct Case {
        uint32_t id;
        int player;
        uint8_t system;
        uint32_t buttons;
        uint8_t p1, p2, start_select, coins;
    };
    const Case cases[] = {
        {0, 1, 0x80, 0x001, 0xEF, 0xFF, 0xFF, 0x03},  // button 1 = A
        {0, 1, 0x80, 0x00F, 0x0F, 0xFF, 0xFF, 0x03},  // buttons 1-4
        {0, 1, 0x80, 0x010, 0x0F, 0xFF, 0xFF, 0x03},  // button 5 = hotkey 1
        {0, 1, 0x80, 0x100, 0xFF, 0xFF, 0xFE, 0x03},  // button 9 = start
        {5, 2, 0x80, 0x100, 0xFF, 0xFF, 0xFB, 0x03},
        {0, 1, 0x80, 0x200, 0xFF, 0xFF, 0xFF, 0x02},  // button 10 = coin on the arcade
        {5, 2, 0x80, 0x200, 0xFF, 0xFF, 0xFF, 0x01},
        {5, 2, 0x00, 0x200, 0xFF, 0xFF, 0xF7, 0x03},  // select on the console
        {5, 2, 0x80, 0x002, 0xFF, 0xDF, 0xFF, 0x03},
    };
    // Each case resets the ports before reading and re-centres its stick afterwards, so the next
    // case starts from a released stick.
    for (const Case& c : cases) {
        input_ports.system_type = c.system;
        sticks_.sticks[c.id] = centred(c.buttons);
        input_reset_ports();
        EXPECT_EQ(input_read_joystick(c.id, c.player), 1);
        EXPECT_EQ(input_ports.p1_controller, c.p1) << c.id << " " << std::hex << c.buttons;
        EXPECT_EQ(input_ports.p2_controller, c.p2) << c.id << " " << std::hex << c.buttons;
        EXPECT_EQ(input_ports.start_select, c.start_select) << c.id << " " << std::hex << c.buttons;
        EXPECT_EQ(input_ports.coin_switches, c.coins) << c.id << " " << std::hex << c.buttons;
        sticks_.sticks[c.id] = centred();
    }
}

TEST_F(InputTest, JoystickLeftWithKeyboardA) {
    sticks_.sticks[0] = {0x1000, 0x8000, 0};
    ASSERT_EQ(input_detect_joysticks(), 1u);
    press({'A'});
    input_reset_ports();
    input_read_joystick(0, 1);
    input_read_keyboard();
    EXPECT_EQ(input_ports.p1_controller, 0xEB);
}

// The stick last reported every button with both axes at 0. Once the read fails, all four bytes
// stay at their reset values.
TEST_F(InputTest, JoystickThatStopsAnsweringLeavesThePlayerReleased) {
    sticks_.sticks[0] = {0, 0, 0x3FF};
    ASSERT_EQ(input_detect_joysticks(), 1u);
    sticks_.sticks.erase(0);  // unplugged
    input_reset_ports();
    EXPECT_EQ(input_read_joystick(0, 1), 0);
    EXPECT_EQ(input_ports.p1_controller, 0xFF);
    EXPECT_EQ(input_ports.start_select, 0xFF);
    EXPECT_EQ(input_ports.coin_switches, 0x03);
}

TEST_F(InputTest, UnknownJoystickIdIsNotRead) {
    sticks_.sticks[0] = centred();
    sticks_.sticks[9] = {0, 0, 1};
    // With count 1, only id 0 is probed; id 9 answers the fake but was never stored.
    sticks_.count = 1;  // id 9 is never found at detection
    ASSERT_EQ(input_detect_joysticks(), 1u);
    input_reset_ports();
    EXPECT_EQ(input_read_joystick(9, 1), 0);
    EXPECT_EQ(input_ports.p1_controller, 0xFF);
}

// Twenty sticks answer and sixteen are kept: ids 0-15, in order.
TEST_F(InputTest, DetectionKeepsAtMostSixteenSticks) {
    for (uint32_t id = 0; id < 20; ++id) sticks_.sticks[id] = centred();
    sticks_.count = 20;
    EXPECT_EQ(input_detect_joysticks(), 16u);
    EXPECT_EQ(joystick_ids[15], 15u);
}

// Start and select entries that name no button (a stick direction or garbage from a settings
// file) are ignored instead of indexing the button table with a bad number.
TEST_F(InputTest, StartSelectEntriesOutsideTheButtonsAreIgnored) {
    // Every button bit is set, so only the rejection of these entries keeps start, select and coin
    // released.
    sticks_.sticks[0] = {0, 0, 0xFFFFFFFF};
    ASSERT_EQ(input_detect_joysticks(), 1u);
    for (uint8_t entry : {uint8_t(0), uint8_t(3), uint8_t(14), uint8_t(200), uint8_t(255)}) {
        joy_function_maps[0].inputs[kJoyFunctionStart] = entry;
        joy_function_maps[0].inputs[kJoyFunctionSelect] = entry;
        input_reset_ports();
        EXPECT_EQ(input_read_joystick(0, 1), 1);
        EXPECT_EQ(input_ports.start_select, 0xFF) << int(entry);
        EXPECT_EQ(input_ports.coin_switches, 0x03) << int(entry);
    }
}

// Autofire on A: keyboard reads pressed in two frames of three, a joystick in one of three.
TEST_F(InputTest, AutofireTraces) {
    autofire_flags = 1;
    press({'A'});
    std::string keyboard;
    for (int i = 0; i < 9; ++i) {
        frame();
        keyboard += (input_ports.p1_controller & 0x10) ? '.' : 'A';
    }
    EXPECT_EQ(keyboard, "A.AA.AA.A");

    std::memset(key_state, 0, sizeof key_state);
    // The counter is zeroed so the joystick trace does not depend on where the keyboard loop left
    // it.
    autofire_counters[0] = 0;
    sticks_.sticks[0] = centred(1);
    ASSERT_EQ(input_detect_joysticks(), 1u);
    std::string stick;
    for (int i = 0; i < 9; ++i) {
        input_reset_ports();
        input_read_joystick(0, 1);
        stick += (input_ports.p1_controller & 0x10) ? '.' : 'A';
    }
    EXPECT_EQ(stick, ".A..A..A.");

    autofire_flags = 2;  // player 2 only: player 1's A is steady again
    input_reset_ports();
    input_read_joystick(0, 1);
    EXPECT_EQ(input_ports.p1_controller, 0xEF);
}

}  // namespace
