// A tiny CP/M shim for running .com programs on the Z80 core: the program at 0x0100 in a flat
// image, BDOS functions 2 and 9 through an OUT at the BDOS entry, and HALT at 0x0000 so that a
// jump to 0 ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "z80/z80.h"

struct CpmResult {
  std::string output;
  bool finished = false;            // the program jumped to 0
  int32_t undefined_at = -1;        // image position of an undefined opcode, or -1
  std::vector<uint8_t> stopped_on;  // the bytes at that position
  uint64_t cycles = 0;
};

class CpmMachine {
 public:
  explicit CpmMachine(const std::vector<uint8_t>& program);
  CpmResult run(uint64_t max_cycles, int32_t slice = 1000000);
  std::vector<uint8_t> image;  // 256 KB

 private:
  Z80PortHandler write_list_[2];
};

std::vector<uint8_t> read_file(const std::string& path);
