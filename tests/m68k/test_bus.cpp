/*
 * Backs the core's six bus callbacks with a flat byte array in a 24-bit address space, and gives
 * tests raw peek and poke access that bypasses both recording and the write hook. Bytes are stored
 * at address ^ 1, so each big-endian 68000 word occupies one host word with its two bytes swapped.
 * reset_machine builds the opcode table once, then puts memory, the fetch region, recording and
 * the context back into a known state. run_until_stopped drives m68k_execute in slices. While
 * recording is on, each callback appends one BusAccess, so a long access counts as one entry.
 */
#include "test_bus.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace m68k_test {
namespace {

alignas(4) std::array<uint8_t, kMemorySize> memory;
// Region 0 covers all of memory for instruction fetch; the second entry ends the list.
FetchRegion regions[2] = {{0, kMemorySize - 1, memory.data()}, {kRegionListEnd, 0, nullptr}};
bool recording = false;
void (*write_hook)(uint32_t, uint32_t) = nullptr;
std::vector<BusAccess> recorded;

void record(char kind, int size, uint32_t address, uint32_t value) {
    if (recording) recorded.push_back({kind, size, address, value});
}

// Addresses wrap at 24 bits; anything past the array is unmapped, reads as 0xFF and ignores
// writes.
bool mapped(uint32_t address) { return (address & 0xFFFFFF) < kMemorySize; }

uint8_t raw_read8(uint32_t address) {
    address &= 0xFFFFFF;
    return mapped(address) ? memory[address ^ 1] : 0xFF;
}

void raw_write8(uint32_t address, uint8_t value) {
    address &= 0xFFFFFF;
    if (mapped(address)) memory[address ^ 1] = value;
}

// Word and long accesses at odd addresses are passed on as they are: the word is made of the
// byte at the address and the next one, which keeps the test bus defined for every address.
uint16_t raw_read16(uint32_t address) { return uint16_t(raw_read8(address) << 8 | raw_read8(address + 1)); }
void raw_write16(uint32_t address, uint16_t value) {
    raw_write8(address, uint8_t(value >> 8));
    raw_write8(address + 1, uint8_t(value));
}

}  // namespace

std::string to_string(const BusAccess& a) {
    std::ostringstream out;
    // Formats a word read of 0x27 at 0x1000, for example, as "r16 @1000 =27".
    out << a.kind << a.size * 8 << " @" << std::hex << a.address << " =" << a.value;
    return out.str();
}

uint8_t peek8(uint32_t address) { return raw_read8(address); }
uint16_t peek16(uint32_t address) { return raw_read16(address); }
uint32_t peek32(uint32_t address) { return uint32_t(raw_read16(address)) << 16 | raw_read16(address + 2); }
void poke8(uint32_t address, uint8_t value) { raw_write8(address, value); }
void poke16(uint32_t address, uint16_t value) { raw_write16(address, value); }
void poke32(uint32_t address, uint32_t value) {
    raw_write16(address, uint16_t(value >> 16));
    raw_write16(address + 2, uint16_t(value));
}
void clear_memory() { memory.fill(0); }

uint32_t load_image(const std::string& path, uint32_t origin) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open fixture " + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Bytes are copied without reordering, so with the required even origin the file byte at
    // offset k is what the bus reads at origin + (k ^ 1).
    if (origin + bytes.size() > kMemorySize || (origin & 1)) throw std::runtime_error("fixture does not fit");
    std::memcpy(memory.data() + origin, bytes.data(), bytes.size());
    return uint32_t(bytes.size());
}

void set_write_hook(void (*hook)(uint32_t, uint32_t)) { write_hook = hook; }

void start_recording() {
    recorded.clear();
    recording = true;
}

std::vector<BusAccess> stop_recording() {
    recording = false;
    // Moving the log hands it to the caller; start_recording clears it before reuse.
    return std::move(recorded);
}

void set_fetch_range(uint32_t first, uint32_t last) { regions[0] = {first, last, memory.data() + first}; }

const FetchRegion* fetch_regions() { return regions; }

void reset_machine() {
    // The opcode table is built only on the first reset in the process; everything else is reset
    // every time.
    static bool built = false;
    if (!built) {
        m68k_build_opcode_table();
        built = true;
    }
    recording = false;
    recorded.clear();
    write_hook = nullptr;
    clear_memory();
    set_fetch_range(0, kMemorySize - 1);
    m68k_context = M68kContext{};
    // Set after the context is rebuilt, because the value-initialised context has no region list.
    m68k_context.fetch_regions = regions;
    m68k_context.sr = 0x2700;
    m68k_context.a[7] = kStackTop;
    m68k_idle_flag = 0;
}

std::map<std::string, uint32_t> read_symbols(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open symbols " + path);
    std::map<std::string, uint32_t> symbols;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Each line needs a hex address, a type field and a name; shorter lines are skipped, and a
        // repeated name keeps its last address.
        if (fields >> address >> type >> name) symbols[name] = uint32_t(std::stoul(address, nullptr, 16));
    }
    return symbols;
}

std::string fixture_path(const std::string& name) {
    return std::string(KOLVANTA_M68K_FIXTURE_DIR) + "/" + name;
}

uint32_t run_until_stopped(int64_t limit, int32_t slice, int64_t* used) {
    uint32_t result = kM68kSliceDone;
    int64_t total = 0;
    // Returns kM68kSliceDone without running anything if the core is already stopped.
    while (total < limit && !m68k_context.stopped) {
        result = m68k_execute(slice);
        // Each slice counts slice - cycle_balance: a slice of 1000 that ends with a balance of -4
        // adds 1004.
        total += slice - m68k_context.cycle_balance;
        if (result != kM68kSliceDone) break;
    }
    // used is added to, not overwritten, so a caller can sum several runs.
    if (used) *used += total;
    return result;
}

}  // namespace m68k_test

// The six bus accesses of the core, on the test memory.
uint32_t bus_read_byte(uint32_t address) {
    uint32_t v = m68k_test::raw_read8(address);
    m68k_test::record('r', 1, address, v);
    return v;
}
uint32_t bus_read_word(uint32_t address) {
    uint32_t v = m68k_test::raw_read16(address);
    m68k_test::record('r', 2, address, v);
    return v;
}
uint32_t bus_read_long(uint32_t address) {
    // A long read is one recorded access, made of two raw word reads.
    uint32_t v = m68k_test::peek32(address);
    m68k_test::record('r', 4, address, v);
    return v;
}
void bus_write_byte(uint32_t address, uint32_t value) {
    // The log keeps the sized value, while the hook is called after the store with the full 32-bit
    // argument.
    m68k_test::record('w', 1, address, value & 0xFF);
    m68k_test::raw_write8(address, uint8_t(value));
    if (m68k_test::write_hook) m68k_test::write_hook(address, value);
}
void bus_write_word(uint32_t address, uint32_t value) {
    m68k_test::record('w', 2, address, value & 0xFFFF);
    m68k_test::raw_write16(address, uint16_t(value));
    if (m68k_test::write_hook) m68k_test::write_hook(address, value);
}
void bus_write_long(uint32_t address, uint32_t value) {
    m68k_test::record('w', 4, address, value);
    m68k_test::poke32(address, value);
    if (m68k_test::write_hook) m68k_test::write_hook(address, value);
}
