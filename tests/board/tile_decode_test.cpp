// Tile decoders against an independent per-pixel encoder of the ROM formats, plus fixed vectors.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "board/tile_decode.h"
#include "board/rom_set.h"

namespace {

using SpriteTile = std::array<std::array<uint8_t, 16>, 16>;  // [row][x], 0-15
using FixTile = std::array<std::array<uint8_t, 8>, 8>;

// Writes a sprite tile into a 1 MB source block the way the ROM pair stores it: per row, pixels
// 0-7 in the byte pair at 0x20 + 2r, pixels 8-15 at 2r; pixel x is bit (x mod 8) of each plane
// byte; planes 0 and 1 in half A, planes 2 and 3 in half B.
void encode_sprite(std::vector<uint8_t>& source, uint32_t tile, const SpriteTile& pixels) {
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < 16; ++x) {
            const uint32_t base = 64 * tile + (x < 8 ? 0x20 + 2 * row : 2 * row);
            const uint8_t value = pixels[row][x];
            for (int plane = 0; plane < 4; ++plane) {
                if (!((value >> plane) & 1)) continue;
                const uint32_t at = (plane < 2 ? 0 : SPRITE_SOURCE_HALF) + base + (plane & 1);
                source[at] |= static_cast<uint8_t>(1u << (x % 8));
            }
        }
    }
}

// The decoded form, pixel by pixel: 8 bytes per row, left pixel of a pair in the high nibble.
std::vector<uint8_t> expected_sprite(const SpriteTile& pixels) {
    std::vector<uint8_t> out(128, 0);
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 16; ++x)
            out[8 * row + x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? pixels[row][x] << 4 : pixels[row][x]);
    return out;
}

void encode_fix(std::vector<uint8_t>& source, uint32_t tile, const FixTile& pixels) {
    static const int column_byte[4] = {0x10, 0x18, 0x00, 0x08};
    for (int row = 0; row < 8; ++row)
        for (int pair = 0; pair < 4; ++pair)
            source[32 * tile + column_byte[pair] + row] =
                static_cast<uint8_t>(pixels[row][2 * pair] | (pixels[row][2 * pair + 1] << 4));
}

TEST(SpriteDecode, RandomTilesRoundTrip) {
    std::mt19937 random(1234);
    std::vector<uint8_t> source(SPRITE_SOURCE_BYTES, 0);
    std::vector<SpriteTile> tiles(SPRITE_TILES_PER_BLOCK);
    for (uint32_t t = 0; t < SPRITE_TILES_PER_BLOCK; ++t) {
        for (auto& row : tiles[t])
            for (auto& pixel : row) pixel = static_cast<uint8_t>(random() & 15);
        encode_sprite(source, t, tiles[t]);
    }
    std::vector<uint8_t> decoded(SPRITE_TILES_PER_BLOCK * SPRITE_TILE_BYTES, 0xEE);
    rom_decode_sprites(decoded.data(), source.data());
    for (uint32_t t = 0; t < SPRITE_TILES_PER_BLOCK; ++t) {
        const std::vector<uint8_t> expected = expected_sprite(tiles[t]);
        ASSERT_EQ(0, std::memcmp(decoded.data() + 128 * t, expected.data(), 128)) << "tile " << t;
    }
}

TEST(SpriteDecode, FixedVectors) {
    struct Case {
        uint32_t offset;  // in the source block
        uint8_t value;
        uint32_t decoded_byte;
        uint8_t decoded_value;
    };
    const Case cases[] = {
        {0x20, 0x01, 0, 0x10},                       // plane 0 bit 0: row 0 pixel 0 = 1
        {0x21, 0x01, 0, 0x20},                       // plane 1: pixel 0 = 2
        {SPRITE_SOURCE_HALF + 0x20, 0x02, 0, 0x04},  // plane 2 bit 1: pixel 1 = 4
        {SPRITE_SOURCE_HALF + 0x01, 0x80, 7, 0x08},  // plane 3 bit 7 of the right half: pixel 15 = 8
        {0x3E, 0x40, 8 * 15 + 3, 0x10},              // row 15 pixel 6 = 1: high nibble of byte 3
        {64 + 0x00, 0x01, 128 + 4, 0x10},            // tile 1, pixel 8
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source(SPRITE_SOURCE_BYTES, 0);
        source[c.offset] = c.value;
        std::vector<uint8_t> decoded(256, 0);
        rom_decode_sprites(decoded.data(), source.data(), 2);
        for (uint32_t i = 0; i < 256; ++i)
            EXPECT_EQ(decoded[i], i == c.decoded_byte ? c.decoded_value : 0)
                << "offset " << std::hex << c.offset << " byte " << i;
    }
    // Both B bytes 0x80 at offset 0: row 0 pixel 15 = 12.
    std::vector<uint8_t> source(SPRITE_SOURCE_BYTES, 0);
    source[SPRITE_SOURCE_HALF] = 0x80;
    source[SPRITE_SOURCE_HALF + 1] = 0x80;
    std::vector<uint8_t> decoded(128, 0);
    rom_decode_sprites(decoded.data(), source.data(), 1);
    EXPECT_EQ(decoded[7], 0x0C);
}

