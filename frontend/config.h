// The configuration file "kolvant.ini" in the current directory: the seven folders, the
// machine settings, the video and sound options, the controls, and the ROM cache.
//
// The file is line-oriented and forgiving: a key is a piece of text anywhere in a line of its
// section, numbers follow the first colon of the line, and lines holding no key are ignored.
// "/*RUTAS*/" holds the seven folders, one line each, the current directory as ".\"; the ROM
// cache after "/*ROMS*/" one line per set: "<id>,<zip name>" or "<id>,<zip name>,<68000 clock>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr const char* kIniFileName = "kolvant.ini";

// Reads the file; 1 when it was read, 0 when it could not be opened (nothing changed).
// Resets the game list's found states and slots and applies the ROM cache lines.
int ini_read();
// Writes the four settings sections (folders, machine, video/audio, controls) to an open file.
void ini_write_settings(std::FILE* file);
// One line of the ROM cache: the set identifier, the zip file's name (no folder) and the game's
// 68000 clock in Hz (0: the default timing, written without the third field).
struct RomCacheLine {
    uint32_t id;
    std::string zip_name;
    uint32_t cpu_clock;
};
// The one writer of the whole file: the settings, "/*ROMS*/" and the given cache lines in order.
// Written under a temporary name and renamed, so a failed write leaves the old file; a file
// that cannot be written is reported by the file layer (standard error and the menu's log).
void ini_write_file(const std::vector<RomCacheLine>& cache);
// Rewrites the whole file with a cache line per game-list record, then the kept lines of sets
// the list does not know whose file was missing (game_list_absent).
void ini_write_all();
