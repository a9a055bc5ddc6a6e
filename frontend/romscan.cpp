// ROM folder scan, set identification and the ROM cache lines.
#include "frontend/romscan.h"

#include "board/rom_set.h"
#include "common/folder_rule.h"
#include "common/le_bytes.h"
#include "common/message_log.h"
#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "savedata/frontend_links.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kIdBytes = 0x400;
constexpr uint32_t kHeaderBytes = 0x1400;
constexpr uint32_t kSkippedMegabyte = 0x100000;
constexpr size_t kZipNameMax = sizeof(GameListEntry::zip_name) - 1;  // 70
constexpr size_t kTitleMax = sizeof(GameListEntry::title) - 1;       // 24

// A zip name that can stand in a cache line and in a path: one file-name component (no
// separators, "..", control characters), no comma (the line's separator), short enough for
// a record.
bool cacheable_zip_name(const std::string& name) {
    if (name.empty() || name.size() > kZipNameMax || name.find(',') != std::string::npos) return false;
    auto component = file_name_component(name);
    return component && *component == name;
}

std::string program_member_name() {
    return std::string(file_prefix) + (rom_set.old_naming ? "a.038" : "p1.rom");
}

// "NEO-" as the 68000 reads it at 0x100, which a buffer of host-order words holds as "EN-O".
bool header_present(const uint8_t* buffer) {
    return buffer[0x100] == 'E' && buffer[0x101] == 'N' && buffer[0x102] == '-' && buffer[0x103] == 'O';
}

void copy_title(char (&title)[25], const std::string& text) {
    std::snprintf(title, sizeof title, "%.24s", text.c_str());
}

}  // namespace

int romscan_file_exists(const char* path) { return path && file_exists(path) ? 1 : 0; }

uint32_t romscan_set_id(const char* path) {
    if (!rom_probe_zip(path)) return 0;
    std::vector<uint8_t> buffer(kIdBytes);
    if (rom_file_read_chunk(program_member_name().c_str(), buffer.data(), 0, kIdBytes, 0) < 0) return 0;
    uint32_t sum = 0;
    for (uint8_t byte : buffer) sum += byte;
    return sum;
}

std::string romscan_name_from_header(const char* path) {
    if (!rom_probe_zip(path)) return {};
    // The old scheme's program file holds the 68000 bytes interleaved: its header is not read
    // here, and the caller names the set after its zip file.
    if (rom_set.old_naming) return {};
    const std::string member = program_member_name();
    // Only the header's bytes are kept: the first megabyte that some sets put before it is
    // read through the same small buffer and dropped.
    std::vector<uint8_t> buffer(kHeaderBytes);
    if (rom_file_read_chunk(member.c_str(), buffer.data(), 0, kHeaderBytes, 0) < 0) return {};
    if (!header_present(buffer.data())) {
        // Some sets hold their header in the second megabyte: skip the first and look there.
        for (uint32_t skipped = 0; skipped < kSkippedMegabyte; skipped += kHeaderBytes) {
            const uint32_t piece = std::min(kHeaderBytes, kSkippedMegabyte - skipped);
            if (rom_file_read_chunk(member.c_str(), buffer.data(), skipped, piece, 1) < 0) return {};
        }
        if (rom_file_read_chunk(member.c_str(), buffer.data(), kSkippedMegabyte, kHeaderBytes, 0) < 0)
            return {};
        if (!header_present(buffer.data())) return {};
    }
    // The name's offset: the 68000 words at 0x11C (low half) and 0x11E (high half), which a
    // buffer of host-order words holds as one little-endian long.
    const uint32_t offset = le::get32(&buffer[0x11C]);
    if (offset == 0 || offset > kHeaderBytes) return {};
    // The name in 68000 order (the bytes of each pair offset + 2k, offset + 2k + 1 exchanged)
    // runs up to the first 0xFF after its first byte, at most to the end of what was read.
    std::string name;
    for (uint32_t position = offset; position < kHeaderBytes; ++position) {
        const uint32_t source = offset + ((position - offset) ^ 1u);
        if (source >= kHeaderBytes) break;
        const uint8_t byte = buffer[source];
        if ((byte == 0xFF && position != offset) || byte == 0) break;
        name.push_back(static_cast<char>(byte));
    }
    if (name.empty()) return {};
    if (name.size() > kTitleMax - 4) name.resize(kTitleMax - 4);
    return name + " (?)";
}

