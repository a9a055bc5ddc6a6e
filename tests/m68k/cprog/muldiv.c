/* 32-bit multiply, divide and remainder, signed and unsigned, through the support routines
   (which use MULU and DIVU), over edge values and generated operands. */
#include "program.h"

static const uint32_t edges[] = {0u,          1u,          2u,          3u,          7u,
                                 0xFFFFu,     0x10000u,    0x10001u,    0x7FFFu,     0x8000u,
                                 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x12345678u,
                                 0x00FF00FFu, 0xDEADBEEFu, 100u,        1000000007u, 0xFFFF0000u};

/* Folds v into the running hash by xor, a multiply and a shifted copy of v. */
static uint32_t mix(uint32_t h, uint32_t v) { return (h ^ v) * 16777619u + (v >> 7); }

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0;
    const uint32_t count = sizeof edges / sizeof edges[0];
    /* The three hashes start equal and differ only through what each one mixes. */
    uint32_t h_mul = 2166136261u, h_udiv = 2166136261u, h_sdiv = 2166136261u;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < count; ++j) {
            uint32_t a = edges[i], b = edges[j];
            h_mul = mix(h_mul, a * b);
            /* Both operands are cut to their low 16 bits and sign-extended. The product of two
               int16_t values is at most 2^30 in magnitude, so it fits in int32_t. */
            h_mul = mix(h_mul, (uint32_t)((int32_t)(int16_t)a * (int16_t)b));
            if (b != 0) {
                h_udiv = mix(h_udiv, a / b);
                h_udiv = mix(h_udiv, a % b);
                int32_t sa = (int32_t)a, sb = (int32_t)b;
                /* INT32_MIN / -1 overflows int32_t, so that pair is skipped. */
                if (!(sa == INT32_MIN && sb == -1)) {
                    h_sdiv = mix(h_sdiv, (uint32_t)(sa / sb));
                    h_sdiv = mix(h_sdiv, (uint32_t)(sa % sb));
                }
            }
        }
    }
    results[n++] = h_mul;
    results[n++] = h_udiv;
    results[n++] = h_sdiv;
    uint32_t seed = 99;
    uint32_t h = 0;
    for (int k = 0; k < 300; ++k) {
        uint32_t a = next_random(&seed);
        uint32_t b = next_random(&seed);
        /* Shifts b right by 0..31, taken from the top five bits of a third draw, so divisors range
           from full 32-bit values down to 0 or 1. */
        b >>= next_random(&seed) >> 27;
        int32_t sa = (int32_t)a, sb = (int32_t)b;
        h = mix(h, a * b);
        if (b) h = mix(h, a / b), h = mix(h, a % b);
        if (sb && !(sa == INT32_MIN && sb == -1))
            h = mix(h, (uint32_t)(sa / sb)), h = mix(h, (uint32_t)(sa % sb));
        /* Records the first eight results directly; a zero divisor records the product instead. */
        if (k < 8) results[n++] = b ? a / b : a * b;
    }
    results[n++] = h;
    return n;
}
