#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

const FileSystemCalls kSystemFileCalls = {
    [](const char* dir) { return ::pathconf(dir, _PC_NAME_MAX); },
    [](const char* from, const char* to) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    },
    [](const char* from, const char* to) { return ::link(from, to); },
    [](int descriptor, void* buffer, size_t bytes) { return ::read(descriptor, buffer, bytes); },
};
FileSystemCalls file_system_calls = kSystemFileCalls;

namespace {

// Names are compared without regard to case by folding each byte alone (ASCII letters).
char fold(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = fold(c);
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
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

// The entry names of host directory `dir` (empty: the current one), as spelt and folded.
struct DirectoryNames {
    std::set<std::string> spelt, folded;
    // True when another entry holds `name` in another spelling: the readers would find that one.
    bool held_in_another_spelling(const std::string& name) const {
        return folded.count(::folded(name)) != 0 && spelt.count(name) == 0;
    }
};
DirectoryNames names_in(const fs::path& dir) {
    DirectoryNames names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, error)) {
        const std::string name = entry.path().filename().string();
        names.spelt.insert(name);
        names.folded.insert(folded(name));
    }
    return names;
}

// Claims the first of name_of(first), name_of(first + 1), ... in host directory `dir` that
// nothing holds: claim(host path) takes the name without ever replacing an entry (an exclusive
// create, a rename that refuses a taken name) and returns 0, EEXIST when the name is taken
// (meanwhile, too: the next number is tried), or another error number, which ends the search.
// A name held in another spelling is skipped as well. A name refused as too long is tried again
// when shorten(number, refused name) gives that number a shorter one. At most kMostNumbers numbers. The
// number and host path claimed, or nullopt with the failure reported.
constexpr uint32_t kMostNumbers = 100000;
struct ClaimedName {
    uint32_t number = 0;
    std::string host_path;
};
template <typename NameOf, typename Claim, typename Shorten>
std::optional<ClaimedName> claim_free_name(const fs::path& dir, uint32_t first, NameOf name_of, Claim claim,
                                           Shorten shorten) {
    const DirectoryNames names = names_in(dir);
    std::string tried;
    int error_number = EEXIST;
    for (uint32_t k = 0; k < kMostNumbers;) {
        const uint32_t number = first + k;
        const std::string name = name_of(number);
        tried = (dir / name).string();
        error_number = names.held_in_another_spelling(name) ? EEXIST : claim(tried);
        if (error_number == 0) return ClaimedName{number, tried};
        if (error_number == ENAMETOOLONG && shorten(number, name)) continue;
        if (error_number != EEXIST) break;
        ++k;
    }
    file_report_failure(FileFailure::Write, tried, error_number);
    return std::nullopt;
}
constexpr auto kNoShorterName = [](uint32_t, const std::string&) { return false; };

