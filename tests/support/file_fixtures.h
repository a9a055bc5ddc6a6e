// Fixtures for files that misbehave: a FIFO a reader must not wait on, a file-size limit that
// makes writing fail as a full disk does, a read-only folder, the objects other than a regular
// file that can hold a file's name, the reports the file layer makes, an ordinary user to run as
// where root's rights would hide a refusal, access lists, a file watcher, and the file layer's
// calls answering as other file systems do.
#pragma once

#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <grp.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"

// Runs `call`, which must not wait on the FIFO `fifo`. Should it wait, a helper opens the FIFO
// at both ends after a few seconds (again and again, until the call returns) so the test fails
// instead of hanging. True when the call returned on its own.
inline bool returns_without_a_partner(const std::filesystem::path& fifo, const std::function<void()>& call) {
    std::atomic<bool> done{false}, helped{false};
    std::thread helper([&] {
        for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            helped = true;
            // Read and write at once: frees a reader waiting for a writer and a writer waiting
            // for a reader; closing it again gives the reader its end of file.
            const int descriptor = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (descriptor >= 0) ::close(descriptor);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    call();
    done = true;
    helper.join();
    return !helped;
}

// While it lives, files of this process cannot grow past `bytes`: a write beyond fails with
// EFBIG ("File too large"), as a full disk fails with ENOSPC (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
   public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        ::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

   private:
    rlimit old_limit_{};
    sighandler_t old_handler_ = SIG_DFL;
};

// While it lives, `folder` is read-only: its write permission is taken away and, when the tests
// run as root (whom permissions do not hold), the capability that overrides them is set aside
// from this thread's effective set, so the folder refuses new files as for any user.
class ReadOnlyFolder {
   public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        ::chmod(folder_.c_str(), 0555);
        if (::geteuid() == 0) set_override(false);
    }
    ~ReadOnlyFolder() {
        if (::geteuid() == 0) set_override(true);
        ::chmod(folder_.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

   private:
    static void set_override(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        if (on) data[0].effective |= 1u << CAP_DAC_OVERRIDE;
        else data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header, data);
    }
    std::filesystem::path folder_;
};

// What can hold a file's name besides a regular file of its own.
enum class NameHolder { Fifo, Socket, LinkToNothing, LinkToFile, LinkToLink, LinkToDevZero, Folder };

inline const char* name_holder_text(NameHolder kind) {
    switch (kind) {
        case NameHolder::Fifo: return "a FIFO";
        case NameHolder::Socket: return "a socket";
        case NameHolder::LinkToNothing: return "a link to nothing";
        case NameHolder::LinkToFile: return "a link to a regular file";
        case NameHolder::LinkToLink: return "a link to a link to a regular file";
        case NameHolder::LinkToDevZero: return "a link to /dev/zero";
        case NameHolder::Folder: return "a folder";
    }
    return "?";
}

// Makes `kind` hold `name`. Links point into the folder `elsewhere` (made when missing): a link
// to nothing names elsewhere/missing; a link to a file names elsewhere/linked, which holds the
// text "linked save" (through elsewhere/hop for a link to a link). False when it could not be made.
inline bool hold_name(NameHolder kind, const std::filesystem::path& name,
                      const std::filesystem::path& elsewhere) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(elsewhere, error);
    const fs::path far = fs::absolute(elsewhere);
    switch (kind) {
        case NameHolder::Fifo: return ::mkfifo(name.c_str(), 0666) == 0;
        case NameHolder::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (name.string().size() >= sizeof address.sun_path) return false;
            std::strcpy(address.sun_path, name.c_str());
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool made =
                descriptor >= 0 &&
                ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (descriptor >= 0) ::close(descriptor);
            return made;
        }
        case NameHolder::LinkToNothing: fs::create_symlink(far / "missing", name, error); return !error;
        case NameHolder::LinkToFile:
        case NameHolder::LinkToLink:
            std::ofstream(far / "linked", std::ios::binary) << "linked save";
            if (kind == NameHolder::LinkToLink) {
                fs::create_symlink(far / "linked", far / "hop", error);
                if (!error) fs::create_symlink(far / "hop", name, error);
            } else {
                fs::create_symlink(far / "linked", name, error);
            }
            return !error;
        case NameHolder::LinkToDevZero: fs::create_symlink("/dev/zero", name, error); return !error;
        case NameHolder::Folder: return fs::create_directory(name, error);
    }
    return false;
}

