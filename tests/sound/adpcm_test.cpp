// ADPCM-A and ADPCM-B: first decoding steps, sample lengths, end flags and
// their mask, routing, and the ROM bounds under writes made while playing.
#include <algorithm>

#include "adpcm_a_reference.h"
#include "chip_fixture.h"

namespace {

class AdpcmTest : public ChipFixture {
 protected:
  // ADPCM-A channel c: start and end in 256-byte units, full volume, pan bits.
  static void a_setup(int c, int start_unit, int end_unit, int pan = 0xC0) {
    write_b(0x01, 0x3F);
    write_b(0x08 + c, pan | 0x1F);
    write_b(0x10 + c, start_unit & 0xFF);
    write_b(0x18 + c, start_unit >> 8);
    write_b(0x20 + c, end_unit & 0xFF);
    write_b(0x28 + c, end_unit >> 8);
  }
  static void b_setup(int start_unit, int end_unit, int delta_n, int level, int pan = 0xC0) {
    write_a(0x11, pan);
    write_a(0x12, start_unit & 0xFF);
    write_a(0x13, start_unit >> 8);
    write_a(0x14, end_unit & 0xFF);
    write_a(0x15, end_unit >> 8);
    write_a(0x19, delta_n & 0xFF);
    write_a(0x1A, delta_n >> 8);
    write_a(0x1B, level);
  }
};

TEST_F(AdpcmTest, StepTableRows) {
  start(true, false, SOUND_FLAG_ADPCM);
  const int steps[] = {16, 17, 19, 21, 23, 25, 28, 31};
  for (int s = 0; s < 8; ++s) EXPECT_EQ(adpcm_a_step_table[s * 16 + 1], (3 * steps[s]) / 8);
  EXPECT_EQ(adpcm_a_step_table[48 * 16 + 7], (15 * 1552) / 8);
  EXPECT_EQ(adpcm_a_step_table[48 * 16 + 15], -(15 * 1552) / 8);
  EXPECT_EQ(adpcm_a_step_table[45 * 16 + 0], 1166 / 8);
}

// Nibble 7 from the start: accumulator 30 (15 x 16 / 8), volume 65535: 30 x 65535 >> 12 = 479.
TEST_F(AdpcmTest, AdpcmAFirstStep) {
  rom_a[0x100] = 0x70;
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 1, 1);
  write_b(0x00, 0x01);
  const std::vector<int> out = render(4);
  EXPECT_EQ(out[0], 479);
  EXPECT_EQ(ym2610_chip->adpcm[0].volume, 65535);
  EXPECT_EQ(ym2610_chip->adpcm[0].step, 55034u);
}

// Sixteen maximal positive nibbles and then sixteen maximal negative ones drive the accumulator
// to both ends of its 12-bit range, past the half range (1023, -1024). Rendered one sample per
// block, so the range also holds from one block to the next. Every output sample is the
// independent decoder's value for the nibbles due by then (the first at sample 0, then 55,034 /
// 65,536 of a nibble per sample).
TEST_F(AdpcmTest, AdpcmAAccumulatorSpansTwelveBits) {
  namespace ref = adpcm_a_reference;
  std::fill(rom_a.begin() + 0x100, rom_a.begin() + 0x108, 0x77);
  std::fill(rom_a.begin() + 0x108, rom_a.begin() + 0x110, 0xFF);
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 1, 1);
  write_b(0x00, 0x01);
  ref::Decoder decoder;
  std::vector<int> accumulators;  // after each nibble
  for (size_t k = 0; k < 40; ++k) accumulators.push_back(decoder.decode(ref::nibble_at(rom_a, 0x200 + k)));
  int highest = 0, lowest = 0, highest_sample = 0, lowest_sample = 0;
  for (int i = 0; i < 44; ++i) {
    const int sample = render(1)[0];
    const int32_t accumulator = ym2610_chip->adpcm[0].accumulator;
    const size_t due = 1 + static_cast<size_t>((int64_t(i) * 55034) >> 16);
    ASSERT_EQ(accumulator, accumulators[due - 1]) << "sample " << i;
    EXPECT_EQ(sample, ref::full_volume_sample(accumulator)) << "sample " << i;
    highest = std::max(highest, accumulator);
    lowest = std::min(lowest, accumulator);
    highest_sample = std::max(highest_sample, sample);
    lowest_sample = std::min(lowest_sample, sample);
  }
  EXPECT_EQ(highest, 2047);
  EXPECT_EQ(lowest, -2048);
  EXPECT_EQ(highest_sample, 32751);  // 2047 x 65535 >> 12
  EXPECT_EQ(lowest_sample, -32760);  // -2048 x 65535 >> 12 = -32768, held at the mix's limit
}

