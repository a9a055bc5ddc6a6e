// The chip's timers driving the real sound CPU: a Z80 program (assembled at build
// time) programs a timer and counts its interrupts; over three emulated seconds
// the count follows the data sheet (timer A 18 us x (1024 - NA), timer B
// 288 us x (256 - NB)).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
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

// The sound part as a game start sets it up (16-bit stereo, the chip's clock from a 68000 line of
// 813 cycles), the Z80 running `image`. False when the chip does not start.
bool start_sound(std::vector<uint8_t>& image) {
  sound_enabled = 1;
  sound_chip_rate = 22050;
  sound_sample_bits = 16;
  sound_stereo = 1;
  sound_channels = 2;
  sound_flags = SOUND_FLAG_CHIP_PARTS | SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;
  sched_set_clock(4162560);
  sched_reset_time();
  stream_reset_all(0);
  if (ym2610_start(&ym2610_interface) != 0) return false;
  soundcpu_game_start(image.data());
  return true;
}

// One frame of the sound part as the frame driver runs it.
void run_sound_frame() {
  soundcpu_run_until(int32_t(z80_cycles_per_frame), 1);
  sched_sound_catch_up(0, 1);
  sched_frame_cycles -= int32_t(z80_cycles_per_frame);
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

  ASSERT_TRUE(start_sound(image));
  const int seconds = 3;
  for (int frame = 0; frame < 60 * seconds; ++frame) { run_sound_frame(); }
  ASSERT_EQ(sound_enabled, 1u) << "the Z80 stopped on an undefined opcode";
  const int count = image[0xF800] | image[0xF801] << 8;
  const double period = c.timer == 0 ? 18e-6 * (1024 - c.value) : 288e-6 * (256 - c.value);
  const double expected = seconds / period;
  const double tolerance = 1.0 + expected * std::max(0.001, 1.0 / (period * z80_clock));
  EXPECT_NEAR(count, expected, tolerance) << "timer " << c.timer << " value " << c.value;
}

// Both timers running while other events fill the queue. A timer's expiry leaves the queue
// before its reschedule, so a running timer keeps its place however full the queue is; a timer
// started on a full queue gets no event, and the chip then keeps no id for it.
class MachineQueueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ym2610_stop();
    stream_stop_all(0);
  }
};

TEST_F(MachineQueueTest, TimersBesideOtherQueuedEvents) {
  struct QueueCase {
    int others;   // events queued far ahead before the driver starts the timers
    bool a_runs;  // the driver starts timer B first, then timer A
    bool b_runs;
  };
  const QueueCase cases[] = {{0, true, true}, {30, true, true}, {31, false, true}, {32, false, false}};
  const int a_value = 500, b_value = 200;  // 9.4 ms and 16.1 ms: each at least once a frame
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.others << " other events");
    std::vector<uint8_t> image = load_program();
    ASSERT_EQ(image[0], 0xF3) << "program not found: " << TIMER_COUNT_PROGRAM;
    const uint8_t table[] = {
        0x24, uint8_t(a_value >> 2), 0x25, uint8_t(a_value & 3), 0x26, uint8_t(b_value), 0x27, 0x3F, 0xFF};
    std::copy(std::begin(table), std::end(table), image.begin() + 0x200);
    image[0x1FE] = 0x3F;  // both timers loaded, both flags enabled and reset
    ASSERT_TRUE(start_sound(image));
    for (int k = 0; k < c.others; ++k) sched_timer_add(1e9, 0, [](uint32_t) { ADD_FAILURE() << "fell due"; });
    const int seconds = 3;
    int frames_fired[2] = {};
    uint32_t last_id[2] = {};
    for (int frame = 0; frame < 60 * seconds; ++frame) {
      run_sound_frame();
      for (int t = 0; t < 2; ++t) {
        const uint32_t id = ym2610_timer_ids[t];
        if (id != 0 && id != last_id[t]) ++frames_fired[t];
        last_id[t] = id;
        // An id the chip holds always names a queued event of its timer.
        if (id != 0) {
          EXPECT_EQ(std::count_if(
                        sched_timer_queue, sched_timer_queue + sched_timer_count,
                        [&](const TimerEvent& e) { return e.id == id && e.parameter == uint32_t(t) << 7; }),
                    1)
              << "timer " << t << ", frame " << frame;
        }
      }
    }
    ASSERT_EQ(sound_enabled, 1u) << "the Z80 stopped on an undefined opcode";
    EXPECT_EQ(frames_fired[0], c.a_runs ? 60 * seconds : 0);
    EXPECT_EQ(frames_fired[1], c.b_runs ? 60 * seconds : 0);
    EXPECT_EQ(sched_timer_count, uint32_t(c.others + c.a_runs + c.b_runs));
    // Flags that come up together take one interrupt: a few may be counted as one.
    const double expected = seconds * ((c.a_runs ? 1 / (18e-6 * (1024 - a_value)) : 0) +
                                       (c.b_runs ? 1 / (288e-6 * (256 - b_value)) : 0));
    const int count = image[0xF800] | image[0xF801] << 8;
    EXPECT_LE(count, expected + 2);
    EXPECT_GE(count, expected - 5);
    ym2610_stop();
    stream_stop_all(0);
  }
}

INSTANTIATE_TEST_SUITE_P(DataSheet, MachineTimerTest,
                         ::testing::Values(Case{0, 0}, Case{0, 512}, Case{0, 1000}, Case{1, 0}, Case{1, 200},
                                           Case{1, 250}));

}  // namespace
