/* What the compiler expects from its support library, written for a plain 68000: Debian's
   libgcc for this target uses 68020 instructions. Multiplication is built from 16x16 MULU
   products; division uses DIVU when the quotient fits and a shift-and-subtract loop
   otherwise; 64-bit shifts work on the two halves. */
#include <stddef.h>
#include <stdint.h>

uint32_t __mulsi3(uint32_t a, uint32_t b);
uint32_t __udivsi3(uint32_t n, uint32_t d);
uint32_t __umodsi3(uint32_t n, uint32_t d);
int32_t __divsi3(int32_t n, int32_t d);
int32_t __modsi3(int32_t n, int32_t d);
uint64_t __ashldi3(uint64_t v, int count);
uint64_t __lshrdi3(uint64_t v, int count);
int64_t __ashrdi3(int64_t v, int count);
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* dst, int c, size_t n);
void* memmove(void* dst, const void* src, size_t n);

static inline uint32_t mulu16(uint16_t a, uint16_t b) {
    uint32_t r = a;
    __asm__("mulu.w %1,%0" : "+d"(r) : "dm"(b));
    return r;
}

uint32_t __mulsi3(uint32_t a, uint32_t b) {
    uint32_t cross = mulu16((uint16_t)(a >> 16), (uint16_t)b) + mulu16((uint16_t)a, (uint16_t)(b >> 16));
    return mulu16((uint16_t)a, (uint16_t)b) + (cross << 16);
}

/* Quotient in the low 16 bits, remainder in the high 16 bits; needs (n >> 16) < d. */
static inline uint32_t divu16(uint32_t n, uint16_t d) {
    __asm__("divu.w %1,%0" : "+d"(n) : "dm"(d));
    return n;
}

static uint32_t udivmod(uint32_t n, uint32_t d, uint32_t* remainder) {
    if (d < 0x10000u && (n >> 16) < d) {
        uint32_t r = divu16(n, (uint16_t)d);
        *remainder = r >> 16;
        return r & 0xFFFFu;
    }
    if (d < 0x10000u) {
        /* Two steps of 16 bits: the high half first, then the low half with its remainder. */
        uint32_t hi = divu16(n >> 16, (uint16_t)d);
        uint32_t lo = divu16((hi & 0xFFFF0000u) | (n & 0xFFFFu), (uint16_t)d);
        *remainder = lo >> 16;
        return (hi << 16) | (lo & 0xFFFFu);
    }
    uint32_t q = 0, r = 0;
    for (int bit = 31; bit >= 0; --bit) {
        r = (r << 1) | ((n >> bit) & 1u);
        if (r >= d) {
            r -= d;
            q |= 1u << bit;
        }
    }
    *remainder = r;
    return q;
}

uint32_t __udivsi3(uint32_t n, uint32_t d) {
    uint32_t r;
    return udivmod(n, d, &r);
}

uint32_t __umodsi3(uint32_t n, uint32_t d) {
    uint32_t r;
    udivmod(n, d, &r);
    return r;
}

int32_t __divsi3(int32_t n, int32_t d) {
    uint32_t r;
    uint32_t un = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    uint32_t ud = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    uint32_t q = udivmod(un, ud, &r);
    return (int32_t)(((n < 0) != (d < 0)) ? 0u - q : q);
}

int32_t __modsi3(int32_t n, int32_t d) {
    uint32_t r;
    uint32_t un = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    uint32_t ud = d < 0 ? 0u - (uint32_t)d : (uint32_t)d;
    udivmod(un, ud, &r);
    return (int32_t)(n < 0 ? 0u - r : r);
}

/* 64-bit shifts on the two 32-bit halves (shifts by 32 and joins compile to register moves). */
uint64_t __ashldi3(uint64_t v, int count) {
    uint32_t hi = (uint32_t)(v >> 32), lo = (uint32_t)v;
    if (count == 0) return v;
    if (count >= 32) {
        hi = lo << (count - 32);
        lo = 0;
    } else {
        hi = (hi << count) | (lo >> (32 - count));
        lo <<= count;
    }
    return (uint64_t)hi << 32 | lo;
}

uint64_t __lshrdi3(uint64_t v, int count) {
    uint32_t hi = (uint32_t)(v >> 32), lo = (uint32_t)v;
    if (count == 0) return v;
    if (count >= 32) {
        lo = hi >> (count - 32);
        hi = 0;
    } else {
        lo = (lo >> count) | (hi << (32 - count));
        hi >>= count;
    }
    return (uint64_t)hi << 32 | lo;
}

int64_t __ashrdi3(int64_t v, int count) {
    int32_t hi = (int32_t)((uint64_t)v >> 32);
    uint32_t lo = (uint32_t)v;
    if (count == 0) return v;
    if (count >= 32) {
        lo = (uint32_t)(hi >> (count - 32));
        hi = hi >> 31;
    } else {
        lo = (lo >> count) | ((uint32_t)hi << (32 - count));
        hi >>= count;
    }
    return (int64_t)((uint64_t)(uint32_t)hi << 32 | lo);
}

void* memcpy(void* dst, const void* src, size_t n) {
    unsigned char* d = dst;
    const unsigned char* s = src;
    while (n--) *d++ = *s++;
    return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
    unsigned char* d = dst;
    const unsigned char* s = src;
    if (d < s) {
        while (n--) *d++ = *s++;
    } else {
        while (n--) d[n] = s[n];
    }
    return dst;
}

void* memset(void* dst, int c, size_t n) {
    unsigned char* d = dst;
    while (n--) *d++ = (unsigned char)c;
    return dst;
}
