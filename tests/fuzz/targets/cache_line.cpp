// The ROM cache lines of "kolvant.ini" (the input is the "/*ROMS*/" section's text) applied to
// the game list, with the test cartridge's sets in the ROM folder. Afterwards every record is a
// terminated title and zip name, a present record names at most one file, the counts agree
// with the records, and each kept line of an absent set names one file.
#include <cstring>
#include <string>

#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "fuzz_target.h"
#include "harness.h"
#include "platform/files.h"
#include "tests/frontend/frontend_settings.h"

namespace {

void check_game_list() {
    const uint32_t records = menu_state.game_list_builtin + menu_state.game_list_extra;
    fuzz::check(menu_state.game_list_extra <= static_cast<uint32_t>(kGameListExtraSlots),
                "too many added records");
    uint32_t found = 0;
    for (uint32_t index = 0; index < records; ++index) {
        const GameListEntry& entry = game_list[index];
        fuzz::check(strnlen(entry.title, sizeof entry.title) < sizeof entry.title, "title not terminated");
        fuzz::check(strnlen(entry.zip_name, sizeof entry.zip_name) < sizeof entry.zip_name,
                    "zip name not terminated");
        if (!entry.found) continue;
        ++found;
        // An added record may keep an empty name (the line named no file); any other name is one file.
        const std::string name = entry.zip_name;
        const auto component = file_name_component(name);
        fuzz::check(name.empty() || (component && *component == name && name.find(',') == std::string::npos),
                    "a present record's zip name is not one file name");
    }
    fuzz::check(found == menu_state.game_list_found, "the found count disagrees with the records");
    fuzz::check(game_list[kGameListBuiltin + kGameListExtraSlots].id == kGameListEnd,
                "the end record was overwritten");
    // The kept lines of absent sets: each names one file, and no set twice.
    fuzz::check(game_list_absent_count <= static_cast<uint32_t>(kGameListExtraSlots), "too many kept lines");
    for (uint32_t k = 0; k < game_list_absent_count && k < static_cast<uint32_t>(kGameListExtraSlots); ++k) {
        const GameListAbsentSet& set = game_list_absent[k];
        fuzz::check(strnlen(set.zip_name, sizeof set.zip_name) < sizeof set.zip_name,
                    "kept name not terminated");
        const std::string name = set.zip_name;
        const auto component = file_name_component(name);
        fuzz::check(component && *component == name && name.find(',') == std::string::npos,
                    "a kept line's zip name is not one file name");
        for (uint32_t j = 0; j < k; ++j) fuzz::check(game_list_absent[j].id != set.id, "a set kept twice");
    }
}

}  // namespace

KOLVANTA_FUZZ_TARGET(cache_line) {
    fuzz::scratch();
    frontend_test::reset_frontend_settings();
    menu_state.game_list_builtin = game_list_count();
    std::string text = "/*ROMS*/\n";
    text.append(reinterpret_cast<const char*>(data), size);
    fuzz::write_file("kolvant.ini", {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    ini_read();
    check_game_list();
    ini_write_all();
    ini_read();
    check_game_list();
    return 0;
}
