// Save states: the whole machine as one flat image, zero-run packed and masked, behind the
// 10-byte magic "KVTSTATE07", in state_path as "<set>.dat<slot>".
//
// Image layout (offsets in the unpacked image, little-endian):
//   0x00000  65,536  work RAM              0x10000  65,536  backup RAM (first 64 KB)
//   0x20000  16,384  palette RAM, both banks
//   0x24000  68,608  video RAM (0x8600 words)
//   0x34C00  4 reserved word (0)   0x34C04 4 backup_ram_unlocked   0x34C08 4 status_pulse_counter
//   0x34C0C  1 palette_bank        0x34C0D 1 dip_switches          0x34C0E 1 game fix tiles active
//   0x34C0F  104 68000 context (pointer part 0)   0x34C77 53 board registers
//   0x34CAC  raster_timer_control, anim_speed, anim_counter8, anim_counter12, sound_reply,
//            sound_command_pending, sound_command (one byte each)
//   0x34CB3  end without sound (216,243 bytes). Sound part:
//   0x34CB3  2,048 Z80 work RAM   0x354B3 32 bank offsets   0x354D3 24 Z80 run state
//   0x354EB  50 Z80 context from its byte 20   0x3551D 4 sched_frame_cycles   0x35521 4 second cycles
//   0x35525  4 last timer id   0x35529 8 sched_seconds (double)   0x35531 4 timer count
//   0x35535  512 timer queue (32 records of 16)   0x35735 32 kinds (1 command delivery, 2 chip timer)
//   0x35755  16 chip timer ids   0x35765 13,368 chip block   0x38B9D 248 SSG record
//   0x38C95  4 total-level offset   0x38C99 7 ADPCM routing codes   0x38CA0 24 FM connection codes
//   0x38CB8  12 link sums   0x38CC4 4 reserved   0x38CC8 480 operator table offsets
//   0x38EA8  end with sound (233,128 bytes)
// An older file (no magic) keeps only channel 1's four connection codes: every later field sits
// 20 bytes earlier.
#include "savedata/save_state.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/housekeeping.h"
#include "app/input.h"
#include "app/timer.h"
#include "board/board.h"
#include "m68k/m68k.h"
#include "platform/files.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/ssg.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

uint32_t state_reserved_word = 0;

namespace {

constexpr char kMagic[10] = {'K', 'V', 'T', 'S', 'T', 'A', 'T', 'E', '0', '7'};
const PackMask kStateMask = {0x53, 0x54, 0x41, 0x37};

constexpr size_t kMachineEnd = 0x34CB3;
constexpr size_t kSoundEnd = 0x38EA8;
constexpr size_t kImageLimit = 0x40000;  // unpacking limit (256 KB)
constexpr size_t kZ80RamBytes = 0x800;

// Writes or reads values at increasing offsets of the image.
struct Writer {
    std::vector<uint8_t>& image;
    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        image.insert(image.end(), p, p + n);
    }
    void u8(uint32_t v) { image.push_back(uint8_t(v)); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) image.push_back(uint8_t(v >> (8 * i)));
    }
};

struct Reader {
    const std::vector<uint8_t>& image;
    size_t at = 0;
    bool ok(size_t n) const { return at + n <= image.size(); }
    void bytes(void* out, size_t n) {
        std::memcpy(out, image.data() + at, n);
        at += n;
    }
    uint8_t u8() { return image[at++]; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(image[at + i]) << (8 * i);
        at += 4;
        return v;
    }
};

std::string state_file_name(int slot) {
    const auto name = file_name_component(std::string(game_name, strnlen(game_name, sizeof game_name)));
    if (!name) return {};
    path_ensure_backslash(path_settings.state_path);
    char path[512];
    std::snprintf(path, sizeof path, "%s%s.dat%d", path_settings.state_path, name->c_str(), slot);
    return path;
}

