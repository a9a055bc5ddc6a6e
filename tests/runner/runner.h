// The headless runner: loads a ROM set through the real loaders on the headless platform,
// starts it, runs frames with a scripted input, and reports frame hashes, pictures and sound.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/headless_platform.h"

struct RunnerOptions {
    std::string work_dir;        // current directory of the run (neogeo.zip and the set are copied here)
    std::string roms_dir;        // where neogeo.zip and <set>.zip are found
    std::string set = "kvtest";  // set name (zip without .zip)
    bool sound = true;
    bool depth8 = false;           // 8-bit colour instead of 16-bit
    bool draw_every_frame = true;  // turbo: no pacing, no skipping
    std::string wav_path;          // record the sound here (empty: no recording)
    bool flip_chain = false;       // page flipping: frames are blitted to the back buffer and never
                                   // presented, so the headless display's capture stays out of timings
    int32_t cpu_clock = 0;         // the game list's 68000 clock (0: the per-game fixes decide)
    std::function<void()> before_game_start;  // called after loading, right before game start
};

// A scripted input: for each frame, the virtual-key codes held.
struct InputScript {
    struct Entry {
        uint32_t first, last;
        std::vector<uint8_t> keys;
    };
    std::vector<Entry> entries;
    // Lines "<first>[-<last>] <key> ...", keys by name (UP DOWN LEFT RIGHT A B C D START COIN
    // P2UP ... or a number such as 0x27); '#' starts a comment. Returns false with `error` set.
    bool parse(const std::string& text, std::string* error);
    std::vector<uint8_t> keys_at(uint32_t frame) const;
};

// The key names an input script may use (UP DOWN ... PAUSE), separated by blanks.
std::string input_script_key_names();

class HeadlessRun {
   public:
    explicit HeadlessRun(RunnerOptions options);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Start-up, set loading and game start. False with `error()` set when something failed.
    bool start();
    // Runs one frame (frame numbers count from 1) with the script's keys held. A key goes down
    // on the first frame the script holds it, as a key press in the window does, stays down
    // without being pressed again while the script holds it (so a function key acts once), and
    // goes up on the first frame the script no longer holds it.
    void run_frame(const InputScript* script = nullptr);
    // Runs one frame with key_state as the caller left it (keys are consumed as the program does).
    void run_frame_keeping_keys();
    uint32_t frames_run() const { return frames_; }
    // FNV-1a hash of the visible picture (304 x 224 from pixel 8 of the frame slot).
    uint64_t frame_hash() const;
    // The visible picture as 0xRRGGBB (from the work buffer and the current colour conversion).
    std::vector<uint32_t> picture() const;
    bool write_bmp(const std::string& path) const;
    // Ends the game as Escape does (backup RAM saved, recording closed).
    void stop();
    const std::string& error() const { return error_; }

    HeadlessPlatform platform;

   private:
    RunnerOptions options_;
    std::string error_;
    uint32_t frames_ = 0;
    std::array<bool, 256> held_{};  // the keys the script held in the last frame run
    bool started_ = false;
    std::FILE* wav_ = nullptr;
    std::string old_cwd_;
    uint64_t audio_bytes_played_ = 0;
};

// Work RAM long at a 68000 address of work RAM (0x100000-0x10FFFF), read big-endian as the 68000 sees it.
uint32_t runner_work_ram_long(uint32_t address);
uint16_t runner_work_ram_word(uint32_t address);
