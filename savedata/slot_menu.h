// Save and load slot menus drawn over the frozen game.
#pragma once

#include <cstdint>

extern char slot_labels[8][28];
extern uint32_t slot_menu_cursor;  // 0..7 slots, 8 "REGRESR"
extern uint32_t slot_menu_entered;

// One frame of each menu: draws it and handles its keys.
void state_menu_save();
void state_menu_load();
// Closes an open menu as Escape does (volume given back when the menu muted it), for a caller
// that ends the game while a menu is open.
void state_menu_close();
// Fills one slot's label: the file's creation time, or "---".
void state_slot_label(int slot, char* out);
