// The chip's part of a saved state: size and offsets of the stored forms, a save
// and load round trip that renders the same samples, the older layout, and
// refusal of short images.
#include <cstring>
#include <functional>
#include <utility>

#include "chip_fixture.h"

namespace {

class StateImageTest : public ChipFixture {
 protected:
  void program_voices() {
    for (size_t i = 0; i < rom_a.size(); ++i) rom_a[i] = uint8_t(i * 13 + 7);
    fm_single_operator(1038, 4, 1, 4);
    write_a(0xB1, 0x07 | (5 << 3));
    write_a(0x31, 0x02);
    write_a(0x51, 0x1F);
    write_a(0x28, 0x91);
    write_a(0x07, 0x36);  // SSG tone A and noise A
    write_a(0x00, 100);
    write_a(0x06, 9);
    write_a(0x08, 0x10);
    write_a(0x0B, 60);
    write_a(0x0D, 0x0E);
    write_b(0x01, 0x3F);
    write_b(0x08, 0xDF);
    write_b(0x10, 0x01);
    write_b(0x20, 0x40);
    write_b(0x00, 0x01);
  }
};

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(StateImageTest, OffsetsOfTheStoredForms) {
  start(true, true, SOUND_FLAG_CHIP_PARTS);
  program_voices();
  render(100);
  std::vector<uint8_t> image(kYm2610ImageSize + 16, 0xEE);
  ASSERT_EQ(ym2610_save_image(image.data()), kYm2610ImageSize);
  EXPECT_EQ(image[kYm2610ImageSize], 0xEE);
  EXPECT_EQ(image[0], 45);                // type
  EXPECT_EQ(image[2], 0);                 // gap
  EXPECT_EQ(u32_at(image, 8), 8000000u);  // clock
  EXPECT_EQ(u32_at(image, 16), 10319u);   // frequency base
  EXPECT_EQ(u32_at(image, 1888 + 4 * 1038), ym2610_chip->fnum_table[1038]);
  EXPECT_EQ(image[10080 + 400 + 369], 7);                  // channel 2 algorithm
  EXPECT_EQ(image[13360 + 1], 0xBF);                       // end-flag mask
  EXPECT_EQ(u32_at(image, 13368 + 44), 2890u);             // SSG step
  EXPECT_EQ(image[13368 + 28 + 7], 0x36);                  // SSG enable register
  EXPECT_EQ(u32_at(image, 13368 + 120 + 31 * 4), 32767u);  // SSG volume table
  EXPECT_EQ(u32_at(image, 13616), ym2610_chip->adpcm_a_tl_base);
  EXPECT_EQ(image[13620], 3);                // ADPCM-A 1: both sides
  const uint8_t channel1[4] = {5, 6, 7, 4};  // algorithm 0, both outputs
  EXPECT_EQ(std::memcmp(&image[13627], channel1, 4), 0);
  const uint8_t channel2[4] = {4, 4, 4, 4};  // algorithm 7
  EXPECT_EQ(std::memcmp(&image[13631], channel2, 4), 0);
  // Channel 2, operator S1: detune row 0, attack from entry 62 (byte 248).
  EXPECT_EQ(u32_at(image, 13667 + 20 * 4 + 0), 0u);
  EXPECT_EQ(u32_at(image, 13667 + 20 * 4 + 4), 248u);
  EXPECT_EQ(u32_at(image, 13667 + 20 * 4 + 8), 0xFFFFFFFFu);  // decay rate 0: the zero-rate table
}

TEST_F(StateImageTest, RoundTripRendersTheSameSamples) {
  start(true, true, SOUND_FLAG_CHIP_PARTS);
  program_voices();
  render(250);
  std::vector<uint8_t> image(kYm2610ImageSize);
  ASSERT_EQ(ym2610_save_image(image.data()), kYm2610ImageSize);
  const std::vector<int> expected = render(1500);

  start(true, true, SOUND_FLAG_CHIP_PARTS);  // a fresh chip, as after loading the game again
  ASSERT_EQ(ym2610_load_image(image.data(), image.size(), 0), kYm2610ImageSize);
  EXPECT_EQ(render(1500), expected);
}

TEST_F(StateImageTest, OlderLayoutTakesChannelOneConnectionsOnly) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  write_a(0xB1, 0x05);  // channel 2: algorithm 5
  std::vector<uint8_t> image(kYm2610ImageSize);
  ym2610_save_image(image.data());
  // Make the older layout: drop the connection codes of channels 2-6 and set channel 1's.
  std::vector<uint8_t> older(image.begin(), image.begin() + 13631);
  older.insert(older.end(), image.begin() + 13651, image.end());
  ASSERT_EQ(older.size(), kYm2610ImageSizeOlder);
  older[13627] = 4;
  older[13628] = 9;  // above 7: none
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  ASSERT_EQ(ym2610_load_image(older.data(), older.size(), 1), kYm2610ImageSizeOlder);
  EXPECT_EQ(ym2610_chip->channels[0].target[0], 4u);
  EXPECT_EQ(ym2610_chip->channels[0].target[1], 0u);
  // Channel 2 keeps the live chip's wiring (algorithm 0 after the restart), though its block says 5.
  EXPECT_EQ(ym2610_chip->channels[1].algorithm, 5);
  EXPECT_EQ(ym2610_chip->channels[1].target[0], 5u);
}

