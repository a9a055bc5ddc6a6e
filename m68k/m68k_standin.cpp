// Stand-in bodies so other subsystems can link before the interpreter lands.
#include "m68k/m68k.h"

#include <cstring>

M68kContext m68k_context{};
M68kRunState m68k_run_state{};
M68kHostPosition m68k_last_host_pc{};
uint32_t m68k_irq_count = 0;
uint8_t m68k_idle_flag = 0;

uint32_t m68k_execute(int32_t) { return kM68kSliceDone; }
int m68k_build_opcode_table() { return 0; }
// SR 0x2000 sets the supervisor bit with interrupt mask 0; the stack pointer and PC come from the
// longs at addresses 0 and 4.
void m68k_reset() {
  m68k_context.sr = 0x2000;
  m68k_context.a[7] = bus_read_long(0);
  m68k_context.pc = bus_read_long(4);
}
void m68k_interrupt(uint32_t) {}
uint32_t m68k_fetch_word(uint32_t) { return 0xFFFFFFFFu; }
uint32_t m68k_context_size() { return kM68kContextSavedSize; }
// Zero-fills as many bytes as m68k_context_size reports, so the destination must hold that many.
void m68k_get_context(void* destination) { std::memset(destination, 0, kM68kContextSavedSize); }
void m68k_set_context(const void*) {}
int32_t m68k_cycles_left() { return 0; }
void m68k_charge_cycles(int32_t) {}
