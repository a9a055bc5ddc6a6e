// The controller tables and their start-up values.
#include "common/input_tables.h"

#include "platform/platform.h"

namespace {

constexpr KeyMap kDefaultKeyMap = {{
    'A', 'S', 'D', 'F',  0x27, 0x25, 0x28, 0x26, 'Z', 'X', 'C', 'V',  // player 1
    'B', 'N', 'M', 0x2C, 0x66, 0x64, 0x62, 0x68, 'Z', 'X', 'C', 'V',  // player 2
}};

// Directions and buttons 1-4; buttons 5-8 take the slot's hotkey masks (filled again by the
// start-up initialisers), buttons 9 and 10 have no effect.
constexpr JoyMaskTable kDefaultMasks = {
    {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F, 0x0F, 0x0F, 0x0F, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}};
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
uint32_t joy_button_bits[2][10] = {{1, 2, 4, 8, 16, 32, 64, 128, 256, 512},
                                   {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}};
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
