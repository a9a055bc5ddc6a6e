#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/game_start.h"
#include "board/board.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "runner.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "tests/frontend/frontend_settings.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

fs::path scratch_path;
// The machine the targets share; one at a time, as the program's buffers are globals.
std::unique_ptr<HeadlessRun> shared_run;

// Ends the machine as the program's exit does (the game left, its backup RAM saved in the
// scratch folder), then removes the scratch folder with everything the targets wrote there.
void end_machine_and_scratch() {
    shared_run.reset();
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(ec), ec);
    if (!scratch_path.empty()) fs::remove_all(scratch_path, ec);
    scratch_path.clear();
}

void copy_cartridge(const char* name, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(fs::path(KOLVANTA_CART_DIR) / name, to / name, fs::copy_options::overwrite_existing, ec);
    if (ec) fail("cannot copy the test cartridge (build the kolvanta_test_cart target)");
}

// Every backup-RAM file of the scratch folder, with the copies a load keeps of files it could
// not take exactly ("<file>.bad", ...): RECORDS holds nothing else.
void remove_backup_files() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("RECORDS", ec)) fs::remove(entry.path(), ec);
}

// The program and sound ROM images as the loader left them, taken right before the machine's start.
std::vector<uint8_t> loaded_program, loaded_sound_rom;

}  // namespace

void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

const fs::path& scratch() {
    if (!scratch_path.empty()) return scratch_path;
    std::string pattern = (fs::temp_directory_path() / "kolvanta-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("cannot make a scratch folder");
    scratch_path = pattern;
    // The machine ends before its folder goes, so nothing it writes at the end lands elsewhere.
    static const bool cleanup_registered = std::atexit(end_machine_and_scratch) == 0;
    if (!cleanup_registered) fail("cannot register the scratch folder's removal");
    fs::create_directories(scratch_path / "ROMS");
    copy_cartridge("neogeo.zip", scratch_path);
    copy_cartridge("kvtest.zip", scratch_path);
    copy_cartridge("kvtest.zip", scratch_path / "ROMS");
    copy_cartridge("kvtold.zip", scratch_path / "ROMS");
    fs::current_path(scratch_path);
    return scratch_path;
}

void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write an input file");
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void remove_file(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::vector<BundleFile> bundle_parse(std::span<const uint8_t> input, std::span<const char* const> names) {
    std::vector<BundleFile> files;
    size_t at = 0;
    while (!names.empty() && at + 4 <= input.size()) {
        const char* name = names[input[at] % names.size()];
        size_t length = input[at + 1] | input[at + 2] << 8 | input[at + 3] << 16;
        at += 4;
        if (length > input.size() - at) length = input.size() - at;
        std::erase_if(files, [name](const BundleFile& f) { return f.name == name; });
        files.push_back({name, input.subspan(at, length)});
        at += length;
    }
    return files;
}

void bundle_append(std::vector<uint8_t>& bundle, uint8_t name_index, std::span<const uint8_t> bytes) {
    const size_t length = bytes.size() < 0xFFFFFF ? bytes.size() : 0xFFFFFF;
    bundle.push_back(name_index);
    for (int shift = 0; shift < 24; shift += 8) bundle.push_back(static_cast<uint8_t>(length >> shift));
    bundle.insert(bundle.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

HeadlessRun& machine() {
    if (shared_run) return *shared_run;
    RunnerOptions options;
    options.work_dir = scratch().string();
    options.roms_dir = KOLVANTA_CART_DIR;
    options.flip_chain = true;  // frames are drawn but not captured as presented pictures
    options.before_game_start = [] {
        loaded_program.assign(rom_set.prom, rom_set.prom + rom_set.prom_size);
        loaded_sound_rom.assign(rom_set.m1, rom_set.m1 + M1_ROM_BYTES);
    };
    shared_run = std::make_unique<HeadlessRun>(options);
    if (!shared_run->start()) fail(shared_run->error().c_str());
    return *shared_run;
}

void stop_game() {
    machine();
    ym2610_stop();
    stream_stop_all(0);
    if (!loaded_program.empty() && rom_set.prom && rom_set.prom_size == loaded_program.size())
        std::memcpy(rom_set.prom, loaded_program.data(), loaded_program.size());
    if (!loaded_sound_rom.empty() && rom_set.m1)
        std::memcpy(rom_set.m1, loaded_sound_rom.data(), loaded_sound_rom.size());
    sound_enabled = 1;
    osd_message[0] = '\0';
    osd_message_frames = 0;
    std::memset(key_state, 0, sizeof key_state);
    remove_backup_files();
}

void start_game() { emu_start_game(); }

void reset() {
    end_machine_and_scratch();
    loaded_program.clear();
    loaded_sound_rom.clear();
    frontend_test::reset_frontend_settings();
}

void run_frames(int count) {
    HeadlessRun& run = machine();
    for (int i = 0; i < count && emulation_running; ++i) run.run_frame();
}

void unload_game() {
    machine();
    if (no_game_loaded) return;
    rom_unload();
    emulation_running = 0;
    remove_backup_files();
}

void load_and_play(const char* zip_name) {
    unload_game();
    sound_enabled = 1;
    GameListEntry& entry = game_list[0];
    std::snprintf(entry.zip_name, sizeof entry.zip_name, "%s", zip_name);
    menu_state.selected_game = 0;
    menu_state.menu_action = 2;
    menu_state.load_stage = 6;
    bool started = false;
    for (int stage = 0; stage < 6 && !started && menu_state.menu_action == 2; ++stage)
        started = menu_load_step() == 1;
    if (no_game_loaded) {
        // A stage failed: the loader released what it had allocated.
        rom_free_buffers();
        return;
    }
    run_frames(1);
    rom_unload();
    emulation_running = 0;
    remove_backup_files();
}

}  // namespace fuzz
