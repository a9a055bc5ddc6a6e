// FM section: pitch and level measured on rendered output against the data
// sheet, the exact anchors of the synthesis, and the routing rules.
#include <algorithm>
#include <cmath>

#include "chip_fixture.h"

namespace {

// The positive peak (the negative one is a step lower: the mix shifts round down).
int peak(const std::vector<int>& v, int stride = 1, int offset = 0) {
  int p = 0;
  for (size_t i = offset; i < v.size(); i += stride) p = std::max(p, v[i]);
  return p;
}

int max_abs(const std::vector<int>& v) {
  int p = 0;
  for (int x : v) p = std::max(p, std::abs(x));
  return p;
}

class FmTest : public ChipFixture {};

struct PitchCase {
  int fnum, block, mul;
};

class FmPitchTest : public ChipFixture, public ::testing::WithParamInterface<PitchCase> {};

// Data sheet: f = F-number x 2^(block - 1) x (clock / 144) / 2^20, times MUL (0 = 1/2).
TEST_P(FmPitchTest, FrequencyFollowsFnumberBlockAndMultiple) {
  const PitchCase c = GetParam();
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(c.fnum, c.block, c.mul);
  const std::vector<int> out = render(22050 * 2);
  const double multiple = c.mul == 0 ? 0.5 : c.mul;
  const double expected = c.fnum * std::ldexp(1.0, c.block - 1) * (8000000.0 / 144.0) / 1048576.0 * multiple;
  const double measured = measure_frequency(out, 1, 22050.0);
  EXPECT_NEAR(measured, expected, expected * 0.001) << "fnum " << c.fnum << " block " << c.block;
}

INSTANTIATE_TEST_SUITE_P(DataSheet, FmPitchTest,
                         ::testing::Values(PitchCase{1038, 4, 1},  // about 440 Hz
                                           PitchCase{654, 4, 1}, PitchCase{1038, 3, 1}, PitchCase{617, 5, 1},
                                           PitchCase{1038, 4, 0}, PitchCase{1038, 2, 2}, PitchCase{800, 1, 3},
                                           PitchCase{2047, 5, 1}));

TEST_F(FmTest, F1038Block4IsAbout440Hz) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1);
  EXPECT_NEAR(measure_frequency(render(44100), 1, 22050.0), 440.0, 0.44);
}

// Each total-level unit is 0.75 dB (32 of the 4096 steps over 96 dB, and a bit).
TEST_F(FmTest, TotalLevelStepsAreThreeQuartersOfADecibel) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1, 0);
  const double reference = peak(render(2000), 1);
  ASSERT_EQ(reference, 10922);
  for (int tl : {1, 2, 4, 8, 12, 16, 24, 32, 40}) {
    start(true, false, SOUND_FLAG_FM);
    fm_single_operator(1038, 4, 1, tl);
    const double p = peak(render(2000), 1);
    const double db = 20.0 * std::log10(reference / p);
    EXPECT_NEAR(db, 0.75 * tl, 0.05 + 0.008 * tl) << "TL " << tl;
  }
}

TEST_F(FmTest, TotalLevel127IsSilent) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1, 0x7F);
  EXPECT_EQ(max_abs(render(2000)), 0);
  EXPECT_EQ(ym2610_chip->channels[1].op[3].total_level, 4095);
}

// One operator at full level: 67108863 / 3 x 2 >> 12 = 10922 (16-bit), >> 20 = 42 (8-bit).
TEST_F(FmTest, SingleOperatorPeaks) {
  struct Case {
    bool sixteen, stereo;
    int expected;
  };
  for (const Case c :
       {Case{true, false, 10922}, Case{true, true, 10922}, Case{false, false, 42}, Case{false, true, 42}}) {
    start(c.sixteen, c.stereo, SOUND_FLAG_FM);
    fm_single_operator(1038, 4, 1);
    const std::vector<int> out = render(2000);
    EXPECT_EQ(peak(out, c.stereo ? 2 : 1, 0), c.expected) << c.sixteen << c.stereo;
    if (c.stereo) { EXPECT_EQ(peak(out, 2, 1), c.expected); }
  }
}

TEST_F(FmTest, FourCarriersClipAtTheSampleLimit) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0xB1, 0x07);
  for (int op : {0x31, 0x35, 0x39, 0x3D}) write_a(op, 0x01);
  for (int op : {0x41, 0x45, 0x49, 0x4D}) write_a(op, 0x00);
  for (int op : {0x51, 0x55, 0x59, 0x5D}) write_a(op, 0x1F);
  write_a(0xA5, 4 << 3 | 4);
  write_a(0xA1, 0x0E);
  write_a(0x28, 0xF1);
  EXPECT_EQ(peak(render(2000)), 32760);
}

