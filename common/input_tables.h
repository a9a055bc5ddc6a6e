// The controller tables: the emulated input ports, each player's device and keys, the joystick
// mask and function tables and the host's joysticks, with their start-up values. The settings
// file and the controls page (frontend/) fill them, the board's I/O ports read input_ports, and
// the readers (app/input.h) turn keys and sticks into the ports every frame.
#pragma once

#include <cstdint>

// Eight bytes of emulated inputs and machine settings (active low where it is a control).
struct InputPorts {
    uint8_t p2_controller;  // bit 0 up, 1 down, 2 left, 3 right, 4 A, 5 B, 6 C, 7 D
    uint8_t p1_controller;
    uint8_t dip_switches;    // start-up 0xFE
    uint8_t start_select;    // 0xFE p1 start, 0xFD p1 select, 0xFB p2 start, 0xF7 p2 select
    uint8_t coin_switches;   // bit 0 coin 1, bit 1 coin 2
    uint8_t machine_region;  // 0 Japan, 1 USA, 2 Europe
    uint8_t system_type;     // 0x80 arcade, 0x00 console
    uint8_t mvs_options;     // bit 0 OR-ed into dip_switches at game start
};
static_assert(sizeof(InputPorts) == 8);
extern InputPorts input_ports;

// Player device word: bit 31 keyboard, bit 16 joystick, bits 0-3 joystick slot (1 or 2).
using PlayerDevice = uint32_t;
constexpr PlayerDevice kDeviceKeyboard = 0x80000000u;
constexpr PlayerDevice kDeviceJoystick = 0x00010000u;
extern PlayerDevice player_devices[2];  // start-up 0x00010001, 0x80000002

// The 24 assignable keys (virtual-key codes), 12 per player in the order
// A, B, C, D, right, left, down, up, hotkey 1..4.
struct KeyMap {
    uint8_t keys[24];
};
extern KeyMap key_map;
enum KeyMapEntry {
    kKeyA,
    kKeyB,
    kKeyC,
    kKeyD,
    kKeyRight,
    kKeyLeft,
    kKeyDown,
    kKeyUp,
    kKeyHot1,
    kKeyHot2,
    kKeyHot3,
    kKeyHot4
};

extern uint8_t hotkey_masks[2][4];  // per player, AND mask of hotkeys 1-4 (default 0x0F)

// Per joystick slot: AND masks for inputs 0-13 (0 up, 1 down, 2 left, 3 right, 4-13 buttons 1-10).
struct JoyMaskTable {
    uint8_t masks[16];
};
extern JoyMaskTable joy_mask_tables[2];

// Per joystick slot: the input (0-13, 14 none) assigned to the functions up, down, left, right,
// A, B, C, D, hotkey 1-4, start, select/coin.
struct JoyFunctionMap {
    uint8_t inputs[16];
};
extern JoyFunctionMap joy_function_maps[2];
constexpr int kJoyFunctionStart = 12;
constexpr int kJoyFunctionSelect = 13;
constexpr uint8_t kJoyInputNone = 14;

extern uint32_t joy_button_bits[2][10];  // per slot, report bit of buttons 1-10
extern uint32_t joystick_ids[16];
extern uint32_t joystick_count;
extern uint32_t autofire_flags;       // bit 0 player 1, bit 1 player 2
extern uint8_t autofire_counters[2];  // 0..2 per player

// What the readers ask of the host's joysticks (the platform layer answers).
struct JoystickReport {
    uint32_t x;        // 0..65535
    uint32_t y;        // 0..65535
    uint32_t buttons;  // bit n = button n+1
};
struct JoystickSource {
    uint32_t (*device_count)();                        // how many ids to try
    int (*read)(uint32_t id, JoystickReport* report);  // 1 when the stick answered
};
extern JoystickSource joystick_source;

// Start-up initialisers of the joystick mask tables (hotkey entries).
void input_init_joy1_masks();
void input_init_joy2_masks();

// Restores every input table to its start-up value (tests and start-up).
void input_reset_defaults();