// True when `name` is still held as hold_name left it (the linked file's text aside).
inline bool still_held(NameHolder kind, const std::filesystem::path& name,
                       const std::filesystem::path& elsewhere) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(name, error);
    const fs::path far = fs::absolute(elsewhere);
    switch (kind) {
        case NameHolder::Fifo: return fs::is_fifo(status);
        case NameHolder::Socket: return fs::is_socket(status);
        case NameHolder::LinkToNothing:
            return fs::is_symlink(status) && fs::read_symlink(name, error) == far / "missing" &&
                   !fs::exists(fs::symlink_status(far / "missing", error));
        case NameHolder::LinkToFile:
            return fs::is_symlink(status) && fs::read_symlink(name, error) == far / "linked";
        case NameHolder::LinkToLink:
            return fs::is_symlink(status) && fs::read_symlink(name, error) == far / "hop" &&
                   fs::is_symlink(fs::symlink_status(far / "hop", error));
        case NameHolder::LinkToDevZero:
            return fs::is_symlink(status) && fs::read_symlink(name, error) == "/dev/zero";
        case NameHolder::Folder: return fs::is_directory(status) && fs::is_empty(name, error);
    }
    return false;
}

// A report as the file layer made it, kept after the report's own texts are gone.
struct CapturedReport {
    std::string before, path, after, log_before, log_after;
    FileFailure failure = FileFailure::None;
    int error_number = 0;
    FileReport view() const { return {before, path, after, failure, error_number, log_before, log_after}; }
};

