// Sound streams: slot set-up, the hand-over ring and its play-cursor test on the
// headless audio device, the 2x interpolation (plain and vector), volume, and WAV
// recordings read back by Python's wave module and soxi.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "command_output.h"
#include "common/heap.h"
#include "platform/headless_platform.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "tests/support/file_fixtures.h"
#include "z80_standin_for_tests.h"

namespace {

// Reads a little-endian 32-bit word; the WAV tests use it for the RIFF size at offset 4 and the
// data size at offset 40.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// A file that cannot be opened yields an empty vector, so the size checks that follow fail instead
// of reading past the end.
std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

// Each test installs a headless platform, so ring buffers, play cursors and lock or create
// failures are driven by the test itself; TearDown undoes everything in reverse.
class StreamTest : public ::testing::Test {
 protected:
  HeadlessPlatform host;
  std::filesystem::path dir;

  void SetUp() override {
    platform_install(&host);
    // The directory name joins the run's random seed and the test name, so separate tests and runs
    // never share WAV files.
    dir = std::filesystem::temp_directory_path() /
          ("kolvanta_stream_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    // With master volume 80, the ring gain in VolumeAndPan works out to 80 * 50 - 5000 = -1000.
    sound_volume = 80;
  }
  // An unfinished recording gets its header completed before the device is released and the
  // directory is removed.
  void TearDown() override {
    ym2610_shutdown();
    stream_stop_all(0);
    stream_reset_all(0);
    if (wav_file) wav_fix_header();
    dsound_release();
    platform_install(nullptr);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(dir, ignored);
  }

  // Opens the device in the given format and sets up slot 0.
  void open(int bits, int channels, uint32_t extra_flags = 0) {
    // extra_flags also decides the output rate through sound_flags_output_rate, e.g. 44 kHz with
    // interpolation.
    sound_flags = SOUND_FLAG_CHIP_PARTS | (bits == 16 ? SOUND_FLAG_16BIT : 0) |
                  (channels == 2 ? SOUND_FLAG_STEREO : 0) | extra_flags;
    ASSERT_EQ(dsound_init(0, nullptr, sound_flags_output_rate(extra_flags)), 1);
    stream_reset_all(0);
    // One slot is set up at the chip rate and rendered by ym2610_update; 0 means success, and
    // SlotsSetUpBeforeAnAllocationFailureKeepTheirBuffers expects -1 on failure.
    ASSERT_EQ(stream_init(1, sound_chip_rate, int(sound_sample_bits), 0, ym2610_update), 0);
  }

  // Null until a push or a segment write creates the ring.
  HeadlessAudioBuffer* ring() { return static_cast<HeadlessAudioBuffer*>(stream_slots[0].device_buffer); }

  // A frame's segment is finished and the push that follows makes the output ring (the
  // segment still waits for it); the push's result.
  static int finish_frame_and_make_ring() {
    stream_finish_segment();
    return stream_push_frame();
  }
};

// At 22050 Hz a segment is 367 frames; in 16-bit stereo a frame is 4 bytes, so a segment is 1468
// bytes. The sample buffer holds four segments plus 4 bytes, and the ring holds four segments.
TEST_F(StreamTest, SlotSizesAt22050) {
  open(16, 2);
  EXPECT_EQ(stream_slots[0].samples_per_frame, 367u);
  EXPECT_EQ(stream_frame_bytes(0), 4u);
  EXPECT_EQ(stream_slots[0].buffer_bytes, 4u * 1468 + 4);
  ASSERT_EQ(finish_frame_and_make_ring(), 1);
  ASSERT_NE(ring(), nullptr);
  EXPECT_EQ(ring()->size(), 4u * 1468);
}

// With 2x interpolation every segment doubles to 2936 bytes, and the device plays at 44100 Hz.
TEST_F(StreamTest, InterpolatedRingIsTwiceAsLarge) {
  open(16, 2, SOUND_FLAG_44KHZ | SOUND_FLAG_INTERPOLATION);
  ASSERT_EQ(finish_frame_and_make_ring(), 1);
  ASSERT_NE(ring(), nullptr);
  EXPECT_EQ(ring()->size(), 4u * 2936);
  EXPECT_EQ(ring()->frequency, 44100u);
}

// 8-bit samples are unsigned, so silence is 128 rather than 0.
TEST_F(StreamTest, EightBitRingStartsSilent) {
  open(8, 1);
  ASSERT_EQ(finish_frame_and_make_ring(), 1);
  ASSERT_NE(ring(), nullptr);
  for (uint8_t b : ring()->data) ASSERT_EQ(b, 128);
}

// Each finished segment goes to the output once, oldest first: nothing before it is finished,
// nothing twice; an output held up while generation goes all the way round loses the oldest.
TEST_F(StreamTest, PushHandsOverEachFinishedSegmentOnceOldestFirst) {
  open(16, 2);
  uint8_t* samples = stream_slots[0].sample_buffer;
  // The four segments are filled with 0x10, 0x11, 0x12 and 0x13, so each ring byte shows which
  // segment it came from.
  for (int k = 0; k < 4; ++k) std::memset(samples + k * 1468, 0x10 + k, 1468);
  EXPECT_EQ(stream_push_frame(), 0);  // nothing finished: no ring either
  EXPECT_EQ(ring(), nullptr);
  ASSERT_EQ(finish_frame_and_make_ring(), 1);
  ASSERT_NE(ring(), nullptr);
  EXPECT_EQ(stream_push_segment, 0u);
  ASSERT_EQ(stream_push_frame(), 1);  // segment 0 into the ring's segment 1
  // Ring segment 1 spans bytes 1468 to 2935 and is filled entirely from segment 0.
  EXPECT_EQ(ring()->data[1468], 0x10);
  EXPECT_EQ(ring()->data[2 * 1468 - 1], 0x10);
  EXPECT_EQ(stream_push_segment, 1u);
  EXPECT_EQ(stream_push_frame(), 0);  // segment 1 is under generation
  // Ring segment 2 stays untouched.
  EXPECT_EQ(ring()->data[2 * 1468], 0);

  // The device stays in the ring's segment 2 while segments 1, 2, 3 and 0 finish: the fourth
  // finish starts to overwrite segment 1, which is dropped.
  ring()->play_cursor = 2 * 1468;
  // The generation index goes 1, 2, 3, 0 and back to 1. When it comes round to the push index,
  // that index is moved on to 2, so segment 1 is never handed over.
  for (int k = 0; k < 4; ++k) stream_finish_segment();
  EXPECT_EQ(stream_gen_segment, 1u);
  EXPECT_EQ(stream_push_segment, 2u);
  // The next ring write target is ring segment 2, which holds the play cursor.
  EXPECT_EQ(stream_push_frame(), 0);  // held by the play cursor
  // With the cursor in ring segment 1, ring segments 2, 3 and 0 can be written in turn.
  ring()->play_cursor = 1468;
  for (int expected : {0x12, 0x13, 0x10}) {
    // The target offset is read before each push, because the push advances ring_write_segment.
    const uint32_t at = stream_slots[0].ring_write_segment * 1468;
    ASSERT_EQ(stream_push_frame(), 1) << expected;
    EXPECT_EQ(ring()->data[at], expected);
  }
  // The push index has caught up with segment 1, which is still being generated, so there is
  // nothing left to hand over.
  EXPECT_EQ(stream_push_frame(), 0);
  EXPECT_EQ(stream_push_segment, stream_gen_segment);
}

TEST_F(StreamTest, PlayCursorInsideTheSegmentHoldsTheWrite) {
  open(16, 2);
  std::vector<uint8_t> source(1468, 0x33);
  ASSERT_EQ(stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16), 1);  // creates the ring
  // Byte 1500 lies inside ring segment 1 (bytes 1468 to 2935), so a write aimed at that segment is
  // refused with 0 and writes nothing.
  ring()->play_cursor = 1500;
  stream_slots[0].ring_write_segment = 1;
  EXPECT_EQ(stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16), 0);
  EXPECT_EQ(ring()->data[1468], 0);
  stream_slots[0].ring_write_segment = 2;
  // Segment 2 begins at byte 2936. It is filled, the last byte of segment 1 stays 0, and the write
  // index moves on to 3.
  EXPECT_EQ(stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16), 1);
  EXPECT_EQ(ring()->data[2936], 0x33);
  EXPECT_EQ(ring()->data[2935], 0);
  EXPECT_EQ(stream_slots[0].ring_write_segment, 3u);
}

