// Save states: the whole machine as one flat image, zero-run packed and masked, behind the
// 10-byte magic "KVTSTATE07", in state_path as "<set>.dat<slot>".
//
// Image layout (offsets in the unpacked image, little-endian), walked by walk_machine and
// walk_sound in this order:
//   0x00000  65,536  work RAM              0x10000  65,536  backup RAM (first 64 KB)
//   0x20000  16,384  palette RAM, both banks
//   0x24000  68,608  video RAM (0x8600 words)
//   0x34C00  4 reserved word (0)   0x34C04 4 backup_ram_unlocked   0x34C08 4 status_pulse_counter
//   0x34C0C  1 palette_bank        0x34C0D 1 dip_switches          0x34C0E 1 game fix tiles active
//   0x34C0F  104 68000 context (m68k_walk_context)   0x34C77 53 board registers (board_walk_registers)
//   0x34CAC  raster_timer_control, anim_speed, anim_counter8, anim_counter12, sound_reply,
//            sound_command_pending, sound_command (one byte each)
//   0x34CB3  end without sound (216,243 bytes). Sound part:
//   0x34CB3  2,048 Z80 work RAM   0x354B3 32 bank offsets   0x354D3 24 Z80 run state
//   0x354EB  50 Z80 context from its byte 20 (z80_walk_context_registers)
//   0x3551D  568 time base and timer queue (sched_walk_state): 4 sched_frame_cycles,
//            4 second cycles, 4 last timer id, 8 sched_seconds (double), 4 timer count,
//            512 queue (32 records of 16), 32 kinds (0 empty, 1 command delivery, 2 chip timer)
//   0x35755  16 chip timer ids
//   0x35765  14,147 the chip (ym2610_walk_image): 13,368 chip block, 248 SSG record, 4 total-level
//            offset, 7 ADPCM routing codes, 24 FM connection codes, 12 link sums, 4 reserved,
//            480 operator table offsets
//   0x38EA8  end with sound (233,128 bytes)
// An older file (no magic) keeps only channel 1's four connection codes: every later field sits
// 20 bytes earlier (233,108 bytes with sound).
//
// Loading is one transaction: the image is read whole into a staging copy (whose pointer
// fields are the live ones, so none comes from the file), every field is checked against
// what the running set can hold, and only then does the staging copy replace the machine.
// Fields that can hold any value (memories, CPU registers, latches) are taken as they are;
// a field whose value would index outside a table, overflow, or stall the sound CPU's time
// refuses the whole state, and so do chip timer ids that disagree with the saved queue (a
// timer whose id names no event of its own would never fire, nor start, again) and a queue
// the running program cannot leave: any event but the chip timers', or an id not yet handed
// out.
#include "savedata/save_state.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/input_tables.h"
#include "common/le_bytes.h"
#include "common/machine_state.h"
#include "m68k/m68k.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

uint32_t state_reserved_word = 0;
const PackMask save_state_mask = {0x53, 0x54, 0x41, 0x37};

