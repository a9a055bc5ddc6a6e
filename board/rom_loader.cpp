// The staged ROM set loader: probe, allocation, graphics, program and samples, and unloading.
//
// A set lives in a zip archive (zip_path) or in plain files in the current directory. Two
// naming schemes: new (p1.rom, m1.rom, s1.rom, c1.rom, v1.rom ...) and old (a.038, a.478,
// a.378, a.538, a.1f8 ...), both behind the set's prefix.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "board/tile_decode.h"
#include "common/app_state.h"
#include "common/message_log.h"
#include "platform/files.h"
#include "sound/sound_device.h"

using namespace board_detail;

namespace {

constexpr uint32_t MB = 0x100000;
constexpr uint32_t CHUNK = 0x80000;
constexpr uint64_t LARGEST_ROM = 0x40000000;  // 1 GB: anything larger is refused as out of memory
constexpr const char* NO_MEMORY = "Memoria Insuficiente para este Juego";
constexpr const char* NO_GRAPHICS = "Romset Invalido No hay archivos GFX en la ROM";

template <typename T>
void free_and_clear(T*& pointer) {
    std::free(pointer);
    pointer = nullptr;
}

template <typename T>
bool allocate_zeroed(T*& pointer, uint64_t bytes) {
    pointer = bytes == 0 || bytes > LARGEST_ROM ? nullptr : static_cast<T*>(std::calloc(bytes, 1));
    return pointer != nullptr;
}

// The member name of a ROM file: the format filled with the prefix and, where it has one, the
// number or letter.
std::string rom_name(const char* format) {
    char name[NAME_CAPACITY * 2];
    std::snprintf(name, sizeof name, format, file_prefix);
    return name;
}
std::string rom_name(const char* format, int number) {
    char name[NAME_CAPACITY * 2];
    std::snprintf(name, sizeof name, format, file_prefix, number);
    return name;
}
uint32_t size_of(const std::string& name) { return rom_file_size(name.c_str()); }

// The old scheme's sprite files, in the order they pair up: A.538 + A.638, A.53c + A.63c,
// B.538 + B.638 ...
std::string old_sprite_name(int index) {
    static const char* const suffixes[4] = {"%s%c.538", "%s%c.638", "%s%c.53c", "%s%c.63c"};
    return rom_name(suffixes[index % 4], 'A' + index / 4);
}
constexpr int OLD_SPRITE_FILES = 26 * 4;

// The 1 MB work area the graphics and the old-scheme program pass through.
std::vector<uint8_t>& scratch() {
    static std::vector<uint8_t> buffer;
    buffer.assign(MB, 0);
    return buffer;
}

void release_scratch() {
    std::vector<uint8_t> empty;
    scratch().swap(empty);
}

// The sprite store holds megabyte slots; decoding never writes past sprite_tiles_size.
void decode_into_store(uint32_t slot_offset, const uint8_t* source, uint32_t source_bytes_per_half) {
    if (slot_offset >= rom_set.sprite_tiles_size) return;
    uint32_t tiles = (source_bytes_per_half + 63) / 64;
    const uint32_t room = (rom_set.sprite_tiles_size - slot_offset) / SPRITE_TILE_BYTES;
    if (tiles > room) tiles = room;
    rom_decode_sprites(sprite_tiles + slot_offset, source, tiles);
}

// Sets game_name from a path's last component: lower case, one safe file-name component.
bool set_game_name(const char* path, size_t strip) {
    auto component = file_name_component(path);
    if (!component || component->size() <= strip) return false;
    std::string name = component->substr(0, component->size() - strip);
    auto checked = file_name_component(name);
    if (!checked || *checked != name || name.size() >= NAME_CAPACITY) return false;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::snprintf(game_name, sizeof game_name, "%s", name.c_str());
    return true;
}

bool load_failed() {
    rom_free_buffers();
    return false;
}

}  // namespace

void rom_free_buffers() {
    rom_file_close_streams();
    bus_set_program_rom(nullptr, 0);
    bus_map_prom_bank(0);
    free_and_clear(rom_set.fix_tile_flags);
    free_and_clear(rom_set.sprite_row_flags);
    free_and_clear(rom_set.vrom);
    free_and_clear(sprite_tiles);
    free_and_clear(rom_set.prom);
    free_and_clear(rom_set.m1);
    rom_set.prom_size = 0;
    rom_set.sprite_tiles_size = 0;
    rom_set.vrom_size = 0;
    rom_set.vrom_b_offset = 0;
}