// Collects the file layer's reports while it lives, in place of any hook: their whole lines and
// the reports themselves.
class CapturedFileReports {
   public:
    CapturedFileReports() : old_hook_(file_report_hook) {
        lines().clear();
        reports().clear();
        file_report_hook = [](const FileReport& report) {
            lines().push_back(file_report_line(report, std::string::npos));
            reports().push_back({std::string(report.before), std::string(report.path),
                                 std::string(report.after), std::string(report.log_before),
                                 std::string(report.log_after), report.failure, report.error_number});
        };
    }
    ~CapturedFileReports() { file_report_hook = old_hook_; }
    CapturedFileReports(const CapturedFileReports&) = delete;
    CapturedFileReports& operator=(const CapturedFileReports&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
    static std::vector<CapturedReport>& reports() {
        static std::vector<CapturedReport> captured;
        return captured;
    }
    // The reports' short forms for the menu's log (uncut), as `word` (the menu's wording,
    // file_report_log_line) gives them.
    template <typename Word>
    static std::vector<std::string> log_forms(Word word) {
        std::vector<std::string> forms;
        for (const auto& report : reports()) forms.push_back(word(report.view(), std::string::npos));
        return forms;
    }

   private:
    FileReportHook old_hook_;
};

// The uid and gid of an ordinary user ("nobody" on Debian) that the tests become when they run as
// root: a read-only file is writable for root, and a user cannot give a file away. The user is
// also a member of a second group ("users"), which a file it makes does not get unless given.
constexpr uid_t kOrdinaryUser = 65534;
constexpr gid_t kOrdinaryGroup = 65534;
constexpr gid_t kOrdinaryUsersOtherGroup = 100;

// Runs `body` as an ordinary user and returns what it returns ("" when all went as expected, else
// what did not). Run by root, it runs in a child process that becomes kOrdinaryUser first (so the
// test process keeps its rights); the files it needs must be reachable by that user. Run by a
// user, it runs here.
inline std::string as_ordinary_user(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return "no child process";
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string said;
        const gid_t groups[] = {kOrdinaryGroup, kOrdinaryUsersOtherGroup};
        if (::setgroups(2, groups) != 0 || ::setgid(kOrdinaryGroup) != 0 || ::setuid(kOrdinaryUser) != 0)
            said = "could not become an ordinary user";
        else said = body();
        const ssize_t put = ::write(pipe_ends[1], said.data(), said.size());
        ::_exit(put == ssize_t(said.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string said;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        said.append(chunk, size_t(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the child process did not end well)";
    return said;
}

// The user's groups besides its own (what getgroups gives, the effective group left out).
inline std::vector<gid_t> other_groups_of_this_user() {
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    std::vector<gid_t> others;
    for (const gid_t group : groups)
        if (group != ::getegid()) others.push_back(group);
    return others;
}

// The rows of a test that could not run as this user (or on this file system), said together in
// the skip the test reports at its end.
class NotRun {
   public:
    void add(const std::string& what) { list_ += (list_.empty() ? "" : "; ") + what; }
    bool any() const { return !list_.empty(); }
    const std::string& list() const { return list_; }

   private:
    std::string list_;
};

// Sets the access list `text` (short form: "u::rw-,u:1234:rw-,g::---,m::rw-,o::---") on `path`,
// its own list or (ACL_TYPE_DEFAULT) a folder's default one; false where the file system takes
// none.
inline bool set_access_list(const std::filesystem::path& path, const char* text,
                            acl_type_t type = ACL_TYPE_ACCESS) {
    acl_t list = ::acl_from_text(text);
    if (list == nullptr) return false;
    const bool set = ::acl_set_file(path.c_str(), type, list) == 0;
    ::acl_free(list);
    return set;
}

// The access list of `path` in short form with numeric ids, its entries in the system's order
// ("u::rw-,g::r--,o::---" for a file with none beyond its permission bits); "" when unreadable.
inline std::string access_list_of(const std::filesystem::path& path) {
    acl_t list = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr) return "";
    char* text = ::acl_to_any_text(list, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    std::string out = text ? text : "";
    ::acl_free(text);
    ::acl_free(list);
    return out;
}

// Sets or clears the immutable flag of `path` (root only, on file systems that have it); false
// when that could not be done.
inline bool set_immutable(const std::filesystem::path& path, bool on) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

// A file watcher on one file while it lives: the opens, writes and closes after writing it sees.
class FileWatch {
   public:
    explicit FileWatch(const std::filesystem::path& path)
        : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (descriptor_ >= 0)
            ::inotify_add_watch(descriptor_, path.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE);
    }
    ~FileWatch() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    bool watching() const { return descriptor_ >= 0; }
    // What was seen since the last call, as "open", "modify" and "close-write".
    std::vector<std::string> seen() {
        std::vector<std::string> events;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(descriptor_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) events.push_back("open");
                if (event->mask & IN_MODIFY) events.push_back("modify");
                if (event->mask & IN_CLOSE_WRITE) events.push_back("close-write");
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

   private:
    int descriptor_;
};

// While it lives, the file layer's calls answer as `calls` (another file system's) do.
class FileSystemCallsSeam {
   public:
    explicit FileSystemCallsSeam(const FileSystemCalls& calls) { file_system_calls = calls; }
    ~FileSystemCallsSeam() { file_system_calls = kSystemFileCalls; }
    FileSystemCallsSeam(const FileSystemCallsSeam&) = delete;
    FileSystemCallsSeam& operator=(const FileSystemCallsSeam&) = delete;
};

// The answers of file systems the tests cannot mount. vfat and exfat report a name limit of
// 1,530 bytes (255 characters of up to 6 bytes) but refuse names over 255 characters: the host's
// own refusal of names over 255 bytes stands for theirs. Some file systems have no no-replace
// rename (it fails with EINVAL), and vfat has no hard links (EPERM).
inline FileSystemCalls calls_of_a_file_system(bool reports_larger_limit, bool has_noreplace_rename,
                                              bool has_hard_links) {
    FileSystemCalls calls = kSystemFileCalls;
    if (reports_larger_limit) calls.name_max = [](const char*) -> long { return 1530; };
    if (!has_noreplace_rename)
        calls.rename_noreplace = [](const char*, const char*) {
            errno = EINVAL;
            return -1;
        };
    if (!has_hard_links)
        calls.link = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    return calls;
}