void write_sound_part(Writer& w) {
    w.bytes(rom_set.m1 + 0xF800, kZ80RamBytes);
    for (int32_t offset : z80_bank_offsets) w.u32(uint32_t(offset));
    uint8_t run[kZ80RunStateSize];
    z80_run_state_save(run);
    w.bytes(run, sizeof run);
    uint8_t context[kZ80ContextSize];
    z80_context_save(context);
    w.bytes(context + kZ80ContextSavedOffset, kZ80ContextSize - kZ80ContextSavedOffset);
    w.u32(uint32_t(sched_frame_cycles));
    w.u32(uint32_t(sched_second_cycles));
    w.u32(sched_last_timer_id);
    w.bytes(&sched_seconds, 8);
    w.u32(sched_timer_count);
    for (const TimerEvent& e : sched_timer_queue) {
        uint8_t record[kTimerEventSize];
        sched_timer_event_save(e, record);
        w.bytes(record, sizeof record);
    }
    for (const TimerEvent& e : sched_timer_queue) w.u8(e.callback == soundcpu_deliver_command ? 1 : 2);
    for (uint32_t id : ym2610_timer_ids) w.u32(id);
    // The chip's block, SSG record and references; zeros when no chip exists.
    const size_t at = w.image.size();
    w.image.resize(at + kYm2610ImageSize, 0);
    ym2610_save_image(w.image.data() + at);
}

void read_sound_part(Reader& r, bool current_layout) {
    r.bytes(rom_set.m1 + 0xF800, kZ80RamBytes);
    for (int32_t& offset : z80_bank_offsets) offset = int32_t(r.u32());
    z80_build_bank_index();
    uint8_t run[kZ80RunStateSize];
    r.bytes(run, sizeof run);
    z80_run_state_load(run);
    uint8_t context[kZ80ContextSize];
    z80_context_save(context);
    r.bytes(context + kZ80ContextSavedOffset, kZ80ContextSize - kZ80ContextSavedOffset);
    z80_context_load(context);
    sched_frame_cycles = int32_t(r.u32());
    sched_second_cycles = int32_t(r.u32());
    sched_last_timer_id = r.u32();
    r.bytes(&sched_seconds, 8);
    sched_timer_count = r.u32();
    if (sched_timer_count > kSchedQueueSize) sched_timer_count = kSchedQueueSize;
    uint8_t records[kSchedQueueSize][kTimerEventSize];
    r.bytes(records, sizeof records);
    for (uint32_t i = 0; i < kSchedQueueSize; ++i) {
        const uint8_t kind = r.u8();
        sched_timer_queue[i] = sched_timer_event_load(records[i], kind == 1 ? soundcpu_deliver_command : ym2610_timer_expired);
    }
    for (uint32_t& id : ym2610_timer_ids) id = r.u32();
    // Skipped when no chip exists.
    const size_t chip_bytes = current_layout ? kYm2610ImageSize : kYm2610ImageSizeOlder;
    ym2610_load_image(r.image.data() + r.at, chip_bytes, current_layout ? 0 : 1);
    r.at += chip_bytes;
}

}  // namespace

size_t state_build_image(std::vector<uint8_t>& image) {
    image.clear();
    image.reserve(kSoundEnd);
    Writer w{image};
    w.bytes(work_ram, 0x10000);
    w.bytes(backup_ram, 0x10000);
    w.bytes(palette_ram, 0x4000);
    w.bytes(video_ram, VIDEO_RAM_BYTES);
    w.u32(state_reserved_word);
    w.u32(backup_ram_unlocked);
    w.u32(status_pulse_counter);
    w.u8(palette_bank);
    w.u8(input_ports.dip_switches);
    w.u8(fix_tiles_active == fix_tiles ? 1 : 0);
    uint8_t context[kM68kContextSavedSize];
    m68k_get_context(context);
    w.bytes(context, sizeof context);
    uint8_t registers[BOARD_REGISTERS_SAVED_BYTES];
    board_registers_save(registers);
    w.bytes(registers, sizeof registers);
    w.u8(raster_timer_control);
    w.u8(anim_speed);
    w.u8(anim_counter8);
    w.u8(anim_counter12);
    w.u8(sound_reply);
    w.u8(sound_command_pending);
    w.u8(sound_command);
    if (sound_enabled && rom_set.m1 != nullptr) write_sound_part(w);
    return image.size();
}

