// The configuration file "kolvant.ini" in the current directory: the seven folders, the
// machine settings, the video and sound options, the controls, and the ROM cache.
//
// The file is line-oriented and forgiving: a key is a piece of text anywhere in a line of its
// section, numbers follow the first colon of the line, and lines holding no key are ignored.
#pragma once

#include <cstdio>

inline constexpr const char* kIniFileName = "kolvant.ini";

// Reads the file; 1 when it was read, 0 when it could not be opened (nothing changed).
// Resets the game list's found states and slots and applies the ROM cache lines.
int ini_read();
// Writes the four settings sections (folders, machine, video/audio, controls) to an open file.
void ini_write_settings(std::FILE* file);
// Rewrites the whole file (settings, "/*ROMS*/" and a cache line per game-list record).
// Written under a temporary name and renamed, so a failed write leaves the old file; a file
// that cannot be written is skipped silently.
void ini_write_all();
