// A seeded random sequence of port writes, timer runs and renders in every
// output format: the output stays inside the sample range and every ADPCM
// position stays inside its ROM (the sanitizer pass checks every access).
#include <algorithm>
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

// A chip block and SSG record filled with random bytes, in memory: more damage than a saved
// state can bring (a loaded image is checked whole before it replaces the chip), so this is the
// renderer's own guard. Every block renders inside the sample range without hanging, the tables
// the chip built are never written, and no table is read past its end (the sanitizer pass stops
// at the first such read).
class DamagedStateTest : public ChipFixture, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedStateTest, RandomBlockRendersInRange) {
  std::mt19937 random(0xBAD + GetParam());
  int loudest = 0;
  // Many blocks: random bytes leave most operators switched off, and a block shows its damage
  // only through the few that are not.
  for (int trial = 0; trial < 32; ++trial) {
    SCOPED_TRACE(trial);
    start(GetParam() & 1, GetParam() & 2, SOUND_FLAG_CHIP_PARTS);
    const int limit = sixteen ? 32760 : 127;
    auto* raw = reinterpret_cast<uint8_t*>(ym2610_chip);
    // Keep the tables the chip built (detune to the F-number table); damage everything else.
    const size_t tables_begin = offsetof(Ym2610State, detune);
    const size_t tables_end = offsetof(Ym2610State, fnum_table) + sizeof(ym2610_chip->fnum_table);
    for (size_t i = 0; i < tables_begin; ++i) raw[i] = uint8_t(random());
    for (size_t i = tables_end; i < sizeof(Ym2610State); ++i) raw[i] = uint8_t(random());
    auto* ssg = reinterpret_cast<uint8_t*>(&ssg_chips[0]);
    const size_t ssg_tables_begin = offsetof(SsgChip, volume_table);
    for (size_t i = 0; i < ssg_tables_begin; ++i) ssg[i] = uint8_t(random());
    const std::vector<uint8_t> tables(raw + tables_begin, raw + tables_end);
    const std::vector<uint8_t> ssg_tables(ssg + ssg_tables_begin, ssg + sizeof(SsgChip));
    for (int k = 0; k < 20; ++k) {
      for (int v : render(367)) {
        ASSERT_LE(std::abs(v), limit) << "block " << k;
        loudest = std::max(loudest, std::abs(v));
      }
      ASSERT_TRUE(std::equal(tables.begin(), tables.end(), raw + tables_begin)) << "block " << k;
      ASSERT_TRUE(std::equal(ssg_tables.begin(), ssg_tables.end(), ssg + ssg_tables_begin)) << "block " << k;
    }
  }
  EXPECT_GT(loudest, 0);  // the damaged blocks do sound: the range was checked on real samples
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, DamagedStateTest, ::testing::Values(0, 1, 2, 3));

}  // namespace
