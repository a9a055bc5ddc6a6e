// Arithmetic against independent formulations: decimal digit arithmetic and the byte-wise
// definition for ABCD/SBCD/NBCD, host 64-bit division for DIVU/DIVS, a bit-by-bit loop for
// every shift and rotate, the condition table for all CCR values, and CCR pack/unpack.
#include "asm_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace m68k_test;

// Checks BCD, divide, multiply, shift and rotate, Scc and CCR handling. Each case runs one
// labelled instruction from the "arith" fixture through M68kArith::run with D0 and D1 preloaded,
// then compares registers, memory or the returned CCR against a host-side model. The models are
// abcd_definition and sbcd_definition for BCD, 64-bit host division, a one-bit-at-a-time shift
// loop, and the condition table in condition(). These constants are the CCR bit masks, used both
// by the models and for the CCR loaded into SR.
constexpr uint16_t X = 0x10, N = 0x08, Z = 0x04, V = 0x02, C = 0x01;

class M68kArith : public ::testing::Test {
   protected:
    void SetUp() override { prepare("arith"); }
    // Runs the labelled instruction once with the given registers and CCR; returns the CCR.
    uint16_t run(const std::string& name, uint32_t d0, uint32_t d1, uint16_t ccr) {
        m68k_context.d[0] = d0;
        m68k_context.d[1] = d1;
        m68k_context.sr = uint16_t(0x2700 | ccr);
        // Clears any stop left by an earlier case and resets A7, so an exception such as
        // divide-by-zero always stacks its frame at the same known place.
        m68k_context.stopped = 0;
        m68k_context.a[7] = kStackTop;
        const uint32_t result = run_at(label("arith", name), 1);
        // Every case, the divide-by-zero ones included, must end the slice with kM68kSliceDone.
        EXPECT_EQ(result, kM68kSliceDone) << name;
        // The low byte holds the five flags plus bits 5 to 7, so callers that compare it against
        // flag masks also check that those three bits read zero.
        return m68k_context.sr & 0xFF;
    }
};

// ---- BCD --------------------------------------------------------------------------------

struct BcdResult {
    uint8_t value;
    bool carry;
};

// The byte-wise definition: binary sum, then +6 for a low digit above 9 or a half carry, then
// +0x60 for a sum above 0x99 or a carry.
BcdResult abcd_definition(uint8_t dst, uint8_t src, bool x) {
    // Example 0x45 + 0x38: the sum is 0x7D with no half carry, but the low digit 0xD is above 9,
    // so adding 6 gives 0x83 with no carry. For 0x99 + 0x01, adding 6 gives 0xA0, and since the
    // sum 0x9A is above 0x99, adding 0x60 wraps it to 0x00 with carry.
    const unsigned sum = dst + src + x;
    const bool half = ((dst & 15) + (src & 15) + x) > 15;
    unsigned r = sum;
    if ((sum & 15) > 9 || half) r += 6;
    const bool carry = sum > 0x99 || sum > 0xFF;
    if (carry) r += 0x60;
    return {uint8_t(r), carry};
}

// The chip's subtraction: the binary difference, less 6 only when the low digit borrowed, less
// 0x60 only when the whole byte borrowed; the carry is a borrow out of the corrected result.
// Unlike the addition it never corrects a digit that merely lies above 9.
BcdResult sbcd_definition(uint8_t dst, uint8_t src, bool x) {
    // Example 0x10 - 0x01 with X set: the difference is 0x0E and the low digit borrowed (0 - 1 - 1
    // < 0), so 6 is taken off to give 0x08 with no carry. For 0xB2 - 0xAD, the difference 0x05
    // needs no byte correction, but taking off 6 gives -1, so the result is 0xFF with carry.
    const int diff = dst - src - x;
    const bool low_digit_borrowed = (dst & 15) - (src & 15) - x < 0;
    const bool byte_borrowed = diff < 0;
    const int corrected = diff - (low_digit_borrowed ? 6 : 0) - (byte_borrowed ? 0x60 : 0);
    // Masking turns a negative corrected value into its two's-complement byte: NBCD of 0x01 gives
    // -1 - 6 - 0x60 = -103, which is 0x99.
    return {uint8_t(corrected & 0xFF), corrected < 0};
}