TEST_F(AdpcmTest, VolumeStepsAreThreeQuartersOfADecibel) {
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 1, 1);
  const double full = ym2610_chip->adpcm[0].volume;
  for (int steps = 1; steps < 40; ++steps) {
    const int tl = steps < 32 ? 0x3F : 0x3F - (steps - 31);
    const int level = steps < 32 ? 0x1F - steps : 0;
    write_b(0x01, tl);
    write_b(0x08, 0xC0 | level);
    const double db = 20 * std::log10(full / ym2610_chip->adpcm[0].volume);
    EXPECT_NEAR(db, 0.75 * steps, 0.01 + 0.002 * steps) << steps;
  }
}

TEST_F(AdpcmTest, EqualStartAndEndPlay510Nibbles) {
  std::fill(rom_a.begin(), rom_a.end(), 0x11);
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(2, 3, 3);
  write_b(0x00, 0x04);
  int rendered = 0;
  while (ym2610_chip->adpcm[2].playing && rendered < 5000) {
    render(100);
    rendered += 100;
  }
  EXPECT_FALSE(ym2610_chip->adpcm[2].playing);
  EXPECT_EQ(ym2610_chip->adpcm[2].nibble_address, 3u * 256 * 2 + 510);
  EXPECT_EQ(ym2610_read(0, 2) & 0x04, 0x04);
}

TEST_F(AdpcmTest, KeyOnPastTheRomDoesNotStart) {
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 0x100, 0x100);  // rom_a is 0x10000 bytes
  write_b(0x00, 0x01);
  EXPECT_FALSE(ym2610_chip->adpcm[0].playing);
  render(1000);
  EXPECT_EQ(ym2610_read(0, 2), 0);
}

TEST_F(AdpcmTest, EndPastTheRomIsLoweredToItsLastByte) {
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 0xF0, 0xFFFF);
  EXPECT_EQ(ym2610_chip->adpcm[0].end, 0xFFFFu);
  write_b(0x00, 0x01);
  render(100);
  write_b(0x28, 0x7F);  // raised again while playing
  write_b(0x20, 0xFF);
  EXPECT_EQ(ym2610_chip->adpcm[0].end, 0xFFFFu);
  render(22050);  // reads up to the last byte and no further (checked by the sanitizer pass)
  EXPECT_FALSE(ym2610_chip->adpcm[0].playing);
}

TEST_F(AdpcmTest, StartMovedPastTheRomWhilePlayingStopsTheChannel) {
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(1, 0x10, 0x20);
  write_b(0x00, 0x02);
  ASSERT_TRUE(ym2610_chip->adpcm[1].playing);
  write_b(0x19, 0x01);  // start 0x100 units = 0x10000 bytes
  write_b(0x11, 0x00);
  EXPECT_FALSE(ym2610_chip->adpcm[1].playing);
}

TEST_F(AdpcmTest, DumpStopsChannels) {
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 1, 4);
  a_setup(1, 1, 4);
  write_b(0x00, 0x03);
  write_b(0x00, 0x81);
  EXPECT_FALSE(ym2610_chip->adpcm[0].playing);
  EXPECT_TRUE(ym2610_chip->adpcm[1].playing);
}

TEST_F(AdpcmTest, FlagControlClearsAndMasksEndFlags) {
  start(true, false, SOUND_FLAG_ADPCM);
  a_setup(0, 1, 1);
  write_b(0x00, 0x01);
  render(1000);
  EXPECT_EQ(ym2610_read(0, 2), 0x01);
  write_a(0x1C, 0x01);  // clear and mask channel 1
  EXPECT_EQ(ym2610_read(0, 2), 0x00);
  write_b(0x00, 0x01);
  render(1000);
  EXPECT_EQ(ym2610_read(0, 2), 0x00);
  write_a(0x1C, 0x00);  // unmask
  write_b(0x00, 0x01);
  render(1000);
  EXPECT_EQ(ym2610_read(0, 2), 0x01);
}