TEST_F(StreamTest, LockFailureRecreatesTheRing) {
  open(16, 2);
  std::vector<uint8_t> source(1468, 1);
  stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16);
  ring()->play_cursor = 0;
  // A failed lock still returns 1 but drops the ring and clears started. The next write builds a
  // new ring and starts it, and the host then holds only one buffer.
  ring()->lock_answer = kResultFail;
  EXPECT_EQ(stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16), 1);
  EXPECT_EQ(stream_slots[0].started, 0u);
  EXPECT_EQ(stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16), 1);
  EXPECT_EQ(stream_slots[0].started, 1u);
  EXPECT_EQ(host.audio_buffers.size(), 1u);  // the old ring was released
}

TEST_F(StreamTest, RingCreationFailureIsRetriedByEveryWrite) {
  open(16, 2);
  // When ring creation fails, the push still reports 1 with no device buffer, and every later push
  // tries to create the ring again.
  host.create_buffer_answer = kResultFail;
  EXPECT_EQ(finish_frame_and_make_ring(), 1);
  EXPECT_EQ(stream_slots[0].device_buffer, nullptr);
  EXPECT_EQ(stream_slots[0].started, 0u);
  host.create_buffer_answer = kResultOk;
  EXPECT_EQ(stream_push_frame(), 1);
  EXPECT_NE(stream_slots[0].device_buffer, nullptr);
  EXPECT_EQ(stream_slots[0].started, 1u);
}

