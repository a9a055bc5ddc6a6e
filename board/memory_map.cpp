// The console's memory map: the bank handlers of the six access tables, the program-ROM bank
// mapping, the palette bank and the backup-RAM lock.
//
// Every handler reaches its storage through an "area": a word pointer and the byte mask of the
// offset inside it. Masking keeps every access inside owned storage: the second word of a long
// at the last word of an area wraps to the area's first word, and word and long accesses use the
// even address below an odd one (a real 68000 never makes them; the core decides whether to).
#include "board/memory_map.h"

#include <cstring>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "common/le_bytes.h"
#include "m68k/m68k.h"
#include "z80/soundcpu.h"

namespace {

// Program ROM storage used while no set is loaded, so the map never reaches a null pointer.
uint16_t empty_program_rom[0x100000 / 2];

}  // namespace

namespace board_detail {

MappedArea prom_area{empty_program_rom, 0xFFFFF};
MappedArea bank_area{empty_program_rom, 0xFFFFF};
MappedArea work_ram_area{work_ram, WORK_RAM_BYTES - 1};
MappedArea bios_area{bios_image, BIOS_IMAGE_BYTES - 1};
MappedArea backup_ram_area{backup_ram, BACKUP_RAM_BYTES - 1};
MappedArea palette_area{palette_ram, PALETTE_BANK_BYTES - 1};
MappedArea memory_card_area{memory_card, MEMORY_CARD_BYTES - 1};

uint8_t* program_rom = nullptr;
uint32_t program_rom_size = 0;
uint32_t program_rom_capacity = 0;
uint32_t bank_window_offset = 0;

}  // namespace board_detail

using namespace board_detail;

namespace {

// ---- area accessors ------------------------------------------------------------------------

template <MappedArea& R>
uint32_t area_read_byte(uint32_t address) {
    return bytes_of(R.words)[(address & R.mask) ^ 1];
}
template <MappedArea& R>
uint32_t area_read_word(uint32_t address) {
    return R.words[(address & R.mask) >> 1];
}
template <MappedArea& R>
uint32_t area_read_long(uint32_t address) {
    const uint32_t offset = address & R.mask;
    return (uint32_t{R.words[offset >> 1]} << 16) | R.words[((offset + 2) & R.mask) >> 1];
}
template <MappedArea& R>
void area_write_byte(uint32_t address, uint32_t value) {
    bytes_of(R.words)[(address & R.mask) ^ 1] = static_cast<uint8_t>(value);
}
template <MappedArea& R>
void area_write_word(uint32_t address, uint32_t value) {
    R.words[(address & R.mask) >> 1] = static_cast<uint16_t>(value);
}
template <MappedArea& R>
void area_write_long(uint32_t address, uint32_t value) {
    const uint32_t offset = address & R.mask;
    R.words[offset >> 1] = static_cast<uint16_t>(value >> 16);
    R.words[((offset + 2) & R.mask) >> 1] = static_cast<uint16_t>(value);
}

// ---- palette: the dirty mark of each touched 16-colour palette is set before the store -----

void palette_write_byte(uint32_t address, uint32_t value) {
    const uint32_t offset = address & (PALETTE_BANK_BYTES - 1);
    palette_dirty[offset >> 5] = 1;
    bytes_of(palette_area.words)[offset ^ 1] = static_cast<uint8_t>(value);
}
void palette_write_word(uint32_t address, uint32_t value) {
    const uint32_t offset = address & (PALETTE_BANK_BYTES - 1);
    palette_dirty[offset >> 5] = 1;
    palette_area.words[offset >> 1] = static_cast<uint16_t>(value);
}
void palette_write_long(uint32_t address, uint32_t value) {
    const uint32_t offset = address & (PALETTE_BANK_BYTES - 2);
    const uint32_t second = (offset + 2) & (PALETTE_BANK_BYTES - 1);
    palette_dirty[offset >> 5] = 1;
    palette_dirty[second >> 5] = 1;
    palette_area.words[offset >> 1] = static_cast<uint16_t>(value >> 16);
    palette_area.words[second >> 1] = static_cast<uint16_t>(value);
}

// The sound command write callback of the region lists: delivers the command and charges
// what it costs to the running 68000 slice.
void sound_command_callback(uint32_t command, int32_t cycles_left) {
    m68k_charge_cycles(soundcpu_command_write(static_cast<uint8_t>(command), cycles_left));
}

}  // namespace

