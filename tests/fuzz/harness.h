// What the fuzz targets share: a private scratch folder as the current directory, input bundles
// of several files, and the test cartridge running on the headless platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

class HeadlessRun;

namespace fuzz {

// A target's own check failed: prints what and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// This process's scratch folder, made the current directory on the first call and removed at
// exit. It holds the test cartridge's neogeo.zip and kvtest.zip, and ROMS/ holds kvtest.zip and
// kvtold.zip.
const std::filesystem::path& scratch();

void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> read_file(const std::filesystem::path& path);
// Removes a file if it exists.
void remove_file(const std::filesystem::path& path);

// A bundle carries several files in one input. Each record: one byte choosing the file's name
// from the target's table (modulo its length), three bytes of length (little-endian), then that
// many bytes (cut at the end of the input). A name given twice keeps its last record.
struct BundleFile {
    const char* name;
    std::span<const uint8_t> bytes;
};
std::vector<BundleFile> bundle_parse(std::span<const uint8_t> input, std::span<const char* const> names);
void bundle_append(std::vector<uint8_t>& bundle, uint8_t name_index, std::span<const uint8_t> bytes);

// The headless platform with the test cartridge's kvtest started, sound on (first call starts it).
HeadlessRun& machine();
// The game stopped as leaving it does (sound chip and streams stopped), its program and sound ROM
// images put back as a fresh load gives them, sound emulation on, and no backup-RAM file (nor a
// kept copy of one) left.
void stop_game();
// Game start on the loaded set.
void start_game();
inline void restart_game() {
    stop_game();
    start_game();
}
// Back to what a fresh process finds: the machine ended, the scratch folder and what the targets
// wrote into it removed, the front end's settings at their start values. The next call of
// scratch() or machine() starts afresh. The replay test calls it after each target, as every
// target runs in a process of its own under libFuzzer; the end of the process does the same.
void reset();
// Runs frames with no key held.
void run_frames(int count);
// Leaves the running set as the program does (targets that load sets of their own); its
// backup-RAM file is removed again.
void unload_game();

// Loads the set named `zip_name` (a zip file in the ROM folder, or a name without ".zip" for
// plain files in the current directory) through the menu's staged load as record 0 of the game
// list, and when it starts runs one frame and leaves it as Escape does. The running game is
// unloaded first; the set's backup-RAM file is removed afterwards.
void load_and_play(const char* zip_name);

}  // namespace fuzz
