/*
 * Loads assembled fixture images with their symbol tables and sets the machine to a fixed state,
 * so a test can run one instruction at a named label.
 */
#include "asm_case.h"

#include <stdexcept>

namespace m68k_test {

namespace {
const std::map<std::string, uint32_t>& symbols_of(const std::string& name) {
    // Each table is read from its .sym file once per process and reused on later calls.
    static std::map<std::string, std::map<std::string, uint32_t>> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, read_symbols(fixture_path("m68k_asm_" + name + ".sym"))).first;
    return it->second;
}
}  // namespace

const std::map<std::string, uint32_t>& load_asm_fixture(const std::string& name) {
    load_image(fixture_path("m68k_asm_" + name + ".rom"),
               (name == "exceptions" || name == "system") ? 0 : kAsmOrigin);
    return symbols_of(name);
}

uint32_t label(const std::string& fixture, const std::string& name) {
    const auto& symbols = symbols_of(fixture);
    auto it = symbols.find(name);
    // A missing label throws rather than returning a bogus address.
    if (it == symbols.end()) throw std::runtime_error("no label " + name + " in " + fixture);
    return it->second;
}

void prepare(const std::string& fixture) {
    reset_machine();
    load_asm_fixture(fixture);
    // Runs after the load, so it also overwrites the vectors of an image loaded at 0.
    for (uint32_t v = 0; v < 256; ++v) poke32(v * 4, kVectorTarget);
    M68kContext& c = m68k_context;
    for (uint32_t r = 0; r < 8; ++r) {
        c.d[r] = r;
        c.a[r] = 0x100000 + 0x100 * r;
    }
    c.d[0] = 4;
    c.d[1] = 3;
    c.d[2] = 0x12345678;
    c.a[7] = kStackTop;
    c.other_sp = kStackTop - 0x8000;
    c.sr = 0x2700;
}

uint32_t run_at(uint32_t address, int32_t slice) {
    m68k_context.pc = address;
    return m68k_execute(slice);
}

}  // namespace m68k_test
