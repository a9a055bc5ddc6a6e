// The real kolvanta executable, started without a display in a scratch directory: without a
// BIOS it shows the BIOS message, names what it looked for and ends with a failure status; with
// a generated BIOS zip and SDL's dummy drivers asked for it reaches the main loop and ends
// cleanly when the host asks it to quit; with no driver asked for it refuses to run unseen.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/scratch_pattern.h"

namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    fs::path stderr_path;
};

class ExecutableTest : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string pattern = scratch_pattern("kolvanta_exe_");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // video_driver null: SDL_VIDEODRIVER is left unset and no display is reachable.
    Child start(const char* video_driver = "dummy") {
        Child run;
        run.stderr_path = dir_ / "stderr.txt";
        run.pid = fork();
        if (run.pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(90);
            FILE* err = std::freopen(run.stderr_path.c_str(), "w", stderr);
            if (!err) _exit(91);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (video_driver) setenv("SDL_VIDEODRIVER", video_driver, 1);
            else unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(KOLVANTA_EXECUTABLE, "kolvanta", static_cast<char*>(nullptr));
            _exit(92);
        }
        return run;
    }
    // Waits up to `seconds` for the process; returns its wait status or -1 on timeout.
    static int wait_for(pid_t pid, double seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The exit status once the process ended by itself within 30 s; -1 when it was still
    // running (it is killed then) or ended by a signal.
    static int exit_code(const Child& run) {
        const int status = wait_for(run.pid, 30);
        if (status == -1) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string slurp(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void make_bios_zip() {
        // Two zero-filled 128 KB members, written by Python's zipfile (an independent writer).
        std::string command = "cd '" + dir_.string() +
                              "' && python3 -c \"import zipfile\n"
                              "with zipfile.ZipFile('neogeo.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    z.writestr('neo-geo.rom', bytes(131072))\n"
                              "    z.writestr('ng-sfix.rom', bytes(131072))\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    fs::path dir_;
};

TEST_F(ExecutableTest, WithoutBiosShowsTheMessageNamesWhatItLookedForAndFails) {
    Child run = start();
    EXPECT_EQ(exit_code(run), 1);
    std::string err = slurp(run.stderr_path);
    EXPECT_NE(err.find("Kolvant Error"), std::string::npos) << err;
    EXPECT_NE(err.find("Imposible cargar la Bios del Sistema"), std::string::npos) << err;
    // One line names the file, the archive and every folder searched.
    const std::string here = fs::canonical(dir_).string();
    EXPECT_NE(
        err.find("kolvanta: cannot start without the BIOS: neo-geo.rom was looked for inside neogeo.zip in " +
                 here + ", " + here +
                 "/ROMS (missing), D:\\ (not a folder on this system), then as the file "
                 "neo-geo.rom in " +
                 here + "\n"),
        std::string::npos)
        << err;
}

// With no display and no video driver asked for, SDL can only offer drivers that show nothing:
// the program says so and fails instead of running unseen.
TEST_F(ExecutableTest, WithoutADisplayRefusesToRunUnseen) {
    // A machine with a console display of its own would show the window there.
    std::error_code no_dri;
    for (const auto& entry : fs::directory_iterator("/dev/dri", no_dri))
        if (entry.path().filename().string().rfind("card", 0) == 0)
            GTEST_SKIP() << "a console display exists";
    make_bios_zip();
    Child run = start(nullptr);
    EXPECT_EQ(exit_code(run), 1);
    std::string err = slurp(run.stderr_path);
    EXPECT_NE(err.find("kolvanta: no display to open the window on"), std::string::npos) << err;
    EXPECT_NE(err.find("SDL_VIDEODRIVER=dummy"), std::string::npos) << err;
}

TEST_F(ExecutableTest, WithBiosRunsTheMenuAndQuitsCleanlyWhenAsked) {
    make_bios_zip();
    Child run = start();
    // Still running after a while: it reached the main loop and keeps pumping.
    EXPECT_EQ(wait_for(run.pid, 1.5), -1) << slurp(run.stderr_path);
    kill(run.pid, SIGTERM);  // the host's quit request
    int status = wait_for(run.pid, 30);
    if (status == -1) kill(run.pid, SIGKILL);
    ASSERT_NE(status, -1) << "did not end after the quit request";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string err = slurp(run.stderr_path);
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    EXPECT_EQ(err.find("Kolvant Error"), std::string::npos) << err;
}

}  // namespace
