// SSG: tone pitch against the data sheet (2 MHz / (16 x TP)), levels, the
// volume table, envelope shapes and the period edge cases.
#include <algorithm>

#include "chip_fixture.h"

namespace {

class SsgTest : public ChipFixture {};

class SsgPitchTest : public ChipFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SsgPitchTest, ToneIsTwoMegahertzOverSixteenTimesThePeriod) {
  const int tp = GetParam();
  start(true, false, SOUND_FLAG_FM);
  write_a(0x00, tp & 0xFF);
  write_a(0x01, tp >> 8);
  write_a(0x07, 0x3E);  // tone A on, all noise off
  write_a(0x08, 0x0F);
  const double expected = 2000000.0 / (16.0 * tp);
  const double measured = measure_frequency(render(22050 * 2), 1, 22050.0);
  EXPECT_NEAR(measured, expected, expected * 0.001) << "TP " << tp;
}

INSTANTIATE_TEST_SUITE_P(DataSheet, SsgPitchTest, ::testing::Values(20, 57, 100, 284, 1000, 2500, 4095));

TEST_F(SsgTest, FullVolumeChannelAnchorsAndClipping) {
  struct Case {
    bool sixteen;
    int channels_on;
    int expected;
  };
  for (const Case c : {Case{true, 1, 10922}, Case{true, 2, 16380}, Case{true, 3, 16380}, Case{false, 1, 42},
                       Case{false, 2, 63}, Case{false, 3, 63}}) {
    start(c.sixteen, false, SOUND_FLAG_FM);
    // Each enabled channel at full level adds its share; two and three channels give the same
    // value, so the sum is clipped at 16380 in 16-bit output and 63 in 8-bit output, while one
    // channel gives 10922 or 42.
    write_a(0x07, 0x3F);  // every tone and noise off: outputs held at 1
    for (int ch = 0; ch < c.channels_on; ++ch) write_a(0x08 + ch, 0x0F);
    const std::vector<int> out = render(300);
    // Every one of the 300 samples must equal the expected value, since nothing is switching.
    for (int v : out) ASSERT_EQ(v, c.expected) << c.sixteen << " " << c.channels_on;
  }
}

TEST_F(SsgTest, VolumeTableWithGainZero) {
  start(true, false, SOUND_FLAG_FM);
  // Index 0 is silence and index 31 is 32767; the fixed levels below use only the odd entries.
  const int32_t expected[32] = {0,    184,  218,  260,   309,   367,   436,   519,   617,   733,  871,
                                1036, 1231, 1463, 1739,  2067,  2457,  2920,  3470,  4125,  4902, 5826,
                                6925, 8230, 9782, 11626, 13817, 16422, 19518, 23197, 27569, 32767};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ssg_chips[0].volume_table[i], expected[i]) << i;
}

TEST_F(SsgTest, FixedLevelsStepByThreeDecibels) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0x07, 0x3F);
  for (int level = 1; level <= 15; ++level) {
    write_a(0x08, level);
    // Fixed level L selects table entry 2L+1, e.g. level 1 gives entry 3 (260) and level 15 gives
    // entry 31 (32767); each level step skips two entries.
    EXPECT_EQ(ssg_chips[0].volume[0], ssg_chips[0].volume_table[2 * level + 1]);
  }
  // Level 0 gives 0 rather than entry 1 (184).
  write_a(0x08, 0);
  EXPECT_EQ(ssg_chips[0].volume[0], 0);
}

TEST_F(SsgTest, PeriodZeroBehavesAsOne) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0x07, 0x3E);
  write_a(0x08, 0x0F);
  // A tone period of 1 is written first, so its stored period can be compared with the one stored
  // for 0.
  write_a(0x00, 1);
  const int32_t one = ssg_chips[0].period[0];
  write_a(0x00, 0);
  EXPECT_EQ(ssg_chips[0].period[0], one);
  write_a(0x0B, 1);
  const int32_t env_one = ssg_chips[0].period[4];
  // For the envelope period register, 0 is stored as half of what 1 gives, not the same as 1.
  write_a(0x0B, 0);
  EXPECT_EQ(ssg_chips[0].period[4], env_one / 2);
}

TEST_F(SsgTest, SingleRampShapesEndHeldAtZero) {
  for (int shape = 0; shape < 8; ++shape) {
    start(true, false, SOUND_FLAG_FM);
    write_a(0x07, 0x3F);
    write_a(0x08, 0x10);  // envelope mode
    write_a(0x0B, 40);    // one envelope step every 3.5 samples
    write_a(0x0C, 0);
    write_a(0x0D, shape);
    const std::vector<int> out = render(200);
    // Shapes 0 to 3 start at the top and fall; shapes 4 to 7 start at 0 and rise. All of them end
    // at 0 and hold there.
    const bool down = shape < 4;
    // 10922 is the full level of a single channel, as in the clipping test.
    EXPECT_EQ(out.front(), down ? 10922 : 0) << shape;
    const auto top = std::max_element(out.begin(), out.end());
    EXPECT_EQ(*top, 10922) << shape;
    EXPECT_EQ(out.back(), 0) << shape;
    EXPECT_EQ(ssg_chips[0].holding, 1) << shape;
    EXPECT_EQ(ssg_chips[0].envelope_position, 0) << shape;
  }
}

TEST_F(SsgTest, RepeatingShapesKeepMoving) {
  // Unlike shapes 0 to 7, these shapes do not hold, so a window rendered after 200 samples must
  // still contain more than one value.
  for (int shape : {8, 10, 12, 14}) {
    start(true, false, SOUND_FLAG_FM);
    write_a(0x07, 0x3F);
    write_a(0x08, 0x10);
    write_a(0x0B, 40);
    write_a(0x0D, shape);
    render(200);
    EXPECT_EQ(ssg_chips[0].holding, 0) << shape;
    const std::vector<int> later = render(100);
    EXPECT_NE(*std::max_element(later.begin(), later.end()), *std::min_element(later.begin(), later.end()));
  }
}

TEST_F(SsgTest, NoiseIsIrregularAndDeterministic) {
  std::vector<int> first;
  for (int run = 0; run < 2; ++run) {
    start(true, false, SOUND_FLAG_FM);
    write_a(0x07, 0x37);  // noise on A only, tones off
    // Noise period 5.
    write_a(0x06, 5);
    write_a(0x08, 0x0F);
    const std::vector<int> out = render(2000);
    // 5000 lies between 0 and the full level 10922, so the output has to cross it in both
    // directions.
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 5000);
    EXPECT_LT(*std::min_element(out.begin(), out.end()), 5000);
    // The second run, after a fresh start, must reproduce the first run sample for sample.
    if (run == 0) first = out;
    else EXPECT_EQ(out, first);
  }
}

TEST_F(SsgTest, RegistersReadBackThroughPortA) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0x01, 0xFF);
  // Port 0 selects register 1 and port 1 reads it back.
  ym2610_write(0, 0, 0x01);
  EXPECT_EQ(ym2610_read(0, 1), 0x0F);  // the high period register keeps 4 bits
  write_a(0x0E, 0xA5);
  ym2610_write(0, 0, 0x0E);
  EXPECT_EQ(ym2610_read(0, 1), 0xA5);
}

}  // namespace