bool state_apply_image(const std::vector<uint8_t>& image, bool current_layout) {
    if (image.size() < kMachineEnd) return false;
    Reader r{image};
    r.bytes(work_ram, 0x10000);
    r.bytes(backup_ram, 0x10000);
    r.bytes(palette_ram, 0x4000);
    r.bytes(video_ram, VIDEO_RAM_BYTES);
    state_reserved_word = r.u32();
    const uint32_t unlocked = r.u32();
    status_pulse_counter = r.u32();
    const uint8_t bank = r.u8();
    input_ports.dip_switches = r.u8();
    const uint8_t game_fix = r.u8();
    bus_set_backup_ram_unlocked(unlocked ? 1 : 0);
    fix_tiles_active = game_fix == 1 ? fix_tiles : fix_tiles + FIX_TILES_HALF_BYTES;
    uint8_t saved_context[kM68kContextSavedSize];
    r.bytes(saved_context, sizeof saved_context);
    uint8_t context[kM68kContextSavedSize];
    m68k_get_context(context);
    std::memcpy(context + 24, saved_context + 24, kM68kContextSavedSize - 24);  // d[0] onwards
    m68k_set_context(context);
    uint8_t registers[BOARD_REGISTERS_SAVED_BYTES];
    r.bytes(registers, sizeof registers);
    board_registers_load(registers);  // also maps the banked program window
    m68k_context.cycle_balance = 0;
    bus_set_palette_bank(bank);
    palette_bank_seen = uint32_t(palette_bank) ^ 1u;  // the next drawn frame converts every colour
    raster_timer_control = r.u8();
    anim_speed = r.u8();
    anim_counter8 = r.u8();
    anim_counter12 = r.u8();
    sound_reply = r.u8();
    sound_command_pending = r.u8();
    sound_command = r.u8();
    const size_t sound_bytes = kSoundEnd - kMachineEnd - (current_layout ? 0 : 20);
    if (sound_enabled && rom_set.m1 != nullptr && image.size() > 0x34CB8 && r.ok(sound_bytes)) read_sound_part(r, current_layout);
    return true;
}

void state_save(int slot) {
    const std::string path = state_file_name(slot);
    if (path.empty()) return;
    std::vector<uint8_t> image;
    state_build_image(image);
    // The worst case packs to one and a half times the image: the scratch area is made for it.
    std::vector<uint8_t> packed(zrun_packed_bound(image.size()));
    const size_t n = zrun_pack(image.data(), image.size(), packed.data(), packed.size(), kStateMask);
    if (n == 0 && !image.empty()) return;
    dir_create(path_settings.state_path);
    SafeFileWriter writer;
    if (!writer.open(path) || !writer.write(kMagic, sizeof kMagic) || !writer.write(packed.data(), n) || !writer.commit()) return;
    osd_message_set(70, "STATE SALVADO.");
}

void state_load(int slot) {
    const std::string path = state_file_name(slot);
    if (path.empty()) return;
    FILE* file = file_open(path, "rb");
    if (file == nullptr) return;
    std::vector<uint8_t> bytes(zrun_packed_bound(kSoundEnd) + sizeof kMagic);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    const bool current = got >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
    std::vector<uint8_t> packed(bytes.begin() + (current ? sizeof kMagic : 0), bytes.end());
    std::vector<uint8_t> image(kImageLimit);
    image.resize(zrun_unpack(packed.data(), packed.size(), image.data(), image.size(), kStateMask));
    if (!state_apply_image(image, current)) return;
    osd_message_set(70, "STATE LOADED...");
}