// A new file claimed as above by creating it exclusively: O_EXCL refuses a name that any entry
// holds (a file, a folder, a FIFO, a link, even one naming nothing) and follows no link, so only
// a new file is ever opened. The descriptor, or -1 with the failure reported.
struct ClaimedFile {
    int descriptor = -1;
    uint32_t number = 0;
    std::string host_path;
};
template <typename NameOf, typename Shorten>
ClaimedFile claim_new_file(const fs::path& dir, uint32_t first, NameOf name_of, Shorten shorten,
                           mode_t permissions = 0666) {
    int descriptor = -1;
    const auto claimed = claim_free_name(
        dir, first, name_of,
        [&](const std::string& path) {
            descriptor =
                ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
            return descriptor >= 0 ? 0 : errno;
        },
        shorten);
    if (!claimed) return {};
    return {descriptor, claimed->number, claimed->host_path};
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

// The longest name that host directory `dir` reports it takes. Some report more than they take
// (vfat and exfat: 1,530 bytes, though no name over 255 characters): a name refused as too long is
// then tried again shorter, as no Linux name is longer than NAME_MAX bytes.
size_t name_limit(const fs::path& dir) {
    const long limit = file_system_calls.name_max(dir.empty() ? "." : dir.c_str());
    return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

// The temporary for replacing `target`, in the target's directory: the target's name with
// ".tmpXXXXXX" after it, or a short name of its own when that would pass the directory's limit
// on a name's length (a long set name leaves no room for the suffix) or was refused as too long.
constexpr std::string_view kShortTemporary = "kolvanta.tmpXXXXXX";
std::string temporary_pattern(const fs::path& target, bool short_one) {
    const fs::path dir = target.parent_path();
    const std::string own = target.filename().string() + ".tmpXXXXXX";
    return (dir / (!short_one && own.size() <= name_limit(dir) ? own : std::string(kShortTemporary)))
        .string();
}

// The numbers a kept copy takes: the first is name + suffix, the others name + suffix + number.
constexpr uint32_t kFirstKept = 1, kLastKept = kFirstKept + kMostNumbers - 1;

// The name of kept copy `number` of file `name`: name + suffix, then name + suffix + "2", "3",
// ... Where that passes `limit`, the name's stem (before its last extension) gives up its end,
// never part of a character, to make room, so a copy of a long name still fits beside it.
std::string kept_name(const std::string& name, std::string_view suffix, uint32_t number, size_t limit) {
    const std::string tail =
        std::string(suffix) + (number == kFirstKept ? std::string() : std::to_string(number));
    if (name.size() + tail.size() <= limit) return name + tail;
    const size_t over = name.size() + tail.size() - limit;
    const size_t dot = name.rfind('.');
    const size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
    if (over >= stem) return name + tail;  // no room even so: the create tells it
    size_t cut = stem - over;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // UTF-8 continuation
    if (cut == 0) return name + tail;
    return name.substr(0, cut) + name.substr(stem) + tail;
}

// The limits a kept copy's name is cut to in a folder reporting `limit`: that one, and NAME_MAX
// where the folder reports more than it takes.
std::vector<size_t> kept_name_limits(size_t limit) {
    if (limit > NAME_MAX) return {limit, size_t(NAME_MAX)};
    return {limit};
}

// Which kept copy of `name` an entry of its folder is: the number whose kept_name() it is under
// one of the folder's limits, or 0.
uint32_t kept_number(const std::string& entry, const std::string& name, std::string_view suffix,
                     const std::vector<size_t>& limits) {
    size_t digits = entry.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(entry[digits - 1]))) --digits;
    uint32_t number = kFirstKept;
    if (digits < entry.size()) {
        if (entry.size() - digits > 6) return 0;
        number = uint32_t(std::stoul(entry.substr(digits)));
        if (number <= kFirstKept || number > kLastKept) return 0;
    }
    for (const size_t limit : limits)
        if (kept_name(name, suffix, number, limit) == entry) return number;
    return 0;
}

// Whether the descriptors' files hold the same bytes, both read from their start; at most
// `bytes` are compared (both files are that long).
bool same_bytes(int a, int b, uint64_t bytes) {
    uint8_t left[65536], right[65536];
    for (uint64_t at = 0; at < bytes;) {
        const size_t want = size_t(std::min<uint64_t>(sizeof left, bytes - at));
        const ssize_t got_left = ::pread(a, left, want, off_t(at));
        const ssize_t got_right = ::pread(b, right, want, off_t(at));
        if (got_left <= 0 || got_left != got_right || std::memcmp(left, right, size_t(got_left)) != 0)
            return false;
        at += uint64_t(got_left);
    }
    return true;
}

