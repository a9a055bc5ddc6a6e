/* Z80 side: the rounds to run are at 0xE000, the results go to 0xE002 onwards. */
#include "workload.h"

void main(void) {
  volatile uint16_t* rounds = (volatile uint16_t*)0xE000;
  workload_run((uint8_t*)0xE002, *rounds);
}
