/* 64-bit arithmetic on a 32-bit processor: additions and subtractions carried through X
   (ADDX/SUBX/NEGX chains), 64-bit comparisons, shifts by constants and by variable counts
   (through the support routines), and a xorshift generator. */
#include "program.h"

static uint64_t xorshift64(uint64_t* s) {
    uint64_t x = *s;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return *s = x;
}

static uint64_t shift_mix(uint64_t v, uint32_t count) {
    count &= 63u;
    return (v << count) ^ (v >> ((64u - count) & 63u)) ^ (uint64_t)((int64_t)v >> (count / 2u));
}

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0;
    uint64_t state = 0x0123456789ABCDEFull;
    uint64_t sum = 0, diff = 0xFFFFFFFFFFFFFFFFull, fib_a = 0, fib_b = 1;
    int64_t signed_acc = 0;
    uint32_t less = 0, sless = 0;
    for (uint32_t i = 0; i < 500; ++i) {
        uint64_t r = xorshift64(&state);
        sum += r;
        diff -= r >> 3;
        uint64_t t = fib_a + fib_b;
        fib_a = fib_b;
        fib_b = t;
        signed_acc += (int64_t)r >> 40;
        signed_acc = -signed_acc + (int64_t)(r & 0xFFFF);
        less += r < sum;
        sless += (int64_t)r < (int64_t)diff;
        if (i % 50 == 0) {
            uint64_t m = shift_mix(r, (uint32_t)(r >> 58) + i);
            results[n++] = (uint32_t)(m >> 32) ^ (uint32_t)m;
        }
    }
    results[n++] = (uint32_t)sum;
    results[n++] = (uint32_t)(sum >> 32);
    results[n++] = (uint32_t)diff;
    results[n++] = (uint32_t)(diff >> 32);
    results[n++] = (uint32_t)fib_b;
    results[n++] = (uint32_t)(fib_b >> 32);
    results[n++] = (uint32_t)signed_acc;
    results[n++] = (uint32_t)((uint64_t)signed_acc >> 32);
    results[n++] = less;
    results[n++] = sless;
    return n;
}
