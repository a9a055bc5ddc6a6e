/*
 * Runs the emulator without a screen, for tests. InputScript turns a text script of frame ranges
 * and key names into the key codes held at each frame. HeadlessRun copies the BIOS and set
 * archives into a work directory, enters it, and brings up buffers, window, display, optional
 * sound and the game on an installed HeadlessPlatform. run_frame then steps one frame at a time,
 * feeding new key presses through the window procedure and advancing the fake sound device by one
 * frame's worth of bytes. frame_hash, picture and write_bmp read the visible picture from the work
 * buffer. The destructor stops the game, releases everything and restores the working directory.
 */
#include "runner.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/game_start.h"
#include "app/input.h"
#include "board/board.h"
#include "common/timer.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/display.h"
#include "video/video.h"

namespace {

struct KeyName {
    const char* name;
    // The virtual-key code handed to the window procedure, not a letter to type: "B" sends 'S'.
    uint8_t code;
};
constexpr KeyName kKeyNames[] = {
    {"UP", 0x26},     {"DOWN", 0x28},    {"LEFT", 0x25}, {"RIGHT", 0x27},  {"A", 'A'},       {"B", 'S'},
    {"C", 'D'},       {"D", 'F'},        {"START", '1'}, {"COIN", '3'},    {"P2UP", 0x68},   {"P2DOWN", 0x62},
    {"P2LEFT", 0x64}, {"P2RIGHT", 0x66}, {"P2A", 'B'},   {"P2START", '2'}, {"ESCAPE", 0x1B}, {"PAUSE", 0x13},
};

// Table names are tried first. Otherwise the word is read as a number in any strtoul base, e.g.
// "0x41" gives 65. Empty words, trailing text and values of 256 or more are rejected.
bool parse_key(const std::string& word, uint8_t* code) {
    for (const KeyName& k : kKeyNames)
        if (word == k.name) {
            *code = k.code;
            return true;
        }
    char* end = nullptr;
    const unsigned long v = std::strtoul(word.c_str(), &end, 0);
    if (end && *end == 0 && !word.empty() && v < 256) {
        *code = uint8_t(v);
        return true;
    }
    return false;
}

// 0xRRGGBB of a 16-bit host pixel in the display's format.
uint32_t rgb_of16(uint16_t p) {
    const PixelFormat& f = display.pixel_format;
    // Each mask's field is scaled to 0-255. For a 5-bit mask 0xF800: shift 11, max 31, field 31
    // gives 255 and field 16 gives 16 * 255 / 31 = 131. An absent mask gives 0.
    auto channel = [p](uint32_t mask) -> uint32_t {
        if (!mask) return 0;
        const int shift = __builtin_ctz(mask);
        const uint32_t max = mask >> shift;
        return ((p & mask) >> shift) * 255 / max;
    };
    return channel(f.red_mask) << 16 | channel(f.green_mask) << 8 | channel(f.blue_mask);
}

}  // namespace

// All script key names in table order, separated by single spaces.
std::string input_script_key_names() {
    std::string names;
    for (const KeyName& k : kKeyNames) {
        if (!names.empty()) names += ' ';
        names += k.name;
    }
    return names;
}

// Each line is cut at '#', and blank lines are skipped. The first word is a decimal frame or
// "first-last" range, followed by key words: "10-20 A START" holds 'A' and '1' on frames 10 to 20.
// The first bad line sets a 1-based error message and returns false, with the lines parsed before
// it already appended.
bool InputScript::parse(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string range;
        if (!(words >> range)) continue;
        Entry entry{};
        char* end = nullptr;
        entry.first = uint32_t(std::strtoul(range.c_str(), &end, 10));
        entry.last = entry.first;
        if (end && *end == '-') entry.last = uint32_t(std::strtoul(end + 1, &end, 10));
        // Rejects trailing characters and a range whose end is below its start.
        if (!end || *end != 0 || entry.last < entry.first) {
            *error = "line " + std::to_string(number) + ": bad frame range";
            return false;
        }
        std::string word;
        while (words >> word) {
            uint8_t code;
            if (!parse_key(word, &code)) {
                *error = "line " + std::to_string(number) + ": unknown key " + word;
                return false;
            }
            entry.keys.push_back(code);
        }
        entries.push_back(entry);
    }
    return true;
}

