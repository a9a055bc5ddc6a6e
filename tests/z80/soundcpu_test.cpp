// The sound CPU link and the time base, against a recording fake chip.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fake_world.h"
#include "z80/neighbours.h"
#include "z80/soundcpu.h"

namespace {

class Link : public testing::Test {
 protected:
  void SetUp() override {
    fake_world_reset();
    image.assign(kZ80ImageSize, 0);         // a NOP stream
    z80_run_state.remaining_cycles = -777;  // left by an earlier game: must not leak
    soundcpu_game_start(image.data());
    sched_set_clock(4162560);
    sched_reset_time();
    sound_command = sound_command_pending = sound_reply = sound_command_last = 0;
  }
  void poke(uint32_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) image[at++] = b;
  }
  std::vector<uint8_t> image;
};

std::vector<int32_t> fired_at;
void record_event(uint32_t parameter) { fired_at.push_back(sched_frame_cycles + int32_t(parameter) * 0); }

}  // namespace

TEST_F(Link, GameStartClearsCountersAndSetsTheMachineUp) {
  EXPECT_EQ(z80_run_state.remaining_cycles, 0);
  EXPECT_EQ(z80_run_state.target_cycles, 0);
  EXPECT_EQ(sound_nmi_enabled, 1u);
  EXPECT_EQ(z80_context.base, image.data());
  EXPECT_EQ(z80_context.port_read_list, z80_port_read_list);
  EXPECT_EQ(z80_bank_index[0x8000], 4);
  EXPECT_EQ(z80_bank_index[0xF7FF], 16);
  EXPECT_EQ(z80_bank_index[0xF800], 0);
  EXPECT_EQ(z80_cycles_per_frame, 69376u);
}

TEST_F(Link, CommandWriteCatchesUpThenTakesTheNmi) {
  current_scanline = 99;
  EXPECT_EQ(soundcpu_command_write(0x85, 300), 200);
  EXPECT_EQ(sched_frame_cycles, 27000 + 11);
  EXPECT_EQ(z80_context.pc, 0x66);
  EXPECT_EQ(sound_command, 0x85);
  EXPECT_EQ(sound_command_pending, 1);
  EXPECT_EQ(sound_reply, 0x05);
  EXPECT_EQ(z80_run_state.nmi_nesting, 1u);
  // Already past the 68000's position: no further catch-up.
  EXPECT_EQ(soundcpu_command_write(0x01, 813), 200);
  EXPECT_EQ(sched_frame_cycles, 27000 + 22);
}

TEST_F(Link, CatchUpTargetIsSignedAndHeldInsideTheFrame) {
  current_scanline = 0;
  soundcpu_command_write(0x10, 200000);  // a recovery slice far longer than the line
  EXPECT_EQ(sched_frame_cycles, 11);
  current_scanline = 255;
  soundcpu_command_write(0x11, -100000);  // overrun: at most the frame (plus the last NOP's overshoot)
  EXPECT_GE(sched_frame_cycles, int32_t(z80_cycles_per_frame) + 11);
  EXPECT_LT(sched_frame_cycles, int32_t(z80_cycles_per_frame) + 11 + 4);
}

TEST_F(Link, SoundOffOnlyLatchesTheReply) {
  sound_enabled = 0;
  EXPECT_EQ(soundcpu_command_write(0x9A, 0), 200);
  EXPECT_EQ(sound_reply, 0x9A);
  EXPECT_EQ(sound_command_last, 0x9A);
  EXPECT_EQ(sound_command_pending, 0);
  EXPECT_EQ(sound_command, 0);
  EXPECT_EQ(sched_frame_cycles, 0);
}

