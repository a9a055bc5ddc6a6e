// The front end's folder settings and sound switch, which the saved data reads, and the folder
// rule applied to a setting in place.
#include <cstring>
#include <string>

#include "common/folder_rule.h"
#include "savedata/frontend_links.h"

// The seven folders, Windows-style, each ending in a backslash (start values).
PathSettings path_settings = {"ROMS\\",    "D:\\",      "IMAGENES\\", "FOTOS\\",
                              "ESTADOS\\", "RECORDS\\", "SONIDOS\\"};

uint32_t game_sound_enabled = 1;

// The folder rule applied to the setting in place (an unterminated setting is cut to its 99
// characters first).
void path_ensure_backslash(char (&folder)[100]) {
    const std::string held = folder_with_separator(folder);
    std::memcpy(folder, held.c_str(), held.size() + 1);
}
