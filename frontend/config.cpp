// Reading and writing "kolvant.ini".
#include "frontend/config.h"

#include "common/folder_rule.h"
#include "common/input_tables.h"
#include "common/machine_state.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/romscan.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

enum class Section { None, Roms, Paths, Controls, Machine, VideoAudio };

// The section lines, in the order a line is tested against them.
struct SectionName {
    const char* text;
    Section section;
};
constexpr SectionName kSections[] = {
    {"/*ROMS*/", Section::Roms},
    {"/*RUTAS*/", Section::Paths},
    {"/*CONTROLES*/", Section::Controls},
    {"/*MAQUINA*/", Section::Machine},
    {"/*VIDEO/AUDIO*/", Section::VideoAudio},
};

// The folders in file order, one line each.
char (*const kFolders[7])[100] = {&path_settings.rom_path,   &path_settings.rom_path2,
                                  &path_settings.image_path, &path_settings.photo_path,
                                  &path_settings.state_path, &path_settings.record_path,
                                  &path_settings.sound_path};

// Key line names with the KeyMap entry each sets, in the order they are written and tested.
struct KeyName {
    const char* name;
    int entry;
};
constexpr KeyName kKeyLines[12] = {
    {"KEYUP:", kKeyUp},     {"KEYDOWN:", kKeyDown}, {"KEYLEFT:", kKeyLeft}, {"KEYRIGHT:", kKeyRight},
    {"KEYBTNA:", kKeyA},    {"KEYBTNB:", kKeyB},    {"KEYBTNC:", kKeyC},    {"KEYBTND:", kKeyD},
    {"KEYHOT1:", kKeyHot1}, {"KEYHOT2:", kKeyHot2}, {"KEYHOT3:", kKeyHot3}, {"KEYHOT4:", kKeyHot4},
};
// Joystick line names with the JoyFunctionMap entry each sets.
constexpr KeyName kJoyLines[14] = {
    {"JOYUP:", 0},    {"JOYDOWN:", 1},  {"JOYLEFT:", 2},   {"JOYRIGHT:", 3},   {"JOYBTNA:", 4},
    {"JOYBTNB:", 5},  {"JOYBTNC:", 6},  {"JOYBTND:", 7},   {"JOYHOT1:", 8},    {"JOYHOT2:", 9},
    {"JOYHOT3:", 10}, {"JOYHOT4:", 11}, {"JOYSTART:", 12}, {"JOYSELECT:", 13},
};

constexpr uint8_t kFreePlayOffBit = 0x40;  // dip_switches bit 6 set: free play off
constexpr uint32_t kKeyboardPlayer1 = 0x80000001u;
constexpr uint32_t kKeyboardPlayer2 = 0x80000002u;
constexpr uint32_t kJoystick1 = 0x00010001u;
constexpr uint32_t kJoystick2 = 0x00010002u;

bool has(const char* line, const char* text) { return std::strstr(line, text) != nullptr; }

// A number of the settings sections (base detected: "0x" hexadecimal, a leading 0 octal),
// brought into [low, high]; signed, so that "-5" counts as below the range.
long long clamped_number(const char* text, long long low, long long high) {
    return std::clamp(std::strtoll(text, nullptr, 0), low, high);
}

// The number after the first colon of the line, clamped; `low` when there is no colon.
long long number_after_colon(const char* line, long long low, long long high) {
    const char* colon = std::strchr(line, ':');
    return colon ? clamped_number(colon + 1, low, high) : low;
}

// The number after the first colon of the line (the caller has seen one), cut to its low byte.
uint8_t byte_after_colon(const char* line) {
    return static_cast<uint8_t>(std::strtoll(std::strchr(line, ':') + 1, nullptr, 0));
}

// The frame-skip numbers (12 is written as "AUTO") and the volume the options pages allow.
constexpr long long kFrameSkipMax = 11;
constexpr long long kVolumeMax = 100;

// A joystick input as stored (its line's number cut to a byte, like the key lines), when it is
// one (0-14); anything else is no input. A stick direction stored for start or select/coin
// stays: it never presses them, and the page shows it.
uint8_t valid_joystick_input(long long input) {
    if (input < 0 || input > kJoyInputNone) return kJoyInputNone;
    return static_cast<uint8_t>(input);
}

