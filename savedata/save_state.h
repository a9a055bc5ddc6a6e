// Save states: one file per game and slot (1..8) in the save-state folder.
#pragma once

void state_save(int slot);
void state_load(int slot);
