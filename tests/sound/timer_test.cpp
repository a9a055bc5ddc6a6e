// The chip's two timers counted as Z80 interrupts over emulated seconds against
// the data sheet (timer A 18 us x (1024 - NA), timer B 288 us x (256 - NB)),
// and the register, status and IRQ rules around them.
#include <algorithm>

#include "chip_fixture.h"

namespace {

class TimerTest : public ChipFixture {};

struct TimerCase {
  int timer;  // 0 A, 1 B
  int value;
};

class TimerPeriodTest : public ChipFixture, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerPeriodTest, InterruptsPerEmulatedSecondMatchTheDataSheet) {
  const TimerCase c = GetParam();
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  const int control = c.timer == 0 ? 0x15 : 0x2A;  // load, enable and reset the flag
  if (c.timer == 0) {
    write_a(0x24, c.value >> 2);
    write_a(0x25, c.value & 3);
  } else {
    write_a(0x26, c.value);
  }
  // The "driver": acknowledge every interrupt by resetting the flag.
  test_z80::on_irq = [control] { write_a(0x27, control); };
  write_a(0x27, control);
  const int seconds = 3;
  test_z80::run_frames(60 * seconds);
  const double period = c.timer == 0 ? 18e-6 * (1024 - c.value) : 288e-6 * (256 - c.value);
  const double expected = seconds / period;
  // Events fall due on whole Z80 cycles: each period may be up to one cycle short.
  const double period_cycles = period * z80_clock;
  const double tolerance = 1.0 + expected * std::max(0.001, 1.0 / period_cycles);
  EXPECT_NEAR(test_z80::irq_raises, expected, tolerance) << "timer " << c.timer << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(DataSheet, TimerPeriodTest,
                         ::testing::Values(TimerCase{0, 0}, TimerCase{0, 512}, TimerCase{0, 900},
                                           TimerCase{0, 1000}, TimerCase{0, 1023}, TimerCase{1, 0},
                                           TimerCase{1, 128}, TimerCase{1, 200}, TimerCase{1, 255}));

TEST_F(TimerTest, LoadBitWhileRunningDoesNotRestart) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  write_a(0x24, 0x00);
  write_a(0x27, 0x01);
  const uint32_t id = ym2610_timer_ids[0];
  ASSERT_NE(id, 0u);
  const int32_t expiry = sched_timer_queue[0].expiry;
  test_z80::elapsed_in_exec = 500;
  write_a(0x24, 0x80);  // new value: takes effect at the next overflow
  write_a(0x27, 0x01);
  EXPECT_EQ(ym2610_timer_ids[0], id);
  EXPECT_EQ(sched_timer_count, 1u);
  EXPECT_EQ(sched_timer_queue[0].expiry, expiry);
  test_z80::elapsed_in_exec = 0;
  write_a(0x27, 0x00);  // load bit clear: stopped, event removed
  EXPECT_EQ(ym2610_timer_ids[0], 0u);
  EXPECT_EQ(sched_timer_count, 0u);
  EXPECT_EQ(ym2610_chip->timer_a_count, 0);
}

TEST_F(TimerTest, OverflowWithoutEnableSetsNoFlagButKeepsRunning) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  write_a(0x26, 0xF0);
  write_a(0x27, 0x02);
  test_z80::run_frames(10);
  EXPECT_EQ(test_z80::irq_raises, 0);
  EXPECT_EQ(ym2610_read(0, 0), 0);
  EXPECT_NE(ym2610_timer_ids[1], 0u);
}

TEST_F(TimerTest, ShortDelayEndsTheRunningSlice) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  sched_slice_cycles = 100000;
  write_a(0x24, 0xFF);
  write_a(0x25, 0x03);  // 18 us: about 75 Z80 cycles
  write_a(0x27, 0x01);
  EXPECT_EQ(test_z80::release_calls, 1);
  EXPECT_EQ(sched_timer_pending, 1u);
  sched_slice_cycles = 10;
  sched_timer_pending = 0;
  write_a(0x26, 0x00);
  write_a(0x27, 0x03);
  EXPECT_EQ(test_z80::release_calls, 1);
  EXPECT_EQ(sched_timer_pending, 0u);
  sched_slice_cycles = 0;
}

TEST_F(TimerTest, FlagsClearAndReleaseTheLineOnlyWhenNoEnabledFlagIsLeft) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  write_a(0x24, 0xFF);
  write_a(0x25, 0x03);
  write_a(0x26, 0xFF);
  write_a(0x27, 0x0F);  // both running, both enabled
  test_z80::run_frames(1);
  EXPECT_EQ(ym2610_read(0, 0), 0x03);
  EXPECT_EQ(test_z80::irq_level, 1);
  write_a(0x27, 0x1F);  // clear A only: B is still set
  EXPECT_EQ(ym2610_read(0, 0) & 0x02, 0x02);
  EXPECT_EQ(test_z80::irq_level, 1);
  write_a(0x27, 0x0F & ~0x03);  // stop both timers
  write_a(0x27, 0x30);          // clear both flags
  EXPECT_EQ(ym2610_read(0, 0), 0);
  EXPECT_EQ(test_z80::irq_level, 0);
}

TEST_F(TimerTest, DataReadsBySelectedAddress) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  struct Case {
    int address, expected;
  };
  for (const Case c : {Case{0xFF, 1}, Case{0x10, 0}, Case{0x27, 0}, Case{0xFE, 0}}) {
    ym2610_write(0, 0, c.address);
    EXPECT_EQ(ym2610_read(0, 1), c.expected) << std::hex << c.address;
  }
  EXPECT_EQ(ym2610_read(0, 3), 0);
}

// A data-A write below 0x10 (the SSG) never asks for a catch-up; every other register write does.
TEST_F(TimerTest, CatchUpBeforeAllButSsgWrites) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  struct Case {
    int port_pair;  // 0 = A, 1 = B
    int address;
    bool catch_up;
  };
  for (const Case c : {Case{0, 0x00, false}, Case{0, 0x0F, false}, Case{0, 0x10, true}, Case{0, 0x27, true},
                       Case{0, 0x40, true}, Case{1, 0x00, true}, Case{1, 0x40, true}}) {
    const int before = test_z80::catch_up_calls;
    ym2610_write(0, c.port_pair * 2, c.address);
    ym2610_write(0, c.port_pair * 2 + 1, 0);
    EXPECT_EQ(test_z80::catch_up_calls - before, c.catch_up ? 1 : 0)
        << c.port_pair << " " << std::hex << c.address;
  }
}

TEST_F(TimerTest, EntryPointsWithoutAChipAreHarmless) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);  // a 16-bit chip, then gone: silence is rendered in its format
  ym2610_shutdown();
  ym2610_write_address_a(0, 0x27);
  ym2610_write_data_a(0, 0x3F);
  ym2610_write_address_b(0, 0x00);
  ym2610_write_data_b(0, 0x3F);
  EXPECT_EQ(ym2610_read_status_a(), 0);
  EXPECT_EQ(ym2610_read_data_a(), 0);
  EXPECT_EQ(ym2610_read_status_b(), 0);
  ym2610_timer_expired(0);
  ym2610_timer_expired(0x80);
  std::vector<int16_t> buffer(100, 7);
  ym2610_update(0, buffer.data(), 50);
  EXPECT_EQ(buffer[0], 0);
  ym2610_shutdown();
}

TEST_F(TimerTest, SecondInitIsRefusedAndKeepsTheChip) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  Ym2610State* chip = ym2610_chip;
  EXPECT_EQ(ym2610_init(8000000, 22050, 16, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(ym2610_chip, chip);
}

}  // namespace
