// Controller input: the per-frame readers that turn the keyboard table and the host's joysticks
// into the active-low controller bytes of input_ports.
#include "app/input.h"

#include "app/app.h"
#include "platform/platform.h"

namespace {

constexpr KeyMap kDefaultKeyMap = {{
    'A', 'S', 'D', 'F', 0x27, 0x25, 0x28, 0x26, 'Z', 'X', 'C', 'V',  // player 1
    'B', 'N', 'M', 0x2C, 0x66, 0x64, 0x62, 0x68, 'Z', 'X', 'C', 'V',  // player 2
}};

// Directions and buttons 1-4; buttons 5-8 take the slot's hotkey masks (filled again by the
// start-up initialisers), buttons 9 and 10 have no effect.
constexpr JoyMaskTable kDefaultMasks = {{0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F, 0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}};
// Function n uses input n; start = button 9, select/coin = button 10.
constexpr JoyFunctionMap kDefaultFunctions = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14}};
constexpr InputPorts kDefaultPorts = {0xFF, 0xFF, 0xFE, 0xFF, 0x03, 0x02, 0x80, 0x01};

}  // namespace

// Start-up values, constant-initialised: nothing here depends on the order of static initialisers.
InputPorts input_ports = kDefaultPorts;
PlayerDevice player_devices[2] = {0x00010001u, 0x80000002u};
KeyMap key_map = kDefaultKeyMap;
uint8_t hotkey_masks[2][4] = {{0x0F, 0x0F, 0x0F, 0x0F}, {0x0F, 0x0F, 0x0F, 0x0F}};
JoyMaskTable joy_mask_tables[2] = {kDefaultMasks, kDefaultMasks};
JoyFunctionMap joy_function_maps[2] = {kDefaultFunctions, kDefaultFunctions};
uint32_t joy_button_bits[2][10] = {{1, 2, 4, 8, 16, 32, 64, 128, 256, 512}, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}};
uint32_t joystick_ids[16]{};
uint32_t joystick_count = 0;
uint32_t autofire_flags = 0;
uint8_t autofire_counters[2]{};

namespace {

// The host's joysticks through the platform layer.
uint32_t platform_joystick_count() { return platform().joystick_ids(); }
int platform_joystick_read(uint32_t id, JoystickReport* report) {
    JoystickReading reading;
    if (platform().joystick_read(id, &reading) != kJoystickOk) return 0;
    report->x = reading.x;
    report->y = reading.y;
    report->buttons = reading.buttons;
    return 1;
}

void init_joy_masks(int slot) {
    JoyMaskTable& table = joy_mask_tables[slot];
    for (int i = 0; i < 4; ++i) table.masks[8 + i] = hotkey_masks[slot][i];
    table.masks[12] = 0xFF;
    table.masks[13] = 0xFF;
}

// Autofire on button A: the counter runs 1, 2, 3(=0); bit 4 is toggled at 1 and at 3.
void autofire_step(uint8_t& controller, int player) {
    uint8_t& counter = autofire_counters[player];
    counter = uint8_t(counter + 1);
    if (counter >= 3) {
        counter = 0;
        controller ^= 0x10;
    } else if (counter == 1) {
        controller ^= 0x10;
    }
}

bool key_down(uint8_t code) { return key_state[code] != 0; }

}  // namespace

JoystickSource joystick_source{platform_joystick_count, platform_joystick_read};

void input_init_joy1_masks() { init_joy_masks(0); }
void input_init_joy2_masks() { init_joy_masks(1); }

void input_reset_defaults() {
    input_ports = kDefaultPorts;
    player_devices[0] = 0x00010001u;
    player_devices[1] = 0x80000002u;
    key_map = kDefaultKeyMap;
    for (auto& player : hotkey_masks)
        for (auto& mask : player) mask = 0x0F;
    for (int slot = 0; slot < 2; ++slot) {
        joy_mask_tables[slot] = kDefaultMasks;
        joy_function_maps[slot] = kDefaultFunctions;
        for (int b = 0; b < 10; ++b) joy_button_bits[slot][b] = 1u << b;
    }
    input_init_joy1_masks();
    input_init_joy2_masks();
    autofire_flags = 0;
    autofire_counters[0] = autofire_counters[1] = 0;
}

void input_reset_ports() {
    input_ports.p1_controller = 0xFF;
    input_ports.p2_controller = 0xFF;
    input_ports.start_select = 0xFF;
    input_ports.coin_switches = 0x03;
}

uint32_t input_detect_joysticks() {
    joystick_count = 0;
    for (uint32_t id = 0; id < joystick_source.device_count(); ++id) {
        JoystickReport report{};
        if (joystick_source.read(id, &report) && joystick_count < 16) joystick_ids[joystick_count++] = id;
    }
    return joystick_count;
}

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
    if (button_down(functions.inputs[kJoyFunctionStart])) input_ports.start_select = first ? 0xFE : 0xFB;
    if (button_down(functions.inputs[kJoyFunctionSelect])) {
        if (input_ports.system_type != 0)
            input_ports.coin_switches ^= first ? 0x01 : 0x02;
        else
            input_ports.start_select = first ? 0xFD : 0xF7;
    }
    for (int button = 1; button <= 10; ++button)
        if (report.buttons & joy_button_bits[slot][button - 1]) controller &= masks.masks[3 + button];
    if (report.x > 0xBFFF)
        controller &= masks.masks[3];
    else if (report.x < 0x4000)
        controller &= masks.masks[2];
    if (report.y > 0xBFFF)
        controller &= masks.masks[1];
    else if (report.y < 0x4000)
        controller &= masks.masks[0];
    if ((autofire_flags & (1u << who)) && !(controller & 0x10)) autofire_step(controller, who);
    return 1;
}

int input_read_keyboard(uint32_t) {
    if (key_down('1')) input_ports.start_select = 0xFE;
    if (key_down('2')) input_ports.start_select = 0xFB;
    const bool arcade = input_ports.system_type != 0;
    if (key_down('3')) {
        if (arcade)
            input_ports.coin_switches ^= 0x01;
        else
            input_ports.start_select = 0xFD;
    }
    if (key_down('4')) {
        if (arcade)
            input_ports.coin_switches ^= 0x02;
        else
            input_ports.start_select = 0xF7;
    }
    for (int who = 0; who < 2; ++who) {
        const uint8_t* keys = &key_map.keys[who * 12];
        uint8_t& controller = who == 0 ? input_ports.p1_controller : input_ports.p2_controller;
        if (key_down(keys[kKeyA])) {
            if (autofire_flags & (1u << who))
                autofire_step(controller, who);
            else
                controller &= 0xEF;
        }
        if (key_down(keys[kKeyB])) controller &= 0xDF;
        if (key_down(keys[kKeyC])) controller &= 0xBF;
        if (key_down(keys[kKeyD])) controller &= 0x7F;
        if (key_down(keys[kKeyRight]))
            controller &= 0xF7;
        else if (key_down(keys[kKeyLeft]))
            controller &= 0xFB;
        if (key_down(keys[kKeyDown]))
            controller &= 0xFD;
        else if (key_down(keys[kKeyUp]))
            controller &= 0xFE;
        for (int hot = 0; hot < 4; ++hot)
            if (key_down(keys[kKeyHot1 + hot])) controller &= hotkey_masks[who][hot];
    }
    return 1;
}
