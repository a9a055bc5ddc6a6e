// A started chip with a choice of output format, sample ROMs made by the test,
// and helpers to write registers and render.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/sound_device.h"
#include "sound/ssg.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "sound/ym2610_internal.h"
#include "z80/sched.h"
#include "z80_standin_for_tests.h"

class ChipFixture : public ::testing::Test {
 protected:
  std::vector<uint8_t> rom_a = std::vector<uint8_t>(0x10000, 0x00);
  std::vector<uint8_t> rom_b = std::vector<uint8_t>(0x10000, 0x00);
  bool sixteen = true;
  bool stereo = false;
  // The sound option bits that start() sets; the recording bit is left as it is.
  static constexpr uint32_t kOptionBits = SOUND_FLAG_CHIP_PARTS | SOUND_FLAG_16BIT | SOUND_FLAG_STEREO |
                                          SOUND_FLAG_44KHZ | SOUND_FLAG_INTERPOLATION;

  void TearDown() override {
    ym2610_shutdown();
    stream_stop_all(0);
  }

  // Starts the chip directly (stream-independent) in the given format.
  void start(bool sixteen_bits, bool two_channels, uint32_t flags = SOUND_FLAG_CHIP_PARTS) {
    ym2610_shutdown();
    sixteen = sixteen_bits;
    stereo = two_channels;
    sound_sample_bits = sixteen ? 16 : 8;
    sound_stereo = stereo ? 1 : 0;
    sound_channels = stereo ? 2 : 1;
    sound_chip_rate = 22050;
    sound_flags = (sound_flags & ~kOptionBits) | flags | (sixteen ? SOUND_FLAG_16BIT : 0) |
                  (stereo ? SOUND_FLAG_STEREO : 0);
    test_z80::reset(4162560);
    ym2610_stream = -1;
    SoundChipInterface iface = ym2610_interface;
    iface.adpcm_a_rom = rom_a.data();
    iface.adpcm_a_size = static_cast<uint32_t>(rom_a.size());
    iface.adpcm_b_rom = rom_b.data();
    iface.adpcm_b_size = static_cast<uint32_t>(rom_b.size());
    ASSERT_EQ(ssg_start(&iface, "YM2610(SSG)"), 0);
    ASSERT_EQ(ym2610_init(iface.clock, 22050, sixteen ? 16 : 8, iface.adpcm_b_rom, iface.adpcm_a_rom,
                          iface.adpcm_b_size, iface.adpcm_a_size),
              0);
  }

  static void write_a(int reg, int value) {
    ym2610_write(0, 0, reg);
    ym2610_write(0, 1, value);
  }
  static void write_b(int reg, int value) {
    ym2610_write(0, 2, reg);
    ym2610_write(0, 3, value);
  }

  // Renders n sample frames; values are signed (8-bit samples made signed).
  std::vector<int> render(int n) {
    const int channels = stereo ? 2 : 1;
    std::vector<int> out(static_cast<size_t>(n) * channels);
    if (sixteen) {
      std::vector<int16_t> buffer(out.size());
      ym2610_update(0, buffer.data(), n);
      for (size_t i = 0; i < out.size(); ++i) out[i] = buffer[i];
    } else {
      std::vector<uint8_t> buffer(out.size());
      ym2610_update(0, buffer.data(), n);
      for (size_t i = 0; i < out.size(); ++i) out[i] = int(buffer[i]) - 128;
    }
    return out;
  }

  // One FM operator (S4 of channel 2, algorithm 7) at F-number, block and MUL.
  static void fm_single_operator(int fnum, int block, int mul, int total_level = 0, int pan = 0xC0) {
    write_a(0xB1, 0x07);  // channel 2: algorithm 7, no feedback
    write_a(0xB5, pan);
    write_a(0x3D, mul & 0xF);  // S4: detune 0, MUL
    write_a(0x4D, total_level);
    write_a(0x5D, 0x1F);  // fastest attack
    write_a(0x6D, 0x00);
    write_a(0x7D, 0x00);
    write_a(0x8D, 0x0F);  // SL 0, RR 15
    write_a(0xA5, (block << 3) | (fnum >> 8));
    write_a(0xA1, fnum & 0xFF);
    write_a(0x28, 0x80 | 0x01);  // key on S4 of channel 2
  }
};

// Frequency of a rendered tone from its rising zero crossings (linear interpolation).
inline double measure_frequency(const std::vector<int>& samples, int stride, double rate) {
  double mean = 0;
  for (size_t i = 0; i < samples.size(); i += stride) mean += samples[i];
  mean /= double(samples.size() / stride);
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = stride; i < samples.size(); i += stride) {
    const double a = samples[i - stride] - mean, b = samples[i] - mean;
    if (a < 0 && b >= 0) {
      const double t = double(i / stride - 1) + (-a) / (b - a);
      if (first < 0) first = t;
      else ++crossings;
      last = t;
    }
  }
  if (crossings == 0) return 0;
  return crossings / ((last - first) / rate);
}
