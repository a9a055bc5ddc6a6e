// The test machine of the 68000 tests: 2 MB of flat memory at 0x000000-0x1FFFFF (host-order
// words, like the board's storage) that is both the one fetch region and the data memory of
// the six bus accesses, which this file defines. Above it the bus is unmapped: reads give all
// ones, writes are dropped. Every access can be recorded.
#pragma once

#include "m68k/m68k.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace m68k_test {

inline constexpr uint32_t kMemorySize = 0x200000;
inline constexpr uint32_t kStackTop = 0x1F0000;

struct BusAccess {
    char kind;  // 'r' or 'w'
    int size;   // 1, 2 or 4 bytes
    uint32_t address;
    uint32_t value;
    bool operator==(const BusAccess&) const = default;
};

std::string to_string(const BusAccess& access);

// Memory seen from the test side (no recording).
uint8_t peek8(uint32_t address);
uint16_t peek16(uint32_t address);
uint32_t peek32(uint32_t address);
void poke8(uint32_t address, uint8_t value);
void poke16(uint32_t address, uint16_t value);
void poke32(uint32_t address, uint32_t value);
void clear_memory();
// Loads a fixture image (host-order words) at `origin`; returns its size in bytes.
uint32_t load_image(const std::string& path, uint32_t origin = 0);

// Called after every write the core makes (for tests of write handlers); empty to remove.
void set_write_hook(void (*hook)(uint32_t address, uint32_t value));

// Recording of bus accesses made by the core.
void start_recording();
std::vector<BusAccess> stop_recording();

// The fetch-region list that m68k_context.fetch_regions points at: the whole memory, or a
// narrower range for the region tests.
void set_fetch_range(uint32_t first, uint32_t last);
const FetchRegion* fetch_regions();

// Clears memory and the context, builds the opcode table once, and puts the CPU in supervisor
// state with SR 0x2700, the stack at kStackTop and the fetch list installed.
void reset_machine();

// Symbols of an assembled fixture ("name" -> address), read from the nm listing beside it.
std::map<std::string, uint32_t> read_symbols(const std::string& path);
std::string fixture_path(const std::string& name);

// Runs slices of `slice` cycles until the CPU stops (STOP), an unhandled opcode or a fetch
// miss ends a slice, or `limit` cycles pass. Returns the last m68k_execute result and adds the
// cycles used to *used when given.
uint32_t run_until_stopped(int64_t limit, int32_t slice = 100000, int64_t* used = nullptr);

}  // namespace m68k_test