void gamelist_apply_cache_line(const char* id_text, const char* zip_name, uint32_t clock) {
    if (!id_text || !zip_name) return;
    const auto id = static_cast<uint32_t>(std::strtoul(id_text, nullptr, 10));
    // 0 identifies nothing and 0xFFFFFFFF is the list's end mark: neither can be a set.
    if (id == 0 || id == kGameListEnd) return;
    const std::string name = zip_name;
    // A name that cannot be a single file in a ROM folder never reaches a path.
    if (!name.empty() && !cacheable_zip_name(name)) return;

    const std::string in_first = folder_with_separator(path_settings.rom_path) + name;
    const std::string in_second = folder_with_separator(path_settings.rom_path2) + name;
    // The set is present when its zip file is in a ROM folder or the current directory; an
    // empty name names no file.
    const bool present =
        !name.empty() && (romscan_file_exists(in_first.c_str()) || romscan_file_exists(in_second.c_str()) ||
                          romscan_file_exists(name.c_str()));
    uint32_t matched_by = 0;
    const int index = game_list_find(id, &matched_by);
    if (index >= 0) {
        GameListEntry& entry = game_list[index];
        if (entry.found) return;
        std::snprintf(entry.zip_name, sizeof entry.zip_name, "%s", name.c_str());
        if (!present) return;
        entry.found = matched_by;
        entry.cpu_clock = clock;
        ++menu_state.game_list_found;
        return;
    }

    // A set the list does not know takes a slot only while its file is there to be loaded; the
    // line of one whose file is missing is kept for the writer (a line naming no file is not).
    if (!present) {
        if (!name.empty()) game_list_keep_absent(id, name.c_str(), clock);
        return;
    }
    if (menu_state.game_list_extra >= static_cast<uint32_t>(kGameListExtraSlots)) return;
    game_list_forget_absent(id);
    GameListEntry& entry = game_list[kGameListBuiltin + menu_state.game_list_extra];
    std::snprintf(entry.zip_name, sizeof entry.zip_name, "%s", name.c_str());
    entry.id = id;
    entry.alt_id = 0;
    entry.cpu_clock = clock;
    const std::string& path = romscan_file_exists(in_first.c_str()) ? in_first : in_second;
    std::string title = romscan_name_from_header(path.c_str());
    if (title.empty()) title = (name.size() > 18 ? name.substr(0, 18) : name) + " (?)";
    copy_title(entry.title, title);
    entry.found = 1;
    ++menu_state.game_list_found;
    ++menu_state.game_list_extra;
}

void romscan_scan_dirs() {
    std::vector<RomCacheLine> cache;
    const std::string folders[3] = {folder_with_separator(path_settings.rom_path),
                                    folder_with_separator(path_settings.rom_path2), std::string()};
    // A set whose zip name is too long for a record is not listed; the scan says so once per
    // name, even when a folder is scanned twice (a ROM folder that is the current directory).
    std::vector<std::string> told_too_long;
    for (const std::string& folder : folders) {
        for (const std::string& name : dir_find(folder, "*.zip")) {
            if (name.size() > kZipNameMax) {
                if (romscan_set_id((folder + name).c_str()) != 0 &&
                    std::find(told_too_long.begin(), told_too_long.end(), name) == told_too_long.end()) {
                    told_too_long.push_back(name);
                    report_line("%s: name longer than %zu characters, not listed", name.c_str(), kZipNameMax);
                }
                continue;
            }
            if (!cacheable_zip_name(name)) continue;
            const uint32_t id = romscan_set_id((folder + name).c_str());
            if (id == 0) continue;
            const int index = game_list_find(id);
            cache.push_back({id, name, index >= 0 ? game_list[index].cpu_clock : 0});
        }
    }
    ini_write_file(cache);
}

void romscan_rescan() {
    path_ensure_backslash(path_settings.rom_path);
    path_ensure_backslash(path_settings.rom_path2);
    romscan_scan_dirs();
    ini_read();
    menu_state.menu_action = 0;
    log_addf("Hay. %d juego(s) detectados", static_cast<int>(menu_state.game_list_found));
    if (menu_state.game_list_found == 0) {
        log_add("Verificar las roms en los Directorios (ruta)");
        log_add("en el directorio de roms NEO-GEO");
    }
}
