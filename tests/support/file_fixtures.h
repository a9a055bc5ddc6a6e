// Fixtures for files that misbehave, without root: a FIFO a reader must not wait on, a file-size
// limit that makes writing fail as a full disk does, a read-only folder, the objects other than
// a regular file that can hold a file's name, and the reports the file layer makes.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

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

// Collects the file layer's reports while it lives, in place of any hook: their whole lines and
// their short forms for the menu's log (uncut).
class CapturedFileReports {
   public:
    CapturedFileReports() : old_hook_(file_report_hook) {
        lines().clear();
        log_forms().clear();
        file_report_hook = [](const FileReport& report) {
            lines().push_back(file_report_line(report, std::string::npos));
            log_forms().push_back(file_report_log_line(report, std::string::npos));
        };
    }
    ~CapturedFileReports() { file_report_hook = old_hook_; }
    CapturedFileReports(const CapturedFileReports&) = delete;
    CapturedFileReports& operator=(const CapturedFileReports&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
    static std::vector<std::string>& log_forms() {
        static std::vector<std::string> captured;
        return captured;
    }

   private:
    FileReportHook old_hook_;
};
