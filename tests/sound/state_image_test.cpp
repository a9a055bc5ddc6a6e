// The chip's part of a saved state: size and offsets of the stored forms, a save
// and load round trip that renders the same samples, the older layout, and
// refusal of short images.
#include <cstring>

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
  start(true, true, 0x03);
  program_voices();
  render(100);
  std::vector<uint8_t> image(kYm2610ImageSize + 16, 0xEE);
  ASSERT_EQ(ym2610_save_image(image.data()), kYm2610ImageSize);
  EXPECT_EQ(image[kYm2610ImageSize], 0xEE);
  EXPECT_EQ(image[0], 45);                                    // type
  EXPECT_EQ(image[2], 0);                                     // gap
  EXPECT_EQ(u32_at(image, 8), 8000000u);                      // clock
  EXPECT_EQ(u32_at(image, 16), 10319u);                       // frequency base
  EXPECT_EQ(u32_at(image, 1888 + 4 * 1038), ym2610_chip->fnum_table[1038]);
  EXPECT_EQ(image[10080 + 400 + 369], 7);                     // channel 2 algorithm
  EXPECT_EQ(image[13360 + 1], 0xBF);                          // end-flag mask
  EXPECT_EQ(u32_at(image, 13368 + 44), 2890u);                // SSG step
  EXPECT_EQ(image[13368 + 28 + 7], 0x36);                     // SSG enable register
  EXPECT_EQ(u32_at(image, 13368 + 120 + 31 * 4), 32767u);     // SSG volume table
  EXPECT_EQ(u32_at(image, 13616), ym2610_chip->adpcm_a_tl_base);
  EXPECT_EQ(image[13620], 3);                                 // ADPCM-A 1: both sides
  const uint8_t channel1[4] = {5, 6, 7, 4};                   // algorithm 0, both outputs
  EXPECT_EQ(std::memcmp(&image[13627], channel1, 4), 0);
  const uint8_t channel2[4] = {4, 4, 4, 4};                   // algorithm 7
  EXPECT_EQ(std::memcmp(&image[13631], channel2, 4), 0);
  // Channel 2, operator S1: detune row 0, attack from entry 62 (byte 248).
  EXPECT_EQ(u32_at(image, 13667 + 20 * 4 + 0), 0u);
  EXPECT_EQ(u32_at(image, 13667 + 20 * 4 + 4), 248u);
  EXPECT_EQ(u32_at(image, 13667 + 20 * 4 + 8), 0xFFFFFFFFu);  // decay rate 0: the zero-rate table
}

TEST_F(StateImageTest, RoundTripRendersTheSameSamples) {
  start(true, true, 0x03);
  program_voices();
  render(250);
  std::vector<uint8_t> image(kYm2610ImageSize);
  ASSERT_EQ(ym2610_save_image(image.data()), kYm2610ImageSize);
  const std::vector<int> expected = render(1500);

  start(true, true, 0x03);  // a fresh chip, as after loading the game again
  ASSERT_EQ(ym2610_load_image(image.data(), image.size(), 0), kYm2610ImageSize);
  EXPECT_EQ(render(1500), expected);
}

TEST_F(StateImageTest, OlderLayoutTakesChannelOneConnectionsOnly) {
  start(true, false, 0x03);
  write_a(0xB1, 0x05);  // channel 2: algorithm 5
  std::vector<uint8_t> image(kYm2610ImageSize);
  ym2610_save_image(image.data());
  // Make the older layout: drop the connection codes of channels 2-6 and set channel 1's.
  std::vector<uint8_t> older(image.begin(), image.begin() + 13631);
  older.insert(older.end(), image.begin() + 13651, image.end());
  ASSERT_EQ(older.size(), kYm2610ImageSizeOlder);
  older[13627] = 4;
  older[13628] = 9;  // above 7: none
  start(true, false, 0x03);
  ASSERT_EQ(ym2610_load_image(older.data(), older.size(), 1), kYm2610ImageSizeOlder);
  EXPECT_EQ(ym2610_chip->channels[0].target[0], 4u);
  EXPECT_EQ(ym2610_chip->channels[0].target[1], 0u);
  // Channel 2 keeps the live chip's wiring (algorithm 0 after the restart), though its block says 5.
  EXPECT_EQ(ym2610_chip->channels[1].algorithm, 5);
  EXPECT_EQ(ym2610_chip->channels[1].target[0], 5u);
}

TEST_F(StateImageTest, ShortImagesAndMissingChipAreRefused) {
  start(true, false, 0x03);
  std::vector<uint8_t> image(kYm2610ImageSize);
  ym2610_save_image(image.data());
  EXPECT_EQ(ym2610_load_image(image.data(), image.size() - 1, 0), 0u);
  EXPECT_EQ(ym2610_load_image(image.data(), kYm2610ImageSizeOlder - 1, 1), 0u);
  ym2610_shutdown();
  EXPECT_EQ(ym2610_save_image(image.data()), 0u);
  EXPECT_EQ(ym2610_load_image(image.data(), image.size(), 0), 0u);
}

}  // namespace
