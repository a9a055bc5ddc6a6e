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

size_t zrun_unpack(uint8_t* packed, size_t packed_length, uint8_t* out, size_t out_limit, const PackMask mask) {
    for (size_t i = 0; i < packed_length; ++i) packed[i] ^= mask[i & 3];
    std::memset(out, 0, out_limit);
    size_t produced = 0;
    size_t i = 0;
    while (i < packed_length && produced < out_limit) {
        const uint8_t b = packed[i++];
        if (b != 0) {
            out[produced++] = b;
            continue;
        }
        if (i >= packed_length) break;  // a 0x00 without its count ends the walk
        size_t run = packed[i++];
        if (run > out_limit - produced) run = out_limit - produced;
        produced += run;  // the output was cleared beforehand
    }
    return produced;
}
