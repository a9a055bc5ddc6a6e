// The sound-driver patcher over a random sound ROM: it changes nothing but the two-byte idle-skip
// opcodes it plants (ED 00 to ED 0B), also on an image shorter than the Z80's; then the test
// cartridge starts with that sound ROM (the start patches it) and runs, so the planted opcodes and
// the rest of the driver execute against the 68000's commands.
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "fuzz_target.h"
#include "harness.h"
#include "z80/soundcpu.h"

namespace {

// Every byte the patcher changed belongs to an ED xx pair with xx at most 0x0B.
void check_only_idle_opcodes_planted(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        const bool opcode_byte = after[i] == 0xED && i + 1 < after.size() && after[i + 1] <= 0x0B;
        const bool number_byte = after[i] <= 0x0B && i > 0 && after[i - 1] == 0xED;
        fuzz::check(opcode_byte || number_byte, "the patcher changed a byte outside an idle-skip opcode");
    }
}

}  // namespace

KOLVANTA_FUZZ_TARGET(z80_patcher) {
    const size_t used = std::min<size_t>(size, kZ80ImageSize);
    // The input as it stands, on a buffer of exactly its length.
    std::vector<uint8_t> exact(data, data + used), exact_patched = exact;
    soundcpu_patch_idle_loops_in(exact_patched.data(), static_cast<uint32_t>(exact_patched.size()));
    check_only_idle_opcodes_planted(exact, exact_patched);

    fuzz::stop_game();
    // The sound ROM as the loader leaves a file of this length: the rest of the 256 KB is zero.
    std::memset(rom_set.m1, 0, M1_ROM_BYTES);
    if (used) std::memcpy(rom_set.m1, data, used);
    const std::vector<uint8_t> loaded(rom_set.m1, rom_set.m1 + kZ80ImageSize);
    fuzz::start_game();
    check_only_idle_opcodes_planted(loaded, std::vector<uint8_t>(rom_set.m1, rom_set.m1 + kZ80ImageSize));
    fuzz::run_frames(2);
    return 0;
}