namespace {

constexpr size_t kZ80RamBytes = 0x800;
constexpr size_t kZ80RamAt = 0xF800;

constexpr size_t kMachineEnd = 2 * 0x10000 + PALETTE_RAM_BYTES + VIDEO_RAM_BYTES + 3 * 4 + 3 +
                               kM68kContextSavedSize + BOARD_REGISTERS_SAVED_BYTES + 7;
constexpr size_t kSoundBytes = kZ80RamBytes + 8 * 4 + kZ80RunStateSize +
                               (kZ80ContextSize - kZ80ContextSavedOffset) + kSchedStateSize + 4 * 4 +
                               kYm2610ImageSize;
static_assert(kMachineEnd == 0x34CB3 && kMachineEnd == kStateImageMachineBytes);
static_assert(kMachineEnd + kSoundBytes == 0x38EA8 && kMachineEnd + kSoundBytes == kStateImageBytes);
static_assert(kStateImageBytes - kStateImageOlderBytes == kYm2610ImageSize - kYm2610ImageSizeOlder);
// The longest file a state can be: the magic and the worst-case packing of the longest image.
constexpr size_t kLongestFile = sizeof kSaveStateMagic + zrun_packed_bound(kStateImageBytes);

struct SoundPart {
    uint8_t z80_ram[kZ80RamBytes];
    int32_t bank_offsets[8];
    Z80RunState run;
    Z80Context z80;
    SchedState sched;
    uint32_t timer_ids[4];
    Ym2610Saved chip;
};

// Everything an image holds, in the live types.
struct StateImage {
    uint16_t work_ram[0x10000 / 2];
    uint16_t backup_ram[0x10000 / 2];
    uint16_t palette_ram[PALETTE_RAM_BYTES / 2];
    uint16_t video_ram[VIDEO_RAM_WORDS];
    uint32_t reserved_word;
    uint32_t backup_ram_unlocked;
    uint32_t status_pulse_counter;
    uint8_t palette_bank;
    uint8_t dip_switches;
    uint8_t game_fix_tiles;
    M68kContext m68k;
    BoardRegisters board;
    uint32_t irq_count;
    uint8_t raster_timer_control, anim_speed, anim_counter8, anim_counter12;
    uint8_t sound_reply, sound_command_pending, sound_command;
    SoundPart sound;
};

template <class W>
void walk_machine(W& w, StateImage& s) {
    w.bytes(s.work_ram, sizeof s.work_ram);
    w.bytes(s.backup_ram, sizeof s.backup_ram);
    w.bytes(s.palette_ram, sizeof s.palette_ram);
    w.bytes(s.video_ram, sizeof s.video_ram);
    w.u32(s.reserved_word);
    w.u32(s.backup_ram_unlocked);
    w.u32(s.status_pulse_counter);
    w.u8(s.palette_bank);
    w.u8(s.dip_switches);
    w.u8(s.game_fix_tiles);
    m68k_walk_context(w, s.m68k);
    board_walk_registers(w, s.board, s.irq_count);
    for (uint8_t* v : {&s.raster_timer_control, &s.anim_speed, &s.anim_counter8, &s.anim_counter12,
                       &s.sound_reply, &s.sound_command_pending, &s.sound_command})
        w.u8(*v);
}

template <class W>
void walk_sound(W& w, SoundPart& s, bool current_layout) {
    w.bytes(s.z80_ram, sizeof s.z80_ram);
    w.each(s.bank_offsets);
    z80_walk_run_state(w, s.run);
    z80_walk_context_registers(w, s.z80);
    sched_walk_state(w, s.sched);
    w.each(s.timer_ids);
    ym2610_walk_image(w, s.chip, current_layout ? 6 : 1);
}

// The sound part is written, and restored, only while the sound CPU and chip run.
bool sound_part_live() { return sound_enabled && rom_set.m1 != nullptr && ym2610_chip != nullptr; }

void capture_memories(StateImage& s) {
    std::memcpy(s.work_ram, work_ram, sizeof s.work_ram);
    std::memcpy(s.backup_ram, backup_ram, sizeof s.backup_ram);
    std::memcpy(s.palette_ram, palette_ram, sizeof s.palette_ram);
    std::memcpy(s.video_ram, video_ram, sizeof s.video_ram);
}

// The live machine apart from its memories: what a state is written from, and what a staging
// copy starts as, so that the references no image holds (pointers, the connections an older
// image leaves out) are the live ones.
void capture(StateImage& s) {
    s.reserved_word = state_reserved_word;
    s.backup_ram_unlocked = backup_ram_unlocked;
    s.status_pulse_counter = status_pulse_counter;
    s.palette_bank = palette_bank;
    s.dip_switches = input_ports.dip_switches;
    s.game_fix_tiles = fix_tiles_active == fix_tiles ? 1 : 0;
    s.m68k = m68k_context;
    s.board = board_registers;
    s.irq_count = m68k_irq_count;
    s.raster_timer_control = raster_timer_control;
    s.anim_speed = anim_speed;
    s.anim_counter8 = anim_counter8;
    s.anim_counter12 = anim_counter12;
    s.sound_reply = sound_reply;
    s.sound_command_pending = sound_command_pending;
    s.sound_command = sound_command;
    SoundPart& p = s.sound;
    if (rom_set.m1 != nullptr) std::memcpy(p.z80_ram, rom_set.m1 + kZ80RamAt, sizeof p.z80_ram);
    std::memcpy(p.bank_offsets, z80_bank_offsets, sizeof p.bank_offsets);
    p.run = z80_run_state;
    p.z80 = z80_context;
    p.sched = sched_capture();
    std::memcpy(p.timer_ids, ym2610_timer_ids, sizeof p.timer_ids);
    ym2610_capture(p.chip);
}

bool machine_valid(const StateImage& s) {
    return m68k_saved_context_valid(s.m68k) && board_registers_valid(s.board);
}

bool sound_valid(const SoundPart& p) {
    return z80_saved_state_valid(p.z80, p.run, p.bank_offsets, int32_t(z80_cycles_per_frame)) &&
           sched_state_valid(p.sched) && ym2610_saved_valid(p.chip) &&
           ym2610_saved_timers_valid(p.timer_ids, p.chip, p.sched);
}

// Replaces the machine with a checked staging copy. Nothing here can fail.
void commit(const StateImage& s, bool with_sound) {
    std::memcpy(work_ram, s.work_ram, sizeof s.work_ram);
    std::memcpy(backup_ram, s.backup_ram, sizeof s.backup_ram);
    std::memcpy(palette_ram, s.palette_ram, sizeof s.palette_ram);
    std::memcpy(video_ram, s.video_ram, sizeof s.video_ram);
    state_reserved_word = s.reserved_word;
    status_pulse_counter = s.status_pulse_counter;
    input_ports.dip_switches = s.dip_switches;
    bus_set_backup_ram_unlocked(s.backup_ram_unlocked ? 1 : 0);
    fix_tiles_active = s.game_fix_tiles == 1 ? fix_tiles : fix_tiles + FIX_TILES_HALF_BYTES;
    m68k_context = s.m68k;
    m68k_context.cycle_balance = 0;
    m68k_last_host_pc = M68kHostPosition{};         // a host position never comes from a file
    board_registers_restore(s.board, s.irq_count);  // also maps the banked program window
    bus_set_palette_bank(s.palette_bank);
    palette_bank_seen = uint32_t(palette_bank) ^ 1u;  // the next drawn frame converts every colour
    raster_timer_control = s.raster_timer_control;
    anim_speed = s.anim_speed;
    anim_counter8 = s.anim_counter8;
    anim_counter12 = s.anim_counter12;
    sound_reply = s.sound_reply;
    sound_command_pending = s.sound_command_pending;
    sound_command = s.sound_command;
    if (!with_sound) return;
    const SoundPart& p = s.sound;
    std::memcpy(rom_set.m1 + kZ80RamAt, p.z80_ram, sizeof p.z80_ram);
    std::memcpy(z80_bank_offsets, p.bank_offsets, sizeof z80_bank_offsets);
    z80_build_bank_index();
    z80_run_state = p.run;
    z80_set_context(&p.z80);
    sched_restore(p.sched);
    std::memcpy(ym2610_timer_ids, p.timer_ids, sizeof ym2610_timer_ids);
    ym2610_restore(p.chip);
}

}  // namespace

