/*
 * Finds an exerciser's test records in a program image loaded at Z80 address 0x100. It looks in
 * the first 0x100 bytes for the loop that walks the table and takes the table address from the ld
 * hl,nn just before that loop. It then skips past the table's zero end mark and reads records
 * whose printable, '$'-terminated name starts 65 bytes in.
 */
#include "zex_groups.h"

#include <cstring>

std::vector<ZexGroup> zex_groups(const std::vector<uint8_t>& program, uint16_t* table) {
  std::vector<ZexGroup> groups;
  static const uint8_t loop[] = {0x7E, 0x23, 0xB6, 0xCA};  // ld a,(hl); inc hl; or (hl); jp z
  size_t at = 0;
  for (; at + 4 < program.size() && at < 0x100; ++at)
    if (std::memcmp(program.data() + at, loop, 4) == 0) break;
  if (at < 3 || program[at - 3] != 0x21) return groups;
  uint16_t table_address = uint16_t(program[at - 2] | (program[at - 1] << 8));
  *table = table_address;
  size_t p = table_address - 0x100u;
  while (p + 1 < program.size() && (program[p] | program[p + 1]) != 0) p += 2;
  p += 2;  // records follow the table's end mark
  for (;;) {
    size_t name = p + 65;
    size_t end = name;
    while (end < program.size() && end - name < 40 && program[end] != '$' && program[end] >= 32 &&
           program[end] < 127)
      ++end;
    // Stops at the first record without such a name.
    if (end >= program.size() || program[end] != '$' || end == name) break;
    groups.push_back(
        {uint16_t(p + 0x100), std::string(program.begin() + long(name), program.begin() + long(end))});
    p = end + 1;
  }
  return groups;
}