// Leaving for the menu releases the ring and keeps the samples; resuming makes a new ring.
TEST_F(StreamTest, StopKeepingBuffersThenResume) {
  // In 8-bit stereo a frame is 2 bytes and a segment is 734 bytes.
  open(8, 2);
  finish_frame_and_make_ring();
  uint8_t* samples = stream_slots[0].sample_buffer;
  ASSERT_NE(ring(), nullptr);
  // Stopping with 1 releases only the device ring; resetting with 1 keeps the same sample buffer,
  // and the next push makes a new ring of the same size.
  stream_stop_all(1);
  EXPECT_EQ(stream_slots[0].device_buffer, nullptr);
  EXPECT_EQ(host.audio_buffers.size(), 0u);
  EXPECT_EQ(stream_slots[0].sample_buffer, samples);
  stream_reset_all(1);
  EXPECT_EQ(stream_slots[0].sample_buffer, samples);
  EXPECT_EQ(stream_push_frame(), 1);
  ASSERT_NE(ring(), nullptr);
  EXPECT_EQ(ring()->size(), 4u * 734);
  // Resetting with 0 frees the sample buffer and returns both segment indexes to 0.
  stream_reset_all(0);  // game start: everything forgotten
  EXPECT_EQ(stream_slots[0].sample_buffer, nullptr);
  EXPECT_EQ(stream_push_segment, 0u);
  EXPECT_EQ(stream_gen_segment, 0u);
  EXPECT_EQ(host.audio_buffers.size(), 0u);
}

TEST_F(StreamTest, SlotNumbersOutsideTheRangeAreIgnored) {
  open(16, 2);
  std::vector<uint8_t> source(16);
  // Slot numbers -1 and 16 are both rejected, and writes to them return 0.
  EXPECT_EQ(stream_write_segment(-1, source.data(), 16, 22050, 80, 0, 16), 0);
  EXPECT_EQ(stream_write_segment(16, source.data(), 16, 22050, 80, 0, 16), 0);
  stream_set_pan(99, 1);
  EXPECT_EQ(stream_frame_bytes(16), 0u);
  // The pointer is buffer + segment * 1468 + frame * 4, so segment 3 at frame 367 gives 4404 +
  // 1468 = buffer + 4 * 1468, the end of the four segments. Frame 368 and segment 4 both give
  // null.
  EXPECT_EQ(stream_sample_pointer(0, 4, 0), nullptr);
  EXPECT_EQ(stream_sample_pointer(0, 3, 367), stream_slots[0].sample_buffer + 4 * 1468);
  EXPECT_EQ(stream_sample_pointer(0, 3, 368), nullptr);
}

