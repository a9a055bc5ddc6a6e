// A seeded random sequence of port writes, timer runs and renders in every
// output format: the output stays inside the sample range and every ADPCM
// position stays inside its ROM (the sanitizer pass checks every access).
#include <random>

#include "chip_fixture.h"

namespace {

class StressTest : public ChipFixture, public ::testing::WithParamInterface<int> {};

TEST_P(StressTest, RandomRegisterWritesAndRenders) {
  const int format = GetParam();
  rom_a.assign(0x3000, 0);  // small ROMs, so that random addresses often lie past them
  rom_b.assign(0x2100, 0);
  std::mt19937 random(0x5EED + format);
  for (uint8_t& b : rom_a) b = uint8_t(random());
  for (uint8_t& b : rom_b) b = uint8_t(random());
  start(format & 1, format & 2, 0x03);
  const int limit = sixteen ? 32760 : 127;
  for (int round = 0; round < 3000; ++round) {
    const int kind = random() % 16;
    if (kind < 11) {
      const int port = random() % 4;
      int value = random() % 256;
      if (port == 0 && random() % 3 == 0) value = random() % 0x10;
      if (port == 2 && random() % 2 == 0) value = random() % 0x30;
      ym2610_write(0, port, value);
    } else if (kind < 13) {
      ym2610_read(0, random() % 4);
    } else if (kind < 15) {
      for (int v : render(1 + random() % 400)) ASSERT_LE(std::abs(v), limit);
    } else {
      test_z80::run_frames(1);
    }
    for (int c = 0; c < 7; ++c) {
      const AdpcmChannel& a = ym2610_chip->adpcm[c];
      const uint32_t size = c < 6 ? uint32_t(rom_a.size()) : uint32_t(rom_b.size());
      if (a.playing) {
        ASSERT_LT(a.end, size) << "channel " << c;
        ASSERT_LE(a.nibble_address / 2, size) << "channel " << c;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, StressTest, ::testing::Values(0, 1, 2, 3));

}  // namespace
