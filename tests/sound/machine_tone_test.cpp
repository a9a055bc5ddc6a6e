// The whole sound path on the real sound CPU: a Z80 program (assembled at build
// time) writes the chip's registers from a list; frames are rendered by the time
// base's catch-up, handed to the headless audio device and recorded, and the
// recording is read back by Python's wave module.
// - An FM tone (F-number 1038, block 4) is 440 Hz within 0.1%.
// - A loud ADPCM-A sample, encoded for the chip's 12-bit accumulator, reaches its
//   full peak and is never held flat at half scale.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "adpcm_a_reference.h"
#include "command_output.h"
#include "platform/headless_platform.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

namespace {

// Runs the register-list program with `table` (port, register, value entries, 0xFF at the end)
// for `frames` frames, 16-bit mono, with `adpcm_a_rom` as the chip's ADPCM-A ROM, recording
// into `path`.
void record_register_list(const std::vector<uint8_t>& table, int frames,
                          const std::vector<uint8_t>& adpcm_a_rom, const std::filesystem::path& path) {
  HeadlessPlatform host;
  platform_install(&host);
  std::vector<uint8_t> image(0x40000, 0);
  FILE* f = std::fopen(FM_TONE_PROGRAM, "rb");
  ASSERT_NE(f, nullptr) << FM_TONE_PROGRAM;
  ASSERT_GT(std::fread(image.data(), 1, 0x100, f), 0u);
  std::fclose(f);
  std::copy(table.begin(), table.end(), image.begin() + 0x100);

  const SoundChipInterface interface_before = ym2610_interface;
  if (!adpcm_a_rom.empty()) {
    ym2610_interface.adpcm_a_rom = adpcm_a_rom.data();
    ym2610_interface.adpcm_a_size = static_cast<uint32_t>(adpcm_a_rom.size());
  }
  sound_enabled = 1;
  sound_flags = SOUND_FLAG_CHIP_PARTS |
                SOUND_FLAG_16BIT;  // FM and ADPCM on; 16-bit mono asked, and the headless device takes it
  ASSERT_EQ(dsound_init(0, nullptr, 22050), 1);
  sched_set_clock(4162560);
  sched_reset_time();
  stream_reset_all(0);
  ASSERT_EQ(ym2610_start(&ym2610_interface), 0);
  soundcpu_game_start(image.data());

  ASSERT_EQ(wav_start_recording(std::fopen(path.string().c_str(), "wb")), 1);
  for (int frame = 0; frame < frames; ++frame) {
    soundcpu_run_until(int32_t(z80_cycles_per_frame), 1);
    sched_sound_catch_up(0, 1);
    sched_frame_cycles -= int32_t(z80_cycles_per_frame);
    if (stream_push_frame() == 1) stream_push_frame();
    host.advance_audio(367 * 2);
  }
  wav_fix_header();
  ym2610_stop();
  stream_stop_all(0);
  dsound_release();
  ym2610_interface = interface_before;
  platform_install(nullptr);
}

std::filesystem::path recording_path(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("kolvanta_" + name + "_" + std::to_string(getpid()) + ".wav");
}

TEST(MachineTone, Z80ProgramPlays440HzIntoTheRecording) {
  // Channel 2, algorithm 7, only S4: MUL 1, TL 0, fastest attack; F-number 1038, block 4; key on.
  const std::vector<uint8_t> table = {4, 0xB1, 0x07, 4, 0x3D, 0x01, 4,   0x4D, 0x00,
                                      4, 0x5D, 0x1F, 4, 0x8D, 0x0F, 4,   0xA5, 4 << 3 | 4,
                                      4, 0xA1, 0x0E, 4, 0x28, 0x81, 0xFF};
  const std::filesystem::path path = recording_path("machine_tone");
  ASSERT_NO_FATAL_FAILURE(record_register_list(table, 120, {}, path));

  const std::string script =
      "import wave, struct\n"
      "w = wave.open('" +
      path.string() +
      "')\n"
      "n = w.getnframes(); rate = w.getframerate()\n"
      "s = struct.unpack('<%dh' % n, w.readframes(n))\n"
      "mean = sum(s) / len(s)\n"
      "t = [i + (mean - s[i]) / (s[i + 1] - s[i]) for i in range(len(s) - 1) if s[i] < mean <= s[i + 1]]\n"
      "print(rate, w.getsampwidth(), w.getnchannels(), '%.3f' % ((len(t) - 1) / ((t[-1] - t[0]) / rate)))\n";
  const std::string out = run("python3 -c \"" + script + "\"");
  double frequency = 0;
  int rate = 0, width = 0, channels = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %lf", &rate, &width, &channels, &frequency), 4) << out;
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(channels, 1);
  const double expected = 1038 * 8 * (8000000.0 / 144.0) / 1048576.0;
  EXPECT_NEAR(frequency, expected, expected * 0.001);
  std::filesystem::remove(path);
}

// A 220 Hz sine at 1900 of the accumulator's 2047, encoded nibble by nibble for the chip
// (4,094 nibbles: units 0 to 7, whose last byte is not played), on ADPCM-A channel 1 at full
// volume. Every nibble moves the accumulator by at least 2 unless it is clamped, and a nibble
// sounds for one or two output samples, so no run of equal samples is longer than 2; a
// decoder clamping at half scale would hold 1023 or -1024 for runs of 20 nibbles and more.
TEST(MachineTone, LoudAdpcmASampleReachesItsPeakWithoutFlatRuns) {
  namespace ref = adpcm_a_reference;
  constexpr size_t kNibbles = 4094;
  std::vector<int> targets(kNibbles);
  for (size_t k = 0; k < kNibbles; ++k)
    targets[k] = int(std::lround(1900 * std::sin(2 * std::numbers::pi * 220 * double(k) / 18517)));
  std::vector<uint8_t> rom(0x10000, 0);
  const std::vector<uint8_t> sample = ref::encode(targets);
  std::copy(sample.begin(), sample.end(), rom.begin());
  ref::Decoder decoder;
  int highest = 0, lowest = 0;
  for (size_t k = 0; k < kNibbles; ++k) {
    const int accumulator = decoder.decode(ref::nibble_at(rom, k));
    highest = std::max(highest, accumulator);
    lowest = std::min(lowest, accumulator);
  }
  ASSERT_GT(highest, 1023);
  ASSERT_LT(lowest, -1024);

  // Total level and channel 1 at full volume, start unit 0, end unit 7, key on.
  const std::vector<uint8_t> table = {6,    0x01, 0x3F, 6,    0x08, 0xDF, 6,    0x10, 0x00, 6,    0x18,
                                      0x00, 6,    0x20, 0x07, 6,    0x28, 0x00, 6,    0x00, 0x01, 0xFF};
  const std::filesystem::path path = recording_path("machine_adpcm_a");
  ASSERT_NO_FATAL_FAILURE(record_register_list(table, 30, rom, path));

  // The stretch from the first to the last sound: its peak, trough, longest run of equal
  // samples and length.
  const std::string script =
      "import wave, struct\n"
      "w = wave.open('" +
      path.string() +
      "')\n"
      "n = w.getnframes()\n"
      "s = struct.unpack('<%dh' % n, w.readframes(n))\n"
      "heard = [i for i in range(n) if s[i] != 0]\n"
      "s = s[heard[0]:heard[-1] + 1]\n"
      "run = longest = 1\n"
      "for i in range(1, len(s)):\n"
      "    run = run + 1 if s[i] == s[i - 1] else 1\n"
      "    longest = max(longest, run)\n"
      "print(max(s), min(s), longest, len(s))\n";
  const std::string out = run("python3 -c \"" + script + "\"");
  int peak = 0, trough = 0, longest = 0, length = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %d %d %d", &peak, &trough, &longest, &length), 4) << out;
  EXPECT_EQ(peak, ref::full_volume_sample(highest));
  EXPECT_EQ(trough, ref::full_volume_sample(lowest));
  EXPECT_LE(longest, 2);
  // All of it is heard, once: 4,094 nibbles at 55,034 / 65,536 of a nibble per sample (the
  // first nibble sounds from the key-on's sample, the last one for a sample or two).
  EXPECT_GE(length, int(kNibbles * 65536 / 55034));
  EXPECT_LE(length, int(kNibbles * 65536 / 55034) + 2);
  std::filesystem::remove(path);
}

}  // namespace
