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
  start(format & 1, format & 2, SOUND_FLAG_CHIP_PARTS);
  const int limit = sixteen ? 32760 : 127;
  for (int round = 0; round < 20000; ++round) {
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

namespace {

// A chip block and SSG record filled with random bytes (a damaged saved state)
// render without reading or writing outside any table and without hanging.
class DamagedStateTest : public ChipFixture, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedStateTest, RandomBlockRendersSafely) {
  std::mt19937 random(0xBAD + GetParam());
  start(GetParam() & 1, GetParam() & 2, SOUND_FLAG_CHIP_PARTS);
  auto* raw = reinterpret_cast<uint8_t*>(ym2610_chip);
  // Keep the tables the chip rebuilt (a state holds the same ones); damage everything else.
  const size_t tables_end = offsetof(Ym2610State, fnum_table) + sizeof(ym2610_chip->fnum_table);
  for (size_t i = offsetof(Ym2610State, channels); i < sizeof(Ym2610State); ++i) raw[i] = uint8_t(random());
  for (size_t i = 0; i < offsetof(Ym2610State, detune); ++i) raw[i] = uint8_t(random());
  (void)tables_end;
  auto* ssg = reinterpret_cast<uint8_t*>(&ssg_chips[0]);
  for (size_t i = 0; i < offsetof(SsgChip, volume_table); ++i) ssg[i] = uint8_t(random());
  for (int k = 0; k < 20; ++k) render(367);
  SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, DamagedStateTest, ::testing::Values(0, 1, 2, 3));

}  // namespace
