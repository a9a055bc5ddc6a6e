/* A mixed program: dense switch statements (jump tables through PC-relative indexed
   addressing), byte strings, bit tricks, 8- and 16-bit signed arithmetic with sign extension,
   bit fields, unsigned and signed comparisons, and a small interpreter loop. */
#include "program.h"

typedef struct {
    /* The four fields fill exactly 16 bits (3 + 5 + 1 + 7). */
    uint16_t kind : 3;
    uint16_t count : 5;
    uint16_t flag : 1;
    uint16_t rest : 7;
} Packed;

static uint32_t op_table(uint32_t op, uint32_t a, uint32_t b) {
    /* The caller passes its loop index, so op & 15 cycles through all sixteen cases in turn. */
    switch (op & 15u) {
        case 0: return a + b;
        case 1: return a - b;
        case 2: return a ^ b;
        case 3: return a & ~b;
        /* Rotate left. The & 31u on the right-shift count turns a count of 0 into a shift by 0
           instead of by 32, so the result is then a | a = a. */
        case 4: return (a << (b & 31u)) | (a >> ((32u - (b & 31u)) & 31u));
        case 5: return a > b ? a : b;
        case 6: return (int32_t)a < (int32_t)b ? a : b;
        case 7: return (uint32_t)(int32_t)(int16_t)a;
        case 8: return (uint32_t)(int32_t)(int8_t)b;
        case 9: return a >> (b & 31u);
        case 10: return (uint32_t)((int32_t)a >> (b & 31u));
        case 11: return (uint32_t)(uint16_t)a * (uint16_t)b;
        case 12: return ~a;
        case 13: return a == b;
        case 14: return (uint32_t)((int16_t)a < (int16_t)b);
        default: return a | b;
    }
}

static uint32_t str_length(const char* s) {
    const char* p = s;
    while (*p) ++p;
    return (uint32_t)(p - s);
}

static int str_compare(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    /* Bytes are compared as unsigned. When one string is a prefix of the other, the terminating 0
       decides: the reversed sentence against "god yzal" gives ' ' - 0 = 32. */
    return (int)(unsigned char)*a - (int)(unsigned char)*b;
}

static void str_reverse(char* s) {
    uint32_t n = str_length(s);
    for (uint32_t i = 0; i < n / 2; ++i) {
        char t = s[i];
        s[i] = s[n - 1 - i];
        s[n - 1 - i] = t;
    }
}

static uint32_t popcount(uint32_t v) {
    uint32_t n = 0;
    while (v) v &= v - 1, ++n;
    return n;
}

static uint32_t bit_reverse(uint32_t v) {
    uint32_t r = 0;
    /* Bit i of v ends up at bit 31 - i. */
    for (int i = 0; i < 32; ++i) r = (r << 1) | ((v >> i) & 1u);
    return r;
}

