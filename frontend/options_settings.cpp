// The options pages for the folders, the video options, the sound options and the emulated
// machine's settings.
#include <cstdio>
#include <cstring>

#include "board/memory_map.h"
#include "board/rom_set.h"
#include "common/app_state.h"
#include "common/input_tables.h"
#include "common/machine_state.h"
#include "common/message_log.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/ui.h"
#include "m68k/m68k.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/video.h"
#include "z80/z80.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF;
// Colour of the warning labels that name what a greyed option needs, such as "SOLO 16BIT!" and
// "SOLO MMX!".
uint16_t red() { return ui_rgb_level(0, -1, -1); }

// A step glyph: an item when available, else plain text in `colour`.
void step(const char* glyph, int x, int y, uint32_t id, bool available, uint16_t colour) {
    // An unavailable step is drawn with options_draw_label, so it is given no item id.
    if (available) ui_option_item(glyph, x, y, id);
    else options_draw_label(glyph, x, y, colour);
}

// Maps the directory rows to their 100-character path fields: 1 and 2 are the two ROM paths, then
// image, photo, state and record; any other value, including 7, returns sound_path. The
// directories page relies on this order matching its label table, where row k uses kLabels[k - 1].
char (*path_setting(int k))[100] {
    switch (k) {
        case 1: return &path_settings.rom_path;
        case 2: return &path_settings.rom_path2;
        case 3: return &path_settings.image_path;
        case 4: return &path_settings.photo_path;
        case 5: return &path_settings.state_path;
        case 6: return &path_settings.record_path;
        default: return &path_settings.sound_path;
    }
}

}  // namespace

// Draws seven path rows. The row whose number equals selected_item becomes an editable text field,
// and every other row is a clickable item with that row number as its id. Paths are finished off
// only when the page is left.
void menu_page_directories() {
    // Nothing is drawn or handled while options_page_title returns false.
    if (!options_page_title("DIRECTORIOS", 386, 95)) return;
    // The back link goes to kPageLeaving rather than straight to kPageMain, so that the block at
    // the end of this function can finish every path before the main page is shown.
    options_back_link(kPageLeaving);
    static constexpr const char* kLabels[7] = {"ROM RUTA 1",  "ROM RUTA 2",  "IMAGENES RUTA", "FOTOS RUTA",
                                               "ESTADO RUTA", "RECORD RUTA", "SONIDO RUTA"};
    for (int k = 1; k <= 7; ++k) {
        // Rows are 20 pixels apart: k = 1 is drawn at y 80 and k = 7 at y 200.
        const int y = 60 + 20 * k;
        options_draw_label(kLabels[k - 1], 250, y, kWhite);
        char(&path)[100] = *path_setting(k);
        // Forces a terminator into the last byte, so that a field filled to all 100 bytes still
        // reads as a string of at most 99 characters before it is drawn or edited.
        path[sizeof path - 1] = 0;
        if (menu_state.selected_item == static_cast<uint32_t>(k)) {
            // The field is edited in place. When ui_text_field returns true, the edit ends: the
            // selection is cleared, so the row goes back to a plain item, and the path gets its
            // trailing backslash.
            if (ui_text_field(path, 360, y, 32)) {
                menu_state.selected_item = 0;
                path_ensure_backslash(path);
            }
        } else {
            // An empty folder (the current directory) keeps one character cell to click on.
            ui_option_item(path[0] ? path : " ", 360, y, static_cast<uint32_t>(k));
        }
    }
    menu_state.page_entered = 0;
    if (menu_state.options_page == kPageLeaving) {
        // Every path gets its backslash here, not only the ones edited, before control returns to
        // the main page.
        for (int k = 1; k <= 7; ++k) path_ensure_backslash(*path_setting(k));
        menu_state.options_page = kPageMain;
    }
}

