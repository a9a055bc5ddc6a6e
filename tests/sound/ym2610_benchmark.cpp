// ym2610_update for one frame (367 samples at 22,050 Hz) in the worst case: four
// FM channels in algorithm 7 with feedback, seven ADPCM voices, three SSG tones
// with noise and envelope.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/sound_device.h"
#include "sound/ssg.h"
#include "sound/ym2610.h"
#include "z80_standin_for_tests.h"

namespace {

// A single 1 MiB ROM filled with one byte serves as both the ADPCM-A and the ADPCM-B ROM, so every
// address the setup writes lies inside it.
std::vector<uint8_t> rom(1 << 20, 0x37);

// The address goes to port 0 and the data to port 1; write_b uses ports 2 and 3 in the same way.
void write_a(int r, int v) {
  ym2610_write(0, 0, r);
  ym2610_write(0, 1, v);
}
void write_b(int r, int v) {
  ym2610_write(0, 2, r);
  ym2610_write(0, 3, v);
}

void setup(bool sixteen, bool stereo) {
  // Any earlier chip is shut down first because ym2610_init refuses a second init, and the SSG is
  // started before the chip.
  ym2610_shutdown();
  sound_sample_bits = sixteen ? 16 : 8;
  sound_stereo = stereo;
  sound_channels = stereo ? 2 : 1;
  sound_chip_rate = 22050;
  sound_flags = SOUND_FLAG_CHIP_PARTS;
  test_z80::reset(4162560);
  SoundChipInterface iface = ym2610_interface;
  iface.adpcm_a_rom = iface.adpcm_b_rom = rom.data();
  iface.adpcm_a_size = iface.adpcm_b_size = uint32_t(rom.size());
  ssg_start(&iface, "YM2610(SSG)");
  ym2610_init(8000000, 22050, sixteen ? 16 : 8, rom.data(), rom.data(), uint32_t(rom.size()),
              uint32_t(rom.size()));
  // FM: channels 2, 3, 5, 6 in algorithm 7 with feedback, all four operators on.
  for (int port = 0; port < 2; ++port) {
    auto w = port ? write_b : write_a;
    // Port A starts at channel 1, so the loop sets three channels on port B and two on port A.
    for (int c = port ? 0 : 1; c < 3; ++c) {
      // 0x07 | (6 << 3) = 0x37: algorithm 7 in the low bits, feedback 6 above them.
      w(0xB0 + c, 0x07 | (6 << 3));
      w(0xB4 + c, 0xC0);
      for (int op = 0; op < 4; ++op) {
        w(0x30 + op * 4 + c, 0x01 + op);
        w(0x40 + op * 4 + c, 0x08);
        w(0x50 + op * 4 + c, 0x1F);
        w(0x60 + op * 4 + c, 0x05);
        w(0x70 + op * 4 + c, 0x02);
        w(0x80 + op * 4 + c, 0x24);
      }
      w(0xA4 + c, 4 << 3 | 2);
      w(0xA0 + c, 0x80 + c * 10);
      // Key-on always goes through port A: 0xF0 sets the four operator bits, and OR-ing in 4
      // selects the upper half for port B's channels.
      write_a(0x28, 0xF0 | c | (port ? 4 : 0));
    }
  }
  // SSG: three tones with noise and the envelope.
  write_a(0x00, 200);
  write_a(0x02, 150);
  write_a(0x04, 100);
  write_a(0x06, 7);
  write_a(0x07, 0x00);
  write_a(0x08, 0x10);
  write_a(0x09, 0x10);
  write_a(0x0A, 0x10);
  write_a(0x0B, 30);
  write_a(0x0D, 0x0E);
  // ADPCM-A: six long samples.
  write_b(0x01, 0x3F);
  for (int c = 0; c < 6; ++c) {
    write_b(0x08 + c, 0xDF);
    write_b(0x10 + c, 0);
    write_b(0x18 + c, 0);
    write_b(0x20 + c, 0xFF);
    write_b(0x28 + c, 0x0F);
  }
  // 0x3F starts all six ADPCM-A channels, one bit each; the timing loop writes it again to restart
  // them.
  write_b(0x00, 0x3F);
  // ADPCM-B: fast, looping.
  write_a(0x11, 0xC0);
  write_a(0x12, 0);
  write_a(0x13, 0);
  write_a(0x14, 0xFF);
  write_a(0x15, 0x0F);
  write_a(0x19, 0xFF);
  write_a(0x1A, 0xFF);
  write_a(0x1B, 0xFF);
  write_a(0x10, 0x90);
}

void BM_UpdateOneFrame(benchmark::State& state) {
  const bool sixteen = state.range(0) != 0;
  const bool stereo = state.range(1) != 0;
  setup(sixteen, stereo);
  // 367 samples × 2 channels × 2 bytes covers the largest format, 16-bit stereo.
  std::vector<uint8_t> buffer(367 * 4);
  int frames = 0;
  for (auto _ : state) {
    ym2610_update(0, buffer.data(), 367);
    benchmark::DoNotOptimize(buffer.data());
    // Restarting happens outside the timed region, so only ym2610_update is measured.
    if (++frames == 1000) {  // keep the voices sounding: restart the ADPCM-A samples
      state.PauseTiming();
      write_b(0x00, 0x3F);
      frames = 0;
      state.ResumeTiming();
    }
  }
  // The counters report how many voices still sound after the run, so a result measured on silent
  // voices shows up.
  int playing = 0;
  for (const AdpcmChannel& a : ym2610_chip->adpcm) playing += a.playing;
  int sounding = 0;
  for (const FmChannel& ch : ym2610_chip->channels)
    for (const FmOperator& op : ch.op) sounding += op.envelope_phase != kEnvOff;
  state.counters["adpcm_voices"] = playing;
  state.counters["fm_operators"] = sounding;
  state.SetLabel(sixteen ? (stereo ? "16-bit stereo" : "16-bit mono")
                         : (stereo ? "8-bit stereo" : "8-bit mono"));
}

// Each argument pair is {sixteen, stereo}, covering all four output formats.
BENCHMARK(BM_UpdateOneFrame)
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
