// Sprite and fix tile decoding.
#include "board/tile_decode.h"

#include <array>
#include <cstring>

namespace {

// For one bit-plane byte: its eight bits spread into the eight pixel nibbles of a decoded
// half-row (as a little-endian 32-bit value: pixel x sits in byte x / 2, high nibble when x is
// even), each at bit 0 of its nibble.
constexpr std::array<uint32_t, 256> make_plane_spread() {
    std::array<uint32_t, 256> table{};
    for (uint32_t value = 0; value < 256; ++value) {
        uint32_t spread = 0;
        for (uint32_t x = 0; x < 8; ++x)
            if (value & (1u << x)) spread |= 1u << (8 * (x / 2) + ((x & 1) ? 0 : 4));
        table[value] = spread;
    }
    return table;
}
constexpr std::array<uint32_t, 256> plane_spread = make_plane_spread();

inline uint32_t decode_half_row(const uint8_t* a, const uint8_t* b) {
    return plane_spread[a[0]] | (plane_spread[a[1]] << 1) | (plane_spread[b[0]] << 2) |
           (plane_spread[b[1]] << 3);
}

}  // namespace

void rom_decode_sprites(uint8_t* destination, const uint8_t* source, uint32_t tile_count) {
    if (tile_count > SPRITE_TILES_PER_BLOCK) tile_count = SPRITE_TILES_PER_BLOCK;
    for (uint32_t tile = 0; tile < tile_count; ++tile) {
        const uint8_t* a = source + 64 * tile;
        const uint8_t* b = source + SPRITE_SOURCE_HALF + 64 * tile;
        uint8_t* out = destination + SPRITE_TILE_BYTES * tile;
        for (uint32_t row = 0; row < 16; ++row) {
            const uint32_t left = decode_half_row(a + 0x20 + 2 * row, b + 0x20 + 2 * row);
            const uint32_t right = decode_half_row(a + 2 * row, b + 2 * row);
            std::memcpy(out + 8 * row, &left, 4);
            std::memcpy(out + 8 * row + 4, &right, 4);
        }
    }
}

void rom_decode_fix(uint8_t* destination, const uint8_t* source, uint32_t source_bytes) {
    static constexpr uint8_t column_byte[4] = {0x10, 0x18, 0x00, 0x08};
    const uint32_t whole_tiles = source_bytes / FIX_SOURCE_TILE_BYTES;
    const uint32_t decoded = whole_tiles < FIX_TILE_COUNT ? whole_tiles : FIX_TILE_COUNT;
    for (uint32_t tile = 0; tile < decoded; ++tile) {
        const uint8_t* in = source + FIX_SOURCE_TILE_BYTES * tile;
        uint8_t* out = destination + FIX_TILE_BYTES * tile;
        for (uint32_t row = 0; row < 8; ++row) {
            for (uint32_t pair = 0; pair < 4; ++pair) {
                const uint8_t value = in[column_byte[pair] + row];
                out[8 * row + 2 * pair] = value & 0x0F;
                out[8 * row + 2 * pair + 1] = value >> 4;
            }
        }
    }
    // Tiles past the end of the ROM are transparent.
    std::memset(destination + FIX_TILE_BYTES * decoded, 0, FIX_TILE_BYTES * (FIX_TILE_COUNT - decoded));
}

void rom_interleave_sprites_old(uint8_t* destination, const uint8_t* first, const uint8_t* second) {
    for (uint32_t i = 0; i < 0x40000; ++i) {
        destination[2 * i] = first[i];
        destination[2 * i + 1] = first[0x40000 + i];
        destination[SPRITE_SOURCE_HALF + 2 * i] = second[i];
        destination[SPRITE_SOURCE_HALF + 2 * i + 1] = second[0x40000 + i];
    }
}