// Packs a value below 100 into two decimal digits, e.g. 83 becomes 0x83.
uint8_t to_bcd(unsigned v) { return uint8_t((v / 10) << 4 | v % 10); }

// Shared flag check for all three BCD instructions: X and C both mirror the carry, N is bit 7 of
// the result, and V must come out clear even when it was set on entry.
void expect_bcd_flags(uint16_t ccr, uint16_t before, const BcdResult& r, const std::string& what) {
    EXPECT_EQ(bool(ccr & C), r.carry) << what;
    EXPECT_EQ(bool(ccr & X), r.carry) << what;
    EXPECT_EQ(bool(ccr & N), bool(r.value & 0x80)) << what;
    EXPECT_FALSE(ccr & V) << what;
    // Z is cleared by a non-zero result and otherwise left as it was.
    EXPECT_EQ(bool(ccr & Z), r.value == 0 ? bool(before & Z) : false) << what;
}

TEST_F(M68kArith, AbcdSbcdOnAllDecimalPairsMatchDigitArithmetic) {
    int failures = 0;
    // Every decimal pair 0-99 is run with X in both states and Z set on entry. The result must
    // equal the decimal sum or difference mod 100 with the upper 24 bits of D0 kept. The failure
    // cap is tested only once per value of a.
    for (unsigned a = 0; a < 100 && failures < 20; ++a)
        for (unsigned b = 0; b < 100; ++b)
            for (unsigned x = 0; x < 2; ++x) {
                const uint32_t high = 0xABCDEF00u;
                run("abcd_dd", high | to_bcd(a), to_bcd(b), uint16_t(x ? X | Z : Z));
                const unsigned sum = a + b + x;
                if ((m68k_context.d[0] != (high | to_bcd(sum % 100))) ||
                    bool(m68k_context.sr & C) != (sum >= 100)) {
                    ADD_FAILURE() << "ABCD " << a << "+" << b << "+X" << x << " gave " << std::hex
                                  << m68k_context.d[0];
                    ++failures;
                }
                run("sbcd_dd", high | to_bcd(a), to_bcd(b), uint16_t(x ? X | Z : Z));
                // A negative difference wraps by adding 100: 3 - 5 - 1 gives 97 with carry.
                const int diff = int(a) - int(b) - int(x);
                if ((m68k_context.d[0] != (high | to_bcd(unsigned(diff + 100) % 100))) ||
                    bool(m68k_context.sr & C) != (diff < 0)) {
                    ADD_FAILURE() << "SBCD " << a << "-" << b << "-X" << x << " gave " << std::hex
                                  << m68k_context.d[0];
                    ++failures;
                }
            }
}

// Runs every byte pair, non-decimal digits included, against the definitions with X and Z each in
// both states; V is set on entry so that its clearing is checked. That is 256 x 256 x 2 x 2 =
// 262144 combinations, each running ABCD and SBCD.
TEST_F(M68kArith, AbcdSbcdNbcdOnAllBytesMatchDefinition) {
    int failures = 0;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned x = 0; x < 2; ++x)
                for (uint16_t z : {uint16_t(0), Z}) {
                    // Gives up once more than 20 mismatches have been counted; the EXPECTs still
                    // report each one.
                    if (failures > 20) return;
                    const uint16_t before = uint16_t((x ? X : 0) | z | V);
                    const std::string what = "a=" + std::to_string(a) + " b=" + std::to_string(b) +
                                             " x=" + std::to_string(x) + " z=" + std::to_string(z != 0);
                    BcdResult r = abcd_definition(uint8_t(a), uint8_t(b), x);
                    // The distinct upper bytes 0x12 and 0x34 show that only the low byte of D0
                    // changes and that D1 is left alone.
                    uint16_t ccr = run("abcd_dd", 0x1200 | a, 0x3400 | b, before);
                    if (m68k_context.d[0] != (0x1200u | r.value) || m68k_context.d[1] != (0x3400u | b))
                        ++failures;
                    EXPECT_EQ(m68k_context.d[0], 0x1200u | r.value) << "ABCD " << what;
                    expect_bcd_flags(ccr, before, r, "ABCD " + what);

                    r = sbcd_definition(uint8_t(a), uint8_t(b), x);
                    ccr = run("sbcd_dd", 0x1200 | a, 0x3400 | b, before);
                    if (m68k_context.d[0] != (0x1200u | r.value)) ++failures;
                    EXPECT_EQ(m68k_context.d[0], 0x1200u | r.value) << "SBCD " << what;
                    expect_bcd_flags(ccr, before, r, "SBCD " + what);

                    // NBCD has one operand, so it runs only in the a == 0 slice, which gives 256 x
                    // 4 cases.
                    if (a == 0) {  // NBCD: 0 - operand - X
                        r = sbcd_definition(0, uint8_t(b), x);
                        ccr = run("nbcd_d", 0x5600 | b, 0, before);
                        if (m68k_context.d[0] != (0x5600u | r.value)) ++failures;
                        EXPECT_EQ(m68k_context.d[0], 0x5600u | r.value) << "NBCD " << what;
                        expect_bcd_flags(ccr, before, r, "NBCD " + what);
                    }
                }
}