// The flags read at the top decide the colours and which arrows can be clicked. The selected item
// is applied to video_flags only after everything is drawn, so a change shows on the next call.
void menu_page_video() {
    if (!options_page_title("CONFIG.D VIDEO", 378, 125)) return;
    options_back_link(kPageMain);
    const bool depth8 = video_flags & VIDEO_FLAG_8BIT;
    const bool mmx = video_flags & VIDEO_FLAG_MMX;
    const bool triple = video_flags & VIDEO_FLAG_TRIPLE_BUFFER;
    const uint16_t grey = ui_grey(6);
    // Interpolation is greyed in 8-bit mode, edge enhancement is greyed without the MMX flag, and
    // vsync is greyed without triple buffering.
    const uint16_t interp_colour = depth8 ? grey : kWhite;
    const uint16_t edge_colour = mmx ? kWhite : grey;
    const uint16_t vsync_colour = triple ? kWhite : grey;

    options_draw_label("COLOR TOTAL", 298, 80, kWhite);
    options_draw_label("SCANLINES", 298, 100, kWhite);
    options_draw_label("INTERPOLACION", 298, 120, interp_colour);
    options_draw_label("EDGE ENHANCEMENT", 298, 140, edge_colour);
    options_draw_label("TRIPLE BUFFERIN", 298, 160, kWhite);
    options_draw_label("FRAMESKIP", 298, 180, kWhite);
    options_draw_label("VSYNC", 298, 200, vsync_colour);

    if (depth8) options_draw_label("8 BIT", 454, 80, kWhite);
    else options_draw_label("16 BIT", 450, 80, kWhite);
    // SCANLINES is tested before SCANLINES50, so "SI" is shown if both bits are set. Both arrows
    // of this row use ids 1 and 2.
    if (video_flags & VIDEO_FLAG_SCANLINES) ui_option_item("SI", 450, 100, 2);
    else if (video_flags & VIDEO_FLAG_SCANLINES50) ui_option_item("50%", 450, 100, 2);
    else ui_option_item("NO", 454, 100, 2);
    options_yes_no(video_flags & VIDEO_FLAG_INTERPOLATION, 120, interp_colour);
    options_yes_no(video_flags & VIDEO_FLAG_EDGE, 140, edge_colour);
    options_yes_no(triple, 160, kWhite);
    // A frameskip of 12 means automatic. Values 0 to 11 are printed as numbers: one digit at x 462
    // and two digits at x 458, which keeps them roughly centred.
    if (frameskip_setting == 12) {
        options_draw_label("AUTO", 450, 180, kWhite);
    } else {
        char number[12];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(frameskip_setting));
        options_draw_label(number, frameskip_setting < 10 ? 462 : 458, 180, kWhite);
    }
    options_yes_no(video_flags & VIDEO_FLAG_VSYNC, 200, vsync_colour);

    // Item ids are: 3/4 colour depth, 1/2 scanlines, 5/6 interpolation, 9 for both edge arrows (so
    // either arrow toggles it), 7/8 triple buffering, 10/11 frameskip down/up, and 12/13 vsync.
    step(kStepLeft, 442, 80, 3, true, kWhite);
    step(kStepRight, 498, 80, 4, true, kWhite);
    step(kStepLeft, 442, 100, 1, true, kWhite);
    step(kStepRight, 474, 100, 2, true, kWhite);
    step(kStepLeft, 442, 120, 5, !depth8, grey);
    step(kStepRight, 474, 120, 6, !depth8, grey);
    step(kStepLeft, 442, 140, 9, mmx, grey);
    step(kStepRight, 474, 140, 9, mmx, grey);
    step(kStepLeft, 442, 160, 7, true, kWhite);
    step(kStepRight, 474, 160, 8, true, kWhite);
    step(kStepLeft, 442, 180, 10, true, kWhite);
    step(kStepRight, 482, 180, 11, true, kWhite);
    step(kStepLeft, 442, 200, 12, triple, grey);
    step(kStepRight, 474, 200, 13, triple, grey);
    if (depth8) {
        options_draw_label("50% - SOLO 16BIT!", 488, 100, red());
        options_draw_label("SOLO 16BIT!", 488, 120, red());
    }
    if (!mmx) options_draw_label("SOLO MMX!", 488, 140, red());

    // A reference to the global, so each case below changes video_flags directly.
    uint32_t& flags = video_flags;
    switch (menu_state.selected_item) {
        case 1:
        // Both arrows call the same cycle function, so the arrow direction does not change the
        // result.
        case 2: flags = video_cycle_scanlines(flags); break;
        case 3:
        case 4:
            // Example: going from 16-bit with 50% scanlines to 8-bit sets SCANLINES, then clears
            // SCANLINES50 and INTERPOLATION. The page ends in 8-bit mode with "SI" scanlines and
            // no interpolation.
            flags ^= VIDEO_FLAG_8BIT;
            if (flags & VIDEO_FLAG_SCANLINES50) flags ^= VIDEO_FLAG_SCANLINES;
            if (flags & VIDEO_FLAG_8BIT) flags &= ~(VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION);
            break;
        case 5:
        case 6:
            flags ^= VIDEO_FLAG_INTERPOLATION;
            // Interpolation and edge enhancement exclude each other: turning either one on clears
            // the other.
            if (flags & VIDEO_FLAG_INTERPOLATION) flags &= ~VIDEO_FLAG_EDGE;
            break;
        case 9:
            flags ^= VIDEO_FLAG_EDGE;
            // Turning edge enhancement on also clears both scanline modes.
            if (flags & VIDEO_FLAG_EDGE)
                flags &= ~(VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION);
            break;
        case 7:
        case 8: flags ^= VIDEO_FLAG_TRIPLE_BUFFER; break;
        case 12:
        case 13: flags ^= VIDEO_FLAG_VSYNC; break;
        case 10:
            // Stepping down from 0, or from any value above 12, wraps to 12 (AUTO) and sets
            // kSpeedAutoSkip. Any other value drops by one and clears the auto flag, so 12 becomes
            // 11 with auto off.
            if (frameskip_setting == 0 || frameskip_setting > 12) {
                frameskip_setting = 12;
                speed_flags |= kSpeedAutoSkip;
            } else {
                --frameskip_setting;
                speed_flags &= ~kSpeedAutoSkip;
            }
            break;
        case 11:
            // Stepping up from 11 reaches 12 and sets auto. Stepping up from 12, or from anything
            // larger, passes 12, wraps to 0 and clears auto.
            ++frameskip_setting;
            if (frameskip_setting > 12) {
                frameskip_setting = 0;
                speed_flags &= ~kSpeedAutoSkip;
            } else if (frameskip_setting == 12) {
                speed_flags |= kSpeedAutoSkip;
            }
            break;
        default: break;
    }
    // Clearing the selection on every call means each click is applied exactly once.
    menu_state.selected_item = 0;
    menu_state.page_entered = 0;
}