// A controller mask that the options pages can make: one stick direction (0xFE, 0xFD, 0xFB,
// 0xF7) or a set of buttons A-D with the directions left alone (low nibble 0xF, which covers
// the button masks, the hotkey masks and 0xFF). Any other mask has no effect.
uint8_t valid_mask(long long value) {
    const auto mask = static_cast<uint8_t>(value);
    const bool one_direction = mask == 0xFE || mask == 0xFD || mask == 0xFB || mask == 0xF7;
    return value >= 0 && value <= 0xFF && (one_direction || (mask & 0x0F) == 0x0F) ? mask : 0xFF;
}
uint8_t valid_hotkey_mask(long long value) {
    return value >= 0 && value <= 0xFF && (value & 0x0F) == 0x0F ? static_cast<uint8_t>(value) : 0xFF;
}

void read_machine_line(const char* line) {
    if (has(line, "LENGUAJE:JAPONESE")) input_ports.machine_region = 0;
    else if (has(line, "LENGUAJE:US")) input_ports.machine_region = 1;
    else if (has(line, "LENGUAJE:EUROPEO")) input_ports.machine_region = 2;
    if (has(line, "SISTEMA:CONSOLA")) input_ports.system_type = 0x00;
    else if (has(line, "SISTEMA:ARCADE")) input_ports.system_type = 0x80;
    // Every other line switches free play off, so the free-play line, written last, decides.
    if (has(line, "FREEPLAY:SI")) input_ports.dip_switches &= static_cast<uint8_t>(~kFreePlayOffBit);
    else input_ports.dip_switches |= kFreePlayOffBit;
}

void read_video_audio_line(const char* line) {
    if (has(line, "SCANLINES:SI")) video_flags |= VIDEO_FLAG_SCANLINES;
    else if (has(line, "SCANLINES:50%")) video_flags |= VIDEO_FLAG_SCANLINES50;
    if (has(line, "INTERPOLACION:SI") && !has(line, "SONIDO INTERPOLADO:SI"))
        video_flags |= VIDEO_FLAG_INTERPOLATION;
    if (has(line, "EDGEENHANCEMENT:SI") && (video_flags & VIDEO_FLAG_MMX)) video_flags |= VIDEO_FLAG_EDGE;
    if (has(line, "COLOR A :8  ")) video_flags |= VIDEO_FLAG_8BIT;
    if (has(line, "VSYNC:SI")) video_flags |= VIDEO_FLAG_VSYNC;
    if (has(line, "TRIPLE_BUFFER:SI")) video_flags |= VIDEO_FLAG_TRIPLE_BUFFER;
    if (has(line, "FRAMESKIP:AUTO")) {
        frameskip_setting = 12;
        speed_flags |= kSpeedAutoSkip;
    } else if (has(line, "FRAMESKIP:")) {
        frameskip_setting = static_cast<uint32_t>(number_after_colon(line, 0, kFrameSkipMax));
        speed_flags &= ~kSpeedAutoSkip;
    }
    if (has(line, "VOLUMEN:")) sound_volume = static_cast<int32_t>(number_after_colon(line, 0, kVolumeMax));
    if (has(line, "SONIDO:NO")) {
        sound_enabled = 0;
        sound_flags &= ~SOUND_FLAG_CHIP_PARTS;
    } else if (has(line, "SONIDO:ADPCM")) {
        sound_flags = (sound_flags | SOUND_FLAG_ADPCM) & ~SOUND_FLAG_FM;
    } else if (has(line, "SONIDO:FM")) {
        sound_flags = (sound_flags | SOUND_FLAG_FM) & ~SOUND_FLAG_ADPCM;
    }
    if (has(line, "SAMPLEBITS:8")) sound_flags &= ~SOUND_FLAG_16BIT;
    else if (has(line, "SAMPLEBITS:16")) sound_flags |= SOUND_FLAG_16BIT;
    if (has(line, "SALIDA DE AUDIO:MONO")) sound_flags &= ~SOUND_FLAG_STEREO;
    else if (has(line, "SALIDA DE AUDIO:STEREO")) sound_flags |= SOUND_FLAG_STEREO;
    if (has(line, "FRECUENCIA:22050")) sound_flags &= ~SOUND_FLAG_44KHZ;
    else if (has(line, "FRECUENCIA:44100")) sound_flags |= SOUND_FLAG_44KHZ;
    if (has(line, "SONIDO INTERPOLADO:NO")) sound_flags &= ~SOUND_FLAG_INTERPOLATION;
    else if (has(line, "SONIDO INTERPOLADO:SI")) sound_flags |= SOUND_FLAG_INTERPOLATION;
}