std::string state_file_name(int slot) {
    const auto name = file_name_component(std::string(game_name, strnlen(game_name, sizeof game_name)));
    if (!name) return {};
    path_ensure_backslash(path_settings.state_path);
    char path[512];
    std::snprintf(path, sizeof path, "%s%s.dat%d", path_settings.state_path, name->c_str(), slot);
    return path;
}

size_t state_build_image(std::vector<uint8_t>& image) {
    auto s = std::make_unique_for_overwrite<StateImage>();
    capture_memories(*s);
    capture(*s);
    const bool with_sound = sound_part_live();
    image.assign(with_sound ? kStateImageBytes : kStateImageMachineBytes, 0);
    LeWriter w(image.data(), image.size());
    walk_machine(w, *s);
    if (with_sound) walk_sound(w, s->sound, true);
    return w.position();
}

bool state_apply_image(const uint8_t* image, size_t length, bool current_layout) {
    if (image == nullptr) return false;
    const size_t with_sound_length = current_layout ? kStateImageBytes : kStateImageOlderBytes;
    if (length != kStateImageMachineBytes && length != with_sound_length) return false;
    auto s = std::make_unique_for_overwrite<StateImage>();
    capture(*s);
    LeReader r(image, length);
    walk_machine(r, *s);
    if (!r.ok() || !machine_valid(*s)) return false;
    // A state saved with sound on restores only its machine part while the sound CPU or the
    // chip does not run; one saved with sound off leaves the running sound as it is.
    const bool with_sound = length == with_sound_length && sound_part_live();
    if (with_sound) {
        walk_sound(r, s->sound, current_layout);
        if (!r.ok() || r.position() != length || !sound_valid(s->sound)) return false;
    }
    commit(*s, with_sound);
    return true;
}

bool state_load_bytes(const uint8_t* file, size_t length) {
    if (file == nullptr || length > kLongestFile) return false;
    const bool current =
        length >= sizeof kSaveStateMagic && std::memcmp(file, kSaveStateMagic, sizeof kSaveStateMagic) == 0;
    const size_t skip = current ? sizeof kSaveStateMagic : 0;
    std::vector<uint8_t> image(kStateImageBytes);
    const std::optional<size_t> unpacked =
        zrun_unpack(file + skip, length - skip, image.data(), image.size(), save_state_mask);
    return unpacked && state_apply_image(image.data(), *unpacked, current);
}

void state_save(int slot) {
    const std::string path = state_file_name(slot);
    if (path.empty()) return;
    std::vector<uint8_t> image;
    state_build_image(image);
    // The worst case packs to one and a half times the image: the packed buffer is made for it.
    std::vector<uint8_t> packed(zrun_packed_bound(image.size()));
    const size_t n = zrun_pack(image.data(), image.size(), packed.data(), packed.size(), save_state_mask);
    if (n == 0 && !image.empty()) return;
    SafeFileWriter writer;
    if (!writer.open(path, false, path_settings.state_path) ||
        !writer.write(kSaveStateMagic, sizeof kSaveStateMagic) || !writer.write(packed.data(), n) ||
        !writer.commit())
        return;
    osd_message_set(70, "STATE SALVADO.");
}

void state_load(int slot) {
    const std::string path = state_file_name(slot);
    if (path.empty()) return;
    const auto file = file_read_all(path, kLongestFile);
    if (file && state_load_bytes(file->data(), file->size())) osd_message_set(70, "STATE LOADED...");
}
