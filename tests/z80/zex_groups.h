// The test groups of the instruction exercisers: each group is run alone by pointing the
// program's test table at its record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZexGroup {
  uint16_t record;   // Z80 address of the test record
  std::string name;  // the group's name as the program prints it
};

// Finds the test table (the program's "ld hl,table" before its loop) and walks the records that
// follow it. Returns the table address in *table.
std::vector<ZexGroup> zex_groups(const std::vector<uint8_t>& program, uint16_t* table);
