/* Packed-BCD arithmetic on 8-digit numbers (four bytes, most significant first). The 68000
   build adds and subtracts with ABCD/SBCD chains through X and negates with NBCD; the host
   build converts to binary and back, an independent formulation of the same results. */
#include "program.h"

typedef struct {
    uint8_t digits[4];
} Bcd;

static uint32_t to_binary(const Bcd* b) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v * 100u + (uint32_t)(b->digits[i] >> 4) * 10u + (b->digits[i] & 15u);
    return v;
}

static Bcd from_binary(uint32_t v) {
    Bcd b;
    for (int i = 3; i >= 0; --i) {
        uint32_t two = v % 100u;
        v /= 100u;
        b.digits[i] = (uint8_t)(((two / 10u) << 4) | (two % 10u));
    }
    return b;
}

#ifdef __mc68000__
/* Four-byte chains: the -(Ay),-(Ax) forms walk from the last byte to the first. X is cleared
   first (and Z set, which the chain only ever clears). Returns the final X (the carry). */
static uint32_t bcd_add(Bcd* dst, const Bcd* src) {
    const uint8_t* s = src->digits + 4;
    uint8_t* d = dst->digits + 4;
    uint16_t ccr;
    __asm__ volatile(
        "move.w #4,%%ccr\n\t"
        "abcd -(%0),-(%1)\n\t"
        "abcd -(%0),-(%1)\n\t"
        "abcd -(%0),-(%1)\n\t"
        "abcd -(%0),-(%1)\n\t"
        "move.w %%sr,%2"
        : "+a"(s), "+a"(d), "=d"(ccr)
        :
        : "memory", "cc");
    return (ccr >> 4) & 1u;
}

static uint32_t bcd_sub(Bcd* dst, const Bcd* src) {
    const uint8_t* s = src->digits + 4;
    uint8_t* d = dst->digits + 4;
    uint16_t ccr;
    __asm__ volatile(
        "move.w #4,%%ccr\n\t"
        "sbcd -(%0),-(%1)\n\t"
        "sbcd -(%0),-(%1)\n\t"
        "sbcd -(%0),-(%1)\n\t"
        "sbcd -(%0),-(%1)\n\t"
        "move.w %%sr,%2"
        : "+a"(s), "+a"(d), "=d"(ccr)
        :
        : "memory", "cc");
    return (ccr >> 4) & 1u;
}

/* Register forms: one byte pair through Dy,Dx, X given. Returns result | X << 8 | Z << 9. */
static uint32_t abcd_reg(uint32_t x, uint32_t y, uint32_t carry_in) {
    uint16_t ccr = (uint16_t)((carry_in << 4) | 4u);
    __asm__ volatile(
        "move.w %2,%%ccr\n\t"
        "abcd %1,%0\n\t"
        "move.w %%sr,%2"
        : "+d"(x), "+d"(y), "+d"(ccr)
        :
        : "cc");
    return (x & 0xFFu) | (((uint32_t)ccr >> 4) & 1u) << 8 | (((uint32_t)ccr >> 2) & 1u) << 9;
}

static uint32_t sbcd_reg(uint32_t x, uint32_t y, uint32_t carry_in) {
    uint16_t ccr = (uint16_t)((carry_in << 4) | 4u);
    __asm__ volatile(
        "move.w %2,%%ccr\n\t"
        "sbcd %1,%0\n\t"
        "move.w %%sr,%2"
        : "+d"(x), "+d"(y), "+d"(ccr)
        :
        : "cc");
    return (x & 0xFFu) | (((uint32_t)ccr >> 4) & 1u) << 8 | (((uint32_t)ccr >> 2) & 1u) << 9;
}

/* Ten's complement of the whole number: NBCD from the last byte up, X carried along. */
static void bcd_negate(Bcd* b) {
    uint8_t* p = b->digits + 4;
    __asm__ volatile(
        "move.w #4,%%ccr\n\t"
        "nbcd -(%0)\n\t"
        "nbcd -(%0)\n\t"
        "nbcd -(%0)\n\t"
        "nbcd -(%0)\n\t"
        : "+a"(p)
        :
        : "memory", "cc");
}
#else
static uint32_t bcd_add(Bcd* dst, const Bcd* src) {
    uint32_t sum = to_binary(dst) + to_binary(src);
    *dst = from_binary(sum % 100000000u);
    return sum >= 100000000u;
}

static uint32_t bcd_sub(Bcd* dst, const Bcd* src) {
    uint32_t a = to_binary(dst), b = to_binary(src);
    *dst = from_binary(a >= b ? a - b : a + 100000000u - b);
    return a < b;
}

static uint32_t abcd_reg(uint32_t x, uint32_t y, uint32_t carry_in) {
    uint32_t a = (x >> 4 & 15u) * 10u + (x & 15u), b = (y >> 4 & 15u) * 10u + (y & 15u);
    uint32_t s = a + b + carry_in;
    uint32_t r = (s % 100u / 10u) << 4 | (s % 10u);
    return r | (uint32_t)(s >= 100u) << 8 | (uint32_t)(r == 0) << 9;
}

static uint32_t sbcd_reg(uint32_t x, uint32_t y, uint32_t carry_in) {
    int32_t a = (int32_t)((x >> 4 & 15u) * 10u + (x & 15u)), b = (int32_t)((y >> 4 & 15u) * 10u + (y & 15u));
    int32_t d = a - b - (int32_t)carry_in;
    uint32_t borrow = d < 0;
    if (d < 0) d += 100;
    uint32_t r = (uint32_t)(d / 10) << 4 | (uint32_t)(d % 10);
    return r | borrow << 8 | (uint32_t)(r == 0) << 9;
}

static void bcd_negate(Bcd* b) {
    uint32_t v = to_binary(b);
    *b = from_binary(v ? 100000000u - v : 0u);
}
#endif

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0, seed = 2024;
    uint32_t h = 0, carries = 0;
    for (int k = 0; k < 200; ++k) {
        Bcd a = from_binary(next_random(&seed) % 100000000u);
        Bcd b = from_binary(k < 10 ? 99999999u - (uint32_t)k : next_random(&seed) % 100000000u);
        Bcd sum = a, diff = a, neg = b;
        carries = carries * 2u + bcd_add(&sum, &b);
        carries = carries * 3u + bcd_sub(&diff, &b);
        bcd_negate(&neg);
        h = h * 33u + to_binary(&sum);
        h = h * 33u + to_binary(&diff);
        h = h * 33u + to_binary(&neg);
        if (k < 4) {
            results[n++] = to_binary(&sum);
            results[n++] = to_binary(&diff);
        }
    }
    results[n++] = h;
    results[n++] = carries;
    /* Every digit pair with both carries in, through the register forms. */
    uint32_t hr = 0;
    for (uint32_t x = 0; x < 100; ++x)
        for (uint32_t y = 0; y < 100; y += 3)
            for (uint32_t c = 0; c < 2; ++c) {
                uint32_t bx = (x / 10u) << 4 | (x % 10u), by = (y / 10u) << 4 | (y % 10u);
                hr = hr * 31u + abcd_reg(bx, by, c);
                hr = hr * 31u + sbcd_reg(bx, by, c);
            }
    results[n++] = hr;
    return n;
}