// Every field that a file could set out of what the running chip can hold refuses the whole
// image, and the live chip stays as it was. Offsets are those of the stored forms.
TEST_F(StateImageTest, FieldsOutOfRangeRefuseTheImage) {
  constexpr size_t kOp = 10080 + 400 + 3 * 92;  // channel 2, operator S4 (register order 3)
  constexpr size_t kCh = 10080 + 400;           // channel 2
  constexpr size_t kAdpcmA = 12504;             // ADPCM-A channel 1
  constexpr size_t kAdpcmB = 12504 + 6 * 64;
  constexpr size_t kSsg = 13368;
  constexpr size_t kRefs = 13616;
  constexpr size_t kOpRefs = 13667 + 20 * 4 * 1 + 5 * 4 * 3;  // channel 2, operator 3's offsets
  const uint32_t nan_high = 0x7FF80000, one = 0x3FF00000;
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint32_t> words;  // written little-endian at `at`, 4 bytes each
    int width = 4;                // 1 writes the low byte of each word only
  };
  const Case cases[] = {
      {"type", 0, {44}, 1},
      {"clock", 8, {4000000}},
      {"frequency base", 16, {10320}},
      {"timer base NaN", 28, {nan_high}},
      {"timer base one second", 28, {one}},
      {"timer base zero", 24, {0, 0}},
      {"IRQ state 2", 33, {2}, 1},
      {"status with a flag no timer sets", 35, {0x04}, 1},
      {"mode past its register", 36, {0x100}},
      {"timer A value 1024", 40, {1024}},
      {"timer A count -1", 44, {0xFFFFFFFF}},
      {"timer B count 4097", 52, {4097}},
      {"attack step past its range", 1088 + 4 * 40, {0x10000000}},
      {"timer model 0", 1856, {0}, 1},
      {"channel 3 slot key code 32", 1879, {32}, 1},
      {"pan 4", kCh + 368, {4}, 1},
      {"algorithm 8", kCh + 369, {8}, 1},
      {"feedback shift 8", kCh + 370, {8}, 1},
      {"feedback output past the table", kCh + 372, {0x7FFFFFFF}},
      {"key code 32", kCh + 397, {32}, 1},
      {"total level -1", kOp + 8, {0xFFFFFFFF}},
      {"effective total level 4096", kOp + 12, {4096}},
      {"key-scale shift 4", kOp + 16, {4}, 1},
      {"sustain level below the decay start", kOp + 32, {0x0FFFFFFF}},
      {"key-scale index 32", kOp + 41, {32}, 1},
      {"envelope phase 5", kOp + 56, {5}, 1},
      {"envelope counter below the curve", kOp + 60, {uint32_t(-10161 * 65536)}},
      {"envelope counter past the curve", kOp + 60, {0x20000001}},
      {"envelope end past off", kOp + 64, {0x20000002}},
      {"envelope step past the tables", kOp + 68, {0x10000000}},
      {"decay step negative", kOp + 76, {0xFFFFFFFF}},
      {"detune row not a row", kOpRefs + 0, {129}},
      {"detune row past the table", kOpRefs + 0, {1024}},
      {"attack rate inside an entry", kOpRefs + 4, {6}},
      {"decay rate past the table", kOpRefs + 8, {94 * 4}},
      {"release rate of the zero table", kOpRefs + 16, {0xFFFFFFFF}},
      {"ADPCM-A playing 2", kAdpcmA + 0, {2}, 1},
      {"ADPCM-A end-flag bit", kAdpcmA + 1, {2}, 1},
      {"ADPCM-A end past the ROM", kAdpcmA + 20, {0x10000}},
      {"ADPCM-A level 32", kAdpcmA + 28, {32}},
      {"ADPCM-A volume 65536", kAdpcmA + 32, {65536}},
      {"ADPCM-A accumulator past 12 bits", kAdpcmA + 40, {2048}},
      {"ADPCM-A step index 769", kAdpcmA + 44, {769}},
      {"ADPCM-B step size 126", kAdpcmB + 44, {126}},
      {"ADPCM-B volume 4081", kAdpcmB + 32, {4081}},
      {"ADPCM-B slope past its limit", kAdpcmB + 60, {0x20000001}},
      {"ADPCM-A register 256", 13144 + 4 * 8, {256}},
      {"ADPCM ROM size", 12496, {0x20000}},
      {"SSG step", kSsg + 44, {2891}},
      {"SSG selected register 16", kSsg + 24, {16}},
      {"SSG register 1 above its nibble", kSsg + 28 + 1, {0x10}, 1},
      {"SSG tone period 0", kSsg + 48, {0}},
      {"SSG counter 0", kSsg + 68, {0}},
      {"SSG volume 32768", kSsg + 88, {32768}},
      {"SSG envelope position 32", kSsg + 111, {32}, 1},
      {"SSG attack 2", kSsg + 114, {2}, 1},
      {"SSG noise generator past 18 bits", kSsg + 116, {0x40000}},
      {"SSG volume table negative", kSsg + 120 + 4 * 5, {0xFFFFFFFF}},
      {"ADPCM-A level base past the last row", kRefs, {64 * 128}},
  };
  start(true, true, SOUND_FLAG_CHIP_PARTS);
  program_voices();
  render(300);
  std::vector<uint8_t> image(kYm2610ImageSize);
  ASSERT_EQ(ym2610_save_image(image.data()), kYm2610ImageSize);
  ASSERT_EQ(ym2610_load_image(image.data(), image.size(), 0), kYm2610ImageSize);  // the real one loads
  for (const Case& c : cases) {
    std::vector<uint8_t> damaged = image;
    for (size_t k = 0; k < c.words.size(); ++k) {
      for (int b = 0; b < c.width; ++b) damaged[c.at + 4 * k + size_t(b)] = uint8_t(c.words[k] >> (8 * b));
    }
    ASSERT_NE(damaged, image) << c.name;
    EXPECT_EQ(ym2610_load_image(damaged.data(), damaged.size(), 0), 0u) << c.name;
    std::vector<uint8_t> after(kYm2610ImageSize);
    ym2610_save_image(after.data());
    EXPECT_TRUE(after == image) << c.name << ": a refused image changed the chip";
  }
}

