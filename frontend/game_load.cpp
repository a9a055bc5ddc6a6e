// Staged game loading: one stage per menu frame, each success logged, so the player sees the
// progress line by line; the last stage starts the game.
#include "frontend/menu.h"

#include "board/rom_set.h"
#include "common/machine_state.h"
#include "common/message_log.h"
#include "frontend/game_list.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "video/video.h"

#include <cstdio>
#include <cstring>

uint32_t current_game_id = 0;

namespace {

// Probes the set in one ROM folder; the folder setting gets its final backslash first.
bool probe_in(char (&folder)[100], const char* zip_name) {
    path_ensure_backslash(folder);
    const int written = std::snprintf(menu_text, sizeof menu_text, "%s%s", folder, zip_name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof menu_text) return false;
    return rom_probe_zip(menu_text) == 1;
}

bool open_set(const GameListEntry& entry) {
    if (entry.zip_name[0] == '\0') return false;
    if (probe_in(path_settings.rom_path, entry.zip_name)) return true;
    if (probe_in(path_settings.rom_path2, entry.zip_name)) return true;
    std::snprintf(menu_text, sizeof menu_text, "%s", entry.zip_name);
    return rom_probe_zip(menu_text) == 1;
}

int fail(const char* line) {
    if (line) log_add(line);
    menu_state.menu_action = 0;
    return 0;
}

}  // namespace

int menu_load_step() {
    MenuState& s = menu_state;
    const uint32_t stage = s.load_stage;
    s.load_stage = stage - 1;
    const int index = s.selected_game;
    const uint32_t records = game_list_count();
    if (stage < 1 || stage > 6) return 0;
    // The selection can only be lost by a rescan, which cannot run during a load; a stale one
    // abandons the load rather than read past the list.
    if (index < 0 || static_cast<uint32_t>(index) >= records) return fail("Falla al cargar el juego!");
    const GameListEntry& entry = game_list[index];

    switch (stage) {
        case 6:
            if (!open_set(entry)) return fail("Falla al cargar el juego!");
            return 0;
        case 5:
            if (!rom_allocate()) return fail(nullptr);
            log_add("Graficas C?,S1");
            return 0;
        case 4:
            if (!rom_load_graphics()) return fail("Falla al cargar Graficas");
            log_add("Programa P? Roms");
            return 0;
        case 3:
            if (!rom_load_program()) return fail("Falla al cargar el progama!");
            log_add("Sonido V?,M1 Roms");
            return 0;
        case 2:
            if (!rom_load_samples()) return fail("Falla al cargar el sonido!");
            log_add("Organizando Buffers de Memoria");
            return 0;
        default: break;
    }

    // Stage 1: start the game and set the display mode for play.
    s.menu_action = 0;
    current_game_id = entry.id;
    game_cpu_clock = static_cast<int32_t>(entry.cpu_clock);
    menu_machine.start_game();
    // The game runs from the next pass even when the display mode fails, so its sound switch
    // and shown layers are set first.
    game_sound_enabled = (sound_flags & SOUND_FLAG_CHIP_PARTS) != 0 ? 1 : 0;
    std::memset(sprite_hide_bits, 0, sizeof sprite_hide_bits);
    video_flags &= ~VIDEO_FLAG_FIX_HIDDEN;
    if (!video_set_mode()) {
        log_add("Falla al iniciarse el modo de video electo");
        return 0;
    }
    return 1;
}