TEST_F(FmTest, PanRoutesToEachSideAndZeroIsSilent) {
  struct Case {
    int pan;
    int left, right;
  };
  for (const Case c :
       {Case{0xC0, 10922, 10922}, Case{0x80, 10922, 0}, Case{0x40, 0, 10922}, Case{0x00, 0, 0}}) {
    start(true, true, SOUND_FLAG_FM);
    fm_single_operator(1038, 4, 1, 0, c.pan);
    const std::vector<int> out = render(2000);
    EXPECT_EQ(peak(out, 2, 0), c.left) << std::hex << c.pan;
    EXPECT_EQ(peak(out, 2, 1), c.right) << std::hex << c.pan;
  }
}

// In mono the both-sides sum is counted once: the same peak as one side.
TEST_F(FmTest, MonoCountsTheBothSidesSumOnce) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1, 0, 0xC0);
  EXPECT_EQ(peak(render(2000)), 10922);
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1, 0, 0x80);
  EXPECT_EQ(peak(render(2000)), 10922);
}

TEST_F(FmTest, ChannelsOneAndFourAreNeverHeard) {
  start(true, true, SOUND_FLAG_FM);
  for (int port : {0, 1}) {
    auto w = [&](int reg, int value) { port ? write_b(reg, value) : write_a(reg, value); };
    w(0xB0, 0x07);
    w(0x3C, 0x01);
    w(0x4C, 0x00);
    w(0x5C, 0x1F);
    w(0xA4, 4 << 3 | 4);
    w(0xA0, 0x0E);
    write_a(0x28, 0x80 | (port ? 4 : 0));
  }
  EXPECT_EQ(ym2610_chip->channels[0].op[3].envelope_phase, kEnvAttack);
  EXPECT_EQ(ym2610_chip->channels[3].op[3].envelope_phase, kEnvAttack);
  EXPECT_EQ(max_abs(render(2000)), 0);
}

TEST_F(FmTest, PortBReachesChannelsFiveAndSix) {
  start(true, false, SOUND_FLAG_FM);
  write_b(0xB2, 0x07);
  write_b(0x3E, 0x01);
  write_b(0x4E, 0x00);
  write_b(0x5E, 0x1F);
  write_b(0xA6, 4 << 3 | 4);
  write_b(0xA2, 0x0E);
  write_a(0x28, 0x80 | 0x06);  // channel 6
  const std::vector<int> out = render(22050);
  EXPECT_EQ(peak(out), 10922);
  EXPECT_NEAR(measure_frequency(out, 1, 22050.0), 440.0, 0.44);
}

TEST_F(FmTest, SilenceWhenBothUnitsAreOff) {
  for (bool sixteen : {true, false}) {
    start(sixteen, true, 0);
    fm_single_operator(1038, 4, 1);
    const std::vector<int> out = render(500);
    EXPECT_EQ(max_abs(out), 0);  // 8-bit: every byte 0x80
  }
}

TEST_F(FmTest, KeyOnDoesNotRetriggerASoundingOperator) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1);
  render(100);
  FmOperator& op = ym2610_chip->channels[1].op[3];
  ASSERT_EQ(op.envelope_phase, kEnvSustain);
  const uint32_t phase = op.phase;
  write_a(0x28, 0x81);
  EXPECT_EQ(op.envelope_phase, kEnvSustain);
  EXPECT_EQ(op.phase, phase);
  write_a(0x28, 0x01);  // key off
  EXPECT_EQ(op.envelope_phase, kEnvRelease);
  write_a(0x28, 0x81);
  EXPECT_EQ(op.envelope_phase, kEnvAttack);
  EXPECT_EQ(op.phase, 0u);
}

TEST_F(FmTest, ReleaseFadesToOff) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1);
  render(100);
  write_a(0x28, 0x01);
  render(22050);
  EXPECT_EQ(ym2610_chip->channels[1].op[3].envelope_phase, kEnvOff);
  EXPECT_EQ(max_abs(render(200)), 0);
}

// Key off during the attack carries the same attenuation onto the decay scale.
TEST_F(FmTest, KeyOffDuringAttackKeepsTheLevel) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1);
  write_a(0x5D, 0x08);  // slow attack
  write_a(0x28, 0x01);
  write_a(0x28, 0x81);
  render(30);
  FmOperator& op = ym2610_chip->channels[1].op[3];
  ASSERT_EQ(op.envelope_phase, kEnvAttack);
  const int32_t counter = op.envelope_counter;
  write_a(0x28, 0x01);
  EXPECT_EQ(op.envelope_counter, (fm_envelope_curve[counter >> 16] + 0x1000) << 16);
  EXPECT_EQ(op.envelope_end, 0x20000000);
}

TEST_F(FmTest, ResetWiresAlgorithmZeroWithBothOutputs) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  for (const FmChannel& ch : ym2610_chip->channels) {
    EXPECT_EQ(ch.pan, 3);
    EXPECT_EQ(ch.algorithm, 0);
    EXPECT_EQ(ch.target[0], 5u);  // L1
    EXPECT_EQ(ch.target[1], 6u);  // L2
    EXPECT_EQ(ch.target[2], 7u);  // L3
    EXPECT_EQ(ch.target[3], 4u);  // output sum 3
    for (const FmOperator& op : ch.op) {
      EXPECT_EQ(op.envelope_phase, kEnvOff);
      EXPECT_EQ(op.envelope_counter, 0x20000000);
    }
  }
  EXPECT_EQ(ym2610_chip->frequency_base, 10319);
  EXPECT_EQ(ym2610_chip->timer_a_count, 0);
  EXPECT_EQ(ym2610_chip->timer_b_count, 0);
  EXPECT_EQ(ym2610_chip->end_flag_mask, 0xBF);
  EXPECT_EQ(ym2610_chip->adpcm_a_tl_base, 2016u * 4);
  EXPECT_EQ(ssg_chips[0].step, 2890);
}