int rom_probe_zip(const char* path) {
    zip_path[0] = '\0';
    file_prefix[0] = '\0';
    // The path is opened exactly as given (the file layer matches names without regard to
    // case); only the comparisons and game_name are in lower case.
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    if (lower.find(".zip") == std::string::npos) {
        // Plain files in the current directory: the set is named after the path, and its scheme
        // is the one whose program file is present.
        const std::string text = path;
        const size_t dot = text.rfind('.');
        const size_t separator = text.find_last_of("\\/");
        const size_t extension =
            dot != std::string::npos && (separator == std::string::npos || dot > separator)
                ? text.size() - dot
                : 0;
        if (!set_game_name(path, extension)) return 0;
        rom_set.old_naming = rom_file_size("p1.rom") == 0 && rom_file_size("a.038") != 0 ? 1 : 0;
        return 1;
    }

    if (!set_game_name(path, 4)) return 0;
    if (std::strlen(path) >= NAME_CAPACITY) return 0;
    // The archive's directory is read here once; the loading steps look members up in it.
    const std::vector<ZipMember>* members = zip_read_directory(path);
    if (members == nullptr) return 0;

    int found = 0;
    char prefix[NAME_CAPACITY] = {};
    for (size_t index = 0; index < members->size() && !found; ++index) {
        char name[NAME_CAPACITY] = {};
        std::snprintf(name, sizeof name, "%s", (*members)[index].name.c_str());
        for (char* c = name; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        const size_t length = std::strlen(name);
        if (std::strstr(name, "P1.ROM") != nullptr) {
            rom_set.old_naming = 0;
            std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(length - 6), name);
            found = 1;
        } else if (std::strstr(name, ".038") != nullptr) {
            rom_set.old_naming = 1;
            std::snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(length - 5), name);
            found = 1;
        }
    }
    if (!found) return 0;
    std::snprintf(zip_path, sizeof zip_path, "%s", path);
    std::snprintf(file_prefix, sizeof file_prefix, "%s", prefix);
    return 1;
}

int rom_allocate() {
    // Buffers of an earlier load that was abandoned are released first.
    rom_free_buffers();
    const bool sound = sound_enabled != 0;

    if (sound && !allocate_zeroed(rom_set.m1, M1_ROM_BYTES)) {
        log_add(NO_MEMORY);
        return load_failed();
    }

    uint64_t prom_size = 0x100000;
    if (!rom_set.old_naming) {
        prom_size = uint64_t{size_of(rom_name("%sp1.rom"))} + size_of(rom_name("%sp2.rom")) +
                    size_of(rom_name("%sp3.rom"));
        if (prom_size < 0x100000) prom_size = 0x100000;
    }
    if (prom_size > LARGEST_ROM ||
        !allocate_zeroed(rom_set.prom, program_rom_bytes_allocated(static_cast<uint32_t>(prom_size)))) {
        log_add(NO_MEMORY);
        return load_failed();
    }
    rom_set.prom_size = static_cast<uint32_t>(prom_size);

    uint64_t sprite_size = 0;
    if (!rom_set.old_naming) {
        for (int number = 1;; ++number) {
            const uint32_t size = size_of(rom_name("%sc%d.rom", number));
            if (size == 0) break;
            sprite_size += size;
        }
    } else {
        for (int index = 0; index < OLD_SPRITE_FILES && size_of(old_sprite_name(index)) != 0; ++index)
            sprite_size += CHUNK;
    }
    if (sprite_size == 0) {
        log_add(NO_GRAPHICS);
        return load_failed();
    }
    if (sprite_size > LARGEST_ROM || !allocate_zeroed(sprite_tiles, sprite_size)) {
        log_add(NO_MEMORY);
        return load_failed();
    }
    rom_set.sprite_tiles_size = static_cast<uint32_t>(sprite_size);

    uint64_t sample_size = 0;
    rom_set.vrom_split = 0;
    if (sound) {
        if (!rom_set.old_naming) {
            for (int number = 1; number <= 29; ++number) {
                const uint32_t size = size_of(rom_name("%sv%d.rom", number));
                sample_size += size;
                if (size != 0 && number >= 11) rom_set.vrom_split = 1;
            }
        } else {
            static const char* const kinds[6] = {"%s%c.178", "%s%c.17c", "%s%c.278",
                                                 "%s%c.27c", "%s%c.1f8", "%s%c.1fc"};
            for (char letter = 'A'; letter <= 'E'; ++letter) {
                for (int kind = 0; kind < 6; ++kind) {
                    const uint32_t size = size_of(rom_name(kinds[kind], letter));
                    sample_size += size;
                    if (size != 0 && kind == 0) rom_set.vrom_split = 1;
                    if (size != 0 && kind == 4) rom_set.vrom_split = 0;
                }
            }
        }
        if (sample_size != 0 && (sample_size > LARGEST_ROM || !allocate_zeroed(rom_set.vrom, sample_size))) {
            log_add(NO_MEMORY);
            return load_failed();
        }
    }
    rom_set.vrom_size = static_cast<uint32_t>(sample_size);

    if (!allocate_zeroed(rom_set.sprite_row_flags, rom_set.sprite_tiles_size / 32) ||
        !allocate_zeroed(rom_set.fix_tile_flags, FIX_TILE_FLAGS_BYTES)) {
        log_add(NO_MEMORY);
        return load_failed();
    }

    bus_set_program_rom(rom_set.prom, rom_set.prom_size);
    bus_map_prom_bank(0);
    return 1;
}

