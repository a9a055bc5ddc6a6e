// A small flat test bus for the core's own unit tests: 1 MB of host-order words at
// 0x000000-0x0FFFFF, mirrored every 1 MB of the 24-bit space, plus optional extra fetch regions
// over separate, exactly sized buffers (so the sanitizer sees any read past their end).
#pragma once

#include "m68k/m68k.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace core_test {

inline constexpr uint32_t kMemSize = 0x100000;

struct Access {
    char kind;  // 'r' or 'w'
    int size;
    uint32_t address;
    uint32_t value;
    bool operator==(const Access&) const = default;
};

extern std::vector<Access> accesses;  // recorded while `recording` is set
extern bool recording;
extern std::function<void(uint32_t address, uint32_t value)> on_write;  // optional hook

uint8_t peek8(uint32_t a);
uint16_t peek16(uint32_t a);
uint32_t peek32(uint32_t a);
void poke16(uint32_t a, uint16_t v);
void poke32(uint32_t a, uint32_t v);
void put_code(uint32_t a, std::initializer_list<uint16_t> words);
uint8_t* memory();

// Fetch regions: the list always ends with the end record. add_region appends a region over a
// new buffer of exactly last - first + 1 bytes and returns that buffer.
void set_main_region(uint32_t first, uint32_t last);  // over memory(), first..last
std::vector<uint8_t>& add_region(uint32_t first, uint32_t last);
void clear_regions();

// Clears memory and regions, builds the opcode table, installs one region over the whole
// memory, and sets SR 0x2000, A7 0x8000, PC 0x1000.
void reset_all();

}  // namespace core_test