// Whether a plain open for writing of regular file `host` would be allowed, asked without opening
// it (a file watcher sees nothing): permission bits, access list, a read-only file system and an
// immutable file answer as for the open, under this process's effective rights. 0, or the error
// number the open would give.
int writable(const fs::path& host) {
    return ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// What stands at the name a writer is about to replace (links already followed): 0 with
// `exists` false for nothing, 0 with `exists` true and `info` filled for a regular file that may
// be written; ENXIO for anything but a regular file; otherwise the error that looking or a
// plain open for writing gives.
int replaceable(const fs::path& target, bool& exists, struct stat& info) {
    exists = false;
    if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return ENXIO;
    exists = true;
    return writable(target);
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Narrows the owning group's rights in access list `list` to those every other user has.
void narrow_group_rights(acl_t list) {
    acl_permset_t group = nullptr, others = nullptr;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(list, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t rights;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &rights) != 0) continue;
        if (tag == ACL_GROUP_OBJ) group = rights;
        if (tag == ACL_OTHER) others = rights;
    }
    if (group == nullptr || others == nullptr) return;
    for (const acl_perm_t right : {ACL_READ, ACL_WRITE, ACL_EXECUTE})
        if (::acl_get_perm(others, right) != 1) ::acl_delete_perm(group, right);
}