TEST_F(StreamTest, VolumeAndPan) {
  open(16, 2);
  stream_set_volume(0, 255);
  EXPECT_EQ(stream_slots[0].volume, 25u);
  stream_set_volume(0, 90);
  EXPECT_EQ(stream_slots[0].volume, 90u);
  stream_set_volume(16, 10);  // out of range: ignored
  stream_set_pan(0, 2);
  finish_frame_and_make_ring();
  ASSERT_NE(ring(), nullptr);
  // Pan 2 reaches the device as 10000, and the ring gain is sound_volume * 50 - 5000.
  EXPECT_EQ(ring()->pan, 10000);
  EXPECT_EQ(ring()->volume, 80 * 50 - 5000);
  struct Case {
    int32_t volume, gain;
  };
  // Master volume 100 gives a gain of 0 and 0 gives -5000. Results are held between -10000 and 0,
  // so -300 (-20000) becomes -10000 and 250 (7500) becomes 0.
  for (const Case c : {Case{100, 0}, Case{80, -1000}, Case{0, -5000}, Case{-100, -10000}, Case{-300, -10000},
                       Case{250, 0}}) {
    sound_volume = c.volume;
    stream_apply_master_volume();
    EXPECT_EQ(ring()->volume, c.gain) << c.volume;
  }
}

TEST(StreamInterpolation, SixteenBitMonoExample) {
  const int16_t in[3] = {0, 100, 50};
  int16_t out[6];
  // Each input sample is followed by the midpoint between it and the next one, e.g. (100 + 50) / 2
  // = 75. The last sample has no successor, so 50 is repeated.
  const int16_t expected[6] = {0, 50, 100, 75, 50, 50};
  stream_interpolate_16_mono(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out), 3);
  EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));
  stream_interpolate_16_mono_mmx(reinterpret_cast<const uint8_t*>(in), reinterpret_cast<uint8_t*>(out), 3);
  EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));
}

TEST(StreamInterpolation, HalvingRoundsDown) {
  const int16_t in16[4] = {-32768, 32767, -1, 0};
  int16_t out16[4];
  // One stereo frame goes in, so only the first two input samples are used. The first output frame
  // copies them unchanged, even at the extremes.
  stream_interpolate_16_stereo(reinterpret_cast<const uint8_t*>(in16), reinterpret_cast<uint8_t*>(out16), 1);
  EXPECT_EQ(out16[0], -32768);
  EXPECT_EQ(out16[1], 32767);
  const uint8_t in8[4] = {0, 255, 3, 0};
  uint8_t out8[8];
  stream_interpolate_8_mono(in8, out8, 4);
  // Midpoints round down: (0 + 255) / 2 gives 127, (255 + 3) / 2 gives 129, and (3 + 0) / 2 gives
  // 1. The last sample, 0, is repeated.
  const uint8_t expected[8] = {0, 127, 255, 129, 3, 1, 0, 0};
  EXPECT_EQ(0, std::memcmp(out8, expected, sizeof out8));
  stream_interpolate_8_mono_mmx(in8, out8, 4);
  EXPECT_EQ(0, std::memcmp(out8, expected, sizeof out8));
}