TEST(SpriteDecode, TileCountBoundsTheDestination) {
    std::vector<uint8_t> source(SPRITE_SOURCE_BYTES, 0xFF);
    for (uint32_t count : {1u, 7u, 4096u}) {
        std::vector<uint8_t> decoded(count *
                                     SPRITE_TILE_BYTES);  // exact size: the sanitizer sees any overrun
        rom_decode_sprites(decoded.data(), source.data(), count);
        EXPECT_EQ(decoded.back(), 0xFF);
    }
}

TEST(FixDecode, RandomTilesRoundTripAndTransparentTail) {
    std::mt19937 random(99);
    const uint32_t tiles_in_rom = 4096;  // a 128 KB fix ROM
    std::vector<uint8_t> source(tiles_in_rom * 32, 0);
    std::vector<FixTile> tiles(tiles_in_rom);
    for (uint32_t t = 0; t < tiles_in_rom; ++t) {
        for (auto& row : tiles[t])
            for (auto& pixel : row) pixel = static_cast<uint8_t>(random() & 15);
        encode_fix(source, t, tiles[t]);
    }
    std::vector<uint8_t> decoded(FIX_TILE_COUNT * FIX_TILE_BYTES, 0x77);
    rom_decode_fix(decoded.data(), source.data(), static_cast<uint32_t>(source.size()));
    for (uint32_t t = 0; t < tiles_in_rom; ++t)
        for (int row = 0; row < 8; ++row)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(decoded[64 * t + 8 * row + x], tiles[t][row][x]) << "tile " << t;
    for (size_t i = tiles_in_rom * 64; i < decoded.size(); ++i) ASSERT_EQ(decoded[i], 0) << i;
}

TEST(FixDecode, FixedVectorsAndPartialTile) {
    std::vector<uint8_t> source(64, 0);
    source[0x10] = 0x21;
    std::vector<uint8_t> decoded(FIX_TILE_COUNT * FIX_TILE_BYTES, 0x55);
    rom_decode_fix(decoded.data(), source.data(), 32);
    EXPECT_EQ(decoded[0], 1);
    EXPECT_EQ(decoded[1], 2);
    for (int i = 2; i < 64; ++i) EXPECT_EQ(decoded[i], 0);
    // 40 bytes: the partial second tile is transparent, and nothing past the source is read.
    std::vector<uint8_t> short_source(40, 0xFF);
    rom_decode_fix(decoded.data(), short_source.data(), 40);
    EXPECT_EQ(decoded[0], 15);
    EXPECT_EQ(decoded[64], 0);
    // Decoding into the game half leaves the other half of a 2 MB store alone.
    std::vector<uint8_t> store(FIX_TILES_BYTES, 0x33);
    rom_decode_fix(store.data(), source.data(), 64);
    EXPECT_EQ(store[FIX_TILES_HALF_BYTES - 1], 0);
    EXPECT_EQ(store[FIX_TILES_HALF_BYTES], 0x33);
}

TEST(OldScheme, InterleavesPlanesAndProgram) {
    std::vector<uint8_t> first(0x80000), second(0x80000), out(SPRITE_SOURCE_BYTES);
    for (uint32_t i = 0; i < 0x80000; ++i) {
        first[i] = static_cast<uint8_t>(i * 7 + (i >> 18));
        second[i] = static_cast<uint8_t>(i * 13 + 5 + (i >> 17));
    }
    rom_interleave_sprites_old(out.data(), first.data(), second.data());
    for (uint32_t i : {0u, 1u, 0x12345u, 0x3FFFFu}) {
        EXPECT_EQ(out[2 * i], first[i]);
        EXPECT_EQ(out[2 * i + 1], first[0x40000 + i]);
        EXPECT_EQ(out[0x80000 + 2 * i], second[i]);
        EXPECT_EQ(out[0x80000 + 2 * i + 1], second[0x40000 + i]);
    }
    std::vector<uint8_t> program(0x80000);
    rom_interleave_program(program.data(), first.data());
    for (uint32_t i : {0u, 0x20000u, 0x3FFFFu}) {
        EXPECT_EQ(program[2 * i], first[i]);
        EXPECT_EQ(program[2 * i + 1], first[0x40000 + i]);
    }
}

}  // namespace
