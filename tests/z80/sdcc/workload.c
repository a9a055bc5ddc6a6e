/* The same C runs on the Z80 (sdcc -mz80) and on the host; both write their results as bytes
   through put8, and the test compares the two byte streams. */
#include <stdint.h>
#include <string.h>

#include "workload.h"

/* Write cursor into the caller's results buffer; workload_run points it at the buffer before any
   output, and every put advances it. */
static uint8_t* out;
static void put8(uint8_t v) { *out++ = v; }
/* Little-endian on both builds, whatever the host's byte order: 0x1234 goes out as 0x34, then
   0x12. */
static void put16(uint16_t v) {
  put8((uint8_t)v);
  put8((uint8_t)(v >> 8));
}
/* Low half first, so 0x01020304 becomes the bytes 04 03 02 01. */
static void put32(uint32_t v) {
  put16((uint16_t)v);
  put16((uint16_t)(v >> 16));
}

static uint16_t seed;
static uint16_t next_random(void) {
  /* The cast wraps the result modulo 65536 on both targets; from seed 1 the first value is 1 ×
     25173 + 13849 = 39022. */
  seed = (uint16_t)(seed * 25173u + 13849u);
  return seed;
}

/* Works one bit at a time, lowest bit first, from an all-ones start, and complements the result; a
   length of 0 returns 0. */
static uint32_t crc32(const uint8_t* data, uint16_t length) {
  uint32_t crc = 0xFFFFFFFFul;
  uint16_t i;
  uint8_t bit;
  for (i = 0; i < length; ++i) {
    crc ^= data[i];
    for (bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320ul : crc >> 1;
  }
  return ~crc;
}

/* Insertion sort, ascending; j is signed so the inner loop can step down to -1 and then store the
   key at v[0]. */
static void sort16(uint16_t* v, int16_t n) {
  int16_t i, j;
  for (i = 1; i < n; ++i) {
    uint16_t key = v[i];
    for (j = i - 1; j >= 0 && v[j] > key; --j) v[j + 1] = v[j];
    v[j + 1] = key;
  }
}

static int16_t compare_signed(int16_t a, int16_t b) { return a < b ? -1 : a > b ? 1 : 0; }

static uint8_t buffer_a[256];
static uint8_t buffer_b[256];
static uint16_t numbers[120];

void workload_run(uint8_t* results, uint16_t rounds) {
  uint16_t round, i;
  out = results;
  for (round = 0; round < rounds; ++round) {
    /* Each round reseeds from its own index (round 0 gets 1, round 1 gets 8), so a round's output
       does not depend on how many rounds ran before it. */
    seed = (uint16_t)(round * 7u + 1u);
    for (i = 0; i < (uint16_t)sizeof buffer_a; ++i) buffer_a[i] = (uint8_t)next_random();
    put32(crc32(buffer_a, sizeof buffer_a));

    /* Bytes 3 to 202 of buffer_a fill buffer_b[0..199]; the memset covers the other 56, so all 256
       bytes are set. */
    memcpy(buffer_b, buffer_a + 3, 200); /* a block copy */
    memset(buffer_b + 200, 0x5A, 56);
    put32(crc32(buffer_b, sizeof buffer_b));

    for (i = 0; i < 120; ++i) numbers[i] = next_random();
    sort16(numbers, 120);
    put16(numbers[0]);
    put16(numbers[60]);
    put16(numbers[119]);

    for (i = 0; i < 12; ++i) {
      /* Forcing b odd keeps it nonzero for the unsigned division; sb lies between 1 and 8191, so
         the signed division never divides by zero or by -1. */
      uint16_t a = next_random(), b = (uint16_t)(next_random() | 1u);
      int16_t sa = (int16_t)a, sb = (int16_t)(b >> 3 | 1u);
      put16((uint16_t)((unsigned)a * b)); /* unsigned: on the host two uint16_t multiply as int */
      put16((uint16_t)(a / b));
      put16((uint16_t)(a % b));
      put16((uint16_t)(sa / sb));
      put16((uint16_t)(sa % sb));
      put32((uint32_t)a * (uint32_t)b);
      /* put8 stores the -1 result as 0xFF. */
      put8((uint8_t)compare_signed(sa, sb));
    }
  }
}