// The vector routines write exactly what the plain ones write.
TEST(StreamInterpolation, VectorMatchesPlainForEveryVariant) {
  using Routine = void (*)(const uint8_t*, uint8_t*, uint32_t);
  struct Variant {
    Routine plain, vector;
    uint32_t frame_bytes;
    const char* name;
  };
  const Variant variants[] = {
      {stream_interpolate_16_stereo, stream_interpolate_16_stereo_mmx, 4, "16-bit stereo"},
      {stream_interpolate_16_mono, stream_interpolate_16_mono_mmx, 2, "16-bit mono"},
      {stream_interpolate_8_stereo, stream_interpolate_8_stereo_mmx, 2, "8-bit stereo"},
      {stream_interpolate_8_mono, stream_interpolate_8_mono_mmx, 1, "8-bit mono"},
  };
  // A fixed seed keeps the random input the same on every run.
  std::mt19937 random(1234);
  for (const Variant& v : variants) {
    // The frame counts sit just below, at and just above 8 and 16, along with larger counts of 33,
    // 367 and 735.
    for (uint32_t frames : {1u, 2u, 3u, 7u, 8u, 9u, 16u, 17u, 33u, 367u, 735u}) {
      std::vector<uint8_t> in(frames * v.frame_bytes);
      for (uint8_t& b : in) b = uint8_t(random());
      // Both outputs are pre-filled with 0xEE and carry 32 spare bytes, so any write past 2 *
      // in.size() would show up.
      std::vector<uint8_t> a(2 * in.size() + 32, 0xEE), b(2 * in.size() + 32, 0xEE);
      v.plain(in.data(), a.data(), frames);
      v.vector(in.data(), b.data(), frames);
      EXPECT_EQ(a, b) << v.name << " " << frames;
      EXPECT_EQ(a[2 * in.size()], 0xEE) << v.name;  // nothing written past the output
    }
  }
}

TEST_F(StreamTest, InterpolatedSegmentReachesTheRing) {
  // 16-bit mono doubled to 44100 Hz: a 734-byte input segment becomes a 1468-byte ring segment.
  open(16, 1, SOUND_FLAG_44KHZ | SOUND_FLAG_INTERPOLATION);
  finish_frame_and_make_ring();
  ring()->play_cursor = 0;
  int16_t* samples = reinterpret_cast<int16_t*>(stream_slots[0].sample_buffer);
  // The indexes are set by hand so that segment 0 counts as finished and lands in ring segment 1,
  // at byte 734 * 2.
  stream_push_segment = 0;
  stream_gen_segment = 3;
  stream_slots[0].ring_write_segment = 1;
  samples[0] = 0;
  samples[1] = 100;
  samples[2] = 50;
  ASSERT_EQ(stream_push_frame(), 1);
  const int16_t* out = reinterpret_cast<const int16_t*>(ring()->data.data() + 734 * 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 50);
  EXPECT_EQ(out[2], 100);
  EXPECT_EQ(out[3], 75);
}

TEST_F(StreamTest, RecordingOfTenSegments) {
  open(16, 2);
  const std::string path = (dir / "test1.wav").string();
  ASSERT_EQ(wav_start_recording(std::fopen(path.c_str(), "wb")), 1);
  EXPECT_TRUE(sound_flags & SOUND_FLAG_RECORDING);
  std::vector<uint8_t> source(1468);
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7);
  stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16);  // ring created: not recorded
  for (int k = 0; k < 10; ++k) {
    // Putting the play cursor two segments ahead of the write segment means each write is accepted
    // and recorded.
    ring()->play_cursor = (stream_slots[0].ring_write_segment + 2) % 4 * 1468;
    ASSERT_EQ(stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16), 1);
  }
  wav_fix_header();
  EXPECT_FALSE(sound_flags & SOUND_FLAG_RECORDING);
  const std::vector<uint8_t> bytes = read_file(path);
  // Ten segments of 1468 bytes give 14680 data bytes after the 44-byte header; the RIFF size is
  // 14680 + 36 = 14716, and 14680 / 4 = 3670 frames.
  ASSERT_EQ(bytes.size(), 44u + 14680);
  EXPECT_EQ(u32_at(bytes, 4), 14716u);
  EXPECT_EQ(u32_at(bytes, 40), 14680u);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, source.data(), 1468), 0);

  // run executes the shell command and returns what it printed.
  const std::string py =
      run("python3 -c \"import wave; w = wave.open('" + path +
          "'); print(w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes())\"");
  EXPECT_EQ(py, "22050 2 2 3670\n");
  EXPECT_EQ(run("soxi -r '" + path + "'"), "22050\n");
  EXPECT_EQ(run("soxi -c '" + path + "'"), "2\n");
  EXPECT_EQ(run("soxi -b '" + path + "'"), "16\n");
  EXPECT_EQ(run("soxi -s '" + path + "'"), "3670\n");
}

