/* Shared by the compiled test programs and their host twins. Each program fills `results`
   with 32-bit values and returns how many it wrote. Only fixed-width types are used, so the
   68000 build (32-bit int and long) and the host build compute the same values. */
#ifndef KOLVANTA_TEST_PROGRAM_H
#define KOLVANTA_TEST_PROGRAM_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
uint32_t program_main(uint32_t* results);
#ifdef __cplusplus
}
#endif

/* Small deterministic generator used by every program. */
static inline uint32_t next_random(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state;
}
#endif
