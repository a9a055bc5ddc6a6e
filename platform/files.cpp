#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <fcntl.h>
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

// The path shown in a report when no host path was found: the given one, translated.
std::string shown_path(std::string_view path) {
    auto host = path_from_windows(path);
    return host ? *host : std::string(path);
}

// open(2) that never waits on a FIFO (O_NONBLOCK) and keeps only a regular file: anything else
// is closed again with ENXIO, a name that holds no file's bytes. -1 on failure, errno set.
int open_regular(const char* host_path, int flags, mode_t permissions = 0666) {
    const int descriptor = ::open(host_path, flags | O_NONBLOCK | O_CLOEXEC, permissions);
    if (descriptor < 0) return -1;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        errno = ENXIO;
        return -1;
    }
    // A regular file never blocks; the flag is cleared so the stream behaves as fopen's.
    const int status = ::fcntl(descriptor, F_GETFL);
    if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
    return descriptor;
}

FILE* stream_of(int descriptor, const char* mode) {
    if (descriptor < 0) return nullptr;
    FILE* file = ::fdopen(descriptor, mode);
    if (!file) {
        const int error_number = errno;
        ::close(descriptor);
        errno = error_number;
    }
    return file;
}

// The open(2) flags of an fopen() mode.
int open_flags(const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    if (mode[0] == 'w') return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    if (mode[0] == 'a') return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    return update ? O_RDWR : O_RDONLY;
}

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
    if (!split || split->parts.empty()) {
        errno = ENOENT;
        return std::nullopt;
    }
    fs::path current = start_of(*split);
    for (size_t i = 0; i + 1 < split->parts.size(); ++i) {
        auto next = find_in_directory(current, split->parts[i]);
        if (!next) {
            errno = ENOENT;
            return std::nullopt;
        }
        std::error_code error;
        if (!fs::is_directory(*next, error)) {
            errno = ENOTDIR;
            return std::nullopt;
        }
        current = *next;
    }
    const std::string& last = split->parts.back();
    auto existing = find_in_directory(current, last);
    return existing ? *existing : current / last;
}

FILE* file_open_host_regular(const char* host_path, const char* mode) {
    if (host_path == nullptr || mode == nullptr || is_write_mode(mode)) return nullptr;
    return stream_of(open_regular(host_path, open_flags(mode)), mode);
}

FILE* file_open(std::string_view path, const char* mode) {
    if (mode == nullptr) return nullptr;
    if (!is_write_mode(mode)) {
        const auto host = path_resolve_existing(path);
        return host ? file_open_host_regular(host->c_str(), mode) : nullptr;
    }
    const auto host = path_resolve_for_create(path);
    if (!host) {
        file_report_write_failure(shown_path(path), errno);
        return nullptr;
    }
    // A FIFO of that name is refused rather than waited on.
    FILE* file = stream_of(open_regular(host->c_str(), open_flags(mode)), mode);
    if (!file) file_report_write_failure(host->string(), errno);
    return file;
}

bool file_exists(std::string_view path) {
    auto host = path_resolve_existing(path);
    std::error_code error;
    return host && fs::is_regular_file(*host, error);
}

