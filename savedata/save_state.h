// Save states: one file per game and slot (1..8) in the save-state folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "savedata/backup_ram.h"

// The reserved word the state image stores right after video RAM (always 0; game start clears it).
extern uint32_t state_reserved_word;

// The file: these 10 bytes, then the image packed as in backup_ram.h with save_state_mask.
// A file without them is of the older layout and all packed data.
inline constexpr char kSaveStateMagic[10] = {'K', 'V', 'T', 'S', 'T', 'A', 'T', 'E', '0', '7'};
extern const PackMask save_state_mask;

// The only image lengths a file may unpack to: the machine alone (either layout), or with the
// sound part in the current or the older layout.
inline constexpr size_t kStateImageMachineBytes = 216243;
inline constexpr size_t kStateImageBytes = 233128;
inline constexpr size_t kStateImageOlderBytes = 233108;

// Slot 1..8. Both are silent when the file cannot be written, read or used; success shows
// "STATE SALVADO." or "STATE LOADED..." on screen.
void state_save(int slot);
void state_load(int slot);

// state_path + game name + ".dat" + slot ("" when the game name cannot name a file).
std::string state_file_name(int slot);

// The flat machine image (216,243 bytes, or 233,128 with the sound part).
size_t state_build_image(std::vector<uint8_t>& image);

// The load as one transaction, for tests and fuzz targets. state_apply_image takes an unpacked
// image: it reads the whole image into a staging copy, checks every field against what the
// running set can hold, and only then restores the machine in one step. state_load_bytes takes
// a whole file's bytes (magic, packed image), unpacks them into a buffer of its own and applies
// the image. Both return false, with the machine, its memories and backup RAM untouched, for
// anything refused.
bool state_apply_image(const uint8_t* image, size_t length, bool current_layout);
bool state_load_bytes(const uint8_t* file, size_t length);
