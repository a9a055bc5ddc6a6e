#ifndef WORKLOAD_H
#define WORKLOAD_H
#include <stdint.h>
/* Bytes written per round. */
#define WORKLOAD_ROUND_BYTES (4 + 4 + 6 + 12 * 19)
void workload_run(uint8_t* results, uint16_t rounds);
#endif