TEST_F(M68kArith, BcdExamples) {
    struct Row {
        const char* insn;
        uint8_t d0, d1;
        uint16_t ccr_in;
        uint8_t result;
        uint16_t ccr_out;
    };
    // The 0x99 + 0x01 rows show that Z is only ever cleared: set on entry, it stays set on the
    // zero result, and clear on entry, it stays clear. NBCD of 0x00 with X set is 0 - 0 - 1, which
    // gives 0x99 with borrow.
    const Row rows[] = {
        {"abcd_dd", 0x45, 0x38, 0, 0x83, N},          // 45 + 38 = 83
        {"abcd_dd", 0x99, 0x01, Z, 0x00, X | Z | C},  // Z kept set by a zero result
        {"abcd_dd", 0x99, 0x01, 0, 0x00, X | C},      // and kept clear
        {"nbcd_d", 0x01, 0, 0, 0x99, X | N | C},     {"nbcd_d", 0x00, 0, Z, 0x00, Z},
        {"nbcd_d", 0x00, 0, X, 0x99, X | N | C},     {"sbcd_dd", 0x10, 0x01, X, 0x08, 0},
    };
    for (const Row& row : rows) {
        const uint16_t ccr = run(row.insn, row.d0, row.d1, row.ccr_in);
        EXPECT_EQ(m68k_context.d[0] & 0xFF, row.result)
            << row.insn << " " << int(row.d0) << "," << int(row.d1);
        EXPECT_EQ(ccr, row.ccr_out) << row.insn << " " << int(row.d0) << "," << int(row.d1);
    }
}

// Operands that are not decimal, where a digit above 9 must not be corrected unless it
// borrowed, and a borrow made by the 6-correction alone is a carry. Register and memory forms.
TEST_F(M68kArith, SbcdOnNonDecimalOperandsFollowsTheChip) {
    struct Row {
        const char* name;
        uint8_t dst, src;
        bool x;
        uint8_t result;
        uint16_t ccr_out;  // from Z set before: a non-zero result clears it
    };
    // 0xEE - 0x19 has a difference of 0xD5 and no low borrow (0xE - 9 >= 0), so the high digit 0xD
    // is left uncorrected. 0x3F - 0x13 - 1 = 0x2B keeps the low digit 0xB for the same reason.
    const Row rows[] = {
        {"high digits above 9, no borrow", 0xEE, 0x19, false, 0xD5, N},
        {"low digit above 9 after X, no borrow", 0x3F, 0x13, true, 0x2B, 0},
        {"6-correction borrows out of the byte", 0xB2, 0xAD, false, 0xFF, X | N | C},
    };
    for (const Row& row : rows) {
        // Z is set on entry, so every row also checks that a non-zero result clears it.
        const uint16_t before = uint16_t(Z | (row.x ? X : 0));
        uint16_t ccr = run("sbcd_dd", 0xABCDEF00u | row.dst, row.src, before);
        EXPECT_EQ(m68k_context.d[0], 0xABCDEF00u | row.result) << row.name;
        EXPECT_EQ(ccr, row.ccr_out) << row.name;

        // The memory form predecrements, so the operands sit one byte below the addresses loaded
        // into A1 and A0.
        poke8(0x100100 - 1, row.src);
        poke8(0x100000 - 1, row.dst);
        m68k_context.a[0] = 0x100000;
        m68k_context.a[1] = 0x100100;
        ccr = run("sbcd_mem", 0, 0, before);
        EXPECT_EQ(peek8(0x100000 - 1), row.result) << row.name << " (memory)";
        EXPECT_EQ(ccr, row.ccr_out) << row.name << " (memory)";
    }
}