int rom_load_graphics() {
    if (rom_set.prom == nullptr || sprite_tiles == nullptr || fix_tiles == nullptr) return load_failed();
    std::vector<uint8_t>& work = scratch();

    // Fix tiles into the game half of the fix store (never the system half).
    const uint32_t fix_bytes =
        rom_file_read_whole(rom_name(rom_set.old_naming ? "%sa.378" : "%ss1.rom").c_str(), work.data(), MB);
    if (fix_bytes == 0) return load_failed();
    rom_decode_fix(fix_tiles, work.data(),
                   std::min<uint32_t>(fix_bytes, FIX_TILE_COUNT * FIX_SOURCE_TILE_BYTES));

    uint32_t slot = 0;  // byte offset of the next free megabyte of the sprite store
    if (!rom_set.old_naming) {
        for (int pair = 1;; ++pair) {
            const std::string odd = rom_name("%sc%d.rom", 2 * pair - 1);
            const std::string even = rom_name("%sc%d.rom", 2 * pair);
            const uint32_t odd_size = size_of(odd), even_size = size_of(even);
            if (odd_size == 0 || even_size == 0) break;
            const uint32_t n = std::min(odd_size, even_size);
            for (uint32_t offset = 0; offset < n; offset += CHUNK, slot += MB) {
                const uint32_t keep_open = offset + CHUNK < n ? 1 : 0;
                const int32_t got_odd =
                    rom_file_read_chunk(odd.c_str(), work.data(), offset, CHUNK, keep_open);
                const int32_t got_even =
                    rom_file_read_chunk2(even.c_str(), work.data() + CHUNK, offset, CHUNK, keep_open);
                const uint32_t wanted = std::min(CHUNK, n - offset);
                if (got_odd < static_cast<int32_t>(wanted) || got_even < static_cast<int32_t>(wanted)) {
                    rom_file_close_streams();
                    return load_failed();
                }
                decode_into_store(slot, work.data(), wanted);
            }
        }
    } else {
        uint8_t* const first = rom_set.prom;  // the program buffer is scratch until the program loads
        uint8_t* const second = rom_set.prom + CHUNK;
        for (int index = 0; index + 1 < OLD_SPRITE_FILES; index += 2, slot += MB) {
            // A missing file ends the sprites; a file that is there but cannot be read fails the load.
            const std::string first_name = old_sprite_name(index), second_name = old_sprite_name(index + 1);
            if (size_of(first_name) == 0 || size_of(second_name) == 0) break;
            if (rom_file_read_chunk(first_name.c_str(), first, 0, CHUNK, 0) < 0 ||
                rom_file_read_chunk(second_name.c_str(), second, 0, CHUNK, 0) < 0) {
                return load_failed();
            }
            rom_interleave_sprites_old(work.data(), first, second);
            decode_into_store(slot, work.data(), CHUNK);
        }
        std::memset(rom_set.prom, 0, MB);
    }
    release_scratch();
    // The menu's preview picture area of the work buffer is cleared, as it always was after
    // the graphics stage.
    if (work_buffer != nullptr) std::memset(work_buffer + 0xC0000, 0, 0x20000);
    return 1;
}