TEST_F(FmTest, AlgorithmConnectionTable) {
  start(true, false, SOUND_FLAG_FM);
  // S1, S2, S3, S4 targets per algorithm; 0 none, 4 output sum 3, 5-7 L1-L3.
  const uint32_t expected[8][4] = {{5, 6, 7, 4}, {6, 6, 7, 4}, {7, 6, 7, 4}, {5, 7, 7, 4},
                                   {5, 4, 7, 4}, {0, 4, 4, 4}, {5, 4, 4, 4}, {4, 4, 4, 4}};
  for (int a = 0; a < 8; ++a) {
    write_a(0xB1, a);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ym2610_chip->channels[1].target[i], expected[a][i]) << a;
  }
}

// A modulator really modulates: algorithm 0 with only S1 -> S4 heard differs from
// S4 alone, and feedback changes S1's wave.
TEST_F(FmTest, ModulationAndFeedbackChangeTheWave) {
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1);
  const std::vector<int> plain = render(2000);
  start(true, false, SOUND_FLAG_FM);
  fm_single_operator(1038, 4, 1);
  write_a(0xB1, 0x04);  // algorithm 4: S1 -> S2, S3 -> S4
  write_a(0x35, 0x01);  // S3 (register offset +4)
  write_a(0x45, 0x10);
  write_a(0x55, 0x1F);
  write_a(0x28, 0x81 | 0x40);
  const std::vector<int> modulated = render(2000);
  EXPECT_NE(plain, modulated);
  start(true, false, SOUND_FLAG_FM);
  write_a(0xB1, 0x07 | (7 << 3));  // algorithm 7, feedback 7
  write_a(0x31, 0x01);
  write_a(0x41, 0x00);
  write_a(0x51, 0x1F);
  write_a(0xA5, 4 << 3 | 4);
  write_a(0xA1, 0x0E);
  write_a(0x28, 0x11);
  const std::vector<int> feedback = render(2000);
  EXPECT_NE(feedback, plain);
  EXPECT_LE(peak(feedback), 10922);
}

// Feedback 0 leaves S1's previous output alone.
TEST_F(FmTest, FeedbackZeroKeepsThePreviousOutput) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0xB1, 0x07 | (5 << 3));
  write_a(0x31, 0x01);
  write_a(0x51, 0x1F);
  write_a(0xA5, 4 << 3 | 4);
  write_a(0xA1, 0x0E);
  write_a(0x28, 0x11);
  render(37);
  const int32_t previous = ym2610_chip->channels[1].s1_previous;
  EXPECT_NE(previous, 0);
  write_a(0xB1, 0x07);
  render(50);
  EXPECT_EQ(ym2610_chip->channels[1].s1_previous, previous);
}

// Channel 3 in the special mode takes per-operator frequencies from 0xA8-0xAE.
TEST_F(FmTest, ChannelThreeSpecialModeUsesSlotFrequencies) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0x27, 0x40);
  write_a(0xB2, 0x07);
  write_a(0x32, 0x01);  // S1 of channel 3 (register offset +0)
  write_a(0x42, 0x00);
  write_a(0x52, 0x1F);
  write_a(0xAD, 4 << 3 | 4);  // slot 1 -> S1
  write_a(0xA9, 0x0E);
  write_a(0xA6, 2 << 3 | 4);  // the channel's own, an octave and a half lower
  write_a(0xA2, 0x0E);
  write_a(0x28, 0x12);
  EXPECT_NEAR(measure_frequency(render(22050), 1, 22050.0), 440.0, 0.44);
}

// CSM: each timer A overflow keys all four operators of channel 3 on again.
TEST_F(FmTest, CsmKeysChannelThreeOnAtTimerAOverflow) {
  start(true, false, SOUND_FLAG_FM);
  write_a(0xB2, 0x07);
  write_a(0x3E, 0x01);
  write_a(0x5E, 0x1F);
  write_a(0xA6, 4 << 3 | 4);
  write_a(0xA2, 0x0E);
  write_a(0x24, 0xFF);
  write_a(0x25, 0x03);  // timer A value 1023
  write_a(0x27, 0x80 | 0x01);
  write_a(0x28, 0xF2);  // ignored for channel 3 in CSM mode
  EXPECT_EQ(ym2610_chip->channels[2].op[3].envelope_phase, kEnvOff);
  test_z80::run_frames(1);
  EXPECT_NE(ym2610_chip->channels[2].op[3].envelope_phase, kEnvOff);
}

}  // namespace
