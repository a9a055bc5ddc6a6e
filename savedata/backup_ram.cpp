// Backup-RAM files: the 64 KB of battery-backed RAM of a game, zero-run packed and masked,
// in record_path as "<set>.brm" (arcade) or "<set>.brmc" (console). A file is taken whole or
// not at all: it is unpacked into a buffer of its own and copied over the RAM only when it is
// a packing of at most 64 KB.
#include "savedata/backup_ram.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/input_tables.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"

const PackMask backup_ram_mask = {0x4B, 0x56, 0x42, 0x52};

namespace {
constexpr size_t kRamBytes = 0x10000;
constexpr size_t kLongestFile = zrun_packed_bound(kRamBytes);  // zero and non-zero bytes alternating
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
    dir_create(path_settings.record_path);
    SafeFileWriter writer;
    if (!writer.open(name)) return;
    if (!writer.write(packed.data(), n)) return;
    writer.commit();
}

bool sram_load_bytes(const uint8_t* file, size_t length) {
    if (file == nullptr || length > kLongestFile) return false;
    std::vector<uint8_t> ram(kRamBytes);
    if (!zrun_unpack(file, length, ram.data(), ram.size(), backup_ram_mask)) return false;
    std::memcpy(bytes_of(backup_ram), ram.data(), kRamBytes);
    return true;
}

void sram_load_file() {
    char name[512];
    sram_file_name(name, sizeof name);
    const auto file = name[0] ? file_read_all(name, kLongestFile) : std::nullopt;
    if (file) {
        sram_load_bytes(file->data(), file->size());
    } else if (!name[0] || !file_exists(name)) {
        std::memset(bytes_of(backup_ram), 0, kRamBytes);
    }
}
