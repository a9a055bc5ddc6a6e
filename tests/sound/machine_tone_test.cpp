// The whole sound path on the real sound CPU: a Z80 program (assembled at build
// time) writes the chip's registers for an FM tone; frames are rendered by the
// time base's catch-up, handed to the headless audio device and recorded. The
// recording, read back by Python's wave module, holds a 440 Hz tone (F-number
// 1038, block 4) within 0.1%.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "command_output.h"
#include "platform/headless_platform.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

namespace {

TEST(MachineTone, Z80ProgramPlays440HzIntoTheRecording) {
  HeadlessPlatform host;
  platform_install(&host);
  std::vector<uint8_t> image(0x40000, 0);
  FILE* f = std::fopen(FM_TONE_PROGRAM, "rb");
  ASSERT_NE(f, nullptr) << FM_TONE_PROGRAM;
  ASSERT_GT(std::fread(image.data(), 1, 0x100, f), 0u);
  std::fclose(f);
  // Channel 2, algorithm 7, only S4: MUL 1, TL 0, fastest attack; F-number 1038, block 4; key on.
  const uint8_t table[] = {4, 0xB1, 0x07, 4, 0x3D, 0x01, 4, 0x4D, 0x00, 4, 0x5D, 0x1F, 4, 0x8D, 0x0F,
                           4, 0xA5, 4 << 3 | 4, 4, 0xA1, 0x0E, 4, 0x28, 0x81, 0xFF};
  std::copy(std::begin(table), std::end(table), image.begin() + 0x100);

  sound_enabled = 1;
  sound_flags = 0x03 | 0x4;  // FM and ADPCM on; 16-bit mono asked, and the headless device takes it
  ASSERT_EQ(dsound_init(0, nullptr, 22050), 1);
  sched_set_clock(4162560);
  sched_reset_time();
  stream_reset_all(0);
  ASSERT_EQ(ym2610_start(&ym2610_interface), 0);
  soundcpu_game_start(image.data());

  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("kolvanta_machine_tone_" + std::to_string(getpid()) + ".wav");
  ASSERT_EQ(wav_start_recording(std::fopen(path.string().c_str(), "wb")), 1);
  for (int frame = 0; frame < 120; ++frame) {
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
  platform_install(nullptr);

  const std::string script =
      "import wave, struct\n"
      "w = wave.open('" + path.string() + "')\n"
      "n = w.getnframes(); rate = w.getframerate()\n"
      "s = struct.unpack('<%dh' % n, w.readframes(n))[rate // 10:]\n"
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

}  // namespace