TEST_F(Link, NmiDisabledKeepsTheOldCommand) {
  poke(0x0000, {0xD3, 0x18, 0x76});  // OUT (0x18),A; HALT
  soundcpu_run_until(100, 0);
  EXPECT_EQ(sound_nmi_enabled, 0u);
  sound_command = 0x42;
  current_scanline = 10;
  soundcpu_command_write(0xC3, 0);
  EXPECT_EQ(z80_context.pc, 3);  // no NMI
  EXPECT_EQ(sound_command, 0x42);
  EXPECT_EQ(sound_command_pending, 1);
  EXPECT_EQ(sound_reply, 0x43);
  // The Z80 reading port 0 gets the old command; the reply becomes the new full byte.
  z80_context.halted = 0;
  poke(0x0003, {0xDB, 0x00, 0xD3, 0x0C, 0xDB, 0x00, 0x76});  // IN A,(0); OUT (0x0C),A; IN A,(0); HALT
  sched_frame_cycles = 0;
  soundcpu_run_until(1000, 0);
  EXPECT_EQ(z80_context.af >> 8, 0x42);
  EXPECT_EQ(sound_reply, 0xC3);  // reloaded from the last command although the Z80 wrote 0x42
  EXPECT_EQ(sound_command_pending, 0);
}

TEST_F(Link, BankPortsSelectWindows) {
  // IN A,(0x08) with A = 0x85: bank 5 of the 2 KB window; IN A,(0x0B) with A = 0x13: bank 3 of 16 KB.
  poke(0x0000, {0x3E, 0x85, 0xDB, 0x08, 0x3A, 0x00, 0xF0, 0x47, 0x3E, 0x13, 0xDB, 0x0B, 0x3A, 0x00, 0x80,
                0x4F, 0x76});
  image[0x2800] = 0xA1;
  image[0xC000] = 0xB2;
  soundcpu_run_until(1000, 0);
  EXPECT_EQ(z80_bank_offsets[4], 5 * 0x800 - 0xF000);
  EXPECT_EQ(z80_bank_offsets[1], 3 * 0x4000 - 0x8000);
  EXPECT_EQ(z80_context.bc, 0xA1B2);
}

TEST_F(Link, BankNumbersAreMaskedToTheImage) {
  struct Case {
    uint8_t port, high;
    int entry;
    int32_t offset;
  };
  const Case cases[] = {{0x08, 0xFF, 4, 0x7F * 0x800 - 0xF000},
                        {0x09, 0xFF, 3, 0x3F * 0x1000 - 0xE000},
                        {0x0A, 0xFF, 2, 0x1F * 0x2000 - 0xC000},
                        {0x0B, 0xFF, 1, 0x0F * 0x4000 - 0x8000}};
  for (const auto& c : cases) {
    EXPECT_EQ(soundcpu_port_read(uint32_t(c.high << 8 | c.port), nullptr), 0u);
    EXPECT_EQ(z80_bank_offsets[c.entry], c.offset);
  }
}

// A saved state may hold exactly the offsets the bank ports can select (and 0 for the unbanked
// and unused entries); anything else, such as a value near 2^31, is refused.
TEST_F(Link, SavedBankOffsetsAreTheOnesThePortsSelect) {
  const uint8_t ports[5] = {0, 0x0B, 0x0A, 0x09, 0x08};  // by window
  for (int window = 1; window <= 4; ++window) {
    for (uint32_t high = 0; high < 256; ++high) {
      soundcpu_port_read(high << 8 | ports[window], nullptr);
      EXPECT_TRUE(z80_bank_offset_valid(window, z80_bank_offsets[window])) << window << " " << high;
    }
  }
  struct Case {
    int window;
    int32_t offset;
  };
  const Case refused[] = {{0, 0x4000},
                          {5, 0x800},
                          {7, -1},
                          {1, 0x7FFFFFF0},
                          {1, -0x8000 - 0x4000},
                          {1, 0x40000 - 0x8000},
                          {2, 1},
                          {4, 0x800 * 128 - 0xF000},
                          {3, int32_t(0x80000000u)}};
  for (const Case& c : refused)
    EXPECT_FALSE(z80_bank_offset_valid(c.window, c.offset)) << c.window << " " << c.offset;
  Z80Context context{};
  Z80RunState run{};
  int32_t offsets[8] = {};
  EXPECT_TRUE(z80_saved_state_valid(context, run, offsets, 69376));
  run.fetch_page_offset = 3 * 0x800 - 0xF000;  // the 2 KB window's bank 3
  EXPECT_TRUE(z80_saved_state_valid(context, run, offsets, 69376));
  run.fetch_page_offset = 0x7FFFFFF0;
  EXPECT_FALSE(z80_saved_state_valid(context, run, offsets, 69376));
  run = {};
  run.target_cycles = 0x7FFFFFFF;
  run.remaining_cycles = int32_t(0x80000000u);
  EXPECT_FALSE(z80_saved_state_valid(context, run, offsets, 69376));
  run = {};
  context.interrupt_mode = 3;
  EXPECT_FALSE(z80_saved_state_valid(context, run, offsets, 69376));
}

