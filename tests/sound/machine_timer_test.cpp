// The chip's timers driving the real sound CPU: a Z80 program (assembled at build
// time) programs a timer and counts its interrupts; over three emulated seconds
// the count follows the data sheet (timer A 18 us x (1024 - NA), timer B
// 288 us x (256 - NB)).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

namespace {

std::vector<uint8_t> load_program() {
  std::vector<uint8_t> image(0x40000, 0);
  FILE* f = std::fopen(TIMER_COUNT_PROGRAM, "rb");
  if (f) {
    const size_t n = std::fread(image.data(), 1, 0x1F0, f);
    (void)n;
    std::fclose(f);
  }
  return image;
}

struct Case {
  int timer;  // 0 A, 1 B
  int value;
};

class MachineTimerTest : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    ym2610_stop();
    stream_stop_all(0);
  }
};

TEST_P(MachineTimerTest, InterruptsCountedByTheSoundCpu) {
  const Case c = GetParam();
  std::vector<uint8_t> image = load_program();
  ASSERT_EQ(image[0], 0xF3) << "program not found: " << TIMER_COUNT_PROGRAM;
  std::vector<uint8_t> table;
  if (c.timer == 0) {
    table = {0x24, uint8_t(c.value >> 2), 0x25, uint8_t(c.value & 3), 0x27, 0x15};
    image[0x1FE] = 0x15;
  } else {
    table = {0x26, uint8_t(c.value), 0x27, 0x2A};
    image[0x1FE] = 0x2A;
  }
  table.push_back(0xFF);
  std::copy(table.begin(), table.end(), image.begin() + 0x200);

  sound_enabled = 1;
  sound_chip_rate = 22050;
  sound_sample_bits = 16;
  sound_stereo = 1;
  sound_channels = 2;
  sound_flags = SOUND_FLAG_CHIP_PARTS | SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;
  sched_set_clock(4162560);
  sched_reset_time();
  stream_reset_all(0);
  ASSERT_EQ(ym2610_start(&ym2610_interface), 0);
  soundcpu_game_start(image.data());
  const int seconds = 3;
  for (int frame = 0; frame < 60 * seconds; ++frame) {
    soundcpu_run_until(int32_t(z80_cycles_per_frame), 1);
    sched_sound_catch_up(0, 1);
    sched_frame_cycles -= int32_t(z80_cycles_per_frame);
  }
  ASSERT_EQ(sound_enabled, 1u) << "the Z80 stopped on an undefined opcode";
  const int count = image[0xF800] | image[0xF801] << 8;
  const double period = c.timer == 0 ? 18e-6 * (1024 - c.value) : 288e-6 * (256 - c.value);
  const double expected = seconds / period;
  const double tolerance = 1.0 + expected * std::max(0.001, 1.0 / (period * z80_clock));
  EXPECT_NEAR(count, expected, tolerance) << "timer " << c.timer << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(DataSheet, MachineTimerTest,
                         ::testing::Values(Case{0, 0}, Case{0, 512}, Case{0, 1000}, Case{1, 0}, Case{1, 200},
                                           Case{1, 250}));

}  // namespace
