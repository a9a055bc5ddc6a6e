// Front-end settings that saved data and the in-game keys read. They are defined here, below
// the front end that sets them: the configuration file holds the folders, the staged load sets
// game_sound_enabled.
#pragma once

#include <cstdint>

// Seven folders of up to 99 characters, Windows-style, each meant to end in a backslash; an
// empty one is the current directory.
struct PathSettings {
    char rom_path[100];
    char rom_path2[100];
    char image_path[100];
    char photo_path[100];
    char state_path[100];
    char record_path[100];
    char sound_path[100];
};
extern PathSettings path_settings;

// 1 when some part of the sound chip is on for the running game (set by the loader).
extern uint32_t game_sound_enabled;

// Applies the folder rule (common/folder_rule.h) to a setting in place: a backslash is appended
// when it lacks its final separator, taking the place of the last of 99 characters; an empty
// setting, or one of separators only, is the current directory and is left (or made) empty.
void path_ensure_backslash(char (&folder)[100]);
