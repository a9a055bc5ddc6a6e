// Shared between the board's own source files; not part of the board's face.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/memory_map.h"

namespace board_detail {

// A mapped storage area: host-order words and the byte mask of an offset inside them.
struct MappedArea {
    uint16_t* words;
    uint32_t mask;
};

extern MappedArea prom_area;  // 0x000000-0x0FFFFF
extern MappedArea bank_area;  // 0x200000-0x2FFFFF
extern MappedArea work_ram_area;
extern MappedArea bios_area;
extern MappedArea backup_ram_area;
extern MappedArea palette_area;  // the current palette bank
extern MappedArea memory_card_area;

extern uint8_t* program_rom;           // null while no set is mapped
extern uint32_t program_rom_size;      // rom_set.prom_size
extern uint32_t program_rom_capacity;  // whole megabytes allocated
extern uint32_t bank_window_offset;    // byte offset in the program ROM of 0x200000

// The program-ROM buffer is allocated in whole megabytes (zero-filled beyond prom_size), so the
// fixed window and every banked window always lie inside it.
inline uint32_t program_rom_bytes_allocated(uint32_t prom_size) {
    uint32_t size = prom_size < 0x100000 ? 0x100000 : prom_size;
    return (size + 0xFFFFF) & ~0xFFFFFu;
}

// I/O bank handlers (io_ports.cpp).
uint32_t read_p1(uint32_t address);
uint32_t read_sound_status(uint32_t address);
uint32_t read_p2(uint32_t address);
uint32_t read_system(uint32_t address);
uint32_t read_video_port(uint32_t address);
uint32_t read_video_port_long(uint32_t address);
void write_bank_select(uint32_t address, uint32_t value);
void write_sound_command_byte(uint32_t address, uint32_t value);
void write_sound_command_word(uint32_t address, uint32_t value);
void write_system_latch(uint32_t address, uint32_t value);
void write_video_port(uint32_t address, uint32_t value);
void write_video_port_long(uint32_t address, uint32_t value);

// Rewrites the region records of the 68000's lists from the areas above.
void sync_region_lists();

// A member of a zip archive as its central directory lists it (rom_files.cpp).
struct ZipMember {
    std::string name;           // as stored, cut at minizip's 256 bytes
    uint64_t directory_offset;  // where minizip finds its directory entry (unz64_file_pos)
    uint64_t index;
    uint64_t size;  // uncompressed
};
// Reads the directory of the archive at path (a Windows-style path, as zip_path) afresh, in
// its order, and remembers it for the ROM file routines when path becomes zip_path. Null when
// the archive cannot be opened; the list stops where minizip cannot read the next entry.
const std::vector<ZipMember>* zip_read_directory(const char* path);

}  // namespace board_detail
