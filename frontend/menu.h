// The full-screen menu: its state, one menu frame per main-loop pass while no game runs, and
// the pending actions (rescan, staged load, photo, one emulated frame for the photo page).
#pragma once

#include <cstdint>

struct MenuState {
    int32_t intro_count;            // frames left of the opening animation (190 at start)
    int32_t previewed_game;         // game-list index whose preview is loaded, -1 none
    int32_t selected_game;          // -1 none
    int32_t button_drawn_state[3];  // JUGAR, DETECT, SALIR: 0 normal, 1 pressed, 2 greyed; -1 forces drawing
    uint16_t saved_backdrop_bank0;  // colour 4095 of each palette bank as the photo page saved it
    uint16_t saved_backdrop_bank1;
    uint8_t backdrop_replaced;  // bit b: the photo page put its key colour over bank b's backdrop
    uint8_t panels_shaded;
    uint32_t pressed_button;  // 0 none, 1 JUGAR, 2 DETECT, 3 SALIR
    uint32_t button_clicked[4];
    uint32_t menu_busy;
    uint32_t photo_backdrop_switch;
    uint32_t options_page;
    uint32_t selected_item;
    uint32_t slide_counter;
    uint32_t click_state;  // 0 up, 1 held, 2 just released
    uint32_t page_entered;
    uint32_t preview_loaded;
    uint32_t photo_refresh;
    uint32_t intro_done;
    uint32_t game_list_found;
    uint32_t game_list_builtin;
    uint32_t game_list_extra;
    int32_t list_top;
    uint32_t load_stage;
    uint32_t menu_action;  // 0 none, 1 rescan, 2 staged load, 3 save photo, 4 one emulated frame
};

extern MenuState menu_state;
extern uint32_t quit_requested;  // set by the menu's exit; the main loop then closes the window
extern char menu_text[512];      // formatted texts of the menu (paths of the staged load)
// The identifier of the game started from the list (its record's id).
extern uint32_t current_game_id;

// The running machine as the menu drives it: the last stage of the staged load starts the
// loaded set, and the photo page runs one emulated frame. The machine (app/) sits above the
// menu and installs both at start-up (app_static_init); until then they are null.
struct MenuMachine {
    int (*start_game)();  // game start of the loaded set; returns 1
    void (*run_frame)();  // one pass of the emulation
};
extern MenuMachine menu_machine;

// Button hot areas (exclusive bounds) and the menu's keys.
constexpr int kButtonTop = 290, kButtonBottom = 310;
constexpr int kButtonLeft[3] = {254, 392, 530};
constexpr int kButtonWidth = 80;
constexpr uint8_t kMenuKeyEnter = 0x0D, kMenuKeySpace = 0x20, kMenuKeyTab = 0x09, kMenuKeyEscape = 0x1B;

// One frame of the menu: opening animation and log hold, at most one step of the pending
// action, button hit test, drawing and presenting, then the buttons and keys.
void menu_frame();
// Updates pressed_button and button_clicked from click_state and the mouse position.
void menu_hit_test_buttons();
// One stage of the staged game load (load_stage 6 down to 1); 1 only when stage 1 started the
// game. A failure clears menu_action, which abandons the load.
int menu_load_step();
// Draws the whole 640x480 menu picture into the work buffer (given intro_count).
void menu_draw_screen(int32_t intro_count);
// Redraws the games caption "JUEGOS (found/total)" into the background picture.
void menu_draw_games_caption();
// Pending action 3: saves the photo-maker page's picture; clears menu_action.
void menu_save_photo();
// Start values of the menu state (start-up and tests).
void menu_reset_state();
// The menu's exit: writes the configuration file and sets quit_requested.
void menu_exit();
