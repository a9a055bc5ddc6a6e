// The options panel of the menu: a tree of pages driven by the mouse (main, controls, player
// setup, keyboard, joystick, hotkeys, directories, video, machine, photo maker, sound).
#pragma once

#include <cstdint>

enum OptionsPage : uint32_t {
    kPageMain = 0,
    kPageControls = 1,
    kPageDirectories = 2,
    kPageVideo = 3,
    kPageMachine = 4,
    kPagePlayerSetup = 5,
    kPageKeyboard = 6,
    kPageJoystick = 7,
    kPageHotkeys = 8,
    kPagePhoto = 9,
    kPageSound = 10,
    kPageLeaving = 20,    // the page shown is being left through its back link
    kPageNextFrame = 30,  // photo maker: step the game by one frame
};

// The value being chosen for the selected key or joystick item.
extern uint8_t edit_key;

// Names of the virtual-key codes (at most 7 characters; empty for unnamed codes).
extern const char (&key_names)[256][8];
// Names of the joystick inputs: stick directions 0-3, buttons 4-13, 14 none.
extern const char joy_input_names[15][15];
// Sets of hotkey buttons (bit 0 A .. bit 3 D), each letter at its own column.
extern const char hotkey_combo_names[16][5];

// Draws and runs the current page (once per menu frame after the opening animation).
void menu_options_run();

void menu_page_main();
void menu_page_controls();
void menu_page_player_setup();
void menu_page_keyboard();
void menu_page_joystick();
void menu_page_hotkeys();
void menu_page_directories();
void menu_page_video();
void menu_page_machine();
void menu_page_sound();
void menu_page_photo();

// Pending action 3: saves the photo page's picture as a BMP file; clears menu_action.
void menu_save_photo();

// Gives back the backdrop colours that the photo page replaced by its key colour, in the banks
// that still hold it (a colour the game has written since stays), and forgets the replacement.
void photo_restore_backdrop();

// Reopens the sound output with the current sound_flags.
void menu_sound_restart();

// Shared by the pages: the title in the big font sliding from the y of the link that leads to
// the page. False while it slides (only the title is drawn; the first such frame enters the
// page); true once it stands at y 20.
bool options_page_title(const char* title, int x, int link_y);
// "SI" at x 450 or "NO" at x 454, on line y.
void options_yes_no(bool on, int y, uint16_t colour);
// The page's back link "REGRESR" (no slide).
void options_back_link(uint32_t target, int x = 412, int y = 240);
// A link that is unavailable: grey big text, no clicks.
void options_grey_link(const char* text, int x, int y);
// The step markers around a value: kStepLeft at left_x and kStepRight at right_x on line y.
void options_step_markers(int left_x, int right_x, int y, uint32_t left_item, uint32_t right_item);
// Text in the big font (two font sets stacked), transparent.
void options_draw_big(const char* text, int x, int y, uint16_t colour);
// Plain label in the small font, transparent.
void options_draw_label(const char* text, int x, int y, uint16_t colour);
// Step markers: the glyphs 0x10 (left of a value) and 0x11 (right of it).
extern const char kStepLeft[2];
extern const char kStepRight[2];
