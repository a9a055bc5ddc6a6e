// Zero-run packing shared by the backup-RAM and save-state files.
#include "savedata/backup_ram.h"

#include <cstring>

size_t zrun_pack(const uint8_t* in, size_t length, uint8_t* out, size_t out_capacity, const PackMask mask) {
    size_t n = 0;
    uint32_t count = 0;
    auto emit = [&](uint8_t b) {
        if (n < out_capacity) out[n] = b;
        ++n;
    };
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = in[i];
        if (b == 0) {
            if (++count == 255) {
                emit(0x00);
                emit(0xFF);
                count = 0;
            }
        } else {
            if (count > 0) {
                emit(0x00);
                emit(uint8_t(count));
                count = 0;
            }
            emit(b);
        }
    }
    if (count > 0) {
        emit(0x00);
        emit(uint8_t(count));
    }
    if (n > out_capacity) return 0;
    for (size_t i = 0; i < n; ++i) out[i] ^= mask[i & 3];
    return n;
}

namespace {

// The walk both readings share. With `stop_when_full` the walk ends once the output is full
// (a run reaching past it is cut there) and what follows is not looked at; without it, packed
// bytes that describe more than the output holds make the packing no packing.
std::optional<ZrunPrefix> walk(const uint8_t* packed, size_t packed_length, uint8_t* out, size_t out_limit,
                               const PackMask mask, bool stop_when_full) {
    std::memset(out, 0, out_limit);
    ZrunPrefix walked{0, 0, false, false};
    size_t& produced = walked.produced;
    size_t& i = walked.packed_used;
    while (i < packed_length) {
        if (stop_when_full && produced == out_limit) break;
        const uint8_t b = packed[i] ^ mask[i & 3];
        ++i;
        if (b != 0) {
            if (produced == out_limit) return std::nullopt;
            out[produced++] = b;
            walked.may_end_without_final_run = true;
            continue;
        }
        if (i == packed_length) return std::nullopt;  // a 0x00 without its count
        const size_t run = packed[i] ^ mask[i & 3];
        ++i;
        if (run == 0) return std::nullopt;
        if (run > out_limit - produced) {
            if (!stop_when_full) return std::nullopt;
            produced = out_limit;
            walked.run_cut = true;
            break;
        }
        produced += run;  // the output was cleared beforehand
        // The packer writes a shorter run only before a literal or as its final run.
        walked.may_end_without_final_run = run == 255;
    }
    return walked;
}

}  // namespace

std::optional<size_t> zrun_unpack(const uint8_t* packed, size_t packed_length, uint8_t* out, size_t out_limit,
                                  const PackMask mask) {
    const auto walked = walk(packed, packed_length, out, out_limit, mask, false);
    if (!walked) return std::nullopt;
    return walked->produced;
}

std::optional<ZrunPrefix> zrun_unpack_prefix(const uint8_t* packed, size_t packed_length, uint8_t* out,
                                             size_t out_limit, const PackMask mask) {
    return walk(packed, packed_length, out, out_limit, mask, true);
}