int rom_load_program() {
    if (rom_set.prom == nullptr) return load_failed();
    if (sound_enabled) {
        if (rom_set.m1 == nullptr) return load_failed();
        if (!rom_set.old_naming) {
            if (rom_file_read_chunk(rom_name("%sm1.rom").c_str(), rom_set.m1, 0, M1_ROM_BYTES, 0) < 0)
                return load_failed();
        } else if (rom_file_read_chunk(rom_name("%sa.478").c_str(), rom_set.m1, 0, 0x20000, 0) < 0 &&
                   rom_file_read_chunk(rom_name("%sa.4f8").c_str(), rom_set.m1, 0, 0x20000, 0) < 0) {
            return load_failed();
        }
    }

    const uint32_t capacity = program_rom_bytes_allocated(rom_set.prom_size);
    if (!rom_set.old_naming) {
        uint32_t position = 0;
        for (int part = 1; part <= 3; ++part) {
            const std::string name = rom_name("%sp%d.rom", part);
            const uint32_t size = size_of(name);
            if (size == 0) {
                if (part == 1) return load_failed();
                break;
            }
            const uint32_t got =
                rom_file_read_whole(name.c_str(), rom_set.prom + position, capacity - position);
            if (got == 0) return load_failed();
            position += got;
        }
        return 1;
    }
    std::vector<uint8_t>& work = scratch();
    if (rom_file_read_whole(rom_name("%sa.038").c_str(), work.data(), CHUNK) == 0) return load_failed();
    rom_interleave_program(rom_set.prom, work.data());
    const std::string second = rom_name("%sa.03c");
    if (size_of(second) != 0) {
        std::fill(work.begin(), work.end(), 0);
        if (rom_file_read_whole(second.c_str(), work.data(), CHUNK) == 0) return load_failed();
        rom_interleave_program(rom_set.prom + CHUNK, work.data());
    }
    release_scratch();
    return 1;
}

int rom_load_samples() {
    if (!sound_enabled) return 1;
    rom_set.vrom_b_offset = 0;
    if (rom_set.vrom == nullptr) return 1;

    uint32_t position = 0;
    // Reads a group's files one after the other, stopping at the first missing one.
    auto read_group = [&](auto name_of, int count) {
        for (int index = 0; index < count; ++index) {
            const std::string name = name_of(index);
            if (size_of(name) == 0) return true;
            const uint32_t got =
                rom_file_read_whole(name.c_str(), rom_set.vrom + position, rom_set.vrom_size - position);
            if (got == 0) return false;
            position += got;
        }
        return true;
    };
    auto new_group = [](int first) {
        return [first](int index) { return rom_name("%sv%d.rom", first + index); };
    };
    auto old_group = [](const char* low, const char* high) {
        return [low, high](int index) { return rom_name(index % 2 ? high : low, 'A' + index / 2); };
    };

    if (!rom_set.vrom_split) {
        const bool ok = rom_set.old_naming ? read_group(old_group("%s%c.1f8", "%s%c.1fc"), 10)
                                           : read_group(new_group(1), 9);
        return ok ? 1 : load_failed();
    }
    const bool a_ok =
        rom_set.old_naming ? read_group(old_group("%s%c.178", "%s%c.17c"), 10) : read_group(new_group(11), 9);
    if (!a_ok) return load_failed();
    rom_set.vrom_b_offset = position;
    const bool b_ok =
        rom_set.old_naming ? read_group(old_group("%s%c.278", "%s%c.27c"), 10) : read_group(new_group(21), 9);
    if (!b_ok) return load_failed();
    return 1;
}

void rom_interleave_program(uint8_t* destination, const uint8_t* file) {
    for (uint32_t i = 0; i < 0x40000; ++i) {
        destination[2 * i] = file[i];
        destination[2 * i + 1] = file[0x40000 + i];
    }
}