TEST_F(Link, ChipPortsAndOtherPorts) {
  EXPECT_EQ(soundcpu_port_read(0x1204, nullptr), 0x11u);
  EXPECT_EQ(soundcpu_port_read(0x0005, nullptr), 0x22u);
  EXPECT_EQ(soundcpu_port_read(0x0006, nullptr), 0x33u);
  EXPECT_EQ(soundcpu_port_read(0x5507, nullptr), 0x07u);
  EXPECT_EQ(soundcpu_port_read(0x55F3, nullptr), 0xF3u);
  soundcpu_port_write(0x3404, 0x1AB, nullptr);
  soundcpu_port_write(0x0005, 0x02, nullptr);
  soundcpu_port_write(0x0006, 0x03, nullptr);
  soundcpu_port_write(0x0007, 0x04, nullptr);
  soundcpu_port_write(0x0009, 0x05, nullptr);
  ASSERT_EQ(fake.chip_calls.size(), 7u);
  EXPECT_EQ(fake.chip_calls[3].name, "address_a");
  EXPECT_EQ(fake.chip_calls[3].value, 0xAB);
  EXPECT_EQ(fake.chip_calls[6].name, "data_b");
  soundcpu_port_write(0x000C, 0x77, nullptr);
  EXPECT_EQ(sound_reply, 0x77);
  soundcpu_port_write(0x0018, 0, nullptr);
  EXPECT_EQ(sound_nmi_enabled, 0u);
  soundcpu_port_write(0x0008, 0, nullptr);
  EXPECT_EQ(sound_nmi_enabled, 1u);
}

TEST_F(Link, SliceEndsAtTheQueuedEvent) {
  fired_at.clear();
  sched_timer_add(5000, 0, record_event);
  soundcpu_run_until(int32_t(z80_cycles_per_frame), 0);
  ASSERT_EQ(fired_at.size(), 1u);
  EXPECT_EQ(fired_at[0], 5000);
  EXPECT_EQ(sched_timer_count, 0u);
  EXPECT_EQ(sched_frame_cycles, 69376);
}

TEST_F(Link, OneEventPerSlice) {
  fired_at.clear();
  sched_timer_add(1000, 0, record_event);
  sched_timer_add(1000, 0, record_event);
  soundcpu_run_until(2000, 0);
  ASSERT_EQ(fired_at.size(), 2u);
  EXPECT_EQ(fired_at[0], 1000);
  EXPECT_EQ(fired_at[1], 1004);  // a slice of 0 still runs one instruction
}

namespace {
void add_earlier_event(uint32_t) { sched_timer_add(sched_frame_cycles + 50.0, 7, record_event); }
}  // namespace

TEST_F(Link, HeadEventIsCopiedBeforeItsCallback) {
  fired_at.clear();
  sched_timer_add(100, 0, add_earlier_event);
  sched_timer_add(400, 0, record_event);
  soundcpu_run_until(120, 0);
  // The callback queued an event at 150, ahead of the one at 400; the event that ran is the one
  // removed.
  ASSERT_EQ(sched_timer_count, 2u);
  EXPECT_EQ(sched_timer_queue[0].expiry, 150);
  EXPECT_EQ(sched_timer_queue[1].expiry, 400);
}