TEST_F(M68kArith, BcdMemoryFormsReadSourceFirstAndPredecrementBoth) {
    poke8(0x100100 - 1, 0x27);  // source at -(A1)
    poke8(0x100000 - 1, 0x15);  // destination at -(A0)
    m68k_context.a[0] = 0x100000;
    m68k_context.a[1] = 0x100100;
    // The bus log proves the order: the source byte is read before the destination byte, and a
    // single write follows.
    start_recording();
    // 0x15 + 0x27 + X is decimal 43, so 0x43 is written back.
    run("abcd_mem", 0, 0, X);
    const auto log = stop_recording();
    EXPECT_EQ(peek8(0x100000 - 1), 0x43);
    EXPECT_EQ(m68k_context.a[0], 0x100000u - 1);
    EXPECT_EQ(m68k_context.a[1], 0x100100u - 1);
    // 0x100000 - 1 is 0x0FFFFF; each address register drops by one, the byte size.
    const std::vector<BusAccess> expected = {
        {'r', 1, 0x1000FF, 0x27}, {'r', 1, 0x0FFFFF, 0x15}, {'w', 1, 0x0FFFFF, 0x43}};
    EXPECT_EQ(log, expected);
}

// ---- DIVU / DIVS / MULU / MULS --------------------------------------------------------

std::vector<std::pair<uint32_t, uint16_t>> division_operands() {
    // Builds operand pairs for both divide tests. It starts with 16 x 12 fixed dividend and
    // divisor pairs covering zero, one, the sign boundaries and overflow, then adds 4000 seeded
    // random pairs. Shifting right by a random amount spreads dividends and divisors over all
    // magnitudes, and inverting half the dividends gives large and negative values. A random
    // divisor may come out as 0, which takes the trap path.
    std::vector<std::pair<uint32_t, uint16_t>> ops;
    const uint32_t dividends[] = {0,          1,          7,          0xFFFF,     0x10000,    0x1FFFF,
                                  0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF9, 0x12345678, 0xFFFF0000,
                                  0x7FFF8000, 0x00008000, 0xFFFF8000, 0x3FFFC000};
    const uint16_t divisors[] = {0, 1, 2, 3, 7, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 0x1234, 0x100, 0xFFF9};
    for (uint32_t n : dividends)
        for (uint16_t d : divisors) ops.emplace_back(n, d);
    std::mt19937 rng(68000);
    for (int i = 0; i < 4000; ++i) {
        uint32_t n = rng() >> (rng() % 32);
        if (rng() & 1) n = ~n;
        ops.emplace_back(n, uint16_t(rng() >> (rng() % 16)));
    }
    return ops;
}

TEST_F(M68kArith, DivuMatchesHostDivision) {
    // Each pair runs once with all flags clear and once with all flags set, which catches flags
    // that are left alone when they should be written.
    for (auto [n, d] : division_operands()) {
        for (uint16_t ccr_in : {uint16_t(0), uint16_t(X | N | Z | V | C)}) {
            // Pointing the vector at 0x4000 gives the zero-divisor case a known PC to check.
            poke32(0x14, 0x4000);  // divide-by-zero vector
            const uint32_t pc = label("arith", "divu_dd");
            // The divisor register's upper word is filled with ones to show that only the low word
            // is used.
            const uint16_t ccr = run("divu_dd", n, 0xFFFF0000u | d, ccr_in);
            const std::string what = "DIVU " + std::to_string(n) + "/" + std::to_string(d);
            if (d == 0) {
                // On a zero divisor D0 is untouched, and the six-byte frame pushed at kStackTop -
                // 6 puts the stacked PC at kStackTop - 4.
                EXPECT_EQ(m68k_context.pc, 0x4000u) << what;
                EXPECT_EQ(m68k_context.d[0], n) << what;
                EXPECT_EQ(peek32(kStackTop - 4), pc + 2) << what;  // next instruction stacked
                continue;
            }
            const uint64_t q = uint64_t(n) / d, r = uint64_t(n) % d;
            EXPECT_EQ(ccr & X, ccr_in & X) << what;
            // On quotient overflow, e.g. 0x10000 / 1, D0 is left whole and only V is set, with N,
            // Z and C clear.
            if (q > 0xFFFF) {
                EXPECT_EQ(m68k_context.d[0], n) << what;
                EXPECT_EQ(ccr & (N | Z | V | C), V) << what;
            } else {
                // The remainder goes to the upper word and the quotient to the lower: 7 / 2 gives
                // 0x00010003.
                EXPECT_EQ(m68k_context.d[0], uint32_t(r << 16 | q)) << what;
                EXPECT_EQ(ccr & (N | Z | V | C), ((q & 0x8000) ? N : 0) | (q == 0 ? Z : 0)) << what;
            }
            // Stops at the first failing pair to keep the log short.
            if (HasFailure()) return;
        }
    }
}

