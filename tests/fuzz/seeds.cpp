// Writes the fuzz targets' seed corpora, one folder per target, from the test cartridge's own
// files and from what the program itself writes while it runs the cartridge (save states,
// backup RAM, "kolvant.ini" and its ROM cache, a sound recording, pictures).
//
// Usage: kolvanta_fuzz_seeds <resources-dir> <out-dir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/input.h"
#include "board/board.h"
#include "frontend/config.h"
#include "frontend/romscan.h"
#include "harness.h"
#include "runner.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"
#include "savedata/screenshot.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/video.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once by main to the absolute output folder. The temporary zip and the work folders go beside
// it, under sibling names ending in "-stored.zip" and "-work", so they never land in a corpus.
fs::path out_dir;

// Writes to out_dir/<target>/<name>. write_file makes the target's folder on demand and truncates,
// so a repeated name keeps the last bytes.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fuzz::write_file(out_dir / target / name, bytes);
}

// Puts one leading byte before a file. The bmp seeds get 0 to 4 by kind and the bios seeds get 0
// or 1, so the first byte of those inputs is a selector and the file follows it.
Bytes with_prefix(uint8_t first, const Bytes& rest) {
    Bytes bytes(rest.size() + 1);
    bytes[0] = first;
    std::copy(rest.begin(), rest.end(), bytes.begin() + 1);
    return bytes;
}

// The string's characters only, without a terminating zero.
Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A member of a test cartridge zip, read with minizip.
Bytes member(const char* zip, const char* name) {
    const std::string path = (fs::path(KOLVANTA_CART_DIR) / zip).string();
    unzFile archive = unzOpen64(path.c_str());
    Bytes bytes;
    // Passing 2 as the case flag asks minizip for a case-insensitive name match. A missing
    // archive, a missing member or a failed open leaves bytes empty.
    if (archive && unzLocateFile(archive, name, 2) == UNZ_OK && unzOpenCurrentFile(archive) == UNZ_OK) {
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        // Reads the whole uncompressed size in one call. A short read clears the buffer, so it
        // ends in fuzz::fail below, just as an empty member does.
        bytes.resize(info.uncompressed_size);
        if (unzReadCurrentFile(archive, bytes.data(), static_cast<unsigned>(bytes.size())) !=
            static_cast<int>(bytes.size()))
            bytes.clear();
        unzCloseCurrentFile(archive);
    }
    if (archive) unzClose(archive);
    if (bytes.empty()) fuzz::fail("cannot read a test cartridge member");
    return bytes;
}

// The bytes up to the last non-zero one, rounded up to `unit`: what a short file of the same
// data holds (the loaders zero-fill what a file does not cover).
Bytes trimmed(Bytes bytes, size_t unit = 64) {
    size_t end = bytes.size();
    while (end > 0 && bytes[end - 1] == 0) --end;
    // For example, with 1000 bytes whose last non-zero byte is at index 99, end is 100 and rounds
    // up to 128. The min keeps a rounding from growing the data. An all-zero image comes back
    // empty.
    bytes.resize(std::min(bytes.size(), (end + unit - 1) / unit * unit));
    return bytes;
}

// A zip of stored (uncompressed) members: a mutated byte of the input is a byte of a ROM file.
Bytes stored_zip(const std::vector<std::pair<std::string, Bytes>>& members) {
    // The zip is built as a real file beside out_dir, read back whole, then deleted.
    const fs::path path = out_dir.parent_path() / (out_dir.filename().string() + "-stored.zip");
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    if (!zip) fuzz::fail("cannot write a zip seed");
    for (const auto& [name, bytes] : members) {
        zip_fileinfo info{};
        // A method and level of 0 store each member uncompressed. Any failed step of a member
        // aborts the seed run.
        if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK)
            fuzz::fail("cannot write a zip seed");
    }
    // zipClose writes the archive's central directory, so the file is read only after it.
    zipClose(zip, nullptr);
    Bytes bytes = fuzz::read_file(path);
    fs::remove(path);
    return bytes;
}

// The first length bytes, or all of them when the data is shorter.
Bytes slice(const Bytes& bytes, size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + std::min(length, bytes.size()));
}

