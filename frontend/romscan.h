// The ROM folder scan: identifies every zip file in the two ROM folders and the current
// directory by a checksum of its first program ROM file and writes the result as the ROM
// cache of "kolvant.ini"; the cache lines, read back, mark the game list's records present.
#pragma once

#include <cstdint>
#include <string>

// The whole scan: backslashes appended to the ROM folders, the file rewritten, read again
// (which applies the fresh cache), the pending menu action cleared, the count logged.
void romscan_rescan();
// Rewrites the configuration file with the settings and a fresh ROM cache.
void romscan_scan_dirs();
// The set identifier of a zip file: the unsigned sum of the first 1024 bytes of its first
// program ROM file; 0 when the archive, the member or the read fails.
uint32_t romscan_set_id(const char* path);
// The set's name from its program ROM header followed by " (?)", at most 24 characters;
// empty when there is none (or the set uses the old naming scheme).
std::string romscan_name_from_header(const char* path);
// 1 when a regular file matches the path, else 0.
int romscan_file_exists(const char* path);
// Applies one ROM cache line (identifier text, zip file name, 68000 clock) to game_list.
void gamelist_apply_cache_line(const char* id_text, const char* zip_name, uint32_t clock);
