#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::vector<std::string> split_components(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The entry of `dir` named `name`: exact spelling first, then any spelling.
std::optional<fs::path> find_in_directory(const fs::path& dir, const std::string& name) {
    std::error_code error;
    fs::path exact = dir / name;
    if (name == "." || name == "..") return exact;
    if (fs::exists(fs::symlink_status(exact, error))) return exact;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, error);
    if (error) return std::nullopt;
    std::optional<fs::path> best;
    for (const auto& entry : it) {
        std::string candidate = entry.path().filename().string();
        if (equal_ignoring_case(candidate, name)) {
            // Several spellings: take the first in name order, so the choice is stable.
            fs::path found = dir / candidate;
            if (!best || found.filename().string() < best->filename().string()) best = found;
        }
    }
    return best;
}

struct SplitPath {
    bool absolute = false;
    std::vector<std::string> parts;
};

std::optional<SplitPath> split_windows(std::string_view path) {
    auto host = path_from_windows(path);
    if (!host || host->empty()) return std::nullopt;
    SplitPath split;
    split.absolute = (*host)[0] == '/';
    split.parts = split_components(*host);
    return split;
}

fs::path start_of(const SplitPath& split) { return split.absolute ? fs::path("/") : fs::path(); }

bool is_write_mode(const char* mode) { return mode && (mode[0] == 'w' || mode[0] == 'a'); }

}  // namespace

std::optional<std::string> path_from_windows(std::string_view path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return std::nullopt;
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::optional<fs::path> path_resolve_existing(std::string_view path) {
    auto split = split_windows(path);
    if (!split) return std::nullopt;
    fs::path current = start_of(*split);
    if (split->parts.empty()) return split->absolute ? std::optional<fs::path>(current) : std::nullopt;
    for (const auto& part : split->parts) {
        auto next = find_in_directory(current, part);
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

std::optional<fs::path> path_resolve_for_create(std::string_view path) {
    auto split = split_windows(path);
    if (!split || split->parts.empty()) return std::nullopt;
    fs::path current = start_of(*split);
    for (size_t i = 0; i + 1 < split->parts.size(); ++i) {
        auto next = find_in_directory(current, split->parts[i]);
        if (!next) return std::nullopt;
        std::error_code error;
        if (!fs::is_directory(*next, error)) return std::nullopt;
        current = *next;
    }
    const std::string& last = split->parts.back();
    auto existing = find_in_directory(current, last);
    return existing ? *existing : current / last;
}

FILE* file_open(std::string_view path, const char* mode) {
    std::optional<fs::path> host =
        is_write_mode(mode) ? path_resolve_for_create(path) : path_resolve_existing(path);
    if (!host) return nullptr;
    std::error_code error;
    if (!is_write_mode(mode) && fs::is_directory(*host, error)) return nullptr;
    return std::fopen(host->c_str(), mode);
}

bool file_exists(std::string_view path) {
    auto host = path_resolve_existing(path);
    std::error_code error;
    return host && fs::is_regular_file(*host, error);
}

bool dir_create(std::string_view path) {
    std::string text(path);
    while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    if (text.empty()) return false;
    std::error_code error;
    if (auto existing = path_resolve_existing(text)) return fs::is_directory(*existing, error);
    auto host = path_resolve_for_create(text);
    if (!host) return false;
    fs::create_directory(*host, error);
    return fs::is_directory(*host, error);
}

bool file_delete(std::string_view path) {
    auto host = path_resolve_existing(path);
    std::error_code error;
    if (!host || !fs::is_regular_file(*host, error)) return false;
    return fs::remove(*host, error);
}

std::optional<int64_t> file_time(std::string_view path) {
    auto host = path_resolve_existing(path);
    std::error_code error;
    if (!host || !fs::is_regular_file(*host, error)) return std::nullopt;
    struct stat info {};
    if (::stat(host->c_str(), &info) != 0) return std::nullopt;
    return static_cast<int64_t>(info.st_mtime);
}

std::vector<std::string> dir_find(std::string_view dir, std::string_view pattern) {
    std::vector<std::string> names;
    fs::path host_dir;
    std::string dir_text(dir);
    while (!dir_text.empty() && (dir_text.back() == '\\' || dir_text.back() == '/')) dir_text.pop_back();
    if (dir_text.empty()) {
        host_dir = fs::path(".");
    } else {
        auto resolved = path_resolve_existing(dir_text);
        if (!resolved) return names;
        host_dir = *resolved;
    }
    std::error_code error;
    fs::directory_iterator it(host_dir, error);
    if (error) return names;
    std::string_view suffix;
    bool any = pattern == "*" || pattern == "*.*";
    if (!any && pattern.size() >= 2 && pattern[0] == '*' && pattern[1] == '.') suffix = pattern.substr(1);
    for (const auto& entry : it) {
        if (!entry.is_regular_file(error)) continue;
        std::string name = entry.path().filename().string();
        bool match = any;
        if (!match && !suffix.empty()) {
            match = name.size() > suffix.size() &&
                    equal_ignoring_case(std::string_view(name).substr(name.size() - suffix.size()), suffix);
        }
        if (!match && suffix.empty() && !any) match = equal_ignoring_case(name, pattern);
        if (match) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<uint8_t>> file_read_all(std::string_view path, size_t max_bytes) {
    FILE* file = file_open(path, "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) {
            ok = !std::ferror(file);
            break;
        }
        if (data.size() + got > max_bytes) {
            ok = false;
            break;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    std::fclose(file);
    if (!ok) return std::nullopt;
    return data;
}

SafeFileWriter::~SafeFileWriter() { abandon(); }

bool SafeFileWriter::open(std::string_view path, bool text) {
    abandon();
    auto host = path_resolve_for_create(path);
    if (!host) return false;
    target_ = *host;
    std::string pattern = target_.string() + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return false;
    temporary_ = name.data();
    file_ = fdopen(descriptor, text ? "w" : "wb");
    if (!file_) {
        ::close(descriptor);
        std::error_code error;
        fs::remove(temporary_, error);
        temporary_.clear();
        return false;
    }
    failed_ = false;
    return true;
}

bool SafeFileWriter::write(const void* data, size_t bytes) {
    if (!file_) return false;
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
    return !failed_;
}

bool SafeFileWriter::commit() {
    if (!file_) return false;
    bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_);
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    std::error_code error;
    if (ok) {
        // Keep the permissions an ordinary new file would get (mkstemp makes it private).
        mode_t mask = umask(0);
        umask(mask);
        fs::permissions(temporary_, static_cast<fs::perms>(0666 & ~mask), error);
        fs::rename(temporary_, target_, error);
        ok = !error;
    }
    if (!ok) fs::remove(temporary_, error);
    temporary_.clear();
    return ok;
}

void SafeFileWriter::abandon() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code error;
        fs::remove(temporary_, error);
        temporary_.clear();
    }
}

std::optional<std::string> file_name_component(std::string_view name) {
    size_t cut = name.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    if (last.find("..") != std::string_view::npos) return std::nullopt;
    for (unsigned char c : last) {
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    return std::string(last);
}