// Joins the keys of every entry covering the frame, in entry order. Overlapping entries can repeat
// a key.
std::vector<uint8_t> InputScript::keys_at(uint32_t frame) const {
    std::vector<uint8_t> keys;
    for (const Entry& e : entries)
        if (frame >= e.first && frame <= e.last) keys.insert(keys.end(), e.keys.begin(), e.keys.end());
    return keys;
}

HeadlessRun::HeadlessRun(RunnerOptions options) : options_(std::move(options)) {
    platform.quiet = true;
    platform.counter_step_per_read = 0;  // time stands still unless the run moves it: runs are repeatable
    // Installed here so every later call in the run goes to this platform.
    platform_install(&platform);
}

// Stops the game first, while display and sound still exist, then releases them and the buffers.
// The platform is uninstalled next. The old directory is restored only if start got as far as
// leaving it.
HeadlessRun::~HeadlessRun() {
    stop();
    display_release();
    if (dsound_ready) {
        // Leaving the game made the menu's click sound: as at the program's shutdown, it goes
        // before the device, so the next run finds none left over.
        app_click_sound_release();
        dsound_release();
        dsound_ready = 0;
    }
    app_free_buffers();
    platform_install(nullptr);
    if (!old_cwd_.empty()) {
        std::error_code ec;
        std::filesystem::current_path(old_cwd_, ec);
    }
}

// Order matters. Game files are loaded by relative name ("%s.zip"), so the archives are copied and
// the directory entered before anything loads. Failure at any step sets error_ and returns false
// with started_ unset. The destructor still cleans up whatever was brought up.
bool HeadlessRun::start() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(options_.work_dir, ec);
    for (const std::string& name : {std::string("neogeo.zip"), options_.set + ".zip"}) {
        fs::copy_file(fs::path(options_.roms_dir) / name, fs::path(options_.work_dir) / name,
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error_ = "cannot copy " + name + ": " + ec.message();
            return false;
        }
    }
    // Saved before entering the work directory so the destructor can come back.
    old_cwd_ = fs::current_path(ec).string();
    fs::current_path(options_.work_dir, ec);
    if (ec) {
        error_ = "cannot enter " + options_.work_dir;
        return false;
    }
    timer_reset();
    app_static_init();
    if (!app_alloc_buffers()) {
        error_ = "no memory";
        return false;
    }
    if (!bios_load()) {
        error_ = "BIOS not found";
        return false;
    }
    input_detect_joysticks();
    timer_init();
    // Host input for the game goes through this window procedure; run_frame calls it directly.
    main_window = window_create("Kolvanta Emulator", win_window_proc);
    if (display_create(main_window) != kResultOk) {
        error_ = "display";
        return false;
    }
    // 16-bit mono sound at 22,050 Hz: what the WAV recording holds.
    sound_flags = SOUND_FLAG_CHIP_PARTS | SOUND_FLAG_16BIT;
    sound_enabled = options_.sound ? 1 : 0;
    if (options_.sound) {
        if (!dsound_init(main_window, nullptr, 22050)) {
            error_ = "sound device";
            return false;
        }
        dsound_ready = 1;
    }
    // Only the MMX bit of the previous flags survives; depth and flipping come from the options.
    video_flags = (video_flags & VIDEO_FLAG_MMX) | (options_.depth8 ? VIDEO_FLAG_8BIT : 0) |
                  (options_.flip_chain ? VIDEO_FLAG_TRIPLE_BUFFER : 0);

    char path[NAME_CAPACITY];
    std::snprintf(path, sizeof path, "%s.zip", options_.set.c_str());
    if (!rom_probe_zip(path) || !rom_allocate() || !rom_load_graphics() || !rom_load_program() ||
        !rom_load_samples()) {
        error_ = "cannot load set " + options_.set;
        return false;
    }
    game_cpu_clock = options_.cpu_clock;
    game_sound_enabled = (sound_flags & SOUND_FLAG_CHIP_PARTS) ? 1 : 0;
    // A caller's hook runs after the set is loaded and before the game starts.
    if (options_.before_game_start) options_.before_game_start();
    emu_start_game();
    if (!video_set_mode()) {
        error_ = "display mode";
        return false;
    }
    // A WAV recording needs sound enabled as well as a path.
    if (options_.sound && !options_.wav_path.empty()) {
        wav_ = std::fopen(options_.wav_path.c_str(), "wb");
        if (!wav_ || !wav_start_recording(wav_)) {
            error_ = "cannot record to " + options_.wav_path;
            return false;
        }
        sound_flags |= SOUND_FLAG_RECORDING;
    }
    speed_flags = options_.draw_every_frame ? kSpeedTurbo : kSpeedAutoSkip;
    // Frame skipping restarts from zero so each run is repeatable.
    frame_skip_state = {};
    started_ = true;
    return true;
}