// Gives the new file of `descriptor` what the player set on the regular file `old_path` (`old`
// its status): its owner and group where this process may set them (a user cannot give a file
// away, but may set a group it belongs to), its access list exactly (a list that is only the
// permission bits removes any other, such as one a folder's default list gave), then the
// permission bits `mode`. Where the old group cannot be set, the new file's group, another one,
// gets only the rights every other user had: its members had no more. The bits come last: a
// change of owner clears the set-id bits.
void carry_access(int descriptor, const char* old_path, const struct stat& old, mode_t mode) {
    const bool group_kept =
        ::fchown(descriptor, old.st_uid, old.st_gid) == 0 || ::fchown(descriptor, uid_t(-1), old.st_gid) == 0;
    bool listed = false;  // entries beyond the permission bits (whose group bits are then the mask)
    if (acl_t list = ::acl_get_file(old_path, ACL_TYPE_ACCESS)) {  // none where unsupported
        listed = ::acl_equiv_mode(list, nullptr) == 1;
        if (!group_kept) narrow_group_rights(list);
        ::acl_set_fd(descriptor, list);
        ::acl_free(list);
    }
    if (!group_kept && !listed) mode = (mode & ~mode_t(070)) | (mode & (mode << 3) & 070);
    ::fchmod(descriptor, mode);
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
    if (!split || split->parts.empty()) {
        errno = ENOENT;
        return false;
    }
    // Level by level: an existing directory of any spelling is taken, a missing one is made.
    fs::path current = start_of(*split);
    for (const auto& part : split->parts) {
        std::error_code error;
        auto next = find_in_directory(current, part);
        if (!next) {
            next = current / part;
            // Made meanwhile by someone else: no error.
            if (::mkdir(next->c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
        struct stat info {};
        if (::stat(next->c_str(), &info) != 0) return false;
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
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

std::optional<KeptFile> file_keep_copy(std::string_view path, std::string_view suffix,
                                       uint64_t largest_copy) {
    const auto host = path_resolve_existing(path);
    const int source = host ? open_regular(host->c_str(), O_RDONLY) : -1;
    struct stat info {};
    if (source < 0 || ::fstat(source, &info) != 0) {
        const int error_number = host ? errno : ENOENT;
        if (source >= 0) ::close(source);
        file_report_failure(FileFailure::Keep, host ? host->string() : shown_path(path), error_number);
        return std::nullopt;
    }
    const fs::path dir = host->parent_path();
    const std::string name = host->filename().string();
    const std::vector<size_t> limits = kept_name_limits(name_limit(dir));
    size_t limit = limits.front();
    const auto name_of = [&](uint32_t number) { return kept_name(name, suffix, number, limit); };
    // A kept name refused as too long, whatever limit the folder reported: cut shorter.
    const auto shorten = [&](uint32_t number, const std::string& refused) {
        limit = std::min(refused.size() - 1, size_t(NAME_MAX));
        return name_of(number).size() < refused.size();
    };
    const uint64_t bytes = uint64_t(info.st_size);

    if (bytes > largest_copy) {
        // Too large to copy: the file itself becomes the kept one, moved to the first free name
        // (never over another entry). A link is not moved (what it names would stay in place),
        // nor a file this process may not write: a move would let the save replace it.
        struct stat held {};
        ::close(source);
        if (::lstat(host->c_str(), &held) != 0 || !S_ISREG(held.st_mode)) {
            file_report_failure(FileFailure::Keep, host->string(), EFBIG);
            return std::nullopt;
        }
        if (const int refused = writable(*host)) {
            file_report_failure(FileFailure::Keep, host->string(), refused);
            return std::nullopt;
        }
        const char* from = host->c_str();
        const auto moved = claim_free_name(
            dir, kFirstKept, name_of,
            [&](const std::string& to) {
                if (file_system_calls.rename_noreplace(from, to.c_str()) == 0) return 0;
                if (errno != EINVAL && errno != ENOSYS) return errno;
                // No no-replace rename on this file system: a second name, then the first one gone.
                if (file_system_calls.link(from, to.c_str()) == 0) {
                    ::unlink(from);
                    return 0;
                }
                if (errno == EEXIST || errno == ENAMETOOLONG) return errno;
                // Nor hard links: the free name is claimed by an exclusive create, then the file is
                // renamed onto that empty file of its own.
                const int claimed =
                    ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (claimed < 0) return errno;
                ::close(claimed);
                if (::rename(from, to.c_str()) == 0) return 0;
                const int error_number = errno;
                ::unlink(to.c_str());
                return error_number;
            },
            shorten);
        if (!moved) return std::nullopt;
        return KeptFile{moved->host_path, KeptFile::How::Moved};
    }

    // A kept copy of the same bytes already there (the first in number order) is not made again.
    std::optional<std::pair<uint32_t, std::string>> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir.empty() ? fs::path(".") : dir, error)) {
        const std::string entry_name = entry.path().filename().string();
        const uint32_t number = kept_number(entry_name, name, suffix, limits);
        struct stat kept {};
        if (number == 0 || (found && found->first < number)) continue;
        if (::lstat(entry.path().c_str(), &kept) != 0 || !S_ISREG(kept.st_mode) ||
            kept.st_size != info.st_size)
            continue;
        const int other = open_regular(entry.path().c_str(), O_RDONLY);
        if (other < 0) continue;
        if (same_bytes(source, other, bytes)) found.emplace(number, (dir / entry_name).string());
        ::close(other);
    }
    if (found) {
        ::close(source);
        return KeptFile{found->second, KeptFile::How::AlreadyKept};
    }

    const ClaimedFile claimed = claim_new_file(dir, kFirstKept, name_of, shorten, 0600);
    if (claimed.descriptor < 0) {
        ::close(source);
        return std::nullopt;
    }
    const int copy = claimed.descriptor;
    // The copy is its owner's to read and write, and otherwise gives no more than the file did.
    carry_access(copy, host->c_str(), info, ((info.st_mode & 0777) | 0600) & ~current_umask());
    uint8_t chunk[65536];
    int error_number = 0;
    for (uint64_t copied = 0;;) {
        const ssize_t got = file_system_calls.read(source, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error_number = errno;
            break;
        }
        copied += uint64_t(got);
        if (copied > largest_copy) {
            error_number = EFBIG;  // grew past the bound while being copied
            break;
        }
        error_number = write_whole(copy, chunk, size_t(got));
        if (error_number != 0) break;
    }
    ::close(source);
    if (::close(copy) != 0 && error_number == 0) error_number = errno;
    if (error_number != 0) {
        file_report_failure(FileFailure::Write, claimed.host_path, error_number);
        ::unlink(claimed.host_path.c_str());
        return std::nullopt;
    }
    return KeptFile{claimed.host_path, KeptFile::How::Copied};
}

std::optional<NumberedFile> file_create_numbered(std::string_view folder, std::string_view stem,
                                                 std::string_view extension, uint32_t first) {
    const auto name_of = [&](uint32_t number) {
        return std::string(stem) + std::to_string(number) + std::string(extension);
    };
    const std::string first_name = std::string(folder) + name_of(first);
    if (!folder.empty() && !dir_create(folder)) {
        file_report_failure(FileFailure::Write, shown_path(first_name), errno);
        return std::nullopt;
    }
    // The folder as the first name finds it (each level matched as for any other file).
    const auto host = path_resolve_for_create(first_name);
    if (!host) {
        file_report_failure(FileFailure::Write, shown_path(first_name), errno);
        return std::nullopt;
    }
    const ClaimedFile claimed = claim_new_file(host->parent_path(), first, name_of, kNoShorterName);
    if (claimed.descriptor < 0) return std::nullopt;
    NumberedFile made;
    made.file = stream_of(claimed.descriptor, "wb");
    made.number = claimed.number;
    made.host_path = claimed.host_path;
    if (!made.file) {
        file_report_failure(FileFailure::Write, made.host_path, errno);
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
    file_report_failure(FileFailure::Write, made->host_path, error_number);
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

bool SafeFileWriter::open(std::string_view path, bool text, std::string_view folder) {
    abandon();
    reported_ = false;
    failed_ = false;
    access_from_.clear();
    target_ = named_ = shown_path(path);
    if (!folder.empty() && !dir_create(folder)) return fail(errno);
    auto host = path_resolve_for_create(path);
    if (!host) return fail(errno);
    target_ = *host;
    named_ = *host;
    struct stat info {};
    if (::lstat(target_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Written through the link: the file at the end of its chain is replaced, the link
        // stays. A link to nothing, or to anything but a regular file, is left alone.
        char* real = ::realpath(target_.c_str(), nullptr);
        if (real == nullptr) {
            const int error_number = errno;
            return fail(error_number == ENOENT || error_number == ELOOP || error_number == ENOTDIR
                            ? ENXIO
                            : error_number);
        }
        target_ = real;
        std::free(real);
    }
    bool exists = false;
    if (const int error_number = replaceable(target_, exists, info)) return fail(error_number);
    // The target's own temporary name, or the short one where that is too long for the folder.
    int descriptor = -1;
    for (const bool short_one : {false, true}) {
        const std::string pattern = temporary_pattern(target_, short_one);
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) temporary_ = name.data();
        if (descriptor >= 0 || errno != ENAMETOOLONG) break;
    }
    if (descriptor < 0) return fail(errno);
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

bool SafeFileWriter::fail(int error_number) {
    if (!reported_) file_report_failure(FileFailure::Write, named_.string(), error_number);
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
    if (!failed_ && error_number == 0) {
        // Looked at again just before the rename: what took the name since it was opened is left
        // alone, and a file that may no longer be written is kept.
        bool exists = false;
        struct stat old {};
        error_number = replaceable(target_, exists, old);
        if (error_number == 0) {
            const int descriptor = ::fileno(file_);
            struct stat from {};
            if (exists) {
                carry_access(descriptor, target_.c_str(), old, old.st_mode & 07777);
            } else if (!access_from_.empty() && ::lstat(access_from_.c_str(), &from) == 0 &&
                       S_ISREG(from.st_mode)) {
                carry_access(descriptor, access_from_.c_str(), from, from.st_mode & 07777);
            } else {
                ::fchmod(descriptor, 0666 & ~current_umask());
            }
        }
    }
    if (std::fclose(file_) != 0 && error_number == 0) error_number = errno ? errno : EIO;
    file_ = nullptr;
    if (!failed_ && error_number == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        error_number = errno;
    const bool ok = !failed_ && error_number == 0;
    if (!ok) {
        std::error_code error;
        fs::remove(temporary_, error);
    }
    temporary_.clear();
    if (error_number != 0) fail(error_number);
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

void file_report_failure(FileFailure failure, std::string_view path, int error_number) {
    const std::string after =
        std::string(": ") + (error_number == ENXIO ? "not a regular file" : std::strerror(error_number));
    file_report(FileReport{failure == FileFailure::Keep ? "could not keep " : "could not write ", path, after,
                           failure, error_number});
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
