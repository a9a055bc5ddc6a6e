// The front end's folder settings and sound switch, which the saved data reads, and the rule
// that makes a folder setting end in a backslash.
#include <cstring>

#include "savedata/frontend_links.h"

// The seven folders, Windows-style, each ending in a backslash (start values).
PathSettings path_settings = {"ROMS\\",    "D:\\",      "IMAGENES\\", "FOTOS\\",
                              "ESTADOS\\", "RECORDS\\", "SONIDOS\\"};

uint32_t game_sound_enabled = 1;

// An empty setting stays empty: it names the current directory; so does a lone backslash,
// which would name the root of the filesystem. A setting that fills the field keeps the
// backslash anyway: its last character gives way to it, so a file name is never glued onto the
// folder's last part.
void path_ensure_backslash(char (&folder)[100]) {
    const size_t n = strnlen(folder, sizeof folder);
    if (n == sizeof folder) folder[n - 1] = 0;  // an unterminated setting is cut
    const size_t len = strnlen(folder, sizeof folder);
    // A lone backslash (typed on the folders page, or what earlier builds stored for an emptied
    // folder) is the current directory too, as "kolvant.ini" reads it back.
    if (len == 1 && folder[0] == '\\') folder[0] = 0;
    if (folder[0] == 0 || folder[len - 1] == '\\') return;
    const size_t at = len + 1 < sizeof folder ? len : len - 1;
    folder[at] = '\\';
    folder[at + 1] = 0;
}
