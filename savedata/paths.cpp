#include <cstring>

#include "savedata/frontend_links.h"

void path_ensure_backslash(char (&folder)[100]) {
    const size_t n = strnlen(folder, sizeof folder);
    if (n == sizeof folder) folder[n - 1] = 0;  // an unterminated setting is cut
    const size_t len = strnlen(folder, sizeof folder);
    if ((len == 0 || folder[len - 1] != '\\') && len + 1 < sizeof folder) {
        folder[len] = '\\';
        folder[len + 1] = 0;
    }
}