TEST_F(M68kArith, DivsMatchesHostDivision) {
    for (auto [n, d] : division_operands()) {
        for (uint16_t ccr_in : {uint16_t(0), uint16_t(X | N | Z | V | C)}) {
            poke32(0x14, 0x4000);
            const uint16_t ccr = run("divs_dd", n, d, ccr_in);
            const std::string what = "DIVS " + std::to_string(int32_t(n)) + "/" + std::to_string(int16_t(d));
            if (d == 0) {
                EXPECT_EQ(m68k_context.pc, 0x4000u) << what;
                EXPECT_EQ(m68k_context.d[0], n) << what;
                continue;
            }
            const int64_t dividend = int32_t(n), divisor = int16_t(d);
            const int64_t q = dividend / divisor, r = dividend % divisor;  // truncation, sign of dividend
            EXPECT_EQ(ccr & X, ccr_in & X) << what;
            // The quotient must fit a signed word; 0x80000000 / 0xFFFF is -2147483648 / -1, far
            // outside that range, so D0 is kept and only V is set.
            if (q < -32768 || q > 32767) {
                EXPECT_EQ(m68k_context.d[0], n) << what;
                EXPECT_EQ(ccr & (N | Z | V | C), V) << what;
            } else {
                // Example: 0xFFFFFFF9 / 2 is -7 / 2, so q = -3 and r = -1, and D0 becomes
                // 0xFFFFFFFD.
                EXPECT_EQ(m68k_context.d[0], uint32_t(uint16_t(r)) << 16 | uint16_t(q)) << what;
                EXPECT_EQ(ccr & (N | Z | V | C), (q < 0 ? N : 0) | (q == 0 ? Z : 0)) << what;
            }
            if (HasFailure()) return;
        }
    }
}

TEST_F(M68kArith, MultiplyMatchesHost) {
    std::mt19937 rng(12);
    for (int i = 0; i < 3000; ++i) {
        // The first four multipliers alternate 0 and 0xFFFF8000, whose low word is 32768 unsigned
        // and -32768 signed; the nonzero upper word shows that only the low word may be used.
        const uint32_t a = rng(), b = i < 4 ? 0xFFFF8000u * uint32_t(i & 1) : rng();
        // MULU enters with X, V and C set: V and C must come out cleared and X kept.
        uint16_t ccr = run("mulu_dd", a, b, X | V | C);
        const uint32_t pu = uint32_t(uint16_t(a)) * uint16_t(b);
        EXPECT_EQ(m68k_context.d[0], pu);
        EXPECT_EQ(ccr, X | ((pu >> 31) ? N : 0) | (pu == 0 ? Z : 0));
        ccr = run("muls_dd", a, b, V | C);
        // Both signed words are widened before the multiply, so 0x8000 x 0x8000 yields 0x40000000
        // without host overflow.
        const uint32_t ps = uint32_t(int32_t(int16_t(a)) * int16_t(b));
        EXPECT_EQ(m68k_context.d[0], ps);
        EXPECT_EQ(ccr, ((ps >> 31) ? N : 0) | (ps == 0 ? Z : 0));
        if (HasFailure()) return;
    }
}