// The saved timer ids are checked against the saved chip and event queue: a running timer's id
// names the one queued event of that timer, a stopped timer holds 0 and has none. A state that
// breaks this would leave a timer that never fires again, or one that fires while stopped.
TEST_F(StateImageTest, SavedTimerIdsMustNameTheirTimersEvents) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  write_a(0x24, 0x80);
  write_a(0x26, 0xF0);
  write_a(0x27, 0x03);  // both timers run
  test_z80::run_frames(20);
  Ym2610Saved live;
  ASSERT_TRUE(ym2610_capture(live));
  SchedState queue;
  queue.timer_count = sched_timer_count;
  for (uint32_t i = 0; i < sched_timer_count; ++i) queue.queue[i] = sched_timer_queue[i];
  uint32_t ids[4];
  std::memcpy(ids, ym2610_timer_ids, sizeof ids);
  ASSERT_EQ(queue.timer_count, 2u);
  ASSERT_NE(ids[0], 0u);
  ASSERT_NE(ids[1], 0u);
  // The queued event of timer A (parameter 0) or B (0x80).
  const auto event_of = [](SchedState& q, uint32_t parameter) -> TimerEvent& {
    return q.queue[q.queue[0].parameter == parameter ? 0 : 1];
  };
  ASSERT_EQ(event_of(queue, 0).id, ids[0]);
  ASSERT_EQ(event_of(queue, 0x80).id, ids[1]);

  struct Case {
    const char* name;
    std::function<void(uint32_t (&)[4], Ym2610Saved&, SchedState&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"both timers running, as saved", [](auto&, auto&, auto&) {}, true},
      {"both stopped, nothing queued",
       [](uint32_t(&i)[4], Ym2610Saved& c, SchedState& q) {
         i[0] = i[1] = 0;
         c.chip.timer_a_count = c.chip.timer_b_count = 0;
         q.timer_count = 0;
       },
       true},
      {"timer A stopped, its event gone, timer B running",
       [&](uint32_t(&i)[4], Ym2610Saved& c, SchedState& q) {
         i[0] = 0;
         c.chip.timer_a_count = 0;
         q.queue[0] = event_of(q, 0x80);
         q.timer_count = 1;
       },
       true},
      {"timer A's id naming no queued event", [](uint32_t(&i)[4], auto&, auto&) { i[0] += 100; }, false},
      {"timer A's id naming timer B's event", [](uint32_t(&i)[4], auto&, auto&) { i[0] = i[1]; }, false},
      {"the two ids swapped", [](uint32_t(&i)[4], auto&, auto&) { std::swap(i[0], i[1]); }, false},
      {"running timer B holding id 0", [](uint32_t(&i)[4], auto&, auto&) { i[1] = 0; }, false},
      {"stopped timer A still holding its id and event",
       [](auto&, Ym2610Saved& c, auto&) { c.chip.timer_a_count = 0; }, false},
      {"stopped timer A holding id 0 but its event still queued",
       [](uint32_t(&i)[4], Ym2610Saved& c, auto&) {
         i[0] = 0;
         c.chip.timer_a_count = 0;
       },
       false},
      {"a second event of timer B",
       [&](auto&, auto&, SchedState& q) {
         q.queue[2] = event_of(q, 0x80);
         q.queue[2].id += 100;
         q.timer_count = 3;
       },
       false},
      {"timer B's event made timer A's",
       [&](auto&, auto&, SchedState& q) { event_of(q, 0x80).parameter = 0; }, false},
  };
  for (const Case& c : cases) {
    uint32_t changed_ids[4];
    std::memcpy(changed_ids, ids, sizeof ids);
    Ym2610Saved changed_chip = live;
    SchedState changed_queue = queue;
    c.change(changed_ids, changed_chip, changed_queue);
    EXPECT_EQ(ym2610_saved_timers_valid(changed_ids, changed_chip, changed_queue), c.valid) << c.name;
  }
}

TEST_F(StateImageTest, ShortImagesAndMissingChipAreRefused) {
  start(true, false, SOUND_FLAG_CHIP_PARTS);
  std::vector<uint8_t> image(kYm2610ImageSize);
  ym2610_save_image(image.data());
  EXPECT_EQ(ym2610_load_image(image.data(), image.size() - 1, 0), 0u);
  EXPECT_EQ(ym2610_load_image(image.data(), kYm2610ImageSizeOlder - 1, 1), 0u);
  ym2610_shutdown();
  EXPECT_EQ(ym2610_save_image(image.data()), 0u);
  EXPECT_EQ(ym2610_load_image(image.data(), image.size(), 0), 0u);
}

}  // namespace