TEST_F(Link, EiWithTheLineUpAdds13AndTakesTheInterrupt) {
  poke(0x0000, {0xFB, 0x00, 0x00});  // EI; NOP
  poke(0x0038, {0x76});
  z80_set_irq_line(1);  // refused while IFF1 is 0
  soundcpu_run_until(21, 0);
  EXPECT_EQ(sched_frame_cycles, 4 + 4 + 13);
  EXPECT_EQ(z80_context.pc, 0x38);
  EXPECT_EQ(image[0xFFFE], 0x02);  // return address after the NOP
  EXPECT_EQ(z80_irq_accepted, 1u);
}

TEST_F(Link, ATimerStartedInsideASliceEndsItAndFallsDueOnTime) {
  fired_at.clear();
  poke(0x0000, {0xD3, 0x05});  // OUT (5),A: a chip register write starting a 100-cycle timer
  fake.on_chip_write = [](const std::string& name, int) {
    if (name != "data_a") return;
    double delay = 100;
    sched_timer_add(z80_get_elapsed_cycles(0) + sched_frame_cycles + delay, 0, record_event);
    if (sched_slice_cycles > delay) {
      z80_release_timeslice();
      sched_timer_pending = 1;
    }
  };
  soundcpu_run_until(1000, 0);
  ASSERT_EQ(fired_at.size(), 1u);
  EXPECT_EQ(fired_at[0], 111);
  EXPECT_GE(sched_frame_cycles, 1000);
  EXPECT_LT(sched_frame_cycles, 1004);
  EXPECT_EQ(sched_timer_pending, 0u);
}

TEST_F(Link, UndefinedOpcodeSwitchesSoundOff) {
  poke(0x0000, {0x00, 0xDD, 0x00});
  sched_timer_add(70000, 0, record_event);
  soundcpu_run_until(int32_t(z80_cycles_per_frame), 1);
  EXPECT_EQ(sound_enabled, 0u);
  EXPECT_EQ(fake.message, std::string("Disabling sound due to a Z80 Error! Addr 0x").substr(0, 43));
  EXPECT_LE(fake.message.size(), 43u);
  EXPECT_EQ(fake.message_frames, 100u);
  EXPECT_EQ(z80_context.pc, 1);
  // The loop stopped, but the queue was still rebased and the time base advanced.
  EXPECT_EQ(sched_timer_queue[0].expiry, 70000 - 69376);
  EXPECT_EQ(sched_second_cycles, 69376);
}

TEST_F(Link, FrameEndRebasesTheQueue) {
  fired_at.clear();
  sched_timer_add(70000, 0, record_event);
  sched_frame_cycles = 69376 - 3;  // the next NOP overshoots the frame by 1
  soundcpu_run_until(int32_t(z80_cycles_per_frame), 1);
  sched_frame_cycles -= int32_t(z80_cycles_per_frame);
  EXPECT_EQ(sched_frame_cycles, 1);
  EXPECT_EQ(sched_timer_queue[0].expiry, 624);
  EXPECT_TRUE(fired_at.empty());
  soundcpu_run_until(1000, 0);
  ASSERT_EQ(fired_at.size(), 1u);
  EXPECT_GE(fired_at[0], 624);  // a slice of 623 cycles of NOPs
  EXPECT_LT(fired_at[0], 624 + 4);
}

TEST_F(Link, HaltedCpuLetsSlicesPassAndEventsWakeIt) {
  poke(0x0000, {0xFB, 0x76});  // EI; HALT
  poke(0x0038, {0x76});
  fired_at.clear();
  sched_timer_add(3000, 0, [](uint32_t) { z80_set_irq_line(1); });
  soundcpu_run_until(int32_t(z80_cycles_per_frame), 0);
  EXPECT_EQ(sched_frame_cycles, 69376);
  EXPECT_EQ(z80_context.pc, 0x39);
  EXPECT_EQ(image[0xFFFE], 0x02);
}

TEST_F(Link, DeliveredCommand) {
  soundcpu_deliver_command(0x1F3);
  EXPECT_EQ(sound_command, 0xF3);
  EXPECT_EQ(sched_frame_cycles, 11);
  EXPECT_EQ(z80_context.pc, 0x66);
  sound_nmi_enabled = 0;
  soundcpu_deliver_command(0x01);
  EXPECT_EQ(sound_command, 0xF3);
}

