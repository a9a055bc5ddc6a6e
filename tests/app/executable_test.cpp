// The real kolvanta executable, started without a display (SDL's dummy drivers) in a
// scratch directory: without a BIOS it shows the BIOS message and ends; with a generated
// BIOS zip it reaches the main loop and ends cleanly when the host asks it to quit.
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

namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    fs::path stderr_path;
};

class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kolvanta_exe_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    Child start() {
        Child run;
        run.stderr_path = dir_ / "stderr.txt";
        run.pid = fork();
        if (run.pid == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(90);
            FILE* err = std::freopen(run.stderr_path.c_str(), "w", stderr);
            if (!err) _exit(91);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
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

TEST_F(ExecutableTest, WithoutBiosShowsTheMessageAndEnds) {
    Child run = start();
    int status = wait_for(run.pid, 30);
    if (status == -1) kill(run.pid, SIGKILL);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string err = slurp(run.stderr_path);
    EXPECT_NE(err.find("Kolvant Error"), std::string::npos) << err;
    EXPECT_NE(err.find("Imposible cargar la Bios del Sistema"), std::string::npos) << err;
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
