/* Structures, frames and saved registers: functions with locals in a frame (LINK/UNLK),
   many live values (MOVEM saves and restores), structures passed and returned by value, a
   linked list, recursion and calls through function pointers. */
#include "program.h"

typedef struct {
    int16_t x, y;
} Point;

typedef struct {
    Point corner[2];
    uint32_t colour;
    int16_t weight;
    uint16_t flags;
} Box;

typedef struct Node {
    struct Node* next;
    int32_t value;
    uint16_t depth;
    uint16_t pad;
} Node;

static Node pool[64];

/* Orders each coordinate pair so corner[0] holds the minimum and corner[1] the maximum; weight
   uses the raw x0 and y1. */
static Box make_box(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t colour) {
    Box b;
    b.corner[0].x = x0 < x1 ? x0 : x1;
    b.corner[0].y = y0 < y1 ? y0 : y1;
    b.corner[1].x = x0 < x1 ? x1 : x0;
    b.corner[1].y = y0 < y1 ? y1 : y0;
    b.colour = colour;
    b.weight = (int16_t)(x0 - y1);
    b.flags = (uint16_t)(colour >> 16);
    return b;
}

static int32_t area(Box b) {
    /* Widens each side to int32_t before multiplying; both sides are non-negative because make_box
       ordered the corners. */
    return (int32_t)(b.corner[1].x - b.corner[0].x) * (int32_t)(b.corner[1].y - b.corner[0].y);
}

/* Returns the bounding box of both. colour, weight and flags combine the two inputs, and colour
   changes if a and b are swapped. */
static Box merge(Box a, Box b) {
    Box m = a;
    if (b.corner[0].x < m.corner[0].x) m.corner[0].x = b.corner[0].x;
    if (b.corner[0].y < m.corner[0].y) m.corner[0].y = b.corner[0].y;
    if (b.corner[1].x > m.corner[1].x) m.corner[1].x = b.corner[1].x;
    if (b.corner[1].y > m.corner[1].y) m.corner[1].y = b.corner[1].y;
    m.colour = a.colour ^ (b.colour << 1);
    m.weight = (int16_t)(a.weight + b.weight);
    m.flags = (uint16_t)(a.flags | b.flags);
    return m;
}

/* Many values live across a call: the compiler keeps them in saved registers. */
static uint32_t busy(uint32_t a, uint32_t b, uint32_t c, uint32_t (*f)(uint32_t)) {
    /* Ten values are computed before the two calls and all are used after them. */
    uint32_t v0 = a + b, v1 = b ^ c, v2 = c - a, v3 = a << 3, v4 = b >> 2, v5 = c | 0x101u;
    uint32_t v6 = a & b, v7 = ~c, v8 = a + 77u, v9 = b - 5u;
    uint32_t r = f(v0 + v1);
    r += f(v2 ^ v3);
    return r ^ v0 ^ (v1 + v2) ^ (v3 - v4) ^ (v5 + v6) ^ (v7 - v8) ^ v9;
}

static uint32_t f_square(uint32_t v) { return v * v; }
static uint32_t f_rotate(uint32_t v) { return (v << 5) | (v >> 27); }
static uint32_t f_recurse(uint32_t v) {
    /* Returns v below 4. Otherwise it recurses on v / 3, for a depth of about log3 v, and each
       level calls busy with f_rotate. */
    return v < 4 ? v : f_recurse(v / 3u) + busy(v, v >> 1, v >> 2, f_rotate);
}

static int32_t sum_list(const Node* n) {
    int32_t s = 0;
    /* Each value is weighted by depth + 1, which runs from 1 to 5. */
    for (; n; n = n->next) s += n->value * (int32_t)(n->depth + 1);
    return s;
}

static int32_t depth_first(int32_t level, int32_t acc) {
    int32_t local[6];
    for (int i = 0; i < 6; ++i) local[i] = acc + i * level;
    /* At level 0 every local equals acc, so this returns acc. */
    if (level == 0) return local[5];
    /* Both local indices wrap mod 6. Each of the 26 levels from 25 down to 0 keeps its own array
       in its frame. */
    return depth_first(level - 1, local[level % 6] ^ local[(level + 1) % 6]) + local[0];
}

uint32_t program_main(uint32_t* results) {
    uint32_t n = 0, seed = 31337;
    /* The accumulator starts as the unit box at the origin. */
    Box acc = make_box(0, 0, 1, 1, 0x00010001u);
    int32_t areas = 0;
    for (int k = 0; k < 40; ++k) {
        /* One call per statement: the order of evaluation of arguments is unspecified. */
        int16_t c[4];
        /* Takes the top 10 bits, 0..1023, so coordinates are non-negative and fit in int16_t. */
        for (int i = 0; i < 4; ++i) c[i] = (int16_t)(next_random(&seed) >> 22);
        uint32_t colour = next_random(&seed);
        Box b = make_box(c[0], c[1], c[2], c[3], colour);
        areas += area(b);
        acc = merge(acc, b);
    }
    results[n++] = (uint32_t)areas;
    results[n++] = (uint32_t)area(acc);
    results[n++] = acc.colour;
    results[n++] = (uint32_t)(int32_t)acc.weight;
    results[n++] = acc.flags;

    Node* head = 0;
    for (int i = 0; i < 64; ++i) {
        /* The top 12 bits minus 2048 give values -2048..2047. */
        pool[i].value = (int32_t)(next_random(&seed) >> 20) - 2048;
        pool[i].depth = (uint16_t)(i % 5);
        /* Skips i = 1, 4, …, 61, so 43 of the 64 nodes join. Each joins at the head, so the list
           runs from high i to low. */
        if (i % 3 != 1) {
            pool[i].next = head;
            head = &pool[i];
        }
    }
    results[n++] = (uint32_t)sum_list(head);
    uint32_t (*fs[3])(uint32_t) = {f_square, f_rotate, f_recurse};
    uint32_t h = 0;
    /* fs[i % 3] rotates the callee; h feeds both the argument and the running sum. */
    for (uint32_t i = 0; i < 30; ++i) h = h * 7u + busy(next_random(&seed), i, h, fs[i % 3]);
    results[n++] = h;
    results[n++] = (uint32_t)depth_first(25, 3);
    results[n++] = f_recurse(1000000u);
    return n;
}
