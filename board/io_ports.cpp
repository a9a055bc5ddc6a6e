// I/O banks 0x2F-0x3C: controller, DIP and status ports, sound command and reply, system
// latches, the video port with the mode register and raster timer, and bank select.
#include <cstring>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "common/input_tables.h"
#include "common/machine_state.h"
#include "z80/soundcpu.h"

using namespace board_detail;

namespace {

// Gives the offset within the 64 KB bank. The byte readers below treat offset 0 alone as their
// first register.
inline uint32_t port_offset(uint32_t address) { return address & 0xFFFF; }

// Reading does not advance vram_address; only vram_data_write steps it.
uint32_t vram_data() { return video_ram[board_registers.vram_address]; }

void vram_data_write(uint16_t value) {
    video_ram[board_registers.vram_address] = value;
    // The step wraps at 16 bits. Address 0x0010 with modulo 0x0020 becomes 0x0030, and modulo
    // 0xFFFF steps back one word.
    board_registers.vram_address =
        static_cast<uint16_t>(board_registers.vram_address + board_registers.vram_modulo);
}

// Mode value: line counter 0x100-0x1FF of the running line in bits 15-7, animation counter in 2-0.
uint32_t video_mode_value() { return (((current_scanline + 0x100) << 7) & 0xFFFF) | (anim_counter8 & 7); }

void write_video_mode(uint16_t value, bool long_form) {
    if (value == board_registers.video_mode) return;
    board_registers.video_mode = value;
    if (value == 0) {
        raster_timer_control = 0;
        raster_timer_next_line = 0;
        board_registers.mode_zero_word = 0;
        return;
    }
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    const uint8_t low = static_cast<uint8_t>(value);
    if (high != 0 && high != anim_speed) {
        anim_speed = high;
        anim_counter8 = 0;
    }
    raster_timer_control = low;
    if (long_form) raster_timer_next_line = 0;
    else raster_timer_next_line = (raster_timer_next_line & ~0xFFu) | low;
}

void write_timer_high() { raster_timer_reload_lines = 0; }

void write_timer_low(uint16_t value) {
    // Rounds value / 0x180 up, on a sum cut to 16 bits: 0x300 gives 2, 0x301 gives 3 and 0 gives
    // 0. The next line is then reloaded from raster_timer_control.
    raster_timer_reload_lines = static_cast<uint16_t>(value + 0x17F) / 0x180u;
    raster_timer_next_line = raster_timer_control;
}

}  // namespace

