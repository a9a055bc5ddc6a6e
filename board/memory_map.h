// The console's 68000 memory map: the emulated memories, the board registers and the bank
// handlers behind the six bus accesses (declared by the 68000 core in m68k/m68k.h, defined here).
//
// Storage convention: all emulated 68000 memory is held as 16-bit words in host
// (little-endian) order. The word at an even 68000 address A lies at word index A / 2 of
// its storage; the byte at A lies at byte index A XOR 1; a long is the word at A (high
// half) followed by the word at A + 2 (low half).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "m68k/m68k.h"

static_assert(std::endian::native == std::endian::little, "the memory map assumes a little-endian host");

// ---------------------------------------------------------------------------------------------
// Emulated memories (fixed global storage, all host-order 16-bit words).

inline constexpr uint32_t WORK_RAM_BYTES = 0x10000;         // 64 KB at 0x100000
inline constexpr uint32_t BACKUP_RAM_BYTES = 0x10000;       // 64 KB mapped at 0xD00000 ...
inline constexpr uint32_t BACKUP_RAM_AREA_BYTES = 0x20000;  // ... at the start of a 128 KB area
inline constexpr uint32_t PALETTE_BANK_BYTES = 0x2000;      // 4096 colour words per bank
inline constexpr uint32_t PALETTE_RAM_BYTES = 2 * PALETTE_BANK_BYTES;
inline constexpr uint32_t MEMORY_CARD_BYTES = 0x1000;  // 4 KB at 0x800000
inline constexpr uint32_t BIOS_IMAGE_BYTES = 0x20000;  // 128 KB at 0xC00000
inline constexpr uint32_t VECTOR_SAVE_AREA_BYTES = 128;
// Video RAM: 0x8600 words are the machine's (cleared at start, saved, drawn). The port's
// address register is 16 bits wide, so the array holds all 64K words it can name; the words
// from 0x8600 up are only a landing area for stray port accesses.
inline constexpr uint32_t VIDEO_RAM_WORDS = 0x8600;
inline constexpr uint32_t VIDEO_RAM_BYTES = VIDEO_RAM_WORDS * 2;  // 0x10C00
inline constexpr uint32_t VIDEO_RAM_PORT_WORDS = 0x10000;

extern uint16_t work_ram[WORK_RAM_BYTES / 2];
extern uint16_t backup_ram[BACKUP_RAM_AREA_BYTES / 2];
extern uint16_t palette_ram[PALETTE_RAM_BYTES / 2];  // bank 0 words 0-4095, bank 1 words 4096-8191
extern uint8_t palette_bank;                         // 0: first bank mapped, 0xFF: second
extern uint8_t palette_dirty[256];                   // one per 16-colour palette; the renderer clears them
extern uint16_t video_ram[VIDEO_RAM_PORT_WORDS];
extern uint16_t bios_image[BIOS_IMAGE_BYTES / 2];
extern uint16_t memory_card[MEMORY_CARD_BYTES / 2];
extern uint16_t vector_save_area[VECTOR_SAVE_AREA_BYTES / 2];

// Byte views of the memories above (the byte at 68000 offset A is view[A ^ 1]).
inline uint8_t* bytes_of(uint16_t* words) { return reinterpret_cast<uint8_t*>(words); }
inline const uint8_t* bytes_of(const uint16_t* words) { return reinterpret_cast<const uint8_t*>(words); }

// ---------------------------------------------------------------------------------------------
// Board registers: the state the save image stores right after the 68000 context.
//
// Saved layout (53 bytes, little-endian, gaps zero), written and read by board_registers_save /
// board_registers_load:
//   0  u32 last_host_pc   (always saved as 0: a host position is never stored in a file)
//      (irq_count below is m68k_irq_count)
//   4  u16 vram_address    6  2 reserved
//   8  u16 vram_modulo    10  2 reserved
//  12  u16 video_mode     14 10 reserved
//  24  u32 irq_count
//  28  u32 mode_zero_word
//  32  u32 prom_bank
//  36 16 reserved (four words, 0)   52  1 reserved
// The host PC at the last exit and the interrupt count are kept by the 68000 core
// (m68k_last_host_pc, m68k_irq_count); the saved form takes irq_count from there.
struct BoardRegisters {
    uint16_t vram_address;    // video RAM word address of the video port
    uint16_t vram_modulo;     // added to vram_address after each data write (16-bit wrap)
    uint16_t video_mode;      // last value written to the video mode register
    uint32_t mode_zero_word;  // cleared when the mode register is written 0; nothing reads it
    uint32_t prom_bank;       // selected program-ROM bank, 0-3
};
inline constexpr size_t BOARD_REGISTERS_SAVED_BYTES = 53;

extern BoardRegisters board_registers;