// Up to `count` masks: the first after the colon, each further one after the next comma.
template <size_t N>
void read_value_list(const char* line, uint8_t (&values)[N], size_t count, uint8_t (*valid)(long long)) {
    const char* cursor = std::strchr(line, ':');
    for (size_t k = 0; cursor && k < count && k < N; ++k) {
        values[k] = valid(std::strtoll(cursor + 1, nullptr, 0));
        cursor = std::strchr(cursor + 1, ',');
    }
}

void read_controls_line(const char* line) {
    if (has(line, "JUGADOR 1:TECLADO")) {
        player_devices[0] = kKeyboardPlayer1;
    } else if (has(line, "JUGADOR 2:TECLADO")) {
        player_devices[1] = kKeyboardPlayer2;
    } else {
        // A joystick that is not present leaves the device as it is.
        if (joystick_count >= 1) {
            if (has(line, "JUGADOR 1:JOYSTICK1")) player_devices[0] = kJoystick1;
            else if (has(line, "JUGADOR 2:JOYSTICK1")) player_devices[1] = kJoystick1;
        }
        if (joystick_count >= 2) {
            if (has(line, "JUGADOR 1:JOYSTICK2")) player_devices[0] = kJoystick2;
            else if (has(line, "JUGADOR 2:JOYSTICK2")) player_devices[1] = kJoystick2;
        }
    }
    if (has(line, "PL1AUTOFUEGO:SI")) autofire_flags |= 1u;
    if (has(line, "PL2AUTOFUEGO:SI")) autofire_flags |= 2u;

    int player = has(line, "PL1") ? 0 : has(line, "PL2") ? 1 : -1;
    if (player < 0 || !std::strchr(line, ':')) return;
    for (const KeyName& key : kKeyLines) {
        if (has(line, key.name)) {
            key_map.keys[player * 12 + key.entry] = byte_after_colon(line);
            return;
        }
    }
    for (const KeyName& key : kJoyLines) {
        if (has(line, key.name)) {
            joy_function_maps[player].inputs[key.entry] = valid_joystick_input(byte_after_colon(line));
            return;
        }
    }
    if (has(line, "JOYVALUES:")) {
        read_value_list(std::strstr(line, "JOYVALUES:"), joy_mask_tables[player].masks, 14, valid_mask);
    } else if (has(line, "HOTKEYVALUES:")) {
        read_value_list(std::strstr(line, "HOTKEYVALUES:"), hotkey_masks[player], 4, valid_hotkey_mask);
    }
}

// How the current directory (an empty folder) is written: an empty line would be skipped on
// reading, and every folder after it would move up one.
constexpr const char* kCurrentDirectoryLine = ".\\";

// A folder line through the folder rule: ".\" (how the current directory is written), a lone
// "\" (what earlier builds wrote for an emptied folder) and a lone "/" are the current
// directory, held empty; any other line gets its final backslash, also at the setting's length,
// and a line longer than the setting is cut to it first.
void read_folder_line(char (&folder)[100], std::string_view line) {
    const std::string held = line == kCurrentDirectoryLine ? std::string() : folder_with_separator(line);
    std::snprintf(folder, sizeof folder, "%s", held.c_str());
}

// A folder as its line is written: through the same rule, so the file holds what reading it
// gives.
std::string written_folder_line(const char (&folder)[100]) {
    const std::string held = folder_with_separator(folder);
    return held.empty() ? kCurrentDirectoryLine : held;
}

void read_rom_line(char* line) {
    char* comma = std::strchr(line, ',');
    if (!comma) return;
    *comma = '\0';
    char* name = comma + 1;
    uint32_t clock = 0;
    if (char* second = std::strchr(name, ',')) {
        *second = '\0';
        clock = static_cast<uint32_t>(std::strtoul(second + 1, nullptr, 10));
    }
    gamelist_apply_cache_line(line, name, clock);
}