void plant(Bytes& image, size_t offset, std::initializer_list<uint8_t> bytes) {
    // Grows the image with zeros when the bytes would run past its end, then overwrites them in
    // place.
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}
void plant(Bytes& image, size_t offset, const char* text) {
    // Copies the terminating zero too. For example, "ZEPOLU 3.0" writes 11 bytes.
    const size_t length = std::strlen(text) + 1;
    if (image.size() < offset + length) image.resize(offset + length, 0);
    std::memcpy(image.data() + offset, text, length);
}

void press(HeadlessRun& run, int frames, std::initializer_list<uint8_t> keys) {
    for (int i = 0; i < frames; ++i) {
        // key_state is cleared every frame and only the listed keys are set.
        // run_frame_keeping_keys then runs with them held, and an empty list gives frames with no
        // key down.
        std::memset(key_state, 0, sizeof key_state);
        for (uint8_t key : keys) key_state[key] = 1;
        run.run_frame_keeping_keys();
    }
}

fs::path fresh_work_dir(const char* name) {
    const fs::path dir = out_dir.parent_path() / (out_dir.filename().string() + "-work") / name;
    std::error_code ec;
    // Clears what an earlier seed run left in this work folder, so each machine starts empty. main
    // removes the whole "-work" folder at the end.
    fs::remove_all(dir, ec);
    return dir;
}

RunnerOptions options_for(const char* work, bool sound) {
    RunnerOptions options;
    options.work_dir = fresh_work_dir(work).string();
    options.roms_dir = KOLVANTA_CART_DIR;
    options.sound = sound;
    return options;
}

// The running cartridge: save states, backup RAM, settings files and pictures.
void from_a_running_game() {
    // Frames with no key, then two key combinations, give the save state and backup RAM contents
    // made by input. The files are then read back by relative path.
    HeadlessRun run(options_for("game", true));
    if (!run.start()) fuzz::fail(run.error().c_str());
    press(run, 20, {});
    press(run, 5, {'1', '3'});
    press(run, 10, {0x26, 'A'});
    // Slot 1 writes ESTADOS/kvtest.dat1, and the file is read right after.
    state_save(1);
    sram_save_file();
    const Bytes state = fuzz::read_file("ESTADOS/kvtest.dat1");
    seed("state_image", "running", state);
    // Drops the first 10 bytes of the state, so the seed starts past its leading bytes.
    seed("state_image", "older-layout", Bytes(state.begin() + 10, state.end()));  // no magic
    seed("backup_ram", "running", fuzz::read_file("RECORDS/kvtest.brm"));
    // Sixty more frames with other keys make a second, different state in slot 2 and a later
    // backup-RAM file.
    press(run, 60, {0x27, 'S'});
    state_save(2);
    sram_save_file();
    seed("state_image", "later", fuzz::read_file("ESTADOS/kvtest.dat2"));
    seed("backup_ram", "later", fuzz::read_file("RECORDS/kvtest.brm"));

    // Pictures through the screenshot writer: a corner of the frame as a 24-bit and an 8-bit file.
    const uint8_t* frame = work_buffer + static_cast<size_t>(frame_slot_line + 40) * WORK_LINE_BYTES + 16;
    char label[64];
    // These two calls produce kvtest1.bmp and kvtest2.bmp, which are read just below.
    shot_write_bmp(frame, 16, 32, 24, WORK_LINE_BYTES, label);
    shot_write_bmp(frame, 8, 24, 16, WORK_LINE_BYTES, label);
    seed("bmp", "preview-24bit", with_prefix(0, fuzz::read_file("FOTOS/kvtest1.bmp")));
    seed("bmp", "preview-8bit", with_prefix(0, fuzz::read_file("FOTOS/kvtest2.bmp")));

    // The settings file as written, with start values and with others; the ROM cache of a scan.
    ini_write_all();
    seed("ini", "written", fuzz::read_file("kolvant.ini"));
    // romscan_scan_dirs below finds the two sets in this ROMS folder and writes their cache into
    // kolvant.ini.
    fs::create_directories("ROMS");
    fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "kvtest.zip", "ROMS/kvtest.zip");
    fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "kvtold.zip", "ROMS/kvtold.zip");
    // Values away from the start ones, so the "scanned" seed's settings differ from the "written"
    // seed's.
    video_flags |= VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES;
    frameskip_setting = 3;
    sound_flags = SOUND_FLAG_ADPCM | SOUND_FLAG_STEREO | SOUND_FLAG_44KHZ | SOUND_FLAG_INTERPOLATION;
    sound_volume = 40;
    autofire_flags = 3;
    romscan_scan_dirs();
    const Bytes scanned = fuzz::read_file("kolvant.ini");
    seed("ini", "scanned", scanned);
    const std::string text(scanned.begin(), scanned.end());
    const size_t roms = text.find("/*ROMS*/\n");
    if (roms == std::string::npos) fuzz::fail("the scan wrote no ROM cache");
    const std::string lines = text.substr(roms + 9);
    seed("cache_line", "scanned", text_bytes(lines));
    // The same sets with a 68000 clock, an unknown identifier and a damaged line.
    std::string clocked;
    // Appends ",12000000" to each complete line. For example, "a\nb\n" becomes
    // "a,12000000\nb,12000000\n". A last line without a newline is dropped.
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        clocked += lines.substr(at, end - at) + ",12000000\n";
    seed("cache_line", "clocked", text_bytes(clocked));
    // Hand-made lines: an unknown identifier, a line with an extra field, an empty name and an
    // empty identifier.
    seed("cache_line", "unknown", text_bytes("7,kvtest.zip\n261120,kvtold.zip,0\n5,\n,kvtest.zip\n"));
}

