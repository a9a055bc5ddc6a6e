// The one rule that turns a folder setting into the text a file name is put after. Every place
// that reads a folder setting (the configuration file, the folders page, the ROM scan, the BIOS
// search, every writer and reader of saved files) goes through it, so a folder means the same
// wherever it is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters a folder setting holds (its field has room for the terminator too).
inline constexpr size_t kFolderSettingChars = 99;

// The folder, made to end in its separator:
// - an empty folder, and one made of separators only ("\", "/"), is the current directory and
//   stays empty: a lone separator would name the filesystem's root;
// - a folder that ends in '\' or '/' is kept as it is ("ROMS\", ".\", "\SAVES\", "/home/x/");
// - any other gets a backslash, and one that already fills `limit` characters gives its last
//   character up for it, so that a file name is never glued onto the folder's last part.
// A folder longer than `limit` is first cut to it.
std::string folder_with_separator(std::string_view folder, size_t limit = kFolderSettingChars);
// The same for a setting's field, read up to its terminator or to the field's end.
std::string folder_with_separator(const char (&setting)[kFolderSettingChars + 1]);