// ---- Shifts and rotates ---------------------------------------------------------------

enum class ShiftOp { asl, asr, lsl, lsr, rol, ror, roxl, roxr };

struct ShiftResult {
    uint32_t value;
    uint16_t ccr;
};

// One bit at a time, as the instruction set describes each operation.
ShiftResult shift_reference(ShiftOp op, int bits, uint32_t value, unsigned count, uint16_t ccr_in) {
    // The 32-bit mask is written out because 1u << 32 is undefined.
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const uint32_t msb = 1u << (bits - 1);
    value &= mask;
    bool x = ccr_in & X, c = false, v = false;
    // ROXL and ROXR start with C equal to X, so a zero count reports C = X; the other ops report C
    // clear for a zero count.
    if (op == ShiftOp::roxl || op == ShiftOp::roxr) c = x;
    for (unsigned i = 0; i < count; ++i) {
        const bool top = value & msb, bottom = value & 1;
        switch (op) {
            case ShiftOp::asl:
                value = (value << 1) & mask;
                c = top;
                // ASL sets V if the sign bit changes at any step; e.g. asl.b of 0x40 by 1 gives
                // 0x80 with N and V set.
                if (bool(value & msb) != top) v = true;
                break;
            case ShiftOp::lsl: value = (value << 1) & mask, c = top; break;
            case ShiftOp::asr: value = (value >> 1) | (top ? msb : 0), c = bottom; break;
            case ShiftOp::lsr: value >>= 1, c = bottom; break;
            case ShiftOp::rol: value = ((value << 1) & mask) | (top ? 1 : 0), c = top; break;
            case ShiftOp::ror: value = (value >> 1) | (bottom ? msb : 0), c = bottom; break;
            // The rotates through X feed the old X in, and the line below copies the outgoing bit
            // into X: roxl.b of 0x80 with X set gives 0x01 with X and C set.
            case ShiftOp::roxl: value = ((value << 1) & mask) | (x ? 1 : 0), c = top; break;
            case ShiftOp::roxr: value = (value >> 1) | (x ? msb : 0), c = bottom; break;
        }
        // ROL and ROR never touch X; every other op copies C into X after each step.
        if (op != ShiftOp::rol && op != ShiftOp::ror) x = c;
    }
    uint16_t ccr =
        uint16_t((x ? X : 0) | ((value & msb) ? N : 0) | (value == 0 ? Z : 0) | (v ? V : 0) | (c ? C : 0));
    // A zero count and the plain rotates keep the incoming X.
    if (count == 0 || op == ShiftOp::rol || op == ShiftOp::ror) ccr = uint16_t((ccr & ~X) | (ccr_in & X));
    return {value, ccr};
}

struct ShiftName {
    ShiftOp op;
    const char* name;
};
const ShiftName kShifts[] = {{ShiftOp::asl, "asl"},   {ShiftOp::asr, "asr"},  {ShiftOp::lsl, "lsl"},
                             {ShiftOp::lsr, "lsr"},   {ShiftOp::rol, "rol"},  {ShiftOp::ror, "ror"},
                             {ShiftOp::roxl, "roxl"}, {ShiftOp::roxr, "roxr"}};