// Script frames count from 1. The counter is incremented inside run_frame_keeping_keys, so the
// first call looks up frame 1.
void HeadlessRun::run_frame(const InputScript* script) {
    if (!started_) return;
    std::array<bool, 256> held{};
    if (script)
        for (uint8_t k : script->keys_at(frames_ + 1)) held[k] = true;
    // A key the script holds on from the last frame gets nothing: its byte stays as its press and
    // the code that acted on it left it, so a key taken once is not taken again while held. Every
    // other byte starts the frame clear (released keys, and bytes a caller set by hand).
    for (size_t k = 0; k < held.size(); ++k)
        if (!(held[k] && held_[k])) key_state[k] = 0;
    // A key the script starts holding goes down through the window procedure's key-down message.
    // It is handed to the procedure itself: a run after the first in a process has no window of
    // its own in the message queue (the first one's stays registered there).
    for (size_t k = 0; k < held.size(); ++k)
        if (held[k] && !held_[k]) win_window_proc(main_window, kMsgKeyDown, k, key_lparam(0));
    // This frame's keys are kept to tell new presses from held ones on the next call.
    held_ = held;
    run_frame_keeping_keys();
}

// Leaves key_state as the caller set it, then runs one frame.
void HeadlessRun::run_frame_keeping_keys() {
    if (!started_) return;
    ++frames_;
    emu_run_frame();
    // The output device plays one frame of real time per emulated frame.
    if (options_.sound && dsound_output_rate) {
        // The due total comes from the frame count, so rounding never accumulates. At 22,050 Hz,
        // mono, 16-bit: 44,100 bytes a second, 735 due after frame 1 and 1,470 after frame 2.
        const uint64_t per_second = uint64_t(dsound_output_rate) * sound_channels * (sound_sample_bits / 8);
        const uint64_t due = uint64_t(frames_) * per_second / 60;
        platform.advance_audio(uint32_t(due - audio_bytes_played_));
        audio_bytes_played_ = due;
    }
    // Once the game has stopped, later calls do nothing.
    if (!emulation_running) started_ = false;  // Escape in the script
}