void bus_callback_none(uint32_t, int32_t) {}
void bus_write_ignore(uint32_t, uint32_t) {}
uint32_t bus_read_unmapped_byte(uint32_t) { return 0xFF; }
uint32_t bus_read_unmapped_word(uint32_t) { return 0xFFFF; }
uint32_t bus_read_unmapped_long(uint32_t) { return 0xFFFFFFFF; }

// ---- the six accesses: one mask, one shift, one indexed call ----------------------------------

uint32_t bus_read_byte(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    return bus_handler_tables.read_byte[a >> 16](a);
}
uint32_t bus_read_word(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    return bus_handler_tables.read_word[a >> 16](a);
}
uint32_t bus_read_long(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    return bus_handler_tables.read_long[a >> 16](a);
}
void bus_write_byte(uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFF;
    bus_handler_tables.write_byte[a >> 16](a, value & 0xFF);
}
void bus_write_word(uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFF;
    bus_handler_tables.write_word[a >> 16](a, value & 0xFFFF);
}
void bus_write_long(uint32_t address, uint32_t value) {
    const uint32_t a = address & 0xFFFFFF;
    bus_handler_tables.write_long[a >> 16](a, value);
}

namespace {

// Points the read entries of banks first-last at an area's readers, and its write entries at
// the area's writers when it is writable.
template <MappedArea& R>
constexpr void map_area(BusHandlerTables& t, int first, int last, bool writable) {
    for (int bank = first; bank <= last; ++bank) {
        t.read_byte[bank] = area_read_byte<R>;
        t.read_word[bank] = area_read_word<R>;
        t.read_long[bank] = area_read_long<R>;
        if (!writable) continue;
        t.write_byte[bank] = area_write_byte<R>;
        t.write_word[bank] = area_write_word<R>;
        t.write_long[bank] = area_write_long<R>;
    }
}

// The three write entries of one bank.
constexpr void map_writes(BusHandlerTables& t, int bank, BusWriteHandler byte, BusWriteHandler word,
                          BusWriteHandler longword) {
    t.write_byte[bank] = byte;
    t.write_word[bank] = word;
    t.write_long[bank] = longword;
}

constexpr BusHandlerTables build_default_tables() {
    BusHandlerTables t{};
    for (int bank = 0; bank < 256; ++bank) {
        t.read_byte[bank] = bus_read_unmapped_byte;
        t.read_word[bank] = bus_read_unmapped_word;
        t.read_long[bank] = bus_read_unmapped_long;
        map_writes(t, bank, bus_write_ignore, bus_write_ignore, bus_write_ignore);
    }
    map_area<prom_area>(t, 0x00, 0x0F, false);
    map_area<work_ram_area>(t, 0x10, 0x10, true);
    map_area<bank_area>(t, 0x20, 0x2F, false);
    map_writes(t, 0x2F, write_bank_select, write_bank_select, write_bank_select);
    t.read_byte[0x30] = read_p1;
    t.read_byte[0x32] = read_sound_status;
    t.write_byte[0x32] = write_sound_command_byte;
    t.write_word[0x32] = write_sound_command_word;
    t.read_byte[0x34] = read_p2;
    t.read_byte[0x38] = read_system;
    t.write_byte[0x3A] = write_system_latch;
    t.read_word[0x3C] = read_video_port;
    t.read_long[0x3C] = read_video_port_long;
    t.write_word[0x3C] = write_video_port;
    t.write_long[0x3C] = write_video_port_long;
    map_area<palette_area>(t, 0x40, 0x40, false);
    map_writes(t, 0x40, palette_write_byte, palette_write_word, palette_write_long);
    map_area<memory_card_area>(t, 0x80, 0x80, true);
    map_area<bios_area>(t, 0xC0, 0xC1, false);
    map_area<backup_ram_area>(t, 0xD0, 0xD0, true);
    return t;
}

constexpr BusHandlerTables default_tables = build_default_tables();

constexpr uint32_t kEnd = kRegionListEnd;

}  // namespace

// Constant-initialised: the map is whole before any code runs.
constinit BusHandlerTables bus_handler_tables = default_tables;