// Closes the output, if one is open, and reopens it at the rate derived from the current
// sound_flags. The click sound is released first and created again only after a successful open.
void menu_sound_restart() {
    if (dsound_ready) {
        app_click_sound_release();
        dsound_release();
    }
    dsound_ready = 0;
    // Only a return value of exactly 1 counts as a successful open; any other value leaves
    // dsound_ready at 0.
    if (dsound_init(main_window, nullptr, sound_flags_output_rate(sound_flags)) == 1) dsound_ready = 1;
    if (dsound_ready) {
        if (!app_click_sound_create()) log_add("Error en el menu de Sonidos");
    } else {
        log_add("Falla al iniciar el audio!");
    }
}

void menu_page_sound() {
    if (!options_page_title("CONFIG.D SONIDO", 378, 155)) return;
    options_back_link(kPageMain);
    // While the game is suspended with its sound switched off, every row is unavailable, including
    // the rows a retry would use.
    const bool silent_game = game_suspended && !game_sound_enabled;
    const bool available = dsound_ready && !silent_game;
    // After the device failed to open, the rows that restart the output still take clicks, so
    // that the player can try the device again (in another format) without leaving the program.
    const bool retry = !dsound_ready && !silent_game;
    const uint16_t grey = ui_grey(6);
    const uint16_t colour = available ? kWhite : grey;
    // Sound interpolation needs both the MMX video flag and 44 kHz output.
    const bool interp_possible = (video_flags & VIDEO_FLAG_MMX) && (sound_flags & SOUND_FLAG_44KHZ);
    const uint16_t interp_colour = interp_possible ? kWhite : grey;

    options_draw_label("VOLUMEN", 298, 100, colour);
    options_draw_label("SONIDO", 298, 120, colour);
    options_draw_label("SALIDA DE AUDIO", 298, 140, colour);
    options_draw_label("SAMPLE SIZE", 298, 160, colour);
    options_draw_label("FRECUENCIA", 298, 180, colour);
    options_draw_label("SONIDO INTERPOLADO", 298, 200, interp_colour);
    options_draw_label("MAX", 556, 100, colour);

    uint16_t* picture = ui_menu_picture();
    if (picture) {
        // The volume bar is an 87-pixel line at row 104 starting at x 460. The 7x11 knob sits at x
        // 460 + 8 * (volume / 10) on the clamped volume. For example, volume 55 gives 5 and the
        // knob at x 500; volume 100 puts the knob at x 540.
        ui_hline(picture + 104 * kMenuWidth + 460, 87, colour);
        int volume = sound_volume < 0 ? 0 : (sound_volume > 100 ? 100 : sound_volume);
        ui_fill_rect(picture + 99 * kMenuWidth + 460 + 8 * (volume / 10), 7, 11, colour);
    }
    static constexpr struct {
        const char* text;
        int x;
    } kChips[4] = {{"OFF", 488}, {"SOLO ADPCM", 460}, {"SOLO FM", 472}, {"FM/ADPCM", 468}};
    // The masked chip-part bits are used as the index into this four-entry table.
    const auto& chips = kChips[sound_flags & SOUND_FLAG_CHIP_PARTS];
    options_draw_label(chips.text, chips.x, 120, colour);
    if (sound_flags & SOUND_FLAG_STEREO) options_draw_label("STEREO", 460, 140, colour);
    else options_draw_label("MONO", 468, 140, colour);
    if (sound_flags & SOUND_FLAG_16BIT) options_draw_label("16 BIT", 460, 160, colour);
    else options_draw_label("8 BIT", 464, 160, colour);
    options_draw_label((sound_flags & SOUND_FLAG_44KHZ) ? "44 KHZ" : "22 KHZ", 460, 180, colour);
    if (sound_flags & SOUND_FLAG_INTERPOLATION) options_draw_label("SI", 460, 200, interp_colour);
    else options_draw_label("NO", 464, 200, interp_colour);

    // One entry per row: volume, chips, output, sample size, frequency, interpolation. Each entry
    // gives the row's y, the x of its right arrow, and the ids of its left and right arrows.
    static constexpr struct {
        int y, right_x;
        uint32_t left_id, right_id;
    } kRows[6] = {{100, 548, 9, 10},  {120, 540, 11, 12}, {140, 508, 13, 14},
                  {160, 508, 15, 16}, {180, 508, 17, 18}, {200, 484, 19, 20}};
    // Items 13 to 20 cover the output, sample size, frequency and interpolation rows, all of which
    // reopen the device through restart_with.
    auto restarts_output = [](uint32_t item) { return item >= 13 && item <= 20; };
    for (int row = 0; row < 6; ++row) {
        const bool interp_row = row == 5;
        // A row takes clicks when the output is available, or during a retry if it is a restarting
        // row. The interpolation row also needs interp_possible.
        const bool row_available =
            (available || (retry && restarts_output(kRows[row].left_id))) && (!interp_row || interp_possible);
        const uint16_t row_colour = interp_row ? (available ? grey : interp_colour) : colour;
        step(kStepLeft, 452, kRows[row].y, kRows[row].left_id, row_available, row_colour);
        step(kStepRight, kRows[row].right_x, kRows[row].y, kRows[row].right_id, row_available, row_colour);
    }
    if (available && !interp_possible) options_draw_label("SOLO MMX&44KHZ!", 498, 200, red());

    uint32_t item = menu_state.selected_item;
    // A selection that the current state does not allow is discarded, so a stale click cannot
    // change the settings.
    if (!available && !(retry && restarts_output(item))) item = 0;
    // A format bit toggled and the output restarted with it; a retry that fails again leaves
    // the format as it was.
    auto restart_with = [retry](uint32_t bit) {
        const uint32_t before = sound_flags;
        sound_flags ^= bit;
        menu_sound_restart();
        // Only a failed retry undoes the toggle. If the output was open and the restart fails, the
        // new bit stays and dsound_ready remains 0.
        if (retry && !dsound_ready) sound_flags = before;
    };
    if (item >= 9 && item <= 20) {
        switch (item) {
            // Volume moves in steps of 10 and is clamped to 0 to 100. For example, 95 steps up to
            // 100 and 5 steps down to 0.
            case 9: sound_volume = sound_volume - 10 < 0 ? 0 : sound_volume - 10; break;
            case 10: sound_volume = sound_volume + 10 > 100 ? 100 : sound_volume + 10; break;
            case 11: sound_flags = sound_flags_step_chip_parts(sound_flags, 3); break;
            case 12: sound_flags = sound_flags_step_chip_parts(sound_flags, 1); break;
            case 13:
            case 14: restart_with(SOUND_FLAG_STEREO); break;
            case 15:
            case 16: restart_with(SOUND_FLAG_16BIT); break;
            case 17:
            case 18: restart_with(SOUND_FLAG_44KHZ); break;
            // Covers items 19 and 20, the interpolation row.
            default: restart_with(SOUND_FLAG_INTERPOLATION); break;
        }
        menu_state.selected_item = 0;
        // While an output is open, sound stays enabled only if at least one chip-part bit is set,
        // so choosing "OFF" disables it.
        if (dsound_ready) sound_enabled = (sound_flags & SOUND_FLAG_CHIP_PARTS) != 0;
    }
    // Runs on every call, including when the click was filtered out above, so that ignored click
    // is not kept for the next frame.
    menu_state.selected_item = 0;
    menu_state.page_entered = 0;
}