// 64-bit FNV-1a over the raw bytes of the visible picture, line by line. In 8-bit mode it hashes
// palette indexes, so a palette change alone leaves it unchanged. 16-bit mode reads the current
// frame slot at 2 bytes per pixel.
uint64_t HeadlessRun::frame_hash() const {
    uint64_t h = 0xcbf29ce484222325ull;
    const bool eight = video_flags & VIDEO_FLAG_8BIT;
    const uint32_t first_line = eight ? FRAME_SLOT_PLAY_LINE : frame_slot_line;
    for (uint32_t y = 0; y < FRAME_LINES; ++y) {
        const uint8_t* line = work_buffer + size_t(first_line + y) * WORK_LINE_BYTES;
        const size_t from = PICTURE_FIRST_PIXEL * (eight ? 1 : 2);
        const size_t bytes = PICTURE_WIDTH * (eight ? 1 : 2);
        for (size_t i = 0; i < bytes; ++i) {
            h ^= line[from + i];
            h *= 0x100000001b3ull;
        }
    }
    return h;
}

// Row-major 0xRRGGBB per pixel. 8-bit pixels go through the display palette and 16-bit ones
// through rgb_of16. The memcpy reads a pixel at any alignment.
std::vector<uint32_t> HeadlessRun::picture() const {
    std::vector<uint32_t> out;
    out.reserve(PICTURE_WIDTH * FRAME_LINES);
    const bool eight = video_flags & VIDEO_FLAG_8BIT;
    const uint32_t first_line = eight ? FRAME_SLOT_PLAY_LINE : frame_slot_line;
    for (uint32_t y = 0; y < FRAME_LINES; ++y) {
        const uint8_t* line = work_buffer + size_t(first_line + y) * WORK_LINE_BYTES;
        for (uint32_t x = 0; x < PICTURE_WIDTH; ++x) {
            if (eight) {
                const PaletteEntry& e = display.entries[line[PICTURE_FIRST_PIXEL + x]];
                out.push_back(uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue);
            } else {
                uint16_t p;
                std::memcpy(&p, line + (PICTURE_FIRST_PIXEL + x) * 2, 2);
                out.push_back(rgb_of16(p));
            }
        }
    }
    return out;
}

// Writes a 24-bit BMP with a 54-byte header: a 14-byte file header, then a 40-byte info header.
// Rows are padded to 4 bytes; a width of 10 gives 30 bytes, padded to 32. The height is positive,
// so rows are stored bottom-up, and each pixel as blue, green, red. Returns whether the stream is
// still good after writing.
bool HeadlessRun::write_bmp(const std::string& path) const {
    const std::vector<uint32_t> pixels = picture();
    const uint32_t w = PICTURE_WIDTH, h = FRAME_LINES;
    const uint32_t row = (w * 3 + 3) & ~3u;
    std::vector<uint8_t> file(54 + size_t(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    put16(26, 1);
    put16(28, 24);
    put32(34, row * h);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = &file[54 + size_t(h - 1 - y) * row];
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * w + x];
            out[3 * x] = uint8_t(p);
            out[3 * x + 1] = uint8_t(p >> 8);
            out[3 * x + 2] = uint8_t(p >> 16);
        }
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(f);
}

void HeadlessRun::stop() {
    // Nothing to do when no run is going and no game is loaded.
    if (!started_ && no_game_loaded) return;
    std::memset(key_state, 0, sizeof key_state);
    held_ = {};
    // A running game is left the way a window close does it. Otherwise a loaded game is only
    // unloaded.
    if (emulation_running) {
        emu_leave_game();  // as the window's closing does
    } else if (!no_game_loaded) {
        rom_unload();
    }
    wav_ = nullptr;  // closed by the recording's own end
    started_ = false;
}

// Big-endian: the word at `address` is the high half and the word at `address + 2` the low half.
uint32_t runner_work_ram_long(uint32_t address) {
    return uint32_t(runner_work_ram_word(address)) << 16 | runner_work_ram_word(address + 2);
}

// Subtracts 0x100000, wraps within 64 KiB and halves the result to a word index: 0x100010 gives
// index 8.
uint16_t runner_work_ram_word(uint32_t address) { return work_ram[((address - 0x100000) & 0xFFFF) >> 1]; }