// ---- time base and queue ------------------------------------------------------------------------

TEST_F(Link, QueueOrderIdsAndLimits) {
  EXPECT_EQ(sched_timer_add(500, 1, record_event), 1u);
  EXPECT_EQ(sched_timer_add(300, 2, record_event), 2u);
  EXPECT_EQ(sched_timer_add(300, 3, record_event), 3u);
  EXPECT_EQ(sched_timer_add(299.7, 4, record_event), 4u);
  const uint32_t order[] = {4, 2, 3, 1};
  const int32_t expiry[] = {299, 300, 300, 500};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(sched_timer_queue[k].id, order[k]);
    EXPECT_EQ(sched_timer_queue[k].expiry, expiry[k]);
  }
  sched_timer_remove(99);
  EXPECT_EQ(sched_timer_count, 4u);
  sched_timer_remove(2);
  EXPECT_EQ(sched_timer_count, 3u);
  EXPECT_EQ(sched_timer_queue[1].id, 3u);
  sched_reset_time();
  for (int k = 0; k < 32; ++k) sched_timer_add(k, 0, record_event);
  // A full queue takes nothing and says so with id 0, which no event has.
  EXPECT_EQ(sched_timer_add(1, 0, record_event), 0u);
  EXPECT_EQ(sched_timer_count, 32u);
  EXPECT_EQ(sched_last_timer_id, 32u);
  EXPECT_EQ(sched_timer_add(1e300, 0, record_event), 0u);  // out of range: refused without harm
  sched_timer_remove(5);
  EXPECT_EQ(sched_timer_add(1, 0, record_event), 33u);
}

TEST_F(Link, IdsPassOverZeroWhenTheyWrap) {
  sched_last_timer_id = 0xFFFFFFFEu;
  EXPECT_EQ(sched_timer_add(10, 0, record_event), 0xFFFFFFFFu);
  EXPECT_EQ(sched_timer_add(20, 0, record_event), 1u);
  EXPECT_EQ(sched_timer_count, 2u);
}

namespace {
uint32_t requeued_id = 0;
void requeue(uint32_t) { requeued_id = sched_timer_add(sched_frame_cycles + 1000.0, 0, record_event); }
}  // namespace

// A timer re-arms itself from its event's callback: on a full queue its own event has left
// already, so the next one always finds room.
TEST_F(Link, AFiredEventLeavesTheQueueBeforeItsCallback) {
  fired_at.clear();
  requeued_id = 0;
  sched_timer_add(100, 0, requeue);
  for (int k = 1; k < 32; ++k) sched_timer_add(60000, 0, record_event);
  ASSERT_EQ(sched_timer_count, 32u);
  soundcpu_run_until(200, 0);
  EXPECT_EQ(requeued_id, 33u);
  ASSERT_EQ(sched_timer_count, 32u);
  EXPECT_EQ(sched_timer_queue[0].id, 33u);
  EXPECT_GE(sched_timer_queue[0].expiry, 1100);
  EXPECT_TRUE(
      std::none_of(sched_timer_queue, sched_timer_queue + 32, [](const TimerEvent& e) { return e.id == 1; }));
  soundcpu_run_until(1200, 0);
  EXPECT_EQ(fired_at.size(), 1u);
}

TEST_F(Link, OutOfRangeExpiryIsHeldAtTheEnd) {
  sched_timer_add(1e12, 0, record_event);
  sched_timer_add(-1e12, 0, record_event);
  EXPECT_EQ(sched_timer_queue[0].expiry, INT32_MIN);
  EXPECT_EQ(sched_timer_queue[1].expiry, INT32_MAX);
}

TEST_F(Link, SecondsOf60And61Frames) {
  struct Case {
    uint32_t clock;
    int frames;
  };
  for (Case c : {Case{4162560, 60}, Case{4096000, 61}, Case{5760000, 60}}) {
    sched_set_clock(c.clock);
    sched_reset_time();
    for (int k = 1; k < c.frames; ++k) sched_end_frame();
    EXPECT_EQ(sched_seconds, 0) << c.clock;
    sched_end_frame();
    EXPECT_EQ(sched_seconds, 1) << c.clock;
    EXPECT_EQ(sched_second_cycles, 0) << c.clock;
  }
}

