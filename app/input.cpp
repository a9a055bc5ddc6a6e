// Controller input: the per-frame readers that turn the keyboard table and the host's joysticks
// into the active-low controller bytes of input_ports.
#include "app/input.h"

#include "common/app_state.h"

namespace {

// Autofire on button A: the counter runs 1, 2, 3(=0); bit 4 is toggled at 1 and at 3.
void autofire_step(uint8_t& controller, int player) {
    uint8_t& counter = autofire_counters[player];
    counter = uint8_t(counter + 1);
    // The counter is per player and wraps as a uint8_t, so bit 4 is toggled on two frames out of
    // three. Starting from a released 0xFF byte, counter 1 gives 0xEF, counter 2 leaves 0xFF, and
    // counter 3 resets to 0 and gives 0xEF again.
    if (counter >= 3) {
        counter = 0;
        controller ^= 0x10;
    } else if (counter == 1) {
        controller ^= 0x10;
    }
}

// A nonzero byte means held. The window procedure sets an entry to 1 on key-down and clears it on
// release.
bool key_down(uint8_t code) { return key_state[code] != 0; }

}  // namespace

// All bytes are active-low, so 0xFF has nothing pressed. The coin bits 0 and 1 start set, and the
// readers flip them with XOR.
void input_reset_ports() {
    input_ports.p1_controller = 0xFF;
    input_ports.p2_controller = 0xFF;
    input_ports.start_select = 0xFF;
    input_ports.coin_switches = 0x03;
}

// Devices whose read fails are left out, so the listed ids need not be consecutive. Devices past
// the sixteenth are still read but are not listed.
uint32_t input_detect_joysticks() {
    joystick_count = 0;
    for (uint32_t id = 0; id < joystick_source.device_count(); ++id) {
        JoystickReport report{};
        if (joystick_source.read(id, &report) && joystick_count < 16) joystick_ids[joystick_count++] = id;
    }
    return joystick_count;
}

// Only the first two listed joysticks map to slots 0 and 1. Any other device returns 0 even when
// it answered, as does a failed read.
int input_read_joystick(uint32_t joystick_id, int player) {
    JoystickReport report{};
    if (!joystick_source.read(joystick_id, &report)) return 0;
    int slot;
    if (joystick_count >= 1 && joystick_id == joystick_ids[0]) {
        slot = 0;
    } else if (joystick_count >= 2 && joystick_id == joystick_ids[1]) {
        slot = 1;
    } else {
        return 0;
    }
    // Any player value other than 1 is treated as player 2.
    const bool first = player == 1;
    const int who = first ? 0 : 1;
    uint8_t& controller = first ? input_ports.p1_controller : input_ports.p2_controller;
    const JoyMaskTable& masks = joy_mask_tables[slot];
    const JoyFunctionMap& functions = joy_function_maps[slot];

    // Start and select/coin take buttons only (inputs 4-13); a stick direction or a value out of
    // range assigned there (possible from a settings file) has no button bit and is ignored.
    auto button_down = [&](uint8_t input) {
        return input >= 4 && input <= 13 && (report.buttons & joy_button_bits[slot][input - 4]) != 0;
    };
    // Start writes the whole byte rather than clearing one bit: bit 0 low (0xFE) for player 1, bit
    // 2 low (0xFB) for player 2. A later press in the same frame replaces it.
    if (button_down(functions.inputs[kJoyFunctionStart])) input_ports.start_select = first ? 0xFE : 0xFB;
    if (button_down(functions.inputs[kJoyFunctionSelect])) {
        // The XOR runs on every frame the button is held, so the coin bit flips each frame.
        if (input_ports.system_type != 0) input_ports.coin_switches ^= first ? 0x01 : 0x02;
        else input_ports.start_select = first ? 0xFD : 0xF7;
    }
    // Button n (1 to 10) uses masks[3 + n], that is entries 4 to 13. Entries 0 to 3 belong to the
    // stick.
    for (int button = 1; button <= 10; ++button)
        if (report.buttons & joy_button_bits[slot][button - 1]) controller &= masks.masks[3 + button];
    // Each axis counts as a direction only outside the middle half, 0x4000 to 0xBFFF. At most one
    // mask per axis is applied: masks[3] or masks[2] for x, masks[1] or masks[0] for y.
    if (report.x > 0xBFFF) controller &= masks.masks[3];
    else if (report.x < 0x4000) controller &= masks.masks[2];
    if (report.y > 0xBFFF) controller &= masks.masks[1];
    else if (report.y < 0x4000) controller &= masks.masks[0];
    // Autofire acts only when bit 4 was cleared by a mapped button this frame, after all masks
    // have been applied.
    if ((autofire_flags & (1u << who)) && !(controller & 0x10)) autofire_step(controller, who);
    return 1;
}

int input_read_keyboard(uint32_t) {
    if (key_down('1')) input_ports.start_select = 0xFE;
    if (key_down('2')) input_ports.start_select = 0xFB;
    const bool arcade = input_ports.system_type != 0;
    if (key_down('3')) {
        if (arcade) input_ports.coin_switches ^= 0x01;
        else input_ports.start_select = 0xFD;
    }
    if (key_down('4')) {
        if (arcade) input_ports.coin_switches ^= 0x02;
        else input_ports.start_select = 0xF7;
    }
    for (int who = 0; who < 2; ++who) {
        // key_map.keys holds 12 codes per player, and player 2's codes start at index 12.
        const uint8_t* keys = &key_map.keys[who * 12];
        uint8_t& controller = who == 0 ? input_ports.p1_controller : input_ports.p2_controller;
        if (key_down(keys[kKeyA])) {
            if (autofire_flags & (1u << who)) autofire_step(controller, who);
            else controller &= 0xEF;
        }
        if (key_down(keys[kKeyB])) controller &= 0xDF;
        if (key_down(keys[kKeyC])) controller &= 0xBF;
        if (key_down(keys[kKeyD])) controller &= 0x7F;
        // Right wins over Left and Down wins over Up, so a byte never shows both directions of one
        // axis.
        if (key_down(keys[kKeyRight])) controller &= 0xF7;
        else if (key_down(keys[kKeyLeft])) controller &= 0xFB;
        if (key_down(keys[kKeyDown])) controller &= 0xFD;
        else if (key_down(keys[kKeyUp])) controller &= 0xFE;
        // With the 0x0F masks, a hotkey clears bits 4 to 7 at once, the same bits that A, B, C and
        // D clear one by one.
        for (int hot = 0; hot < 4; ++hot)
            if (key_down(keys[kKeyHot1 + hot])) controller &= hotkey_masks[who][hot];
    }
    return 1;
}
