// Sprite and fix tile decoding: bit-plane ROM data into the renderers' packed forms.
//
// Decoded sprite tile: 128 bytes per 16x16 tile, 16 rows of 8 bytes; bytes 0-3 hold pixels 0-7
// and bytes 4-7 pixels 8-15, two pixels per byte, left pixel in the high nibble; 0 transparent.
// Decoded fix tile: 64 bytes per 8x8 tile, one byte per pixel (0-15), 0 transparent.
#pragma once

#include <cstdint>

inline constexpr uint32_t SPRITE_SOURCE_BYTES = 0x100000;  // one 1 MB source block
inline constexpr uint32_t SPRITE_SOURCE_HALF = 0x80000;    // half A (planes 0,1), half B (planes 2,3)
inline constexpr uint32_t SPRITE_TILES_PER_BLOCK = 8192;
inline constexpr uint32_t SPRITE_TILE_BYTES = 128;
inline constexpr uint32_t FIX_TILE_COUNT = 16384;
inline constexpr uint32_t FIX_TILE_BYTES = 64;
inline constexpr uint32_t FIX_SOURCE_TILE_BYTES = 32;

// Decodes the first tile_count tiles (at most 8192) of a 1 MB source block (half A at
// source, half B at source + 512 KB) into tile_count * 128 bytes at destination.
void rom_decode_sprites(uint8_t* destination, const uint8_t* source,
                        uint32_t tile_count = SPRITE_TILES_PER_BLOCK);

// Decodes 16384 fix tiles (1 MB) into destination from source_bytes bytes of fix ROM; tiles past
// the end of the source are transparent.
void rom_decode_fix(uint8_t* destination, const uint8_t* source, uint32_t source_bytes);

// Old naming scheme: builds halves A and B (1 MB at destination) from the two 512 KB files at
// first and second: A byte 2i = first byte i, A byte 2i+1 = first byte 0x40000 + i; B likewise.
void rom_interleave_sprites_old(uint8_t* destination, const uint8_t* first, const uint8_t* second);