TEST_F(Link, NowIncludesTheRunningExec) {
  static double seen;
  poke(0x0000, {0x00, 0x00, 0xD3, 0x05});
  fake.on_chip_write = [](const std::string&, int) { seen = sched_now_seconds(); };
  sched_second_cycles = 69376;
  sched_seconds = 2;
  soundcpu_run_until(100, 0);
  EXPECT_DOUBLE_EQ(seen, 2 + (4 + 4 + 11 + 69376) / 4162560.0);
}

TEST_F(Link, CatchUpRendersWhatIsDue) {
  struct Case {
    int32_t frame_cycles;
    uint32_t already;
    int32_t minimum;
    int expected;  // samples rendered, 0 for none
  };
  const Case cases[] = {
      {34688, 100, 0, 83},    {34688, 100, 100, 0}, {34688, 0, 100, 183}, {69376 - 4, 0, 0, 367},
      {69376 - 5, 0, 0, 366}, {0, 0, 0, 0},         {34688, 200, 0, 0},
  };
  for (const auto& c : cases) {
    fake.rendered.clear();
    sched_frame_cycles = c.frame_cycles;
    stream_rendered_samples = c.already;
    sched_sound_catch_up(c.minimum, 0);
    if (c.expected == 0) {
      EXPECT_TRUE(fake.rendered.empty()) << c.frame_cycles << " " << c.already;
    } else {
      ASSERT_EQ(fake.rendered.size(), 1u);
      EXPECT_EQ(fake.rendered[0], c.expected) << c.frame_cycles << " " << c.already;
    }
  }
}

TEST_F(Link, SamplesOfAFrameSumToTheFrameCount) {
  for (int frame = 0; frame < 5; ++frame) {
    fake.rendered.clear();
    for (int32_t at : {9000, 20000, 20001, 45000, 69000}) {
      sched_frame_cycles = at;
      sched_sound_catch_up(100, 0);
    }
    sched_frame_cycles = 69376;
    uint32_t segment = stream_gen_segment;
    sched_sound_catch_up(0, 1);
    int sum = 0;
    for (int n : fake.rendered) sum += n;
    EXPECT_EQ(sum, 367);
    EXPECT_GE(fake.rendered.size(), 2u);
    EXPECT_EQ(stream_rendered_samples, 0u);
    EXPECT_EQ(stream_gen_segment, (segment + 1) % 4);
    sched_end_frame();
  }
}

TEST_F(Link, CatchUpWithoutAStreamRendersNothing) {
  stream_slots[0].sample_buffer = nullptr;
  sched_frame_cycles = 69376;
  sched_sound_catch_up(0, 1);
  EXPECT_TRUE(fake.rendered.empty());
}

TEST_F(Link, TimerRecordLayout) {
  TimerEvent e{0x01020304, -2, 0x80, record_event};
  uint8_t out[16];
  LeWriter w(out, sizeof out);
  sched_walk_event(w, e);
  ASSERT_EQ(w.position(), kTimerEventSize);
  const uint8_t expected[16] = {4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(out, expected, 16));
  out[12] = 0x55;  // a callback in the file is never taken
  TimerEvent back{0, 0, 0, soundcpu_deliver_command};
  LeReader r(out, sizeof out);
  sched_walk_event(r, back);
  EXPECT_EQ(back.id, e.id);
  EXPECT_EQ(back.expiry, -2);
  EXPECT_EQ(back.parameter, 0x80u);
  EXPECT_EQ(back.callback, soundcpu_deliver_command);
}

