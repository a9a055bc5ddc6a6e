// The window procedure's key and mouse rules.
#include "shell_fixture.h"

#include <cstring>
#include <vector>

namespace {

// One message handed to win_window_proc: key goes in as its wParam, and scan and repeat are packed
// into the lParam by key_lparam, except for kMsgActivateApp, which the loop below sends with an
// lParam of 0.
struct Event {
    uint32_t message;
    uint8_t key;
    uint32_t scan;
    bool repeat;
};

// Each row starts from an all-zero key_state, sets the held_before bytes to 1, sends its events in
// order and then checks only the bytes listed in expect; bytes it does not list are not checked.
struct KeyCase {
    const char* name;
    std::vector<uint8_t> held_before;  // bytes set to 1 before the events
    std::vector<Event> events;
    std::vector<std::pair<uint8_t, uint8_t>> expect;  // byte, value
};

class WindowProcTest : public ShellFixture {};

TEST_F(WindowProcTest, KeyEventTable) {
    const KeyCase cases[] = {
        {"left shift down sets only 0xA0", {}, {{kMsgKeyDown, 0x10, 0x2A, false}}, {{0xA0, 1}, {0x10, 0}}},
        {"left shift up clears 0xA0 and 0x10",
         {0x10},
         {{kMsgKeyDown, 0x10, 0x2A, false}, {kMsgKeyUp, 0x10, 0x2A, false}},
         {{0xA0, 0}, {0x10, 0}}},
        {"right shift", {}, {{kMsgKeyDown, 0x10, 0x36, false}}, {{0xA1, 1}, {0xA0, 0}, {0x10, 0}}},
        {"left control", {}, {{kMsgKeyDown, 0x11, 0x1D, false}}, {{0xA2, 1}, {0xA3, 0}, {0x11, 0}}},
        {"right control is the extended scan code",
         {},
         {{kMsgKeyDown, 0x11, 0x11D, false}},
         {{0xA3, 1}, {0xA2, 0}}},
        {"right control up clears 0xA3 and 0x11",
         {0x11},
         {{kMsgKeyDown, 0x11, 0x11D, false}, {kMsgKeyUp, 0x11, 0x11D, false}},
         {{0xA3, 0}, {0x11, 0}}},
        {"pause stays down after release",
         {},
         {{kMsgKeyDown, 0x13, 0x45, false}, {kMsgKeyUp, 0x13, 0x45, false}},
         {{0x13, 1}}},
        {"letter down and up",
         {},
         {{kMsgKeyDown, 'A', 0x1E, false}, {kMsgKeyUp, 'A', 0x1E, false}},
         {{'A', 0}}},
        {"auto-repeat keeps the key down",
         {},
         {{kMsgKeyDown, 'Z', 0x2C, false}, {kMsgKeyDown, 'Z', 0x2C, true}},
         {{'Z', 1}}},
        {"system keys never set a byte",
         {},
         {{kMsgSysKeyDown, 'X', 0x2D, false}, {kMsgSysKeyDown, 0x79, 0x44, false}},
         {{'X', 0}, {0x79, 0}}},
        {"a key released while Alt is held does not stay down",
         {},
         {{kMsgKeyDown, 'S', 0x1F, false}, {kMsgSysKeyUp, 'S', 0x1F, false}},
         {{'S', 0}}},
        {"shift released while Alt is held",
         {},
         {{kMsgKeyDown, 0x10, 0x36, false}, {kMsgSysKeyUp, 0x10, 0x36, false}},
         {{0xA1, 0}}},
        {"a repeat of a key released by the loss of focus sets nothing",
         {'Q'},
         {{kMsgActivateApp, 0, 0, false}, {kMsgKeyDown, 'Q', 0x10, true}},
         {{'Q', 0}}},
        {"losing focus releases every key but a pending Pause",
         {'Q', 0xA0, 0x13},
         {{kMsgActivateApp, 0, 0, false}},
         {{'Q', 0}, {0xA0, 0}, {0x13, 1}}},
    };
    // key_state is cleared for every row, so a row's bytes come only from its own held_before and
    // events; the "losing focus" row gets its 'Q', 0xA0 and 0x13 this way.
    for (const auto& c : cases) {
        std::memset(key_state, 0, sizeof key_state);
        for (uint8_t key : c.held_before) key_state[key] = 1;
        for (const auto& e : c.events) {
            win_window_proc(1, e.message, e.key,
                            e.message == kMsgActivateApp ? 0 : key_lparam(e.scan, e.repeat));
        }
        // Checked only after the last event, so a row sees the state its whole sequence leaves;
        // the failure text names the row and the byte.
        for (const auto& [index, value] : c.expect)
            EXPECT_EQ(key_state[index], value) << c.name << " byte " << int(index);
    }
}

// A key that its consumer cleared stays clear through the auto-repeats of the same press and is
// set by the next real one. A repeat sets it again only for the keys whose each press is a step
// (the volume keys '5' and '6', a slot menu's Down and Up) and while a menu text field edits.
TEST_F(WindowProcTest, AConsumedKeyStaysClearUntilItIsPressedAgain) {
    // editing_text is copied into text_field_editing before the press; after_repeat is the byte
    // each auto-repeat must leave once a consumer has cleared it.
    const struct {
        const char* name;
        uint8_t key;
        uint32_t scan;
        uint8_t editing_text;
        uint8_t after_repeat;
    } cases[] = {
        {"F1 in play and in the menu", 0x70, 0x3B, 0, 0},
        {"F1 in a text field being edited", 0x70, 0x3B, 1, 1},
        {"Escape", 0x1B, 0x01, 0, 0},
        {"Enter", 0x0D, 0x1C, 0, 0},
        {"Pause", 0x13, 0x45, 0, 0},
        {"'7' (recording)", '7', 0x08, 0, 0},
        {"'5' steps the volume down", '5', 0x06, 0, 1},
        {"'6' steps the volume up", '6', 0x07, 0, 1},
        {"Down steps a slot menu's cursor", 0x28, 0x150, 0, 1},
        {"Up steps a slot menu's cursor", 0x26, 0x148, 0, 1},
        {"Right is no step key", 0x27, 0x14D, 0, 0},
        {"keypad 2 (player 2's down) is no step key", 0x62, 0x50, 0, 0},
    };
    // Per row: a real press sets the byte, three clear-then-repeat rounds each expect
    // after_repeat, and a release followed by a new press sets it again; for example, '5' reads 1
    // after every repeat, while Escape stays 0.
    for (const auto& c : cases) {
        std::memset(key_state, 0, sizeof key_state);
        text_field_editing = c.editing_text;
        win_window_proc(1, kMsgKeyDown, c.key, key_lparam(c.scan));
        EXPECT_EQ(key_state[c.key], 1) << c.name;
        for (int k = 0; k < 3; ++k) {
            // Clearing before each repeat makes the check tell a repeat that sets the byte from
            // one that leaves it alone; without it the 1 left by the first press would hide the
            // difference.
            key_state[c.key] = 0;  // a consumer acted on it
            win_window_proc(1, kMsgKeyDown, c.key, key_lparam(c.scan, true));
            EXPECT_EQ(key_state[c.key], c.after_repeat) << c.name;
        }
        // Cleared before the release, so the final 1 can only come from the new key-down.
        key_state[c.key] = 0;
        win_window_proc(1, kMsgKeyUp, c.key, key_lparam(c.scan));
        win_window_proc(1, kMsgKeyDown, c.key, key_lparam(c.scan));
        EXPECT_EQ(key_state[c.key], 1) << c.name;
    }
    // text_field_editing is shared with later tests and is set from each row, so it is reset here.
    text_field_editing = 0;
}

TEST_F(WindowProcTest, DoubleClickWithinFifteenFramePeriods) {
    // With no step per read, reading the clock never moves it; time advances only by the counter
    // changes below.
    backend.counter_step_per_read = 0;
    backend.frequency = 10000000;  // one tick = 1000 counts
    // Called after the frequency is set, so the tick length of 1000 counts is used.
    timer_init();
    // A second press counts as a double click only when its gap is below 15 frame periods: with a
    // period of 166, 2489 ticks gives 1 and 2490 gives 0; with 167, 2504 still gives 1.
    struct Case {
        uint32_t gap_ticks;
        uint32_t period;
        uint32_t expect;
    } cases[] = {
        {15 * 166 - 1, 166, 1}, {15 * 166, 166, 0}, {15 * 167 - 1, 167, 1}, {2000, 166, 1},  // 200 ms
        {3000, 166, 0},                                                                      // 300 ms
    };
    for (const auto& c : cases) {
        frame_period = c.period;
        // A fresh MouseState keeps one case's press time from pairing with the next case's first
        // press.
        mouse_state = MouseState{};
        backend.counter = 1000ull * 100000;
        win_window_proc(1, kMsgLeftButtonDown, 1, 0);
        // Cleared after the first press, so the check sees only what the second press set.
        mouse_state.double_click = 0;
        backend.counter += 1000ull * c.gap_ticks;
        win_window_proc(1, kMsgLeftButtonDown, 1, 0);
        EXPECT_EQ(mouse_state.double_click, c.expect) << c.gap_ticks;
        // The stored press time is the tick of the second press (100000 plus the gap), whether or
        // not it made a double click.
        EXPECT_EQ(mouse_state.last_press_time, 100000u + c.gap_ticks);
        EXPECT_EQ(mouse_state.buttons, 1);
        win_window_proc(1, kMsgLeftButtonUp, 0, 0);
        EXPECT_EQ(mouse_state.buttons, 0);
    }
}

TEST_F(WindowProcTest, MouseMoveAndCharacters) {
    // The lParam carries x in its low 16 bits and y in its high 16 bits, and the wParam of 1
    // becomes buttons.
    win_window_proc(1, kMsgMouseMove, 1, 321 | (467 << 16));
    EXPECT_EQ(mouse_state.x, 321);
    EXPECT_EQ(mouse_state.y, 467);
    EXPECT_EQ(mouse_state.buttons, 1);
    win_window_proc(1, kMsgChar, 0x1B, 0);
    EXPECT_EQ(last_typed_char, 0x1B);
    win_window_proc(1, kMsgChar, 0x1E9, 0);  // only the low byte
    EXPECT_EQ(last_typed_char, 0xE9);
    // The set-cursor message answers 1 and leaves the backend cursor hidden.
    EXPECT_EQ(win_window_proc(1, kMsgSetCursor, 0, 0), 1);
    EXPECT_FALSE(backend.cursor_is_visible);
}

}  // namespace
