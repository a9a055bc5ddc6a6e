// The folder rule as rows: a folder setting as the player typed it or as "kolvant.ini" holds it,
// the setting it becomes, and the host folder its files land in. Every place that takes a folder
// setting (the configuration file, the folders page, the ROM scan, the BIOS search, each writer
// of saved files) is checked against the same rows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_rule.h"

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

// Whether the host folder `folder` names (from the current directory, '\' read as '/') is
// `scratch` or lies inside it. A drive-letter folder names nothing on this host: it sends no file
// anywhere.
inline bool host_folder_inside(std::string folder, const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    if (folder.size() >= 2 && folder[1] == ':') return true;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const fs::path named = fs::path(folder).is_absolute() ? fs::path(folder) : fs::current_path() / folder;
    const fs::path inside = fs::weakly_canonical(named).lexically_relative(fs::weakly_canonical(scratch));
    return !inside.empty() && *inside.begin() != "..";
}

// Where a setting sends its files, checked before any writer runs: the setting as held and as
// the folder rule makes it for a file name must both stay inside `scratch`. A case stops on a
// failure here (ASSERT_TRUE), so that a broken rule can never make the writers after it put
// files outside the test's folder, such as into the filesystem's root.
inline ::testing::AssertionResult lands_inside(const char (&setting)[kFolderSettingChars + 1],
                                               const std::filesystem::path& scratch) {
    for (const std::string& folder : {std::string(setting), folder_with_separator(setting)}) {
        if (!host_folder_inside(folder, scratch))
            return ::testing::AssertionFailure() << "the setting \"" << setting << "\" sends files to \""
                                                 << folder << "\", outside " << scratch;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace folder_test