TEST_F(StreamTest, RecordingStoppedAtOnceAndInEightBitMono) {
  open(8, 1);
  const std::string path = (dir / "empty.wav").string();
  ASSERT_EQ(wav_start_recording(std::fopen(path.c_str(), "wb")), 1);
  wav_fix_header();
  std::vector<uint8_t> bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 44u);
  // A recording stopped at once holds just the header: RIFF size 36 and data size 0.
  EXPECT_EQ(u32_at(bytes, 4), 36u);
  EXPECT_EQ(u32_at(bytes, 40), 0u);

  const std::string path2 = (dir / "mono8.wav").string();
  ASSERT_EQ(wav_start_recording(std::fopen(path2.c_str(), "wb")), 1);
  std::vector<uint8_t> source(367, 0x80);
  stream_write_segment(0, source.data(), 367, 22050, 80, 0, 8);
  // Three recorded 367-byte segments of 8-bit mono give 1101 frames; the write that created the
  // ring is not recorded.
  for (int k = 0; k < 3; ++k) {
    ring()->play_cursor = (stream_slots[0].ring_write_segment + 2) % 4 * 367;
    stream_write_segment(0, source.data(), 367, 22050, 80, 0, 8);
  }
  wav_fix_header();
  const std::string py =
      run("python3 -c \"import wave; w = wave.open('" + path2 +
          "'); print(w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes())\"");
  EXPECT_EQ(py, "22050 1 1 1101\n");
  EXPECT_EQ(run("soxi -s '" + path2 + "'"), "1101\n");
  EXPECT_EQ(run("soxi -b '" + path2 + "'"), "8\n");
}

TEST_F(StreamTest, RecordingEndsBeforeItsLengthsOverflow) {
  open(16, 2);
  const std::string path = (dir / "long.wav").string();
  ASSERT_EQ(wav_start_recording(std::fopen(path.c_str(), "wb")), 1);
  std::vector<uint8_t> source(1468, 9);
  stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16);
  // Adding another 1468-byte segment would push the recorded length past 32 bits, so the recording
  // ends instead and keeps its 36-byte RIFF size.
  wav_recorded_bytes = 0xFFFFFFFFull - 1000;  // as if hours had been recorded
  ring()->play_cursor = 3 * 1468;
  stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16);
  EXPECT_EQ(wav_file, nullptr);
  EXPECT_FALSE(sound_flags & SOUND_FLAG_RECORDING);
  const std::vector<uint8_t> bytes = read_file(path);
  EXPECT_EQ(bytes.size(), 44u);
  EXPECT_EQ(u32_at(bytes, 4), 36u);
}

// The recording tells what reached its file: a header that cannot be written starts
// nothing (the file stays the caller's), and a recording whose writes failed is not
// finished as whole; what it did write keeps lengths that fit it.
TEST_F(StreamTest, ARecordingTellsWhetherItReachedItsFileWhole) {
  open(16, 2);
  struct Case {
    const char* name;
    std::optional<rlim_t> size_limit;
    bool starts, whole;
  } cases[] = {
      {"room for all", std::nullopt, true, true},
      {"no room for the header", 20, false, false},
      {"room for the header and two segments", 44 + 2 * 1468, true, false},
  };
  std::vector<uint8_t> source(1468, 5);
  for (const auto& c : cases) {
    const std::string path = (dir / (std::string(c.name) + ".wav")).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << c.name;
    bool whole = false;
    {
      // The size limit lasts only as long as this block, so it is lifted before the file is read
      // back.
      std::optional<FileSizeLimit> limit;
      if (c.size_limit) limit.emplace(*c.size_limit);
      const int started = wav_start_recording(file, path.c_str());
      EXPECT_EQ(started, c.starts ? 1 : 0) << c.name;
      EXPECT_EQ(bool(sound_flags & SOUND_FLAG_RECORDING), c.starts) << c.name;
      if (!started) {
        EXPECT_EQ(wav_file, nullptr) << c.name;
        std::fclose(file);
        continue;
      }
      stream_reset_all(1);
      stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16);  // ring created
      for (int k = 0; k < 5; ++k) {
        ring()->play_cursor = (stream_slots[0].ring_write_segment + 2) % 4 * 1468;
        stream_write_segment(0, source.data(), 1468, 22050, 80, 0, 16);
      }
      whole = wav_fix_header();
    }
    EXPECT_EQ(whole, c.whole) << c.name;
    const std::vector<uint8_t> bytes = read_file(path);
    ASSERT_GE(bytes.size(), 44u) << c.name;
    // Under the limit only the header and two segments fit, and the header lengths must describe
    // exactly those bytes.
    EXPECT_EQ(bytes.size(), c.whole ? 44u + 5 * 1468 : 44u + 2 * 1468) << c.name;
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8) << c.name;
    EXPECT_EQ(u32_at(bytes, 40), bytes.size() - 44) << c.name;
  }
  // With no recording open, wav_fix_header returns false.
  EXPECT_FALSE(wav_fix_header());  // nothing open: nothing saved
}

