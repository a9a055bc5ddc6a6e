// The validity census: every one of the 65,536 opcode words is run once on the core and
// classified as handled or unhandled (an unhandled word makes m68k_execute return its own
// address with the PC left on it). The result is held against the cross disassembler, against
// an independent decoder written from the encoding tables, and against the per-line and
// per-family counts the dispatch table is built to.
#include "opcode_reference.h"
#include "test_bus.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using m68k_reference::Family;
using m68k_reference::family_name;
using m68k_reference::family_of;
using namespace m68k_test;

constexpr uint32_t kOpcodeAddress = 0x1000;
constexpr uint32_t kHandlerAddress = 0x2000;

void no_reset_work() {}

// Runs one word with a 1-cycle slice; true when the core handles it.
bool core_handles(uint16_t opcode) {
    for (uint32_t v = 0; v < 64; ++v) poke32(v * 4, kHandlerAddress);
    poke32(0, kStackTop);
    poke16(kOpcodeAddress, opcode);
    for (uint32_t e = 1; e <= 4; ++e) poke16(kOpcodeAddress + 2 * e, 0);
    M68kContext& c = m68k_context;
    for (int r = 0; r < 8; ++r) {
        c.d[r] = 0x00010001u * uint32_t(r + 1);
        c.a[r] = 0x100000u + 0x100u * uint32_t(r);
    }
    c.a[7] = kStackTop;
    c.other_sp = kStackTop - 0x1000;
    c.sr = 0x2700;
    c.stopped = 0;
    c.pc = kOpcodeAddress;
    c.reset_callback = no_reset_work;  // RESET then runs as an instruction
    const uint32_t result = m68k_execute(1);
    c.stopped = 0;
    return result != kOpcodeAddress;
}

struct Census {
    std::array<bool, 65536> handled{};
};

const Census& core_census() {
    static Census census = [] {
        reset_machine();
        Census c;
        for (uint32_t w = 0; w < 65536; ++w) c.handled[w] = core_handles(uint16_t(w));
        m68k_context.reset_callback = nullptr;
        return c;
    }();
    return census;
}

std::string hex(uint32_t w) {
    std::ostringstream out;
    out << "0x" << std::hex << w;
    return out.str();
}

TEST(M68kCensus, ReferenceDecoderMatchesFamilyWordCounts) {
    struct Row {
        Family family;
        int words;
    };
    // Words per handler family of the dispatch table.
    const Row rows[] = {
        {Family::immediate, 900}, {Family::immediate_sr, 6},   {Family::bit, 1827},
        {Family::movep, 256},     {Family::move, 10126},       {Family::unary, 800},
        {Family::move_sr, 172},   {Family::chk, 424},          {Family::lea_pea, 252},
        {Family::movem, 140},     {Family::swap_ext, 24},      {Family::trap, 19},
        {Family::link_unlk, 16},  {Family::jump, 59},          {Family::system, 3},
        {Family::slice_end, 1},   {Family::countdown, 1},      {Family::quick, 2656},
        {Family::scc, 800},       {Family::dbcc, 128},         {Family::branch, 4096},
        {Family::moveq, 2048},    {Family::logic, 5760},       {Family::addsub, 7536},
        {Family::compare, 2568},  {Family::muldiv, 1696},      {Family::bcd, 306},
        {Family::exg, 192},       {Family::idle_branch, 4096}, {Family::shift, 3408},
        {Family::line_f, 4096},   {Family::unhandled, 11124},
    };
    std::array<int, int(Family::count)> counts{};
    for (uint32_t w = 0; w < 65536; ++w) ++counts[int(family_of(uint16_t(w)))];
    int total = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(counts[int(row.family)], row.words) << family_name(row.family);
        total += row.words;
    }
    EXPECT_EQ(total, 65536);
}