bool dir_create(std::string_view path) {
    auto split = split_windows(path);
    if (!split || split->parts.empty()) return false;
    // Level by level: an existing directory of any spelling is taken, a missing one is made.
    fs::path current = start_of(*split);
    for (const auto& part : split->parts) {
        std::error_code error;
        auto next = find_in_directory(current, part);
        if (!next) {
            next = current / part;
            fs::create_directory(*next, error);  // made meanwhile by someone else: no error
        }
        if (!fs::is_directory(*next, error)) return false;
        current = *next;
    }
    return true;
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

std::optional<std::string> file_keep_copy(std::string_view path, std::string_view suffix) {
    const auto host = path_resolve_existing(path);
    const int source = host ? open_regular(host->c_str(), O_RDONLY) : -1;
    if (source < 0) {
        const int error_number = host ? errno : ENOENT;
        file_report_keep_failure(host ? host->string() : shown_path(path), error_number);
        return std::nullopt;
    }
    const std::string base = host->string() + std::string(suffix);
    std::string name;
    int copy = -1;
    for (int number = 1; copy < 0 && number < 100000; ++number) {
        name = number == 1 ? base : base + std::to_string(number);
        copy = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (copy < 0 && errno != EEXIST) break;
    }
    if (copy < 0) {
        file_report_write_failure(name, errno);
        ::close(source);
        return std::nullopt;
    }
    uint8_t chunk[65536];
    int error_number = 0;
    for (;;) {
        const ssize_t got = ::read(source, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error_number = errno;
            break;
        }
        for (ssize_t done = 0; done < got && error_number == 0;) {
            const ssize_t put = ::write(copy, chunk + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) error_number = put < 0 ? errno : EIO;
            else done += put;
        }
        if (error_number != 0) break;
    }
    ::close(source);
    if (::close(copy) != 0 && error_number == 0) error_number = errno;
    if (error_number != 0) {
        file_report_write_failure(name, error_number);
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return name;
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
    reported_ = false;
    target_.clear();
    auto host = path_resolve_for_create(path);
    if (!host) {
        const int error_number = errno;
        target_ = shown_path(path);
        return fail(error_number);
    }
    target_ = *host;
    std::string pattern = target_.string() + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = mkstemp(name.data());
    if (descriptor < 0) return fail(errno);
    temporary_ = name.data();
    file_ = fdopen(descriptor, text ? "w" : "wb");
    if (!file_) {
        const int error_number = errno;
        ::close(descriptor);
        std::error_code error;
        fs::remove(temporary_, error);
        temporary_.clear();
        return fail(error_number);
    }
    failed_ = false;
    return true;
}

bool SafeFileWriter::fail(int error_number) {
    if (!reported_) file_report_write_failure(target_.string(), error_number);
    reported_ = true;
    failed_ = true;
    return false;
}

bool SafeFileWriter::write(const void* data, size_t bytes) {
    if (!file_) return false;
    if (failed_) return false;
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) return fail(errno);
    return true;
}

bool SafeFileWriter::commit() {
    if (!file_) return false;
    int error_number = 0;
    if (!failed_ && (std::fflush(file_) != 0 || std::ferror(file_))) error_number = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && error_number == 0) error_number = errno;
    file_ = nullptr;
    bool ok = !failed_ && error_number == 0;
    std::error_code error;
    if (ok) {
        // Keep the permissions an ordinary new file would get (mkstemp makes it private).
        mode_t mask = umask(0);
        umask(mask);
        fs::permissions(temporary_, static_cast<fs::perms>(0666 & ~mask), error);
        fs::rename(temporary_, target_, error);
        ok = !error;
        if (error) error_number = error.value();
    }
    if (!ok) fs::remove(temporary_, error);
    temporary_.clear();
    if (!ok && error_number != 0) fail(error_number);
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

// ---- reports ---------------------------------------------------------------------------

FileReportHook file_report_hook = nullptr;

namespace {
int reports_quiet = 0;
}  // namespace

FileReportsQuiet::FileReportsQuiet() { ++reports_quiet; }
FileReportsQuiet::~FileReportsQuiet() { --reports_quiet; }

void file_report(const FileReport& report) {
    if (reports_quiet > 0) return;
    std::fprintf(stderr, "%s\n", file_report_line(report, std::string::npos).c_str());
    std::fflush(stderr);
    if (file_report_hook) file_report_hook(report);
}

void file_report(std::string_view before, std::string_view path, std::string_view after) {
    file_report(FileReport{before, path, after, {}, {}});
}

void file_report_write_failure(std::string_view path, int error_number) {
    const std::string after = std::string(": ") + std::strerror(error_number);
    const std::string log_after = ": " + file_failure_reason(error_number);
    file_report(FileReport{"could not write ", path, after, "No se pudo grabar ", log_after});
}

void file_report_keep_failure(std::string_view path, int error_number) {
    const std::string after = std::string(": ") + std::strerror(error_number);
    const std::string log_after = ": " + file_failure_reason(error_number);
    file_report(FileReport{"could not keep ", path, after, "No se pudo copiar ", log_after});
}

std::string file_failure_reason(int error_number) {
    switch (error_number) {
        case EROFS: return "solo lectura";
        case ENOSPC: return "disco lleno";
        case EDQUOT: return "cuota llena";
        case EFBIG: return "muy grande";
        case EACCES:
        case EPERM: return "sin permiso";
        case ENOTDIR: return "no es carpeta";
        case EISDIR: return "es carpeta";
        case ENOENT: return "no existe";
        case EEXIST: return "ya existe";
        case EIO: return "error de disco";
        case ENAMETOOLONG: return "nombre largo";
        case EMFILE:
        case ENFILE: return "muchos archivos";
        case EBUSY:
        case ETXTBSY: return "en uso";
        case ENXIO: return "no es archivo";
        default: return std::strerror(error_number);
    }
}

std::string file_report_line(const FileReport& report, size_t width) {
    const std::string_view prefix = "kolvanta: ", ellipsis = "...";
    const size_t fixed = prefix.size() + report.before.size() + report.after.size();
    std::string_view path = report.path;
    bool cut = false;
    if (fixed + path.size() > width) {
        const size_t room = width > fixed + ellipsis.size() ? width - fixed - ellipsis.size() : 0;
        path = path.substr(path.size() - std::min(room, path.size()));
        cut = true;
    }
    std::string line;
    line.append(prefix).append(report.before);
    if (cut) line.append(ellipsis);
    line.append(path).append(report.after);
    if (line.size() > width) line.resize(width);
    return line;
}

std::string file_report_log_line(const FileReport& report, size_t width) {
    if (report.log_before.empty() && report.log_after.empty()) return file_report_line(report, width);
    const std::string_view ellipsis = "...";
    constexpr size_t kShortestName = 10;
    std::string_view name = report.path;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    const size_t fixed = report.log_before.size() + report.log_after.size();
    std::string line(report.log_before);
    if (fixed + name.size() > width && name.size() > kShortestName) {
        const size_t room = width > fixed + kShortestName ? width - fixed : kShortestName;
        line.append(ellipsis).append(name.substr(name.size() - (room - ellipsis.size())));
    } else {
        line.append(name);
    }
    line.append(report.log_after);
    if (line.size() > width) line.resize(width);
    return line;
}