// The saved queue: one kind byte per slot, empty slots stored as empty, and a kind that names
// no callback read back as none (which the check refuses).
TEST_F(Link, SavedQueueStoresEachCallbackAsItsKind) {
  sched_timer_add(500, 0x80, ym2610_timer_expired);
  sched_timer_add(700, 0x41, soundcpu_deliver_command);
  sched_timer_add(900, 0x00, ym2610_timer_expired);
  sched_timer_remove(sched_timer_queue[2].id);  // leaves a used record behind the count
  SchedState s = sched_capture();
  std::vector<uint8_t> bytes(kSchedStateSize);
  LeWriter w(bytes.data(), bytes.size());
  sched_walk_state(w, s);
  ASSERT_EQ(w.position(), kSchedStateSize);
  const size_t kinds = kSchedStateSize - kSchedQueueSize;
  EXPECT_EQ(bytes[kinds + 0], kEventChipTimer);
  EXPECT_EQ(bytes[kinds + 1], kEventCommand);
  for (uint32_t i = 2; i < kSchedQueueSize; ++i) EXPECT_EQ(bytes[kinds + i], kEventEmpty) << i;
  EXPECT_EQ(std::count(bytes.begin() + 24 + 2 * 16, bytes.begin() + kinds, 0), 30 * 16);

  SchedState back;
  LeReader r(bytes.data(), bytes.size());
  sched_walk_state(r, back);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(sched_state_valid(back));  // the running program never queues a delivery
  EXPECT_EQ(back.queue[0].callback, ym2610_timer_expired);
  EXPECT_EQ(back.queue[1].callback, soundcpu_deliver_command);
  EXPECT_EQ(back.queue[1].parameter, 0x41u);
  bytes[kinds + 1] = 7;
  LeReader unknown(bytes.data(), bytes.size());
  sched_walk_state(unknown, back);
  EXPECT_EQ(back.queue[1].callback, nullptr);
  EXPECT_FALSE(sched_state_valid(back));
}

// A saved queue loads only when the running program could have left it: the chip timers'
// events alone, each with an id handed out by the saved last id.
TEST_F(Link, SavedQueueMustBeOneTheProgramMakes) {
  sched_last_timer_id = 10;
  sched_timer_add(500, 0x80, ym2610_timer_expired);  // timer B, id 11
  sched_timer_add(900, 0x00, ym2610_timer_expired);  // timer A, id 12
  const SchedState saved = sched_capture();
  struct Case {
    const char* name;
    void (*change)(SchedState&);
    bool valid;
  };
  const Case cases[] = {
      {"as captured", [](SchedState&) {}, true},
      {"nothing queued", [](SchedState& s) { s.timer_count = 0; }, true},
      {"a command delivery behind the timers",
       [](SchedState& s) {
         s.queue[2] = {5, 1000, 0x41, soundcpu_deliver_command};
         s.timer_count = 3;
       },
       false},
      {"timer B's event made a command delivery",
       [](SchedState& s) { s.queue[0].callback = soundcpu_deliver_command; }, false},
      {"an event of no known kind", [](SchedState& s) { s.queue[1].callback = nullptr; }, false},
      {"a chip timer event of no timer", [](SchedState& s) { s.queue[1].parameter = 0x100; }, false},
      {"an event with id 0", [](SchedState& s) { s.queue[0].id = 0; }, false},
      {"an id not yet handed out", [](SchedState& s) { s.queue[1].id = 13; }, false},
      {"the last id before the queued ones", [](SchedState& s) { s.last_timer_id = 11; }, false},
      {"ids from before the counter wrapped",
       [](SchedState& s) {
         s.queue[0].id = 0xFFFFFFF0u;
         s.queue[1].id = 0xFFFFFFFFu;
         s.last_timer_id = 3;
       },
       true},
      // Ids 11 and 12 queued: the first lies exactly half the id range behind the last id, the
      // other one short of it; then both one short of it.
      {"an id half the id range behind the last", [](SchedState& s) { s.last_timer_id = 0x8000000Bu; },
       false},
      {"ids just inside half the id range", [](SchedState& s) { s.last_timer_id = 0x8000000Au; }, true},
  };
  for (const Case& c : cases) {
    SchedState changed = saved;
    c.change(changed);
    EXPECT_EQ(sched_state_valid(changed), c.valid) << c.name;
  }
}