TEST(M68kCensus, ReferenceDecoderAgreesWithCrossDisassembler) {
    std::ifstream in(fixture_path("objdump_census.txt"));
    ASSERT_TRUE(in) << "census listing missing";
    int extras = 0, subq_byte_an = 0, line_f_accepted = 0, other = 0;
    std::string line;
    uint32_t seen = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word_text, text;
        int valid = 0;
        fields >> word_text >> valid;
        std::getline(fields, text);
        const uint16_t w = uint16_t(std::stoul(word_text, nullptr, 16));
        ++seen;
        if (m68k_reference::is_deliberate_extra(w)) {
            if (!valid) {
                ++extras;
            } else if ((w >> 12) == 0xF) {
                ++line_f_accepted;  // coprocessor words the disassembler knows; line F is all handled
            } else {
                ADD_FAILURE() << hex(w) << ": disassembler accepts a word listed as a non-68000 extra ("
                              << text << ")";
            }
            continue;
        }
        const bool reference_valid = family_of(w) != Family::unhandled;
        if (reference_valid == bool(valid)) continue;
        if ((w & 0xF1F8) == 0x5108) {
            ++subq_byte_an;  // the disassembler accepts SUBQ.B #n,An, which the 68000 lacks
        } else if (w == 0x4AFD) {
            ++other;  // printed as the assembler's switch-table directive, not an instruction
        } else {
            ADD_FAILURE() << hex(w) << ": disassembler says " << (valid ? "valid" : "invalid") << " (" << text
                          << "), reference family " << family_name(family_of(w));
        }
    }
    EXPECT_EQ(seen, 65536u);
    // 0x083C, 0x4AFA, 0x4AFB, 0x4E74, MOVE.B An (400) and line A (4096); line F words the
    // disassembler rejects are counted here too.
    EXPECT_EQ(extras, 4 + 400 + 4096 + (4096 - line_f_accepted));
    EXPECT_EQ(subq_byte_an, 64);
    EXPECT_EQ(other, 1);
}

TEST(M68kCensus, CoreHandlesExactlyTheReferenceWords) {
    const Census& census = core_census();
    int mismatches = 0;
    for (uint32_t w = 0; w < 65536; ++w) {
        const bool expected = family_of(uint16_t(w)) != Family::unhandled;
        if (census.handled[w] != expected && ++mismatches <= 40)
            ADD_FAILURE() << hex(w) << " (" << family_name(family_of(uint16_t(w))) << "): core "
                          << (census.handled[w] ? "handles" : "does not handle") << " it";
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(M68kCensus, UnhandledWordsPerLine) {
    const Census& census = core_census();
    const int expected[16] = {1107, 1046, 558, 558, 2135, 512, 0, 2048, 840, 328, 0, 328, 648, 328, 688, 0};
    int total = 0;
    for (int line = 0; line < 16; ++line) {
        int count = 0;
        for (uint32_t low = 0; low < 0x1000; ++low) count += !census.handled[uint32_t(line) << 12 | low];
        EXPECT_EQ(count, expected[line]) << "line " << line;
        total += count;
    }
    EXPECT_EQ(total, 11124);
}

TEST(M68kCensus, CoreHandledWordsPerFamily) {
    // Each family's words are all handled and every unhandled word is outside every family.
    const Census& census = core_census();
    std::array<int, int(Family::count)> handled{}, words{};
    for (uint32_t w = 0; w < 65536; ++w) {
        const Family f = family_of(uint16_t(w));
        ++words[int(f)];
        handled[int(f)] += census.handled[w];
    }
    for (int f = 1; f < int(Family::count); ++f) EXPECT_EQ(handled[f], words[f]) << family_name(Family(f));
    EXPECT_EQ(handled[0], 0);
}

}  // namespace

namespace {

TEST(M68kCensus, DispatchTableAgreesWithReferenceAndIsStableAcrossBuilds) {
    reset_machine();
    std::array<bool, 65536> first{};
    for (uint32_t w = 0; w < 65536; ++w) first[w] = m68k_opcode_handled(w);
    EXPECT_EQ(m68k_build_opcode_table(), 0);
    int mismatches = 0;
    for (uint32_t w = 0; w < 65536; ++w) {
        EXPECT_EQ(m68k_opcode_handled(w), first[w]) << hex(w);
        const bool expected = family_of(uint16_t(w)) != Family::unhandled;
        if (first[w] != expected && ++mismatches <= 20) ADD_FAILURE() << hex(w) << " table says " << first[w];
        // The table and the run agree (the census runs every word).
        if (first[w] != core_census().handled[w] && ++mismatches <= 20)
            ADD_FAILURE() << hex(w) << ": table and execution disagree";
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
