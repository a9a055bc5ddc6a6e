/*
 * Implements the bus functions the 68000 core calls over a 1 MB byte vector, records accesses on
 * demand and calls an optional write hook. It also keeps the core's fetch-region list, which
 * always ends with the end record, pointed at by the core. reset_all returns memory, regions and
 * core registers to one fixed start.
 */
#include "core_bus.h"

#include <cstring>
#include <deque>

namespace core_test {

std::vector<Access> accesses;
bool recording = false;
std::function<void(uint32_t, uint32_t)> on_write;

namespace {
std::vector<uint8_t> mem(kMemSize);
// A deque, so adding a buffer leaves the earlier buffers, which regions point into, in place.
std::deque<std::vector<uint8_t>> buffers;
std::vector<FetchRegion> regions{{kRegionListEnd, kRegionListEnd, nullptr}};

// Masks to 1 MB so higher addresses mirror, and flips bit 0 because each word is stored with its
// bytes swapped: the 68000 byte at 0x1001 lives at index 0x1000.
uint8_t& byte_at(uint32_t a) { return mem[(a & (kMemSize - 1)) ^ 1]; }
void record(char kind, int size, uint32_t a, uint32_t v) {
    if (recording) accesses.push_back({kind, size, a, v});
}
// Must follow every change to regions, since an insert may reallocate the vector and move its
// data.
void install() { m68k_context.fetch_regions = regions.data(); }
}  // namespace

uint8_t* memory() { return mem.data(); }
uint8_t peek8(uint32_t a) { return byte_at(a); }
uint16_t peek16(uint32_t a) { return uint16_t(byte_at(a) << 8 | byte_at(a + 1)); }
uint32_t peek32(uint32_t a) { return uint32_t(peek16(a)) << 16 | peek16(a + 2); }
void poke16(uint32_t a, uint16_t v) {
    byte_at(a) = uint8_t(v >> 8);
    byte_at(a + 1) = uint8_t(v);
}
void poke32(uint32_t a, uint32_t v) {
    poke16(a, uint16_t(v >> 16));
    poke16(a + 2, uint16_t(v));
}
void put_code(uint32_t a, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        poke16(a, w);
        a += 2;
    }
}

void clear_regions() {
    regions.assign(1, FetchRegion{kRegionListEnd, kRegionListEnd, nullptr});
    buffers.clear();
    install();
}
void set_main_region(uint32_t first, uint32_t last) {
    // Inserted before the last element, so the end record stays last.
    regions.insert(regions.end() - 1, FetchRegion{first, last, mem.data() + first});
    install();
}
std::vector<uint8_t>& add_region(uint32_t first, uint32_t last) {
    // Exactly sized: first 0x200000 and last 0x2000FF give 256 bytes.
    buffers.emplace_back(size_t(last - first) + 1);
    regions.insert(regions.end() - 1, FetchRegion{first, last, buffers.back().data()});
    install();
    return buffers.back();
}

void reset_all() {
    std::memset(mem.data(), 0, mem.size());
    accesses.clear();
    recording = false;
    on_write = nullptr;
    clear_regions();
    set_main_region(0, kMemSize - 1);
    m68k_build_opcode_table();
    for (auto& d : m68k_context.d) d = 0;
    for (auto& a : m68k_context.a) a = 0;
    m68k_context.a[7] = 0x8000;
    m68k_context.other_sp = 0;
    m68k_context.pc = 0x1000;
    m68k_context.sr = 0x2000;
    m68k_context.cycle_balance = 0;
    m68k_context.stopped = 0;
    m68k_context.reset_callback = nullptr;
    m68k_idle_flag = 0;
    m68k_irq_count = 0;
}

}  // namespace core_test

using namespace core_test;

uint32_t bus_read_byte(uint32_t a) {
    uint32_t v = peek8(a);
    record('r', 1, a, v);
    return v;
}
uint32_t bus_read_word(uint32_t a) {
    uint32_t v = peek16(a);
    record('r', 2, a, v);
    return v;
}
uint32_t bus_read_long(uint32_t a) {
    uint32_t v = peek32(a);
    record('r', 4, a, v);
    return v;
}
void bus_write_byte(uint32_t a, uint32_t v) {
    // Recorded before storing, with the full value even for a byte; the hook runs after the store,
    // so it reads the new memory.
    record('w', 1, a, v);
    byte_at(a) = uint8_t(v);
    if (on_write) on_write(a, v);
}
void bus_write_word(uint32_t a, uint32_t v) {
    record('w', 2, a, v);
    poke16(a, uint16_t(v));
    if (on_write) on_write(a, v);
}
void bus_write_long(uint32_t a, uint32_t v) {
    record('w', 4, a, v);
    poke32(a, v);
    if (on_write) on_write(a, v);
}