// delta-N 26000: step 65501; nibble 7 with step size 127: accumulator
// 15 x (127 >> 3) = 225, midpoint 112; slope factor trunc(4080 x 65501 / 65536)
// = 4077; first sample 112 x 4077 = 456624, >> 12 = 111.
TEST_F(AdpcmTest, AdpcmBFirstStep) {
  rom_b[0x200] = 0x70;
  start(true, false, SOUND_FLAG_ADPCM);
  b_setup(2, 2, 26000, 0xFF);
  write_a(0x10, 0x80);
  const AdpcmChannel& b = ym2610_chip->adpcm[6];
  EXPECT_EQ(b.step, 65501u);
  EXPECT_EQ(b.slope_factor, 4077);
  const std::vector<int> out = render(1);
  EXPECT_EQ(b.accumulator, 225);
  EXPECT_EQ(b.midpoint, 112);
  EXPECT_EQ(b.step_index, 303);  // 153 x 127 >> 6
  EXPECT_EQ(out[0], 111);
}

TEST_F(AdpcmTest, AdpcmBWithDeltaNZeroDoesNotPlay) {
  start(true, false, SOUND_FLAG_ADPCM);
  b_setup(1, 2, 0, 0xFF);
  write_a(0x10, 0x80);
  EXPECT_FALSE(ym2610_chip->adpcm[6].playing);
  EXPECT_EQ(ym2610_chip->adpcm_b_control, 0u);
}

TEST_F(AdpcmTest, AdpcmBEndsWithFlagOrLoops) {
  std::fill(rom_b.begin(), rom_b.end(), 0x17);
  start(true, false, SOUND_FLAG_ADPCM);
  b_setup(1, 1, 0xFFFF, 0xFF);
  write_a(0x10, 0x80);
  render(2000);
  EXPECT_FALSE(ym2610_chip->adpcm[6].playing);
  EXPECT_EQ(ym2610_read(0, 2), 0x80);
  write_a(0x1C, 0x80);
  write_a(0x1C, 0x00);
  write_a(0x10, 0x90);  // start with repeat
  render(5000);
  EXPECT_TRUE(ym2610_chip->adpcm[6].playing);
  EXPECT_EQ(ym2610_read(0, 2), 0x00);
  EXPECT_GE(ym2610_chip->adpcm[6].nibble_address, 2u * 256);
  EXPECT_LT(ym2610_chip->adpcm[6].nibble_address, 2u * 256 + 512);
  write_a(0x10, 0x01);  // reset
  EXPECT_FALSE(ym2610_chip->adpcm[6].playing);
}

// At the end of a looping sample the channel restarts at its start: accumulator
// 0 and step size 127, and the first nibble is decoded at the next output sample.
TEST_F(AdpcmTest, AdpcmBLoopRestartsAtTheStart) {
  std::fill(rom_b.begin(), rom_b.end(), 0x33);
  rom_b[0x100] = 0x73;
  start(true, false, SOUND_FLAG_ADPCM);
  b_setup(1, 1, 26000, 0xFF);  // 510 nibbles, about one per output sample
  write_a(0x10, 0x90);
  const AdpcmChannel& b = ym2610_chip->adpcm[6];
  bool restarted = false;
  for (int i = 0; i < 600 && !restarted; ++i) {
    const uint32_t before = b.nibble_address;
    render(1);
    if (b.nibble_address < before) {
      restarted = true;
      EXPECT_EQ(b.nibble_address, 0x200u);
      EXPECT_EQ(b.accumulator, 0);
      EXPECT_EQ(b.step_index, 127);
      EXPECT_GE(i, 505);
    }
  }
  ASSERT_TRUE(restarted);
  render(1);
  EXPECT_EQ(b.nibble_address, 0x201u);
  EXPECT_EQ(b.accumulator, 15 * 15);  // nibble 7 from step size 127
  EXPECT_TRUE(b.playing);
  EXPECT_EQ(ym2610_read(0, 2), 0);
}

