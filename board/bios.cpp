// The system BIOS ("neo-geo.rom") and the system fix tiles ("ng-sfix.rom"), loaded once at
// start-up from "neogeo.zip" (current directory, then the two ROM folders) or plain files.
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "board/tile_decode.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t BIOS_FILE_BYTES = 0x20000;
constexpr const char* CAPTION = "Kolvant Error";

// Tries the archive locations and then the plain file; a member or file that is missing,
// damaged or shorter than BIOS_FILE_BYTES sends the search on to the next location.
bool load_system_file(const char* name, uint8_t* destination, const char* first_rom_path, const char* second_rom_path) {
    std::vector<uint8_t> buffer(BIOS_FILE_BYTES);
    const char* const folders[3] = {"", first_rom_path ? first_rom_path : "", second_rom_path ? second_rom_path : ""};
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt < 3)
            std::snprintf(zip_path, sizeof zip_path, "%s%s", folders[attempt], "neogeo.zip");
        else
            zip_path[0] = '\0';
        if (attempt == 1 && folders[1][0] == '\0') continue;
        if (attempt == 2 && folders[2][0] == '\0') continue;
        const int32_t got = rom_file_read_chunk(name, buffer.data(), 0, BIOS_FILE_BYTES, 0);
        if (got == static_cast<int32_t>(BIOS_FILE_BYTES)) {
            std::memcpy(destination, buffer.data(), BIOS_FILE_BYTES);
            return true;
        }
    }
    return false;
}

}  // namespace

int bios_load(const char* first_rom_path, const char* second_rom_path) {
    if (!load_system_file("neo-geo.rom", bytes_of(bios_image), first_rom_path, second_rom_path)) {
        message_box_show(0, "Imposible cargar la Bios del Sistema", CAPTION);
        return 0;
    }
    std::vector<uint8_t> fix_rom(BIOS_FILE_BYTES);
    if (!load_system_file("ng-sfix.rom", fix_rom.data(), first_rom_path, second_rom_path)) {
        message_box_show(0, "Imposible cargar la rom Neogeo", CAPTION);
        return 0;
    }
    if (fix_tiles == nullptr) return 0;
    rom_decode_fix(fix_tiles + FIX_TILES_HALF_BYTES, fix_rom.data(), BIOS_FILE_BYTES);
    fix_tiles_active = fix_tiles;
    return 1;
}
