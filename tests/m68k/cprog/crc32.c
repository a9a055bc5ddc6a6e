/* CRC-32 (the zlib polynomial) of generated data, by table and bit by bit, over several
   lengths and alignments. */
#include "program.h"

/* Filled by make_table before either CRC function runs; entry n is byte n after eight reflected
   shift-and-fold steps. */
static uint32_t table[256];
static uint8_t data[1536];

static void make_table(void) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        /* Reflected form: shift right, and fold in the polynomial when the bit shifted out was 1. */
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}

static uint32_t crc_table(const uint8_t* p, uint32_t len) {
    uint32_t c = 0xFFFFFFFFu;
    while (len--) c = table[(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static uint32_t crc_bits(const uint8_t* p, uint32_t len) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < len; ++i) {
        c ^= p[i];
        /* 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
           is folded in without a branch. */
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0;
    uint32_t seed = 12345;
    make_table();
    for (uint32_t i = 0; i < sizeof data; ++i) data[i] = (uint8_t)(next_random(&seed) >> 24);
    static const uint8_t text[] = "123456789";
    results[n++] = crc_table(text, 9); /* the check value 0xCBF43926 */
    results[n++] = crc_bits(text, 9);
    static const uint16_t lengths[] = {0, 1, 2, 3, 7, 64, 255, 1000, 1536};
    for (uint32_t i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        results[n++] = crc_table(data, lengths[i]);
        /* Starts one byte in, so this path reads from an odd address; the guard keeps length 0
           from wrapping to 0xFFFFFFFF. */
        results[n++] = crc_bits(data + 1, lengths[i] ? lengths[i] - 1 : 0);
    }
    results[n++] = table[0x80] ^ table[0xFF];
    return n;
}
