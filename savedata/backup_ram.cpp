// Backup-RAM files: the 64 KB of battery-backed RAM of a game, zero-run packed and masked,
// in record_path as "<set>.brm" (arcade) or "<set>.brmc" (console). A file is taken whole or
// not at all: it is unpacked into a buffer of its own and copied over the RAM only when its
// packing describes the 64 KB (or fewer, the rest zero) without a fault. The reading stops at
// the end of the 64 KB, so bytes after them are not looked at.
//
// Nothing a player saved is lost: a file that is not one whole packing of the 64 KB is kept as
// "<file>.bad" before the save on leaving the game can replace it: copied once (a copy of the
// same bytes already there is not made again), or moved there when it is far longer than any
// packing; the new file then takes what the moved one carried (owner, group, permissions).
#include "savedata/backup_ram.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/input_tables.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"

const PackMask backup_ram_mask = {0x4B, 0x56, 0x42, 0x52};

namespace {
constexpr size_t kRamBytes = 0x10000;
// The most packed bytes that can take part in describing the 64 KB: a literal gives one byte
// and a pair at least one, so the walk never goes further than every zero as its own pair.
constexpr size_t kLongestWalk = 2 * kRamBytes;

// A file longer than this is not copied aside but moved aside (renamed): a load reads at most
// kLongestWalk + 1 bytes of it, and no start copies more than this.
constexpr uint64_t kLargestKeptCopy = 1 << 20;

// How the load took a file it keeps aside, then how its bytes were kept: the line on standard
// error and the log's short form (short enough that the kept file's name shows in the log).
struct KeptWords {
    const char* line;
    const char* log;
};
constexpr KeptWords kRefused = {"backup RAM file refused, ", "RAM rechazada, "};
constexpr KeptWords kDamagedButLoaded = {"backup RAM file damaged but loaded, ", "RAM con fallas, "};
KeptWords kept_how(KeptFile::How how) {
    switch (how) {
        case KeptFile::How::Copied: break;
        case KeptFile::How::AlreadyKept: return {"already kept as ", "ya en copia "};
        case KeptFile::How::Moved: return {"moved to ", "movida a "};
    }
    return {"kept as ", "copia "};
}

// The file the last load could not take exactly and could not keep a copy of: the save does not
// replace it until a copy is made. What the load made of it goes with the report of that copy.
std::string unkept_file;
const KeptWords* unkept_why = &kRefused;
// Where the file the last load kept aside was moved (host path), else empty: the next save
// takes what that file carried.
std::string moved_file;

// Keeps the file's bytes aside (a copy, the copy of the same bytes already there, or for a very
// long file the file itself moved) and says where; false when they could not be kept. That
// failure is reported unless it was told already (a retry on leaving after the load's attempt).
bool keep_aside(const char* name, const KeptWords& why, bool failure_told) {
    std::optional<FileReportsQuiet> quiet;
    if (failure_told) quiet.emplace();
    const auto kept = file_keep_copy(name, ".bad", kLargestKeptCopy);
    quiet.reset();
    if (!kept) return false;
    if (kept->how == KeptFile::How::Moved) moved_file = kept->host_path;
    const KeptWords how = kept_how(kept->how);
    const std::string line = std::string(why.line) + how.line, log = std::string(why.log) + how.log;
    file_report(FileReport{line, kept->host_path, "", FileFailure::None, 0, log, ""});
    return true;
}

// The file's first bytes, as many as the walk can use and one more to tell whether any follow;
// nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> read_start(const char* name) {
    FILE* file = file_open(name, "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes(kLongestWalk + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    bytes.resize(got);
    return bytes;
}
}  // namespace

const char* sram_file_name(char* out, size_t out_size) {
    if (out_size == 0) return out;
    out[0] = 0;
    // The set name must be one plain file-name component.
    const auto name = file_name_component(std::string(game_name, strnlen(game_name, sizeof game_name)));
    if (!name) return out;
    path_ensure_backslash(path_settings.record_path);
    std::snprintf(out, out_size, input_ports.system_type == 0x80 ? "%s%s.brm" : "%s%s.brmc",
                  path_settings.record_path, name->c_str());
    return out;
}

void sram_save_file() {
    std::vector<uint8_t> packed(zrun_packed_bound(kRamBytes));
    const size_t n =
        zrun_pack(bytes_of(backup_ram), kRamBytes, packed.data(), packed.size(), backup_ram_mask);
    if (n == 0) return;
    char name[512];
    sram_file_name(name, sizeof name);
    if (!name[0]) return;
    // Opened first: a file that may not be written is kept and told as such, whether or not a copy
    // of it could be made.
    SafeFileWriter writer;
    if (!writer.open(name, false, path_settings.record_path)) return;
    if (!unkept_file.empty() && unkept_file == name) {
        if (!keep_aside(name, *unkept_why, true)) {
            file_report(FileReport{"could not write ", path_from_windows(name).value_or(name),
                                   ": its old file could not be kept first", FileFailure::Write, 0, "",
                                   ": falta copia"});
            return;
        }
        unkept_file.clear();
    }
    if (!moved_file.empty()) writer.take_access_from(moved_file);
    if (!writer.write(packed.data(), n)) return;
    writer.commit();
}

bool sram_load_bytes(const uint8_t* file, size_t length, bool* exact) {
    if (exact) *exact = false;
    if (file == nullptr || length == 0) return false;
    std::vector<uint8_t> ram(kRamBytes);
    const auto walked = zrun_unpack_prefix(file, length, ram.data(), ram.size(), backup_ram_mask);
    if (!walked) return false;
    std::memcpy(bytes_of(backup_ram), ram.data(), kRamBytes);
    // Whole: every byte walked, no run cut at the end, and either all 64 KB described or only
    // the final run of zeros left out (the rest of the RAM is zero either way).
    if (exact) {
        *exact = walked->packed_used == length && !walked->run_cut &&
                 (walked->produced == kRamBytes || walked->may_end_without_final_run);
    }
    return true;
}

void sram_load_file() {
    char name[512];
    sram_file_name(name, sizeof name);
    unkept_file.clear();
    moved_file.clear();
    if (!name[0] || !file_exists(name)) {
        // No file, or no regular file (nothing of it can be read or kept).
        std::memset(bytes_of(backup_ram), 0, kRamBytes);
        return;
    }
    const auto file = read_start(name);
    bool exact = false;
    const bool loaded = file && sram_load_bytes(file->data(), file->size(), &exact);
    if (exact) return;
    const KeptWords& why = loaded ? kDamagedButLoaded : kRefused;
    if (!keep_aside(name, why, false)) {
        unkept_file = name;
        unkept_why = &why;
    }
}