TEST_F(StreamTest, UnloadFinishesARunningRecording) {
  open(16, 2);
  const std::string path = (dir / "unload.wav").string();
  ASSERT_EQ(wav_start_recording(std::fopen(path.c_str(), "wb")), 1);
  // Stopping with 0 also finishes the open recording and writes an empty header.
  stream_stop_all(0);
  EXPECT_EQ(wav_file, nullptr);
  EXPECT_EQ(stream_slots[0].sample_buffer, nullptr);
  EXPECT_EQ(u32_at(read_file(path), 4), 36u);
}

// The chip renders in the format its slot was made with, even when the device
// format changes while the game is held.
TEST_F(StreamTest, ChipKeepsTheSlotFormat) {
  open(8, 1);
  test_z80::reset(4162560);
  ASSERT_EQ(ym2610_start(&ym2610_interface), 0);
  EXPECT_EQ(stream_slots[0].width, 8u);
  sound_flags |= SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;  // the options now ask for 16-bit stereo
  ASSERT_EQ(dsound_init(0, nullptr, 22050), 1);
  EXPECT_EQ(sound_sample_bits, 16u);
  test_z80::run_frames(4);  // renders 367 8-bit mono samples a frame into the slot
  stream_stop_all(1);
  stream_reset_all(1);
  EXPECT_EQ(stream_push_frame(), 1);
  ASSERT_NE(ring(), nullptr);
  EXPECT_EQ(ring()->format.bits_per_sample, 8);
  EXPECT_EQ(ring()->format.channels, 1);
  // The ring is 8-bit mono with 367-byte segments, even though the device is now set to 16-bit
  // stereo.
  EXPECT_EQ(ring()->size(), 4u * 367);
}

TEST_F(StreamTest, ChipStartFailsWithoutARate) {
  sound_chip_rate = 0;
  // With a chip rate of 0, the start returns 1 and creates no chip.
  EXPECT_EQ(ym2610_start(&ym2610_interface), 1);
  EXPECT_EQ(ym2610_chip, nullptr);
}

// Out of memory at each allocation of the chip's start: the stream's buffer, the ADPCM mix
// block, the chip block, the total-level table. The start fails, no chip state exists, the
// entry points stay harmless, and nothing of the chip is left allocated.
TEST_F(StreamTest, ChipStartOutOfMemoryLeavesNoChip) {
  struct Case {
    const char* name;
    uint32_t failing_allocation;
  } cases[] = {{"stream buffer", 1}, {"mix block", 2}, {"chip block", 3}, {"total-level table", 4}};
  for (const auto& c : cases) {
    open(16, 2);
    stream_stop_all(0);  // the chip's start sets up its own slot
    const int64_t live = mem_live_blocks();
    test_z80::reset(4162560);
    mem_fail_allocation(c.failing_allocation);
    EXPECT_EQ(ym2610_start(&ym2610_interface), 1) << c.name;
    mem_fail_allocation(0);
    EXPECT_EQ(ym2610_chip, nullptr) << c.name;
    EXPECT_EQ(fm_tl_table, nullptr) << c.name;
    // Only when the stream buffer allocation fails is the stream handle left at -1.
    if (c.failing_allocation == 1) { EXPECT_EQ(ym2610_stream, -1) << c.name; }
    ym2610_write(0, 0, 0x28);
    ym2610_write(0, 1, 0xF1);
    EXPECT_EQ(ym2610_read(0, 0), 0) << c.name;
    // Silence in whichever format the last chip had (0 for 16 bits, 0x80 for 8 bits).
    std::vector<uint8_t> buffer(4 * 367, 7);
    ym2610_update(0, buffer.data(), 367);
    EXPECT_TRUE(buffer[0] == 0 || buffer[0] == 0x80) << c.name;
    EXPECT_EQ(buffer[1], buffer[0]) << c.name;
    stream_stop_all(0);  // unloading frees the slot the failed start may have made
    EXPECT_EQ(mem_live_blocks(), live) << c.name;
    dsound_release();
  }
}

