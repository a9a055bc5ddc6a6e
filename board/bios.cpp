// The system BIOS ("neo-geo.rom") and the system fix tiles ("ng-sfix.rom"), loaded once at
// start-up from "neogeo.zip" (current directory, then the two ROM folders) or plain files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "board/tile_decode.h"
#include "common/folder_rule.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t BIOS_FILE_BYTES = 0x20000;
constexpr const char* CAPTION = "Kolvant Error";

// A ROM folder of the search through the folder rule ("" for none).
std::string search_folder(const char* folder) {
    return folder ? folder_with_separator(folder) : std::string();
}

// Tries the archive locations and then the plain file; a member or file that is missing,
// damaged or shorter than BIOS_FILE_BYTES sends the search on to the next location.
bool load_system_file(const char* name, uint8_t* destination, const char* first_rom_path,
                      const char* second_rom_path) {
    std::vector<uint8_t> buffer(BIOS_FILE_BYTES);
    const std::string folders[3] = {"", search_folder(first_rom_path), search_folder(second_rom_path)};
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt < 3)
            std::snprintf(zip_path, sizeof zip_path, "%s%s", folders[attempt].c_str(), "neogeo.zip");
        else zip_path[0] = '\0';
        // A ROM folder that is the current directory was searched first already.
        if ((attempt == 1 || attempt == 2) && folders[attempt].empty()) continue;
        const int32_t got = rom_file_read_chunk(name, buffer.data(), 0, BIOS_FILE_BYTES, 0);
        if (got == static_cast<int32_t>(BIOS_FILE_BYTES)) {
            std::memcpy(destination, buffer.data(), BIOS_FILE_BYTES);
            return true;
        }
    }
    return false;
}

// A search folder as the person who placed the files would find it on this host.
std::string describe_folder(const char* folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path here = fs::current_path(error);
    if (folder[0] == '\0') return here.string();
    const auto host = path_from_windows(folder);
    if (!host) return std::string(folder) + " (not a folder on this system)";
    if (const auto found = path_resolve_existing(folder))
        return fs::absolute(*found, error).lexically_normal().string();
    std::string wanted = (here / *host).lexically_normal().string();
    while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
    return wanted + " (missing)";
}

// The one line for standard error when a BIOS file was not found: the file, the archive and
// every folder searched, in the order of the search.
void report_not_found(const char* name, const char* first_rom_path, const char* second_rom_path) {
    std::string folders = describe_folder("");
    for (const char* given : {first_rom_path, second_rom_path}) {
        const std::string folder = search_folder(given);
        if (!folder.empty()) folders += ", " + describe_folder(folder.c_str());
    }
    report_line(
        "cannot start without the BIOS: %s was looked for inside neogeo.zip in %s, then as the file %s in %s",
        name, folders.c_str(), name, describe_folder("").c_str());
}

}  // namespace

int bios_load(const char* first_rom_path, const char* second_rom_path) {
    if (!load_system_file("neo-geo.rom", bytes_of(bios_image), first_rom_path, second_rom_path)) {
        message_box_show(0, "Imposible cargar la Bios del Sistema", CAPTION);
        report_not_found("neo-geo.rom", first_rom_path, second_rom_path);
        return 0;
    }
    std::vector<uint8_t> fix_rom(BIOS_FILE_BYTES);
    if (!load_system_file("ng-sfix.rom", fix_rom.data(), first_rom_path, second_rom_path)) {
        message_box_show(0, "Imposible cargar la rom Neogeo", CAPTION);
        report_not_found("ng-sfix.rom", first_rom_path, second_rom_path);
        return 0;
    }
    if (fix_tiles == nullptr) return 0;
    rom_decode_fix(fix_tiles + FIX_TILES_HALF_BYTES, fix_rom.data(), BIOS_FILE_BYTES);
    fix_tiles_active = fix_tiles;
    return 1;
}