// The region lists hold the memories' addresses as bytes. Standard C++ allows no such cast in a
// constant initialiser (gcc takes it, clang does not), so the lists are initialised before main
// instead; nothing reads them during static initialisation.
BusRegionLists bus_region_lists = {
    {
        {0x000000, 0x0FFFFF, reinterpret_cast<uint8_t*>(empty_program_rom)},
        {0xC00000, 0xC1FFFF, reinterpret_cast<uint8_t*>(bios_image)},
        {0x200000, 0x2FFFFF, reinterpret_cast<uint8_t*>(empty_program_rom)},
        {0x100000, 0x10FFFF, reinterpret_cast<uint8_t*>(work_ram)},
        {kEnd, kEnd, nullptr},
    },
    {
        {0x000000, 0x0FFFFF, nullptr, reinterpret_cast<uint8_t*>(empty_program_rom)},
        {0x100000, 0x10FFFF, nullptr, reinterpret_cast<uint8_t*>(work_ram)},
        {0xC00000, 0xC1FFFF, nullptr, reinterpret_cast<uint8_t*>(bios_image)},
        {0xD00000, 0xD0FFFF, nullptr, reinterpret_cast<uint8_t*>(backup_ram)},
        {0x300000, 0x3FFFFF, bus_callback_none, nullptr},
        {0x200000, 0x2FFFFF, nullptr, reinterpret_cast<uint8_t*>(empty_program_rom)},
        {0x400000, 0x401FFF, nullptr, reinterpret_cast<uint8_t*>(palette_ram)},
        {0x800000, 0x800FFF, nullptr, reinterpret_cast<uint8_t*>(memory_card)},
        {0x500000, 0x50FFFF, nullptr, nullptr},
        {0x000000, 0xFFFFFF, sound_command_callback, nullptr},
        {0x000000, 0xFFFFFF, bus_callback_none, nullptr},
        {0x000000, 0xFFFFFF, bus_callback_none, nullptr},
        {kEnd, kEnd, nullptr, nullptr},
    },
    {
        {0x000000, 0x0FFFFF, nullptr, reinterpret_cast<uint8_t*>(empty_program_rom)},
        {0x100000, 0x10FFFF, nullptr, reinterpret_cast<uint8_t*>(work_ram)},
        {0xC00000, 0xC1FFFF, nullptr, reinterpret_cast<uint8_t*>(bios_image)},
        {0xD00000, 0xD0FFFF, nullptr, reinterpret_cast<uint8_t*>(backup_ram)},
        {0x300000, 0x3FFFFF, bus_callback_none, nullptr},
        {0x200000, 0x2FFFFF, nullptr, reinterpret_cast<uint8_t*>(empty_program_rom)},
        {0x400000, 0x401FFF, nullptr, reinterpret_cast<uint8_t*>(palette_ram)},
        {0x800000, 0x800FFF, nullptr, reinterpret_cast<uint8_t*>(memory_card)},
        {kEnd, kEnd, nullptr, nullptr},
    },
    {
        {0x100000, 0x10FFFF, nullptr, reinterpret_cast<uint8_t*>(work_ram)},
        {0xD00000, 0xD0FFFF, nullptr, reinterpret_cast<uint8_t*>(backup_ram)},
        {0x400000, 0x401FFF, nullptr, reinterpret_cast<uint8_t*>(palette_ram)},
        {0x2FFFF0, 0x3FFFFF, bus_callback_none, nullptr},
        {0x800000, 0x800FFF, nullptr, reinterpret_cast<uint8_t*>(memory_card)},
        {0x500000, 0x50FFFF, nullptr, nullptr},
        {kEnd, kEnd, nullptr, nullptr},
    },
    {
        {0x100000, 0x10FFFF, nullptr, reinterpret_cast<uint8_t*>(work_ram)},
        {0xD00000, 0xD0FFFF, nullptr, reinterpret_cast<uint8_t*>(backup_ram)},
        {0x400000, 0x401FFF, nullptr, reinterpret_cast<uint8_t*>(palette_ram)},
        {0x2FFFF0, 0x3FFFFF, bus_callback_none, nullptr},
        {0x800000, 0x800FFF, nullptr, reinterpret_cast<uint8_t*>(memory_card)},
        {kEnd, kEnd, nullptr, nullptr},
    },
};