// Runs counts 0-127 from a register whose upper word holds junk. The reference uses count mod 64,
// so counts from 64 up repeat 0-63, and counts at or above the size shift every bit out. That is 8
// ops x 3 sizes x 12 values x 128 counts x 3 CCRs = 110592 runs, stopping at the first mismatch.
TEST_F(M68kArith, RegisterShiftsForCounts0To127MatchBitLoop) {
    const uint32_t values[] = {0,          1,          0x80000000, 0xFFFFFFFF, 0x12345678, 0x87654321,
                               0x40404040, 0x00008001, 0x000000C0, 0x7FFF7FFF, 0xAAAA5555, 0x00000080};
    for (const ShiftName& s : kShifts)
        for (char size : {'b', 'w', 'l'}) {
            const int bits = size == 'b' ? 8 : size == 'w' ? 16 : 32;
            const std::string name = std::string(s.name) + "_" + size + "_dd";
            for (uint32_t value : values)
                for (unsigned count = 0; count < 128; ++count)
                    for (uint16_t ccr_in : {uint16_t(0), uint16_t(X | V | C), uint16_t(Z | N)}) {
                        // The count register's upper bits are ignored beyond mod 64.
                        const uint32_t count_reg = count | 0xABCD0000u;
                        const uint16_t ccr = run(name, value, count_reg, ccr_in);
                        // The Z|N input shows those two flags are recomputed rather than kept.
                        const ShiftResult r = shift_reference(s.op, bits, value, count % 64, ccr_in);
                        const uint32_t keep = bits == 32 ? 0 : ~((1u << bits) - 1);
                        const uint32_t expected = (value & keep) | r.value;
                        if (m68k_context.d[0] != expected || ccr != r.ccr) {
                            ADD_FAILURE()
                                << name << " value 0x" << std::hex << value << " count " << std::dec << count
                                << " ccr_in 0x" << std::hex << ccr_in << ": got 0x" << m68k_context.d[0]
                                << " ccr 0x" << ccr << ", expected 0x" << expected << " ccr 0x" << r.ccr;
                            return;
                        }
                    }
        }
}

TEST_F(M68kArith, ImmediateAndMemoryShiftsMatchBitLoop) {
    const uint32_t values[] = {0, 1, 0x80000000, 0xFFFFFFFF, 0x12345678, 0x87654321, 0x4000C001};
    for (const ShiftName& s : kShifts)
        for (uint32_t value : values)
            for (uint16_t ccr_in : {uint16_t(0), uint16_t(X | V | C)}) {
                // Covers the immediate forms: a long shift by 8 and a byte shift by 1, the latter
                // also checking that the upper 24 bits of D0 are kept.
                uint16_t ccr = run(std::string(s.name) + "_l_imm8", value, 0, ccr_in);
                ShiftResult r = shift_reference(s.op, 32, value, 8, ccr_in);
                EXPECT_EQ(m68k_context.d[0], r.value) << s.name << ".l #8 of " << std::hex << value;
                EXPECT_EQ(ccr, r.ccr) << s.name << ".l #8 of " << std::hex << value;

                ccr = run(std::string(s.name) + "_b_imm1", value, 0, ccr_in);
                r = shift_reference(s.op, 8, value, 1, ccr_in);
                EXPECT_EQ(m68k_context.d[0], (value & 0xFFFFFF00u) | r.value)
                    << s.name << ".b #1 of " << std::hex << value;
                EXPECT_EQ(ccr, r.ccr) << s.name << ".b #1 of " << std::hex << value;

                // The memory form shifts one word by 1; the word after it holds 0x5A5A and must
                // stay unchanged.
                poke16(0x100000, uint16_t(value));
                poke16(0x100002, 0x5A5A);
                m68k_context.a[0] = 0x100000;
                ccr = run(std::string(s.name) + "_w_mem", 0, 0, ccr_in);
                r = shift_reference(s.op, 16, value, 1, ccr_in);
                EXPECT_EQ(peek16(0x100000), r.value) << s.name << ".w (a0) of " << std::hex << value;
                EXPECT_EQ(peek16(0x100002), 0x5A5A);
                EXPECT_EQ(ccr, r.ccr) << s.name << ".w (a0) of " << std::hex << value;
            }
}

// ---- Conditions and CCR ---------------------------------------------------------------

bool condition(int cc, uint16_t ccr) {
    // The cc numbers follow the 68000 condition field: 0 T, 1 F, 2 HI, 3 LS, 4 CC, 5 CS, 6 NE, 7
    // EQ, 8 VC, 9 VS, 10 PL, 11 MI, 12 GE, 13 LT, 14 GT and 15 LE, the last handled by the
    // default.
    const bool n = ccr & N, z = ccr & Z, v = ccr & V, c = ccr & C;
    switch (cc) {
        case 0: return true;
        case 1: return false;
        case 2: return !c && !z;
        case 3: return c || z;
        case 4: return !c;
        case 5: return c;
        case 6: return !z;
        case 7: return z;
        case 8: return !v;
        case 9: return v;
        case 10: return !n;
        case 11: return n;
        case 12: return n == v;
        case 13: return n != v;
        case 14: return !z && n == v;
        default: return z || n != v;
    }
}

