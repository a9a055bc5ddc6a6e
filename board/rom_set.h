// The loaded ROM set, ROM file access (zip archives through minizip, or plain files), the
// staged set loader and the BIOS loader.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// The loaded set. A buffer that is not allocated for the current set is null. Every buffer is
// zero-filled when allocated.
struct RomSet {
    uint8_t* prom;               // program ROM, prom_size bytes, as stored (host-order words)
    uint8_t* m1;                 // sound-CPU ROM, 256 KB; only while sound is on
    uint8_t* vrom;               // sample ROM, vrom_size bytes; only with sound on and a non-zero size
    uint32_t* sprite_row_flags;  // one per 128-byte sprite tile (sprite_tiles_size / 32 bytes)
    uint8_t* fix_tile_flags;     // 32 KB, one per fix tile (game 0-16383, system 16384-32767)
    uint32_t old_naming;         // 1 old scheme (a.038 ...), 0 new scheme (p1.rom ...)
    uint32_t vrom_split;         // 1: ADPCM-A and ADPCM-B groups of sample files
    uint32_t prom_size;          // never below 0x100000
    uint32_t sprite_tiles_size;  // sprite ROM bytes = decoded sprite store bytes
    uint32_t vrom_size;          // sample ROM bytes
    uint32_t vrom_b_offset;      // first byte of the ADPCM-B group in vrom; 0 when the units share it
};
extern RomSet rom_set;

inline constexpr uint32_t M1_ROM_BYTES = 0x40000;
inline constexpr uint32_t FIX_TILE_FLAGS_BYTES = 0x8000;
inline constexpr uint32_t FIX_TILES_BYTES = 0x200000;  // 2 MB: game half, then system half
inline constexpr uint32_t FIX_TILES_HALF_BYTES = 0x100000;
inline constexpr size_t NAME_CAPACITY = 256;

extern char game_name[NAME_CAPACITY];    // lower case, one file-name component
extern char file_prefix[NAME_CAPACITY];  // member-name prefix of the set (upper case)
extern char zip_path[NAME_CAPACITY];     // archive in use; empty = plain files

// Decoded graphics (formats in board/tile_decode.h).
extern uint8_t* sprite_tiles;      // rom_set.sprite_tiles_size bytes, owned by the loader
extern uint8_t* fix_tiles;         // the 2 MB fix store, allocated at start-up by the shell
extern uint8_t* fix_tiles_active;  // fix_tiles (game half) or fix_tiles + 1 MB (system half)

// ---------------------------------------------------------------------------------------------
// ROM file access. Names are member names (compared without regard to case) in zip mode, and
// paths relative to the current directory in plain-file mode.

// Size of the member or plain file; 0 when missing.
uint32_t rom_file_size(const char* name);
// Reads the whole member or file, at most capacity bytes. Returns the bytes delivered; 0 when
// missing, unreadable or shorter than it claims to be. A member larger than capacity is cut.
// A member read to its end whose CRC does not match prints "CRC-Failure Encountered!
// Continuing..." on standard output and is delivered as read, as on stream 1.
uint32_t rom_file_read_whole(const char* name, uint8_t* destination, uint32_t capacity);
// Chunked reads on stream 1 (with the CRC report) and stream 2. Reads up to size bytes of the
// member (sequentially; offset is used for plain files); the rest of the size bytes of the
// destination is zero-filled. keep_open 0 closes the member (and the archive).
// Returns the bytes delivered (0 at the member's end), or -1 when the archive, member or file
// is missing or the data cannot be read.
int32_t rom_file_read_chunk(const char* name, uint8_t* destination, uint32_t offset, uint32_t size,
                            uint32_t keep_open);
int32_t rom_file_read_chunk2(const char* name, uint8_t* destination, uint32_t offset, uint32_t size,
                             uint32_t keep_open);
// Closes both streams if open (tests and failed loads).
void rom_file_close_streams();
// Reads and seeks the zip reader has made since start-up: the work of reading archives, for
// tests and measurements.
uint64_t rom_file_zip_operations();

// ---------------------------------------------------------------------------------------------
// Set loading, in this order: probe, allocate, graphics, program, samples; then game start.
int rom_probe_zip(const char* path);  // 1 found (or plain files), 0 not
int rom_allocate();                   // 1, or 0 after logging why
int rom_load_graphics();
int rom_load_program();
int rom_load_samples();
// Frees the set's buffers and clears their pointers: the board's part of unloading a set (the
// machine's rom_unload, app/game_start.h, saves the backup RAM and stops the sound first); used
// by a failed load and by tests.
void rom_free_buffers();
// Builds 512 KB of program ROM from a 512 KB old-scheme file: destination byte 2i = file byte i,
// destination byte 2i+1 = file byte 0x40000 + i.
void rom_interleave_program(uint8_t* destination, const uint8_t* file);

// ---------------------------------------------------------------------------------------------
// BIOS: "neo-geo.rom" into bios_image and "ng-sfix.rom" into the system half of fix_tiles.
// Search order: "neogeo.zip" in the current directory, in the first ROM folder, in the second,
// then the plain file in the current directory. The BIOS loads at start-up, before the settings
// file is read, so the folders are the settings' start-up values unless a caller passes others;
// either way they go through the folder rule (common/folder_rule.h).
// Returns 1, or 0 after the message box.
int bios_load(const char* first_rom_path = "ROMS\\", const char* second_rom_path = "D:\\");
