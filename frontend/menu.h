// The full-screen menu: its state, one menu frame per main-loop pass while no game runs, and
// the pending actions (rescan, staged load, photo, one emulated frame for the photo page).
#pragma once

#include <cstdint>

struct MenuState {
    int32_t intro_count;             // frames left of the opening animation (190 at start)
    int32_t previewed_game;          // game-list index whose preview is loaded, -1 none
    int32_t selected_game;           // -1 none
    int32_t button_drawn_state[3];   // JUGAR, DETECT, SALIR: 0 normal, 1 pressed, 2 greyed; -1 forces drawing
    uint16_t saved_backdrop_bank0;   // colour 4095 of each palette bank as the photo page saved it
    uint16_t saved_backdrop_bank1;
    uint8_t panels_shaded;
    uint32_t pressed_button;         // 0 none, 1 JUGAR, 2 DETECT, 3 SALIR
    uint32_t button_clicked[4];
    uint32_t menu_busy;
    uint32_t photo_backdrop_switch;
    uint32_t options_page;
    uint32_t selected_item;
    uint32_t slide_counter;
    uint32_t click_state;            // 0 up, 1 held, 2 just released
    uint32_t page_entered;
    uint32_t preview_loaded;
    uint32_t photo_refresh;
    uint32_t intro_done;
    uint32_t game_list_found;
    uint32_t game_list_builtin;
    uint32_t game_list_extra;
    int32_t list_top;
    uint32_t load_stage;
    uint32_t menu_action;            // 0 none, 1 rescan, 2 staged load, 3 save photo, 4 one emulated frame
};

extern MenuState menu_state;
extern uint32_t quit_requested;  // set by the menu's exit; the main loop then closes the window

// One frame of the menu.
void menu_frame();
// Start values of the menu state (start-up and tests).
void menu_reset_state();
// The menu's exit: writes the configuration file and sets quit_requested.
void menu_exit();