void menu_page_machine() {
    if (!options_page_title("CONFIG.D MAQUINA", 366, 185)) return;
    // REINICR can be clicked only while the game is suspended. It moves the page to kPageLeaving,
    // which triggers the reset at the end of this function.
    if (game_suspended) ui_link_item("REINICR", 366, 240, kPageLeaving, 0);
    else options_grey_link("REINICR", 366, 240);
    options_back_link(kPageMain, 458);
    options_draw_label("LENGUAJE", 314, 80, kWhite);
    options_draw_label("SISTEMA", 314, 100, kWhite);
    options_draw_label("MVS OPCIONES", 314, 120, kWhite);
    options_draw_label("LIBREJUEGO", 314, 140, kWhite);
    // Regions 0, 1 and 2 have names. Any other value leaves the field blank, and so does a
    // system_type other than 0 or 0x80 below.
    switch (input_ports.machine_region) {
        case 0: options_draw_label("JAPONES", 450, 80, kWhite); break;
        case 1: options_draw_label("US", 474, 80, kWhite); break;
        case 2: options_draw_label("EUROPEO", 450, 80, kWhite); break;
        default: break;
    }
    if (input_ports.system_type == 0) options_draw_label("CONSOLA", 450, 100, kWhite);
    else if (input_ports.system_type == 0x80) options_draw_label("ARCADE", 454, 100, kWhite);
    if (input_ports.mvs_options == 0) options_draw_label("ON", 454, 120, kWhite);
    else if (input_ports.mvs_options == 1) options_draw_label("OFF", 450, 120, kWhite);
    if (input_ports.dip_switches & 0x40) options_draw_label("OFF", 450, 140, kWhite);
    else options_draw_label("ON", 454, 140, kWhite);
    // Step ids: 1/2 for the region, 3/4 for the system, 6 for the MVS options and 7 for free play.
    options_step_markers(442, 514, 80, 1, 2);
    options_step_markers(442, 506, 100, 3, 4);
    options_step_markers(442, 474, 120, 6, 6);
    options_step_markers(442, 474, 140, 7, 7);

    // Region and system changes are also written into the BIOS image as single bytes at offsets
    // 0x400 and 0x401.
    auto* bios = reinterpret_cast<uint8_t*>(bios_image);
    uint8_t& region = input_ports.machine_region;
    switch (menu_state.selected_item) {
        case 1:
            // Stepping down goes 2 to 1, 1 to 0, and 0 to 2. An out-of-range value also becomes 2.
            // Stepping up goes 0 to 1 to 2 and back to 0.
            region = region == 0 || region > 2 ? 2 : region - 1;
            bios[0x400] = region;
            break;
        case 2:
            region = region >= 2 ? 0 : region + 1;
            bios[0x400] = region;
            break;
        case 3:
        case 4:
            input_ports.system_type ^= 0x80;
            bios[0x401] = input_ports.system_type;
            break;
        case 5:
        case 6:
            // The MVS option and bit 0 of the DIP switches are always toggled together.
            input_ports.mvs_options ^= 1;
            input_ports.dip_switches ^= 1;
            break;
        // When bit 0x40 is set, the free-play row shows "OFF".
        case 7: input_ports.dip_switches ^= 0x40; break;
        default: break;
    }
    menu_state.selected_item = 0;
    menu_state.page_entered = 0;
    if (menu_state.options_page == kPageLeaving) {
        // The first 128 bytes of the BIOS image are copied to rom_set.prom when it exists, then
        // both CPUs are reset. The page returns to kPageMachine, so the player stays on it.
        if (rom_set.prom) std::memcpy(rom_set.prom, bios_image, 128);
        m68k_reset();
        z80_reset();
        menu_state.options_page = kPageMachine;
        log_add("Las opciones de MAQUINA son ahora activas");
    }
}
