// Per-frame housekeeping: auto-animation counters and the idle-loop rewriting.
//
// A game that waits for the vertical blank in a short loop spends the rest of every frame there.
// When seven frames in a row end on the same branch, that branch is rewritten in the loaded image
// into its idle twin (opcode + 0x4000), which ends the 68000's frame time when taken. The
// two-instruction delay loop SUBQ.L #1,D0 / BCC.S is cut short by an RTS at once.
#include "app/housekeeping.h"

#include <cstring>

#include "board/board.h"
#include "m68k/m68k.h"

uint8_t anim_frame_count = 0;
uintptr_t idle_patch_pc = 0;
uint32_t idle_patch_frames = 0;

namespace {

constexpr uint16_t kSubqL1D0 = 0x5380;
constexpr uint16_t kBccSBack4 = 0x64FC;
constexpr uint16_t kRts = 0x4E75;

// The 16-bit host-order word at `at` bytes into the image; -1 when it does not lie inside.
int32_t word_at(const uint8_t* image, size_t image_bytes, int64_t at) {
    if (at < 0 || uint64_t(at) + 2 > image_bytes) return -1;
    uint16_t w;
    std::memcpy(&w, image + at, 2);
    return w;
}

bool is_branch(int32_t word) { return word >= 0 && (word >> 8) >= 0x60 && (word >> 8) <= 0x6F; }

}  // namespace

void housekeeping_animation_step() {
    if (anim_frame_count >= anim_speed) {
        anim_frame_count = 0;
        anim_counter12 = uint8_t(anim_counter12 + 1);
        anim_counter8 = uint8_t(anim_counter8 + 1);
        if (anim_counter8 > 8) anim_counter8 = 1;
        if (anim_counter12 >= 12) anim_counter12 = 0;
    }
    anim_frame_count = uint8_t(anim_frame_count + 1);
}

void housekeeping_idle_rewrite(uint8_t* image, size_t image_bytes, size_t offset) {
    if (image == nullptr || (offset & 1) || uint64_t(offset) + 2 > image_bytes) {
        idle_patch_pc = 0;
        idle_patch_frames = 0;
        return;
    }
    const int64_t p = int64_t(offset);
    const int32_t w0 = word_at(image, image_bytes, p);
    const int32_t w1 = word_at(image, image_bytes, p + 2);
    const int32_t wm = word_at(image, image_bytes, p - 2);
    if ((w0 == kSubqL1D0 && w1 == kBccSBack4) || (wm == kSubqL1D0 && w0 == kBccSBack4)) {
        const uint16_t rts = kRts;
        std::memcpy(image + offset, &rts, 2);
        return;
    }
    const uintptr_t host = reinterpret_cast<uintptr_t>(image) + offset;
    if (host != idle_patch_pc) {
        idle_patch_pc = host;
        idle_patch_frames = 0;
        return;
    }
    idle_patch_frames += 1;
    if (idle_patch_frames < 6 || !is_branch(w0)) return;
    const bool short_back = (w0 & 0xFF) >= 0xF8;
    const bool word_back = (w0 & 0xFF) == 0 && w1 >= 0 && (w1 & 0xFF) >= 0xF8;
    // The word-displacement form has a zero low byte; a short branch with another displacement
    // is not that form, so its following word is not looked at.
    if (short_back || word_back) image[offset + 1] = uint8_t(image[offset + 1] + 0x40);
}

void emu_frame_housekeeping() {
    housekeeping_animation_step();
    // Rewrite only through a position that lies inside one of the live fetch regions' images.
    const M68kHostPosition& pos = m68k_last_host_pc;
    bool fetchable = false;
    if (pos.valid() && m68k_context.fetch_regions != nullptr) {
        for (const FetchRegion* r = m68k_context.fetch_regions; r->first != kRegionListEnd; ++r) {
            if (r->storage == pos.storage && uint64_t(r->last) - r->first + 1 == pos.size) {
                fetchable = true;
                break;
            }
        }
    }
    if (fetchable) housekeeping_idle_rewrite(pos.storage, pos.size, pos.offset);
    else housekeeping_idle_rewrite(nullptr, 0, 0);
}