TEST_F(StreamTest, ChipInitOutOfMemoryFreesWhatItMade) {
  for (uint32_t failing : {1u, 2u, 3u}) {
    const int64_t live = mem_live_blocks();
    mem_fail_allocation(failing);
    EXPECT_EQ(ym2610_init(8000000, 22050, 16, nullptr, nullptr, 0, 0), -1) << failing;
    mem_fail_allocation(0);
    EXPECT_EQ(ym2610_chip, nullptr) << failing;
    EXPECT_EQ(fm_tl_table, nullptr) << failing;
    EXPECT_EQ(mem_live_blocks(), live) << failing;
  }
  // With memory to spare the same call makes a chip.
  ASSERT_EQ(ym2610_init(8000000, 22050, 16, nullptr, nullptr, 0, 0), 0);
  EXPECT_NE(ym2610_chip, nullptr);
}

TEST_F(StreamTest, SlotsSetUpBeforeAnAllocationFailureKeepTheirBuffers) {
  sound_flags = SOUND_FLAG_CHIP_PARTS | SOUND_FLAG_16BIT | SOUND_FLAG_STEREO;
  ASSERT_EQ(dsound_init(0, nullptr, 22050), 1);
  stream_reset_all(0);
  mem_fail_allocation(2);
  // Of the three slots, slot 0 keeps its 4 * 367 * 4 + 4 bytes; the second allocation fails, so
  // slots 1 and 2 stay empty and their accessors return 0 and null.
  EXPECT_EQ(stream_init(3, 22050, 16, 0, ym2610_update), -1);
  mem_fail_allocation(0);
  EXPECT_NE(stream_slots[0].sample_buffer, nullptr);
  EXPECT_EQ(stream_slots[0].buffer_bytes, 4u * 367 * 4 + 4);
  EXPECT_EQ(stream_slots[1].sample_buffer, nullptr);
  EXPECT_EQ(stream_slots[2].sample_buffer, nullptr);
  EXPECT_EQ(stream_frame_bytes(1), 0u);
  EXPECT_EQ(stream_sample_pointer(1, 0, 0), nullptr);
}

// A whole frame of the machine's sound path: render by catch-up, push, play.
TEST_F(StreamTest, FramesFlowFromTheChipToTheDevice) {
  open(16, 2);
  test_z80::reset(4162560);
  ASSERT_EQ(ym2610_start(&ym2610_interface), 0);
  ym2610_write(0, 0, 0x07);
  ym2610_write(0, 1, 0x3F);
  ym2610_write(0, 0, 0x08);
  ym2610_write(0, 1, 0x0F);  // SSG channel A: a constant level
  for (int frame = 0; frame < 12; ++frame) {
    test_z80::run_frames(1);
    // When a push hands a segment over, a second push takes any further finished segment too.
    if (stream_push_frame() == 1) stream_push_frame();
    // Each frame the device plays one 1468-byte segment.
    host.advance_audio(1468);
  }
  ASSERT_NE(ring(), nullptr);
  const std::vector<uint8_t>& played = ring()->played;
  ASSERT_GE(played.size(), 8u * 1468);
  int16_t last;
  std::memcpy(&last, played.data() + played.size() - 2, 2);
  // The last sample played is a single SSG channel at full level, 10922.
  EXPECT_EQ(last, 10922);
}

}  // namespace
