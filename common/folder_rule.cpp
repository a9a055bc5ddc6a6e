/*
 * Makes a folder setting end in a separator. The array overload measures the field with strnlen,
 * so a field with no terminator stops at its end.
 */
#include "common/folder_rule.h"

#include <cstring>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string folder_with_separator(std::string_view folder, size_t limit) {
    if (limit == 0) return {};
    std::string held(folder.substr(0, limit));
    if (held.find_first_not_of("\\/") == std::string::npos) return {};
    if (is_separator(held.back())) return held;
    // With limit 3, "ABC" becomes "AB\".
    if (held.size() == limit) held.pop_back();
    held.push_back('\\');
    return held;
}

std::string folder_with_separator(const char (&setting)[kFolderSettingChars + 1]) {
    return folder_with_separator(std::string_view(setting, strnlen(setting, sizeof setting)));
}
