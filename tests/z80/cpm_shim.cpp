/*
 * Runs a CP/M .com program on the Z80 core. CpmMachine's constructor lays out the image: the
 * program at 0x100, HALT at 0, and a BDOS jump at 5 to a stub whose OUT (1),A reaches bdos_port.
 * run installs a fresh context with that image, resets the core and executes slices. It stops at
 * HALT, at an undefined opcode or when the cycle budget runs out. BDOS text goes into the result
 * through the file-scope pointer bdos_output, which is set only while run is active.
 */
#include "cpm_shim.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {
// This pointer is non-null only inside CpmMachine::run, so port writes made at any other time are
// dropped.
std::string* bdos_output = nullptr;

// OUT (1),A at the BDOS entry: C = 2 prints E, C = 9 prints the '$'-terminated string at DE.
void bdos_port(uint32_t port, uint32_t, const Z80PortHandler*) {
  if ((port & 0xFF) != 1 || !bdos_output) return;
  uint8_t function = uint8_t(z80_context.bc);
  if (function == 2) {
    bdos_output->push_back(char(z80_context.de & 0xFF));
  } else if (function == 9) {
    // Stops at the '$' or at the 64 KB boundary, whichever comes first.
    for (uint32_t a = z80_context.de; a < 0x10000 && z80_context.base[a] != '$'; ++a)
      bdos_output->push_back(char(z80_context.base[a]));
  }
}
}  // namespace

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

CpmMachine::CpmMachine(const std::vector<uint8_t>& program) : image(kZ80ImageSize, 0) {
  // At most 0xE000 bytes are copied, which fills 0x100 to 0xE0FF and stays below the stub at
  // 0xF000.
  std::memcpy(image.data() + 0x100, program.data(), std::min<size_t>(program.size(), 0xE000));
  image[0x0000] = 0x76;  // HALT: the program ended
  image[0x0005] = 0xC3;  // JP 0xF000 (the word at 6 is also the top of the program's memory)
  image[0x0006] = 0x00;
  image[0x0007] = 0xF0;
  image[0xF000] = 0xD3;  // OUT (1),A
  image[0xF001] = 0x01;
  image[0xF002] = 0xC9;  // RET
  // A single write handler covers the whole port range, and the zeroed entry after it completes
  // the list.
  write_list_[0] = {0x0000, 0xFFFE, nullptr, bdos_port, nullptr};
  write_list_[1] = {};
}

CpmResult CpmMachine::run(uint64_t max_cycles, int32_t slice) {
  CpmResult result;
  bdos_output = &result.output;
  Z80Context context{};
  context.base = image.data();
  context.port_write_list = write_list_;
  z80_set_context(&context);
  z80_reset();
  // The count is read once here and discarded, so the first slice's reading in the loop covers
  // only program cycles.
  z80_get_elapsed_cycles(1);
  // All bank offsets are zero, so Z80 addresses map straight onto the image.
  for (auto& offset : z80_bank_offsets) offset = 0;
  z80_build_bank_index();
  z80_context.pc = 0x100;
  z80_context.sp = 0xF000;
  while (result.cycles < max_cycles) {
    int32_t r = z80_exec(slice);
    result.cycles += uint32_t(z80_get_elapsed_cycles(1));
    if (r != kZ80ExecOk) {
      result.undefined_at = r;
      // Four bytes are read from the stopping position, and the mask wraps them inside the image.
      for (int k = 0; k < 4; ++k) result.stopped_on.push_back(image[(uint32_t(r) + k) & kZ80ImageMask]);
      break;
    }
    if (z80_context.halted) {
      result.finished = true;
      break;
    }
  }
  bdos_output = nullptr;
  return result;
}
