// Save states: one file per game and slot (1..8) in the save-state folder.
#pragma once

#include <cstdint>

// The reserved word the state image stores right after video RAM (always 0; game start clears it).
extern uint32_t state_reserved_word;

#include <cstddef>
#include <vector>

// Slot 1..8. Both are silent when the file cannot be written or read; success shows
// "STATE SALVADO." or "STATE LOADED..." on screen.
void state_save(int slot);
void state_load(int slot);

// The flat machine image (216,243 bytes, or 233,128 with the sound part) and its restoration;
// exposed for tests. state_apply_image returns false for an image too short to hold the machine.
size_t state_build_image(std::vector<uint8_t>& image);
bool state_apply_image(const std::vector<uint8_t>& image, bool current_layout);