// The next line of the file, whole whatever its length, without its line end ("\n", and the
// "\r" of a file written on Windows); false at the end of the file.
bool read_whole_line(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::getc(file);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(file)) line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

int ini_read() {
    std::FILE* file = file_open(kIniFileName, "r");
    if (!file) return 0;

    game_list_prepare_for_cache();
    Section section = Section::None;
    int folder_line = 0;
    // Lines are read whole: a value longer than its setting is cut to it below, as the writer
    // cuts it, and never spills into the settings that follow.
    std::string text;
    while (read_whole_line(file, text)) {
        char* const line = text.data();
        if (line[0] == '\0') continue;

        bool is_section_line = false;
        for (const SectionName& name : kSections) {
            if (has(line, name.text)) {
                section = name.section;
                folder_line = 0;
                is_section_line = true;
                break;
            }
        }
        if (is_section_line) continue;

        switch (section) {
            case Section::None: break;
            case Section::Paths:
                if (folder_line < 7) read_folder_line(*kFolders[folder_line++], line);
                break;
            case Section::Machine: read_machine_line(line); break;
            case Section::VideoAudio: read_video_audio_line(line); break;
            case Section::Controls: read_controls_line(line); break;
            case Section::Roms: read_rom_line(line); break;
        }
    }
    std::fclose(file);
    // A hand-edited file may combine options that cannot go together; bring them back to the rules
    // so the options pages show, and the writer saves, what the display will really use.
    video_flags = video_normalise_flags(video_flags);
    menu_state.list_top = 0;
    menu_state.selected_game = -1;
    return 1;
}

void ini_write_settings(std::FILE* file) {
    std::fputs("/*RUTAS*/\n", file);
    for (auto* folder : kFolders) std::fprintf(file, "%s\n", written_folder_line(*folder).c_str());

    std::fputs("/*MAQUINA*/\n", file);
    switch (input_ports.machine_region) {
        case 0: std::fputs("LENGUAJE:JAPONESE\n", file); break;
        case 1: std::fputs("LENGUAJE:US\n", file); break;
        default: std::fputs("LENGUAJE:EUROPEO\n", file); break;
    }
    std::fputs(input_ports.system_type == 0x00 ? "SISTEMA:CONSOLA\n" : "SISTEMA:ARCADE\n", file);
    std::fputs((input_ports.dip_switches & kFreePlayOffBit) ? "LIBREJUEGO:NO\n" : "FREEPLAY:SI\n", file);

    std::fputs("/*VIDEO/AUDIO*/\n", file);
    if (video_flags & VIDEO_FLAG_SCANLINES) std::fputs("SCANLINES:SI\n", file);
    else if (video_flags & VIDEO_FLAG_SCANLINES50) std::fputs("SCANLINES:50%\n", file);
    else std::fputs("SCANLINES:NO\n", file);
    std::fputs((video_flags & VIDEO_FLAG_INTERPOLATION) ? "INTERPOLACION:SI\n" : "INTERPOLACION:NO\n", file);
    std::fputs((video_flags & VIDEO_FLAG_EDGE) ? "EDGEENHANCEMENT:SI\n" : "EDGEENHANCEMENT:NO\n", file);
    // The reader knows 8-bit colour by "COLOR A :8  " (two trailing spaces); 16-bit has no text.
    std::fputs((video_flags & VIDEO_FLAG_8BIT) ? "COLOR A :8  \n" : "COLOR A :16\n", file);
    std::fputs((video_flags & VIDEO_FLAG_VSYNC) ? "VSYNC:SI\n" : "VSYNC:NO\n", file);
    std::fputs((video_flags & VIDEO_FLAG_TRIPLE_BUFFER) ? "TRIPLE_BUFFER:SI\n" : "TRIPLE_BUFFER:NO\n", file);
    if (frameskip_setting == 12) std::fputs("FRAMESKIP:AUTO\n", file);
    else std::fprintf(file, "FRAMESKIP:%d\n", static_cast<int>(frameskip_setting));
    std::fprintf(file, "VOLUMEN:%d\n", static_cast<int>(sound_volume));
    static constexpr const char* kChips[4] = {"SONIDO:NO\n", "SONIDO:ADPCM\n", "SONIDO:FM\n",
                                              "SONIDO:BOTH FM/ADPCM\n"};
    std::fputs(kChips[sound_flags & SOUND_FLAG_CHIP_PARTS], file);
    std::fputs((sound_flags & SOUND_FLAG_16BIT) ? "SAMPLEBITS:16\n" : "SAMPLEBITS:8\n", file);
    std::fputs((sound_flags & SOUND_FLAG_STEREO) ? "SALIDA DE AUDIO:STEREO\n" : "SALIDA DE AUDIO:MONO\n",
               file);
    std::fputs((sound_flags & SOUND_FLAG_44KHZ) ? "FRECUENCIA:44100\n" : "FRECUENCIA:22050\n", file);
    std::fputs(
        (sound_flags & SOUND_FLAG_INTERPOLATION) ? "SONIDO INTERPOLADO:SI\n" : "SONIDO INTERPOLADO:NO\n",
        file);

    std::fputs("/*CONTROLES*/\n", file);
    if (autofire_flags & 1u) std::fputs("PL1AUTOFUEGO:SI\n", file);
    if (autofire_flags & 2u) std::fputs("PL2AUTOFUEGO:SI\n", file);
    for (int player = 0; player < 2; ++player) {
        const uint32_t device = player_devices[player];
        const char* kind = device == kJoystick1   ? "JOYSTICK1"
                           : device == kJoystick2 ? "JOYSTICK2"
                                                  : "TECLADO";
        std::fprintf(file, "JUGADOR %d:%s\n", player + 1, kind);
    }
    for (int player = 0; player < 2; ++player) {
        for (const KeyName& key : kKeyLines) {
            std::fprintf(file, "PL%d%s0x%x\n", player + 1, key.name, key_map.keys[player * 12 + key.entry]);
        }
    }
    for (int player = 0; player < 2; ++player) {
        for (const KeyName& key : kJoyLines) {
            std::fprintf(file, "PL%d%s0x%x\n", player + 1, key.name,
                         joy_function_maps[player].inputs[key.entry]);
        }
        std::fprintf(file, "PL%dJOYVALUES:", player + 1);
        for (int k = 0; k < 14; ++k) {
            std::fprintf(file, k ? ",0x%x" : "0x%x", joy_mask_tables[player].masks[k]);
        }
        std::fputs("\n", file);
    }
    for (int player = 0; player < 2; ++player) {
        std::fprintf(file, "PL%dHOTKEYVALUES:0x%x,0x%x,0x%x,0x%x\n", player + 1, hotkey_masks[player][0],
                     hotkey_masks[player][1], hotkey_masks[player][2], hotkey_masks[player][3]);
    }
}