TEST_F(AdpcmTest, AdpcmBLevelChangeRescalesWithoutAJump) {
  std::fill(rom_b.begin(), rom_b.end(), 0x77);
  start(true, false, SOUND_FLAG_ADPCM);
  b_setup(1, 8, 20000, 0xFF);
  write_a(0x10, 0x80);
  render(50);
  const AdpcmChannel& b = ym2610_chip->adpcm[6];
  const int32_t before = b.output_value;
  ASSERT_NE(before, 0);
  write_a(0x1B, 0x80);
  EXPECT_EQ(b.output_value, static_cast<int32_t>(std::trunc(double(before) / 4080 * 2048)));
}

// A slope built at the fastest rate goes on adding at the slowest until the output is held at
// the renderer's limit; a level raised 255-fold from there keeps the output at the limit, with
// its sign, and the samples stay at full scale (a wrapped conversion would flip them), in 16-bit
// samples (32760) and in 8-bit ones (127, where the mix far past the sample's range is held).
TEST_F(AdpcmTest, AdpcmBLevelRaisedAtTheOutputLimitKeepsItsSign) {
  const struct {
    uint8_t nibbles;  // every nibble of the sample
    int sign;
    bool sixteen_bits;
    int full_scale;
  } cases[] = {
      {0x77, +1, true, 32760}, {0xFF, -1, true, 32760}, {0x77, +1, false, 127}, {0xFF, -1, false, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sign << (c.sixteen_bits ? " 16-bit" : " 8-bit"));
    std::fill(rom_b.begin(), rom_b.end(), c.nibbles);
    start(c.sixteen_bits, false, 0x01);
    b_setup(1, 0xFF, 0xFFFF, 0x01);
    write_a(0x10, 0x80);
    render(3);
    write_a(0x19, 0x01);  // delta-N 1: the next nibble is thousands of samples away
    write_a(0x1A, 0x00);
    const AdpcmChannel& b = ym2610_chip->adpcm[6];
    for (int i = 0; i < 20000 && b.output_value != c.sign * kAdpcmBOutputLimit; ++i) render(1);
    ASSERT_EQ(b.output_value, c.sign * kAdpcmBOutputLimit);
    ASSERT_EQ(render(1)[0], c.sign * c.full_scale);
    write_a(0x1B, 0xFF);
    EXPECT_EQ(b.output_value, c.sign * kAdpcmBOutputLimit);
    EXPECT_GT(b.slope * c.sign, 0);
    EXPECT_EQ(render(1)[0], c.sign * c.full_scale);
  }
}

TEST_F(AdpcmTest, RoutingInStereoAndMono) {
  rom_a.assign(rom_a.size(), 0x77);
  struct Case {
    int pan;
    bool left, right;
  };
  for (const Case c :
       {Case{0xC0, true, true}, Case{0x80, true, false}, Case{0x40, false, true}, Case{0x00, false, true}}) {
    start(true, true, SOUND_FLAG_ADPCM);
    a_setup(0, 1, 2, c.pan);
    write_b(0x00, 0x01);
    const std::vector<int> out = render(100);
    int left = 0, right = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
      left = std::max(left, std::abs(out[i]));
      right = std::max(right, std::abs(out[i + 1]));
    }
    EXPECT_EQ(left > 0, c.left) << std::hex << c.pan;
    EXPECT_EQ(right > 0, c.right) << std::hex << c.pan;
    start(true, false, SOUND_FLAG_ADPCM);
    a_setup(0, 1, 2, c.pan);
    write_b(0x00, 0x01);
    const std::vector<int> mono = render(100);
    EXPECT_GT(*std::max_element(mono.begin(), mono.end()), 0) << "mono hears pan " << std::hex << c.pan;
  }
}

TEST_F(AdpcmTest, WithoutRomNothingStarts) {
  start(true, false, SOUND_FLAG_ADPCM);
  ym2610_shutdown();
  ssg_start(&ym2610_interface, "YM2610(SSG)");
  ASSERT_EQ(ym2610_init(8000000, 22050, 16, nullptr, nullptr, 0, 0), 0);
  a_setup(0, 0, 1);
  write_b(0x00, 0x01);
  EXPECT_FALSE(ym2610_chip->adpcm[0].playing);
  b_setup(0, 1, 1000, 0xFF);
  write_a(0x10, 0x80);
  EXPECT_FALSE(ym2610_chip->adpcm[6].playing);
}

}  // namespace
