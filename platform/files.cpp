#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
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

// The open(2) flags of an fopen() read mode.
int open_flags(const char* mode) { return std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY; }

void report_not_regular(std::string_view path) {
    file_report(FileReport{"could not write ", path, ": not a regular file", "No se pudo grabar ",
                           ": no es archivo"});
}

// A new file in the host directory `dir` (empty: the current one) under the first of
// name_of(first), name_of(first + 1), ... that nothing holds, created exclusively: O_EXCL
// refuses a name that any entry holds (a file, a folder, a FIFO, a link, even one naming
// nothing) and follows no link, so only a new file is ever opened, and a name taken meanwhile is
// skipped too. A name held in another spelling is skipped as well, as the readers would find
// that entry. At most 100000 numbers. The descriptor, or -1 with the failure reported.
struct ClaimedFile {
    int descriptor = -1;
    uint32_t number = 0;
    std::string host_path;
};
template <typename NameOf>
ClaimedFile claim_new_file(const fs::path& dir, uint32_t first, NameOf name_of) {
    constexpr uint32_t kMostNumbers = 100000;
    const auto lower = [](std::string text) {
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::set<std::string> spelt, folded;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, error)) {
        const std::string name = entry.path().filename().string();
        spelt.insert(name);
        folded.insert(lower(name));
    }
    std::string tried;
    int error_number = EEXIST;
    for (uint32_t k = 0; k < kMostNumbers; ++k) {
        const uint32_t number = first + k;
        const std::string name = name_of(number);
        tried = (dir / name).string();
        if (folded.count(lower(name)) && !spelt.count(name)) continue;
        const int descriptor =
            ::open(tried.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) return {descriptor, number, tried};
        error_number = errno;
        if (error_number != EEXIST) break;
    }
    file_report_write_failure(tried, error_number);
    return {};
}

// Writes every byte to a descriptor; 0, or the error number.
int write_whole(int descriptor, const uint8_t* data, size_t bytes) {
    for (size_t done = 0; done < bytes;) {
        const ssize_t put = ::write(descriptor, data + done, bytes - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return put < 0 ? errno : EIO;
        done += size_t(put);
    }
    return 0;
}

// The temporary for replacing `target`, in the target's directory: the target's name with
// ".tmpXXXXXX" after it, or a short name of its own when that would pass the directory's limit
// on a name's length (a long set name leaves no room for the suffix).
std::string temporary_pattern(const fs::path& target) {
    const fs::path dir = target.parent_path();
    long limit = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const std::string own = target.filename().string() + ".tmpXXXXXX";
    return (dir / (own.size() <= size_t(limit) ? own : std::string("kolvanta.tmpXXXXXX"))).string();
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
    if (mode == nullptr || is_write_mode(mode)) {
        errno = EINVAL;
        return nullptr;
    }
    const auto host = path_resolve_existing(path);
    return host ? file_open_host_regular(host->c_str(), mode) : nullptr;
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
    const std::string base = host->filename().string() + std::string(suffix);
    const ClaimedFile claimed = claim_new_file(host->parent_path(), 1, [&base](uint32_t number) {
        return number == 1 ? base : base + std::to_string(number);
    });
    if (claimed.descriptor < 0) {
        ::close(source);
        return std::nullopt;
    }
    const int copy = claimed.descriptor;
    const std::string& name = claimed.host_path;
    uint8_t chunk[65536];
    int error_number = 0;
    for (;;) {
        const ssize_t got = ::read(source, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error_number = errno;
            break;
        }
        error_number = write_whole(copy, chunk, size_t(got));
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

std::optional<NumberedFile> file_create_numbered(std::string_view folder, std::string_view stem,
                                                 std::string_view extension, uint32_t first) {
    const auto name_of = [&](uint32_t number) {
        return std::string(stem) + std::to_string(number) + std::string(extension);
    };
    // The folder as the first name finds it (each level matched as for any other file).
    const std::string first_name = std::string(folder) + name_of(first);
    const auto host = path_resolve_for_create(first_name);
    if (!host) {
        file_report_write_failure(shown_path(first_name), errno);
        return std::nullopt;
    }
    const ClaimedFile claimed = claim_new_file(host->parent_path(), first, name_of);
    if (claimed.descriptor < 0) return std::nullopt;
    NumberedFile made;
    made.file = stream_of(claimed.descriptor, "wb");
    made.number = claimed.number;
    made.host_path = claimed.host_path;
    if (!made.file) {
        file_report_write_failure(made.host_path, errno);
        ::unlink(made.host_path.c_str());
        return std::nullopt;
    }
    return made;
}

void file_discard_numbered(NumberedFile& made) {
    if (made.file) std::fclose(made.file);
    made.file = nullptr;
    if (!made.host_path.empty()) ::unlink(made.host_path.c_str());
}

std::optional<uint32_t> file_write_numbered(std::string_view folder, std::string_view stem,
                                            std::string_view extension, uint32_t first, const void* data,
                                            size_t bytes) {
    auto made = file_create_numbered(folder, stem, extension, first);
    if (!made) return std::nullopt;
    int error_number = 0;
    if (bytes && std::fwrite(data, 1, bytes, made->file) != bytes) error_number = errno ? errno : EIO;
    if (std::fflush(made->file) != 0 && error_number == 0) error_number = errno ? errno : EIO;
    const int closed = std::fclose(made->file);
    made->file = nullptr;
    if (closed != 0 && error_number == 0) error_number = errno ? errno : EIO;
    if (error_number == 0) return made->number;
    file_report_write_failure(made->host_path, error_number);
    file_discard_numbered(*made);
    return std::nullopt;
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
    failed_ = false;
    target_.clear();
    auto host = path_resolve_for_create(path);
    if (!host) {
        const int error_number = errno;
        target_ = shown_path(path);
        return fail(error_number);
    }
    target_ = *host;
    struct stat info {};
    if (::lstat(target_.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // Written through the link: the file at the end of its chain is replaced, the link
            // stays. A link to nothing, or to anything but a regular file, is left alone.
            char* real = ::realpath(target_.c_str(), nullptr);
            if (real == nullptr) {
                const int error_number = errno;
                if (error_number == ENOENT || error_number == ELOOP || error_number == ENOTDIR)
                    return refuse();
                return fail(error_number);
            }
            const fs::path named = real;
            std::free(real);
            if (::stat(named.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse();
            target_ = named;
        } else if (S_ISDIR(info.st_mode)) {
            return fail(EISDIR);
        } else if (!S_ISREG(info.st_mode)) {
            return refuse();
        }
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    std::string pattern = temporary_pattern(target_);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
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
    return true;
}

bool SafeFileWriter::refuse() {
    if (!reported_) report_not_regular(target_.string());
    reported_ = true;
    failed_ = true;
    return false;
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
    bool refused = false;
    if (ok) {
        // What took the name since it was opened is left alone as well.
        struct stat info {};
        refused = ::lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        ok = !refused;
    }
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
    if (refused) refuse();
    else if (!ok && error_number != 0) fail(error_number);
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