void ini_write_file(const std::vector<RomCacheLine>& cache) {
    SafeFileWriter writer;
    if (!writer.open(kIniFileName, true)) return;
    std::FILE* file = writer.stream();
    ini_write_settings(file);
    std::fputs("/*ROMS*/\n", file);
    // Names are written whole: each already fits a record (a longer one is never made a line),
    // and a name cut here would name another file.
    for (const RomCacheLine& line : cache) {
        if (line.cpu_clock != 0)
            std::fprintf(file, "%u,%s,%u\n", line.id, line.zip_name.c_str(), line.cpu_clock);
        else std::fprintf(file, "%u,%s\n", line.id, line.zip_name.c_str());
    }
    writer.commit();
}

void ini_write_all() {
    std::vector<RomCacheLine> cache;
    uint32_t records = menu_state.game_list_builtin + menu_state.game_list_extra;
    if (records > kGameListBuiltin + kGameListExtraSlots) records = kGameListBuiltin + kGameListExtraSlots;
    for (uint32_t index = 0; index < records; ++index) {
        const GameListEntry& entry = game_list[index];
        cache.push_back({entry.id,
                         std::string(entry.zip_name, strnlen(entry.zip_name, sizeof entry.zip_name)),
                         entry.cpu_clock});
    }
    // Sets the list does not know whose file was missing: not listed, but their lines stay.
    for (uint32_t k = 0; k < game_list_absent_count && k < std::size(game_list_absent); ++k) {
        const GameListAbsentSet& set = game_list_absent[k];
        cache.push_back(
            {set.id, std::string(set.zip_name, strnlen(set.zip_name, sizeof set.zip_name)), set.cpu_clock});
    }
    ini_write_file(cache);
}