void bus_attach_context() {
    m68k_context.fetch_regions = bus_region_lists.fetch;
    m68k_context.read_byte_regions = bus_region_lists.read_byte;
    m68k_context.read_word_regions = bus_region_lists.read_word;
    m68k_context.write_byte_regions = bus_region_lists.write_byte;
    m68k_context.write_word_regions = bus_region_lists.write_word;
}

namespace board_detail {

void sync_region_lists() {
    BusRegionLists& l = bus_region_lists;
    uint8_t* prom = reinterpret_cast<uint8_t*>(prom_area.words);
    uint8_t* bank = reinterpret_cast<uint8_t*>(bank_area.words);
    uint8_t* palette = reinterpret_cast<uint8_t*>(palette_area.words);
    l.fetch[0].storage = l.read_byte[0].storage = l.read_word[0].storage = prom;
    l.fetch[2].storage = l.read_byte[5].storage = l.read_word[5].storage = bank;
    l.read_byte[6].storage = l.read_word[6].storage = l.write_byte[2].storage = l.write_word[2].storage =
        palette;
}

}  // namespace board_detail

void bus_map_reset() {
    bus_handler_tables = default_tables;
    backup_ram_unlocked = 1;
    bus_set_palette_bank(0);
    bus_map_prom_bank(board_registers.prom_bank);
}

void bus_set_program_rom(uint8_t* prom, uint32_t prom_size) {
    if (prom == nullptr || prom_size == 0) {
        program_rom = nullptr;
        program_rom_size = 0;
        program_rom_capacity = 0;
        prom_area.words = empty_program_rom;
    } else {
        program_rom = prom;
        program_rom_size = prom_size;
        program_rom_capacity = program_rom_bytes_allocated(prom_size);
        prom_area.words = reinterpret_cast<uint16_t*>(prom);
    }
    sync_region_lists();
}

void bus_map_prom_bank(uint32_t bank) {
    board_registers.prom_bank = bank;
    uint32_t window_offset = 0;  // byte offset of the window's first byte in the program ROM
    if (program_rom != nullptr && program_rom_size > 0x100000) {
        // The buffer holds whole megabytes; a megabyte past them wraps round.
        const uint32_t megabytes = program_rom_capacity >> 20;
        window_offset = ((bank + 1) % megabytes) << 20;
    }
    bank_area.words = prom_area.words + window_offset / 2;
    bank_window_offset = window_offset;
    sync_region_lists();
}

void bus_set_palette_bank(uint8_t bank) {
    palette_bank = bank ? 0xFF : 0;
    palette_area.words = palette_ram + (bank ? PALETTE_BANK_BYTES / 2 : 0);
    sync_region_lists();
}

void bus_set_backup_ram_unlocked(uint32_t unlocked) {
    backup_ram_unlocked = unlocked ? 1 : 0;
    if (backup_ram_unlocked)
        map_writes(bus_handler_tables, 0xD0, area_write_byte<backup_ram_area>,
                   area_write_word<backup_ram_area>, area_write_long<backup_ram_area>);
    else map_writes(bus_handler_tables, 0xD0, bus_write_ignore, bus_write_ignore, bus_write_ignore);
}

void bus_set_bank_ff_word_writer(BusWriteHandler handler) {
    bus_handler_tables.write_word[0xFF] = handler ? handler : bus_write_ignore;
}

// ---- board registers' saved form -----------------------------------------------------------

void board_registers_save(uint8_t out[BOARD_REGISTERS_SAVED_BYTES]) {
    BoardRegisters r = board_registers;
    uint32_t irq_count = m68k_irq_count;
    LeWriter w(out, BOARD_REGISTERS_SAVED_BYTES);
    board_walk_registers(w, r, irq_count);
}

void board_registers_load(const uint8_t in[BOARD_REGISTERS_SAVED_BYTES]) {
    BoardRegisters r = board_registers;
    uint32_t irq_count = m68k_irq_count;
    LeReader reader(in, BOARD_REGISTERS_SAVED_BYTES);
    board_walk_registers(reader, r, irq_count);
    board_registers_restore(r, irq_count);
}

void board_registers_restore(const BoardRegisters& registers, uint32_t irq_count) {
    board_registers = registers;
    m68k_irq_count = irq_count;
    bus_map_prom_bank(registers.prom_bank);
}

bool board_registers_valid(const BoardRegisters& registers) {
    const bool banked = program_rom != nullptr && program_rom_size > 0x100000;
    return registers.prom_bank <= (banked ? 3u : 0u);
}
