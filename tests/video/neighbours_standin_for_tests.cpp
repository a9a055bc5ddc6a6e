// Stand-ins for the app/ timer and work-buffer face, used only by the video tests until it lands.
#include "video/neighbours.h"

uint8_t* work_buffer = nullptr;
uint32_t frame_period = 166;
uint32_t frame_clock = 0;
uint32_t test_clock_now = 0;
uint32_t timer_now() { return test_clock_now; }