// The saved form's fields in order, for LeWriter and LeReader (common/le_bytes.h). The host PC
// is stored as 0 and never read back.
template <class W>
void board_walk_registers(W& w, BoardRegisters& r, uint32_t& irq_count) {
    w.zeros(4);
    w.u16(r.vram_address);
    w.zeros(2);
    w.u16(r.vram_modulo);
    w.zeros(2);
    w.u16(r.video_mode);
    w.zeros(10);
    w.u32(irq_count);
    w.u32(r.mode_zero_word);
    w.u32(r.prom_bank);
    w.zeros(17);
}
void board_registers_save(uint8_t out[BOARD_REGISTERS_SAVED_BYTES]);
// Restores the fields (and m68k_irq_count; the core's host PC is left as it is) and re-maps the
// banked program window for the restored prom_bank.
void board_registers_load(const uint8_t in[BOARD_REGISTERS_SAVED_BYTES]);
void board_registers_restore(const BoardRegisters& registers, uint32_t irq_count);
// True when saved registers (from a file) fit the loaded program ROM: a bank the bank-select
// register can hold (0-3), and 0 when the ROM has no banked part.
bool board_registers_valid(const BoardRegisters& registers);

// Board variables beside the registers.
extern uint8_t raster_timer_control;        // low byte of the last non-zero mode word
extern uint8_t anim_speed;                  // auto-animation speed (4 at game start)
extern uint8_t anim_counter8;               // auto-animation counter (advanced by the frame housekeeping)
extern uint32_t raster_timer_reload_lines;  // raster timer period in scanlines
extern uint32_t raster_timer_next_line;  // scanline of the next raster interrupt (frame driver advances it)
extern uint32_t status_pulse_counter;    // incremented once per frame by the frame driver
extern uint32_t backup_ram_unlocked;     // 0 or 1; change it only through bus_set_backup_ram_unlocked

// ---------------------------------------------------------------------------------------------
// Bus handlers and tables.

// A bank handler: gets the 24-bit address and (for writes) the value; reads return the value.
using BusReadHandler = uint32_t (*)(uint32_t address);
using BusWriteHandler = void (*)(uint32_t address, uint32_t value);

struct BusHandlerTables {
    BusReadHandler read_byte[256];
    BusReadHandler read_word[256];
    BusReadHandler read_long[256];
    BusWriteHandler write_byte[256];
    BusWriteHandler write_word[256];
    BusWriteHandler write_long[256];
};
extern BusHandlerTables bus_handler_tables;

// The empty callback of the region records that have nothing to do.
void bus_callback_none(uint32_t value, int32_t cycles_left);
void bus_write_ignore(uint32_t address, uint32_t value);
uint32_t bus_read_unmapped_byte(uint32_t address);
uint32_t bus_read_unmapped_word(uint32_t address);
uint32_t bus_read_unmapped_long(uint32_t address);

// The region lists the 68000 context points at (record order as the handlers and the save-state
// code rely on). Storage fields are rewritten by the loader, bank select, the palette latches
// and save-state loading. Each list ends with a record whose first field is 0xFFFFFFFF.
//   fetch:      1 program ROM, 2 BIOS, 3 banked program ROM, 4 work RAM
//   read byte:  1 program ROM, 2 work RAM, 3 BIOS, 4 backup RAM, 5 I/O (0x300000-0x3FFFFF),
//               6 banked ROM, 7 palette (current bank), 8 memory card, 9 0x500000-0x50FFFF
//               (unused), 10 sound command write callback, 11 sound reply read callback,
//               12 empty callback
//   read word:  1-8 as read byte
//   write byte: 1 work RAM, 2 backup RAM, 3 palette, 4 0x2FFFF0-0x3FFFFF, 5 memory card,
//               6 0x500000-0x50FFFF (unused)
//   write word: 1-5 as write byte
struct BusRegionLists {
    FetchRegion fetch[5];
    MemRegion read_byte[13];
    MemRegion read_word[9];
    MemRegion write_byte[7];
    MemRegion write_word[6];
};
extern BusRegionLists bus_region_lists;

// Points the five region-list fields of m68k_context at bus_region_lists (game start).
void bus_attach_context();

// Restores every table entry to the machine's map (start-up and tests): bank-0xD0 writers
// installed, bank-0xFF word writes dropped, first palette bank, banked window on bank 0.
void bus_map_reset();

// The one program-ROM bank mapping, used by allocation, bank select and save-state loading:
// window 0x200000-0x2FFFFF shows megabyte bank + 1 of the program ROM when the ROM is larger
// than 1 MB (a megabyte past the ROM's end wraps round to the megabytes that exist), else it
// mirrors the first megabyte. Updates board_registers.prom_bank and the region records.
void bus_map_prom_bank(uint32_t bank);

// Points the four palette records at bank 0 (bank == 0) or bank 1 and sets palette_bank.
void bus_set_palette_bank(uint8_t bank);

// Sets backup_ram_unlocked and the three bank-0xD0 write entries together.
void bus_set_backup_ram_unlocked(uint32_t unlocked);

// Installs a word-write handler for bank 0xFF (per-game fixes); nullptr drops the writes again.
void bus_set_bank_ff_word_writer(BusWriteHandler handler);

// Program ROM as the map sees it (set by the ROM set loader; at least 1 MB of storage).
// Exposed for the loader, the per-game fixes and tests.
void bus_set_program_rom(uint8_t* prom, uint32_t prom_size);