/* A tiny stack machine: opcodes in bytes, 16-bit stack cells. */
static int32_t interpret(const uint8_t* code, uint32_t length) {
    /* Has 32 cells, but the clamp at the end of each step leaves sp at most 30 before the next
       opcode, so a push or duplicate writes at most index 30. */
    int16_t stack[32];
    int sp = 0;
    for (uint32_t pc = 0; pc < length; ++pc) {
        uint8_t op = code[pc];
        /* The top three bits choose the operation; push and shift also use the low bits as their
           operand. */
        switch (op >> 5) {
            /* Sign-extends the low five bits. Op 15 pushes 15. Op 31 becomes 248, which is -8 as
               int8_t and -1 after the shift. The range is -16..15. */
            case 0: stack[sp++] = (int16_t)(int8_t)(op << 3) >> 3; break; /* push small */
            case 1:
                if (sp >= 2) {
                    stack[sp - 2] = (int16_t)(stack[sp - 2] + stack[sp - 1]);
                    --sp;
                }
                break;
            case 2:
                if (sp >= 2) {
                    stack[sp - 2] = (int16_t)(stack[sp - 2] * stack[sp - 1]);
                    --sp;
                }
                break;
            case 3:
                if (sp >= 1) stack[sp - 1] = (int16_t)-stack[sp - 1];
                break;
            case 4:
                if (sp >= 1 && sp < 32) {
                    stack[sp] = stack[sp - 1];
                    ++sp;
                }
                break;
            case 5:
                if (sp >= 2) {
                    int16_t t = stack[sp - 1];
                    stack[sp - 1] = stack[sp - 2];
                    stack[sp - 2] = t;
                }
                break;
            case 6:
                if (sp >= 2) {
                    stack[sp - 2] = (int16_t)(stack[sp - 2] - stack[sp - 1]);
                    --sp;
                }
                break;
            default:
                /* Arithmetic shift right of the top cell by 0 to 3. */
                if (sp >= 1) stack[sp - 1] = (int16_t)(stack[sp - 1] >> (op & 3));
                break;
        }
        /* Keeps one cell free for the next push or duplicate. */
        if (sp >= 31) sp = 30;
    }
    int32_t sum = 0;
    /* Folds the remaining cells in base 3, bottom cell first; an empty stack gives 0. */
    for (int i = 0; i < sp; ++i) sum = sum * 3 + stack[i];
    return sum;
}

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0, seed = 4242;
    uint32_t h = 0;
    for (uint32_t i = 0; i < 600; ++i) {
        uint32_t a = next_random(&seed);
        uint32_t b = next_random(&seed);
        h = h * 31u + op_table(i, a, b);
    }
    results[n++] = h;

    char text[64] = "The quick brown fox jumps over the lazy dog";
    results[n++] = str_length(text);
    str_reverse(text);
    results[n++] = (uint32_t)str_compare(text, "god yzal");
    /* After reversal the text begins "god yzal eht", so this packs the space at index 3 with the
       'h' at index 10. */
    results[n++] = (uint32_t)(uint8_t)text[3] | (uint32_t)(uint8_t)text[10] << 8;

    uint32_t bits = 0;
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t v = next_random(&seed);
        bits = bits * 7u + popcount(v) + (bit_reverse(v) & 0xFFu);
    }
    results[n++] = bits;

    Packed p[16];
    uint32_t packed_sum = 0;
    for (int i = 0; i < 16; ++i) {
        uint32_t v = next_random(&seed);
        p[i].kind = (uint16_t)(v & 7u);
        p[i].count = (uint16_t)((v >> 3) & 31u);
        p[i].flag = (uint16_t)((v >> 8) & 1u);
        p[i].rest = (uint16_t)((v >> 9) & 127u);
    }
    for (int i = 0; i < 16; ++i) {
        /* count + kind can exceed 5 bits and is stored modulo 32, so 30 + 5 stores 3. The index (i
           + 1) & 15 wraps, so entry 15 reads entry 0's kind, which this loop never changes. */
        p[i].count = (uint16_t)(p[i].count + p[(i + 1) & 15].kind);
        packed_sum = packed_sum * 5u + p[i].kind + p[i].count * 8u + p[i].flag * 256u + p[i].rest * 512u;
    }
    results[n++] = packed_sum;

    int8_t bytes[32];
    int16_t words[32];
    int32_t signed_sum = 0;
    for (int i = 0; i < 32; ++i) {
        bytes[i] = (int8_t)(next_random(&seed) >> 24);
        words[i] = (int16_t)(next_random(&seed) >> 16);
    }
    for (int i = 0; i < 32; ++i) {
        /* Division by 7 truncates toward zero. The sum stays within about ±17 500, so the int16_t
           cast does not cut it. */
        int16_t w = (int16_t)(bytes[i] * 100 + words[31 - i] / 7);
        /* Positive w adds its remainder by 13. Zero and negative w add the remainder of their
           magnitude by 11, negated. */
        signed_sum += w > 0 ? w % 13 : -(-w % 11);
        signed_sum += bytes[i] < bytes[(i + 5) & 31] ? 1 : -1;
        /* The same pair compared unsigned: -1 and 1 give +1 above, since -1 < 1, but -100 here,
           since 255 < 1 fails. */
        signed_sum += (uint8_t)bytes[i] < (uint8_t)bytes[(i + 5) & 31] ? 100 : -100;
    }
    results[n++] = (uint32_t)signed_sum;

    uint8_t code[200];
    /* The program is random bytes, so it mixes all eight operations in arbitrary order. */
    for (int i = 0; i < 200; ++i) code[i] = (uint8_t)(next_random(&seed) >> 24);
    results[n++] = (uint32_t)interpret(code, 200);
    return n;
}
