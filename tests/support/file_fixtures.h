// Fixtures for files that misbehave, without root: a FIFO a reader must not wait on, a file-size
// limit that makes writing fail as a full disk does, and the reports the file layer makes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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
