// Game start: hands the set's sample ROMs to the sound chip, resets every emulated memory, the
// board, the 68000 and (with sound) the Z80 and the sound chip, applies the per-game fixes,
// derives the processor timing, swaps the BIOS vectors in, writes the machine settings into the
// BIOS image and loads the backup RAM. Teardown (rom_unload) undoes it.
#include "app/game_start.h"

#include <cstring>

#include "app/frame_driver.h"
#include "app/input.h"
#include "board/board.h"
#include "m68k/m68k.h"
#include "savedata/backup_ram.h"
#include "savedata/save_state.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "video/video.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

namespace {
constexpr int32_t kLinesPerSecond = 256 * 60;  // 15,360
constexpr int32_t kMaxCyclesPerLine = 65535;   // about a 1 GHz clock: anything above is no clock
constexpr uint32_t kBiosNopPairs[4] = {0x11B00, 0x11C14, 0x11C1C, 0x11C62};
}  // namespace

int32_t game_start_cycles_from_clock(int32_t clock) {
    if (clock < kLinesPerSecond) return 0;
    const int32_t cycles = clock / kLinesPerSecond;
    return cycles <= kMaxCyclesPerLine ? cycles : 0;
}

void rom_unload() {
    sram_save_file();
    soundcpu_game_ready = 0;
    ym2610_stop();
    stream_stop_all(0);
    ym2610_interface.adpcm_a_rom = ym2610_interface.adpcm_b_rom = nullptr;
    ym2610_interface.adpcm_a_size = ym2610_interface.adpcm_b_size = 0;
    rom_free_buffers();
    page_flipping = 0;
    no_game_loaded = 1;
}

int emu_start_game() {
    // The chip's sample ROMs from the loaded set: both units read the whole sample ROM, and
    // ADPCM-B starts at its own group when the set splits them.
    ym2610_interface.adpcm_a_rom = rom_set.vrom;
    ym2610_interface.adpcm_a_size = rom_set.vrom ? rom_set.vrom_size : 0;
    ym2610_interface.adpcm_b_rom = rom_set.vrom ? rom_set.vrom + rom_set.vrom_b_offset : nullptr;
    ym2610_interface.adpcm_b_size = rom_set.vrom ? rom_set.vrom_size - rom_set.vrom_b_offset : 0;
    // The sound part is this game's only when it is set up below (chip, then sound CPU).
    soundcpu_game_ready = 0;
    if (sound_enabled) {
        stream_reset_all(0);
        // A chip that cannot start is of no use: this game runs without sound.
        if (ym2610_start(&ym2610_interface) != 0) sound_enabled = 0;
    }
    state_reserved_word = 0;
    std::memset(work_ram, 0, sizeof work_ram);
    std::memset(backup_ram, 0, sizeof backup_ram);
    std::memset(palette_ram, 0, sizeof palette_ram);
    std::memset(video_ram, 0, sizeof video_ram);
    bus_set_backup_ram_unlocked(0);
    frame_timer_line_mode = 0;
    raster_timer_control = 0;
    anim_speed = 4;
    anim_counter8 = 0;
    status_pulse_counter = 0;
    board_registers.vram_address = 0;
    board_registers.vram_modulo = 0;
    board_registers.video_mode = 0;
    m68k_irq_count = 0;
    bus_attach_context();
    if (sound_enabled) {
        soundcpu_game_start(rom_set.m1);
        soundcpu_patch_idle_loops();
    }
    gamefix_apply();
    video_build_fix_tile_flags();
    video_build_sprite_row_flags();
    if (game_cpu_clock != 0) {
        // A clock that cannot give a usable line length keeps the fix table's value.
        const int32_t cycles = game_start_cycles_from_clock(game_cpu_clock);
        if (cycles != 0) m68k_cycles_per_line = uint32_t(cycles);
    }
    sched_set_clock(kZ80ClockPerLineCycle * m68k_cycles_per_line);
    sched_reset_time();
    if (rom_set.prom != nullptr) {
        std::memcpy(vector_save_area, rom_set.prom, VECTOR_SAVE_AREA_BYTES);
        std::memcpy(rom_set.prom, bios_image, VECTOR_SAVE_AREA_BYTES);
    }
    m68k_build_opcode_table();
    m68k_reset();
    uint8_t* bios = bytes_of(bios_image);
    if (bios[0x8003] == 'K') {
        cheat_load_file();
        cheat_swap_database();
    }
    bios[0x400] = input_ports.machine_region;
    bios[0x401] = input_ports.system_type;
    const uint32_t nops = 0x4E714E71;
    for (uint32_t offset : kBiosNopPairs) std::memcpy(bios + offset, &nops, 4);
    sram_load_file();
    input_ports.dip_switches |= input_ports.mvs_options;
    no_game_loaded = 0;
    emulation_running = 1;
    return 1;
}