void from_a_game_without_sound() {
    // With sound off, the saved state is made by a machine without sound.
    HeadlessRun run(options_for("silent", false));
    if (!run.start()) fuzz::fail(run.error().c_str());
    press(run, 30, {'1'});
    state_save(1);
    seed("state_image", "no-sound", fuzz::read_file("ESTADOS/kvtest.dat1"));
}

void a_recording() {
    RunnerOptions options = options_for("recording", true);
    // The recording goes in the parent "-work" folder, outside the run's own work folder.
    options.wav_path = (fs::path(options.work_dir).parent_path() / "recording.wav").string();
    {
        // The inner scope destroys the runner before the file is read, so whatever it writes on
        // ending is already in the recording.
        HeadlessRun run(options);
        if (!run.start()) fuzz::fail(run.error().c_str());
        press(run, 3, {});
    }
    seed("riff", "recording", fuzz::read_file(options.wav_path));
}

void from_the_cartridge_files(const fs::path& resources) {
    seed("rom_zip", "kvtest", fuzz::read_file(fs::path(KOLVANTA_CART_DIR) / "kvtest.zip"));
    seed("rom_zip", "kvtold", fuzz::read_file(fs::path(KOLVANTA_CART_DIR) / "kvtold.zip"));

    // Stored members of trimmed images, plus only the first 0x1000 bytes of the v1 image.
    // Mutations then hit ROM bytes directly and the seed stays small.
    std::vector<std::pair<std::string, Bytes>> stored;
    for (const char* name :
         {"kvtest-p1.rom", "kvtest-m1.rom", "kvtest-s1.rom", "kvtest-c1.rom", "kvtest-c2.rom"})
        stored.emplace_back(name, trimmed(member("kvtest.zip", name)));
    stored.emplace_back("kvtest-v1.rom", slice(member("kvtest.zip", "kvtest-v1.rom"), 0x1000));
    seed("rom_zip", "kvtest-stored-short", stored_zip(stored));

    // Plain files, named by their index in the target's table.
    Bytes plain_new, plain_old;
    const struct {
        const char* member;
        uint8_t index;
    } new_files[] = {{"kvtest-p1.rom", 0}, {"kvtest-m1.rom", 3}, {"kvtest-s1.rom", 4},
                     {"kvtest-c1.rom", 5}, {"kvtest-c2.rom", 6}, {"kvtest-v1.rom", 9}},
      old_files[] = {{"kvt001a.038", 15}, {"kvt001a.478", 16}, {"kvt001a.378", 18},
                     {"kvt001a.538", 19}, {"kvt001a.638", 20}, {"kvt001a.1f8", 25}};
    // Each record is an index byte, a three-byte little-endian length and the trimmed image. The
    // indexes are positions in the rom_plain target's name table.
    for (const auto& f : new_files)
        fuzz::bundle_append(plain_new, f.index, trimmed(member("kvtest.zip", f.member)));
    for (const auto& f : old_files)
        fuzz::bundle_append(plain_old, f.index, trimmed(member("kvtold.zip", f.member)));
    seed("rom_plain", "new-scheme", plain_new);
    seed("rom_plain", "old-scheme", plain_old);

    const Bytes bios = member("neogeo.zip", "neo-geo.rom"), sfix = member("neogeo.zip", "ng-sfix.rom");
    // Prefix 0 carries the BIOS zip as it is. Prefix 1 carries a bundle whose records 0 and 1 hold
    // the two BIOS images.
    seed("bios", "zip", with_prefix(0, fuzz::read_file(fs::path(KOLVANTA_CART_DIR) / "neogeo.zip")));
    Bytes plain_bios;
    fuzz::bundle_append(plain_bios, 0, bios);
    fuzz::bundle_append(plain_bios, 1, sfix);
    seed("bios", "plain", with_prefix(1, plain_bios));

    const Bytes program = member("kvtest.zip", "kvtest-p1.rom");
    // Slices of the program at these lengths. If the program is shorter than a length, that seed
    // holds the whole program.
    for (size_t length : {64u, 21000u, 21001u, 30000u})
        seed("cheat", "program-" + std::to_string(length), slice(program, length));

    // The cartridge's sound driver, and copies carrying the texts and bytes of each family of
    // drivers the patcher knows.
    const Bytes driver = trimmed(member("kvtest.zip", "kvtest-m1.rom"));
    seed("z80_patcher", "driver", driver);
    // Each copy starts from the trimmed driver and gets a text and/or bytes planted at fixed
    // offsets. The snk copy gets two byte pairs, and the jump copy only bytes.
    Bytes vul = driver, alpha = driver, adk = driver, zepolu = driver, snk = driver, jump = driver;
    plant(vul, 0x3E, "Ver 2.0 by Mr.Vul");
    plant(vul, 0x157, {0x28, 0xE0});
    plant(alpha, 0x71, "(c) Copyright ALPHA 6.4");
    plant(alpha, 0x372, {0xA7, 0xC8});
    plant(adk, 0x71, "(c) Copyright ADK 8.8A");
    plant(adk, 0x379, {0x20, 0x01});
    plant(zepolu, 0x3E, "ZEPOLU 3.0");
    plant(zepolu, 0x12F, {0x28, 0xF5});
    plant(snk, 0x3E, "To SNK Ver 1.3");
    plant(snk, 0x144, {0x28, 0xE5});
    plant(snk, 0x13A, {0x20, 0x19});
    plant(jump, 0x1E5D, {0xCA, 0x5B, 0x1E});
    seed("z80_patcher", "vul", vul);
    seed("z80_patcher", "alpha", alpha);
    seed("z80_patcher", "adk", adk);
    seed("z80_patcher", "zepolu", zepolu);
    seed("z80_patcher", "snk", snk);
    seed("z80_patcher", "jump", jump);

    // The program's own resources.
    seed("riff", "click", fuzz::read_file(resources / "click.wav"));
    const Bytes pointer = fuzz::read_file(resources / "pointer.bmp"),
                busy = fuzz::read_file(resources / "busy.bmp");
    // Each resource gets its own selector byte. The pointer image is also seeded under selector 3.
    seed("bmp", "pointer", with_prefix(1, pointer));
    seed("bmp", "busy", with_prefix(2, busy));
    seed("bmp", "background-from-pointer", with_prefix(3, pointer));
    seed("bmp", "icon", with_prefix(4, fuzz::read_file(resources / "icon.ico")));
}

}  // namespace

// Returns 2 on a wrong argument count. The cartridge-file seeds are written first, then each
// machine run adds its own.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s resources-dir out-dir\n", argv[0]);
        return 2;
    }
    const fs::path resources = fs::absolute(argv[1]);
    out_dir = fs::absolute(argv[2]);
    std::error_code ec;
    // Removes the previous output, so no stale seed survives into the new corpora.
    fs::remove_all(out_dir, ec);
    from_the_cartridge_files(resources);
    from_a_running_game();
    from_a_game_without_sound();
    a_recording();
    // Removes the machines' work folders and the recording once all seeds are written.
    fs::remove_all(out_dir.parent_path() / (out_dir.filename().string() + "-work"), ec);
    return 0;
}