TEST_F(M68kArith, SccFollowsConditionTableForAllCcrValues) {
    const char* names[16] = {"st_d",  "sf_d",  "shi_d", "sls_d", "scc_d", "scs_d", "sne_d", "seq_d",
                             "svc_d", "svs_d", "spl_d", "smi_d", "sge_d", "slt_d", "sgt_d", "sle_d"};
    // Tests all 16 conditions against all 32 CCR values: Scc writes only the low byte, 0xFF when
    // true and 0x00 when false, and leaves the CCR as it was.
    for (int cc = 0; cc < 16; ++cc)
        for (uint16_t ccr = 0; ccr < 32; ++ccr) {
            const uint16_t out = run(names[cc], 0x12345678, 0, ccr);
            EXPECT_EQ(m68k_context.d[0], condition(cc, ccr) ? 0x123456FFu : 0x12345600u)
                << names[cc] << " ccr " << ccr;
            EXPECT_EQ(out, ccr) << names[cc];
        }
}

TEST_F(M68kArith, CcrPacksBackUnchangedAndHighBitsReadZero) {
    // v runs up to 255, so bits 5 to 7, which hold no flag, are fed in and must read back as zero.
    for (unsigned v = 0; v < 256; ++v) {
        // Through the context: unpacked at entry, packed at exit.
        m68k_context.sr = uint16_t(0x2700 | v);
        run_at(label("arith", "nop_op"), 1);
        EXPECT_EQ(m68k_context.sr, 0x2700 | (v & 0x1F)) << v;
        // Through MOVE to CCR and MOVE from SR.
        run("move_to_ccr", 0xFF00 | v, 0, 0);
        EXPECT_EQ(m68k_context.sr, 0x2700 | (v & 0x1F)) << v;
        // MOVE from SR writes only the low word, so the 0xFFFF upper word of D0 survives.
        run("move_from_sr", 0xFFFF0000u, 0, uint16_t(v & 0x1F));
        EXPECT_EQ(m68k_context.d[0], 0xFFFF2700u | (v & 0x1F)) << v;
    }
    EXPECT_EQ(run("ori_ccr_ff", 0, 0, 0), X | N | Z | V | C);
    EXPECT_EQ(run("andi_ccr_0", 0, 0, 0x1F), 0);
    // EORI flips all five bits, so X|Z in gives N|V|C out.
    EXPECT_EQ(run("eori_ccr_1f", 0, 0, X | Z), N | V | C);
}

TEST_F(M68kArith, ExtendedArithmeticKeepsZeroAcrossZeroResults) {
    // ADDX/SUBX/NEGX clear Z for a non-zero result and otherwise leave it.
    EXPECT_EQ(run("addx_b_dd", 0xFF, 0x01, Z) & (Z | C | X), Z | C | X);  // 0xFF + 1 = 0x00, carry
    EXPECT_EQ(run("addx_b_dd", 0xFF, 0x01, 0) & (Z | C | X), C | X);
    // 0x10 + 0x01 + X = 0x12 is non-zero, so the incoming Z is cleared.
    EXPECT_EQ(run("addx_b_dd", 0x10, 0x01, Z | X) & (Z | C | X), 0);
    EXPECT_EQ(m68k_context.d[0] & 0xFF, 0x12u);
    EXPECT_EQ(run("subx_l_dd", 5, 4, Z | X), Z);  // 5 - 4 - 1 = 0
    EXPECT_EQ(m68k_context.d[0], 0u);
    EXPECT_EQ(run("subx_l_dd", 0, 0, X), X | N | C);  // 0 - 0 - 1 = -1
    EXPECT_EQ(m68k_context.d[0], 0xFFFFFFFFu);
    // The upper word 0x0001 lies outside the word operand, so the operand is 0 and the upper word
    // must be kept.
    EXPECT_EQ(run("negx_w_d", 0x10000, 0, Z), Z);  // 0 - 0 - 0 = 0: Z kept, no carry
    // 0 - 1 gives 0xFFFF with borrow, so D0 becomes 0x1FFFF.
    EXPECT_EQ(run("negx_w_d", 0x10001, 0, Z), X | N | C);
    EXPECT_EQ(m68k_context.d[0], 0x1FFFFu);
}

}  // namespace
