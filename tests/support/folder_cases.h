// The folder rule as rows: a folder setting as the player typed it or as "kolvant.ini" holds it,
// the setting it becomes, and the host folder its files land in. Every place that takes a folder
// setting (the configuration file, the folders page, the ROM scan, the BIOS search, each writer
// of saved files) is checked against the same rows.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace folder_test {

struct FolderCase {
    std::string name;   // for the trace
    std::string given;  // the folder as typed or stored
    std::string held;   // the setting after the rule
    std::string host;   // where its files land: relative to the current directory ("" is the current
                        // directory itself) or absolute
};

// The rows. `absolute` is an absolute host folder (with '/', no final one) that the caller made
// and removes; the absolute rows name folders inside it. Nothing here names the filesystem's root:
// the separators-only rows are the current directory.
inline std::vector<FolderCase> folder_cases(const std::string& absolute) {
    std::string windows_absolute = absolute;
    std::replace(windows_absolute.begin(), windows_absolute.end(), '/', '\\');
    const std::string d98(98, 'd');
    return {
        {"lone backslash", "\\", "", ""},
        {"lone slash", "/", "", ""},
        {"two slashes", "//", "", ""},
        {"separators only", "\\/\\", "", ""},
        {"dot backslash", ".\\", ".\\", ""},
        {"dot slash", "./", "./", ""},
        {"no final separator", "KVDIR", "KVDIR\\", "KVDIR"},
        {"final backslash", "KVDIR\\", "KVDIR\\", "KVDIR"},
        {"final slash", "KVDIR/", "KVDIR/", "KVDIR"},
        {"nested, no final separator", "KVDIR\\SUB", "KVDIR\\SUB\\", "KVDIR/SUB"},
        {"98 characters", d98, d98 + "\\", d98},
        {"99 characters", d98 + "E", d98 + "\\", d98},
        {"99 characters and a backslash", d98 + "E\\", d98 + "\\", d98},
        {"absolute, backslashes", windows_absolute + "\\ABS\\", windows_absolute + "\\ABS\\",
         absolute + "/ABS"},
        {"absolute, no final separator", absolute + "/FWD", absolute + "/FWD\\", absolute + "/FWD"},
    };
}

}  // namespace folder_test