namespace board_detail {

uint32_t read_p1(uint32_t address) {
    return port_offset(address) == 0 ? input_ports.p1_controller : input_ports.dip_switches;
}

uint32_t read_sound_status(uint32_t address) {
    switch (port_offset(address)) {
        // Calls the callback of entry 10 in the read_byte region list with the cycles left, then
        // returns sound_reply.
        case 0: bus_region_lists.read_byte[10].callback(0, m68k_cycles_left()); return sound_reply;
        case 1: {
            // While bit 0x40 of status_pulse_counter is set, the read gives 0xBC and restarts the
            // counter at 1; otherwise it gives 0xFC. The coin switches are ORed into either value.
            const bool pulse = (status_pulse_counter & 0x40) != 0;
            if (pulse) status_pulse_counter = 1;
            return (pulse ? 0xBCu : 0xFCu) | input_ports.coin_switches;
        }
        default: return 0xFF;
    }
}

uint32_t read_p2(uint32_t address) { return port_offset(address) == 0 ? input_ports.p2_controller : 0xFF; }

uint32_t read_system(uint32_t address) { return port_offset(address) == 0 ? input_ports.start_select : 0xFF; }

uint32_t read_video_port(uint32_t address) {
    // Only address bits 1-3 choose the register, so the port repeats every 16 bytes. Offsets 0, 2
    // and 0xA all read data.
    switch (address & 0xE) {
        case 0:
        case 2:
        case 0xA: return vram_data();
        case 4: return board_registers.vram_modulo;
        case 6: return video_mode_value();
        default: return 0xFFFF;
    }
}

uint32_t read_video_port_long(uint32_t address) {
    switch (address & 0xE) {
        // Reading never advances the address, so both halves at offset 0 hold the same word.
        case 0: return (vram_data() << 16) | vram_data();
        case 2: return (vram_data() << 16) | board_registers.vram_modulo;
        case 4: return (uint32_t{board_registers.vram_modulo} << 16) | video_mode_value();
        case 6: return (video_mode_value() << 16) | vram_data();
        default: return 0xFFFFFFFF;
    }
}

void write_bank_select(uint32_t address, uint32_t value) {
    // Only the last 16 bytes of bank 0x2F select a bank, and only for a program ROM over 1 MB. The
    // low two bits of the value pick the bank.
    if (address < 0x2FFFF0) return;
    if (program_rom == nullptr || program_rom_size <= 0x100000) return;
    bus_map_prom_bank(value & 3);
}

void write_sound_command_byte(uint32_t address, uint32_t value) {
    if (port_offset(address) != 0) return;
    // Passes the byte to the callback of entry 9 in the read_byte region list, which starts as
    // sound_command_callback.
    bus_region_lists.read_byte[9].callback(value & 0xFF, m68k_cycles_left());
}

void write_sound_command_word(uint32_t address, uint32_t value) {
    if (port_offset(address) != 0) return;
    // The word form sends the value's high byte.
    bus_region_lists.read_byte[9].callback((value >> 8) & 0xFF, m68k_cycles_left());
}

void write_system_latch(uint32_t address, uint32_t) {
    // Only address bits 0-4 choose the latch, and the written value is ignored.
    switch (address & 0x1F) {
        case 0x03:
        case 0x0B:  // BIOS vectors and system fix tiles
            // Copies the BIOS vectors over the program ROM's start. vector_save_area must already
            // hold the cartridge's own vectors for 0x13 and 0x1B to put them back.
            if (program_rom != nullptr) std::memcpy(program_rom, bios_image, VECTOR_SAVE_AREA_BYTES);
            if (fix_tiles != nullptr) fix_tiles_active = fix_tiles + FIX_TILES_HALF_BYTES;
            break;
        case 0x13:
        case 0x1B:  // the cartridge's vectors and fix tiles
            if (program_rom != nullptr) std::memcpy(program_rom, vector_save_area, VECTOR_SAVE_AREA_BYTES);
            // Points back at fix_tiles whether or not it is null.
            fix_tiles_active = fix_tiles;
            break;
        case 0x0D: bus_set_backup_ram_unlocked(0); break;
        case 0x1D: bus_set_backup_ram_unlocked(1); break;
        // 0x0F selects palette bank 0xFF and 0x1F selects bank 0.
        case 0x0F: bus_set_palette_bank(0xFF); break;
        case 0x1F: bus_set_palette_bank(0); break;
        default: break;
    }
}

void write_video_port(uint32_t address, uint32_t value) {
    const uint16_t word = static_cast<uint16_t>(value);
    // Unlike the reads, these writes need the whole 16-bit offset to match. The timer-high write
    // ignores its value.
    switch (port_offset(address)) {
        case 0: board_registers.vram_address = word; break;
        case 2: vram_data_write(word); break;
        case 4: board_registers.vram_modulo = word; break;
        case 6: write_video_mode(word, false); break;
        case 8: write_timer_high(); break;
        case 0xA: write_timer_low(word); break;
        default: break;
    }
}

void write_video_port_long(uint32_t address, uint32_t value) {
    const uint16_t high = static_cast<uint16_t>(value >> 16);
    const uint16_t low = static_cast<uint16_t>(value);
    switch (port_offset(address)) {
        case 0:
            // The address is set before the data write, so the data lands at the new address,
            // which then steps.
            board_registers.vram_address = high;
            vram_data_write(low);
            break;
        case 2:
            // The data is stored, and the address stepped with the old modulo, before the new
            // modulo takes effect.
            vram_data_write(high);
            board_registers.vram_modulo = low;
            break;
        case 4:
            board_registers.vram_modulo = high;
            write_video_mode(low, true);
            break;
        case 6: write_video_mode(high, true); break;
        case 8:
            // Clears the reload count, then sets it again from the low half.
            write_timer_high();
            write_timer_low(low);
            break;
        default: break;
    }
}

}  // namespace board_detail
