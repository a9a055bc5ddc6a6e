// Save states: one file per game and slot (1..8) in the save-state folder.
#pragma once

#include <cstdint>

// The reserved word the state image stores right after video RAM (always 0; game start clears it).
extern uint32_t state_reserved_word;

void state_save(int slot);
void state_load(int slot);
