// The sound device: the format it publishes, the RIFF walk, the effect buffer.
#include "shell_fixture.h"

#include <cstring>
#include <vector>

namespace {

// The fixture supplies `backend`. Its audio_take_format, answer fields and recorded requests are
// set and read by the tests below.
class SoundDeviceTest : public ShellFixture {};

// Little-endian read. The top byte is widened to uint32_t before the 24-bit shift, so a byte of
// 0x80 or more does not overflow a signed int.
uint32_t le32(const uint8_t* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24); }
// Little-endian 16-bit read: bytes 0x22, 0x56 give 0x5622, which is 22050.
uint32_t le16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// The option word's bits keep their places: several tests compare whole words with numbers.
TEST(SoundFlags, NamedBitsKeepTheirPlaces) {
  EXPECT_EQ(SOUND_FLAG_ADPCM, 0x01u);
  EXPECT_EQ(SOUND_FLAG_FM, 0x02u);
  // The chip-part field is the two low bits, ADPCM and FM together.
  EXPECT_EQ(SOUND_FLAG_CHIP_PARTS, 0x03u);
  EXPECT_EQ(SOUND_FLAG_16BIT, 0x04u);
  EXPECT_EQ(SOUND_FLAG_STEREO, 0x08u);
  EXPECT_EQ(SOUND_FLAG_44KHZ, 0x10u);
  EXPECT_EQ(SOUND_FLAG_INTERPOLATION, 0x20u);
  EXPECT_EQ(SOUND_FLAG_RECORDING, 0x40u);
  // The start word is 0x01 | 0x02 | 0x08: ADPCM, FM and stereo, 8-bit, 22.05 kHz.
  EXPECT_EQ(SOUND_FLAGS_START, 0x0Bu);
  // The chip-part field counts 0-3 and wraps without touching the bits above it.
  EXPECT_EQ(sound_flags_step_chip_parts(0x4B, 1), 0x48u);
  // Stepping 0x48 by 3 takes the field from 0 to 3, giving 0x4B. Stepping 0x4B by 1 wraps the
  // field from 3 to 0, giving 0x48. Both keep the 0x40 and 0x08 bits.
  EXPECT_EQ(sound_flags_step_chip_parts(0x48, 3), 0x4Bu);
  // 0x09 has field 1; one step makes it 2, so the result is 0x0A.
  EXPECT_EQ(sound_flags_step_chip_parts(0x09, 1), 0x0Au);
  EXPECT_EQ(sound_flags_output_rate(SOUND_FLAG_44KHZ), 44100u);
  // The start word lacks 0x10, so the output rate is 22,050.
  EXPECT_EQ(sound_flags_output_rate(SOUND_FLAGS_START), 22050u);
}

// The flags after init follow what the device took. In the second case 0x3F becomes 0x2F because
// 22.05k was taken and the 44 kHz bit clears. In the third case 0x4F becomes 0x43 because mono
// 8-bit was taken and the stereo and 16-bit bits clear. In the last case 0x0B becomes 0x0F because
// 16-bit was taken.
TEST_F(SoundDeviceTest, PublishesTheFormatTheDeviceTook) {
  struct Case {
    const char* name;
    uint32_t flags_before;
    uint32_t rate_asked;
    std::optional<AudioFormat> taken;
    uint32_t rate, bits, channels, flags_after, block_align, byte_rate;
  } cases[] = {
      {"as asked: 44.1k stereo 16", 0x1F, 44100, std::nullopt, 44100, 16, 2, 0x1F, 4, 88200},
      {"44.1k stereo 16 asked, 22.05k taken", 0x3F, 44100, AudioFormat{1, 2, 22050, 88200, 4, 16}, 22050, 16,
       2, 0x2F, 4, 88200},
      {"mono 8 taken", 0x4F, 22050, AudioFormat{1, 1, 22050, 22050, 1, 8}, 22050, 8, 1, 0x43, 1, 22050},
      {"mono 8 asked", 0x03, 22050, std::nullopt, 22050, 8, 1, 0x03, 1, 22050},
      {"stereo 8 asked, 16 taken", 0x0B, 22050, AudioFormat{1, 2, 22050, 88200, 4, 16}, 22050, 16, 2, 0x0F, 4,
       88200},
  };
  // Each case sets the flags and the format the headless device will take; nullopt means the
  // device takes what was asked.
  for (const auto& c : cases) {
    sound_flags = c.flags_before;
    backend.audio_take_format = c.taken;
    ASSERT_EQ(dsound_init(1, nullptr, c.rate_asked), 1) << c.name;
    // The request reflects the flags before init, whatever the device then takes.
    ASSERT_TRUE(backend.audio_requested.has_value());
    EXPECT_EQ(backend.audio_requested->samples_per_second, c.rate_asked);
    EXPECT_EQ(backend.audio_requested->channels, (c.flags_before & SOUND_FLAG_STEREO) ? 2 : 1) << c.name;
    EXPECT_EQ(backend.audio_requested->bits_per_sample, (c.flags_before & SOUND_FLAG_16BIT) ? 16 : 8)
        << c.name;
    EXPECT_EQ(dsound_output_rate, c.rate) << c.name;
    EXPECT_EQ(sound_sample_bits, c.bits) << c.name;
    EXPECT_EQ(sound_channels, c.channels) << c.name;
    EXPECT_EQ(sound_stereo, c.channels == 2 ? 1u : 0u) << c.name;
    // The chip rate stays 22,050 even when the output runs at 44,100.
    EXPECT_EQ(sound_chip_rate, 22050) << c.name;
    EXPECT_EQ(sound_flags, c.flags_after) << c.name;
    // The recording header always says 22,050 Hz.
    EXPECT_EQ(le16(wav_header + 22), c.channels) << c.name;
    EXPECT_EQ(le32(wav_header + 24), 22050u) << c.name;
    // The header's rate is fixed at 22,050, so the 44.1k stereo 16-bit case still gives 22050 × 4
    // = 88,200 bytes a second.
    EXPECT_EQ(le32(wav_header + 28), c.byte_rate) << c.name;
    EXPECT_EQ(le16(wav_header + 32), c.block_align) << c.name;
    EXPECT_EQ(le16(wav_header + 34), c.bits) << c.name;
    EXPECT_EQ(std::memcmp(wav_header, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(wav_header + 36, "data", 4), 0);
    // Release must close the device and clear the pointer, so the next case starts from a fresh
    // init.
    dsound_release();
    EXPECT_EQ(dsound_device, nullptr);
    EXPECT_FALSE(backend.audio_device_open);
  }
  // When the device answers no driver, init reports failure with 0.
  backend.audio_open_answer = kSoundNoDriver;
  EXPECT_EQ(dsound_init(1, nullptr, 22050), 0);
}

// RIFF image builder: chunks of (id, bytes), with the pad byte after odd sizes.
std::vector<uint8_t> riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks,
                          int size_adjust = 0) {
  // The four size bytes are placeholders, patched once the chunks are laid out.
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const auto& [id, bytes] : chunks) {
    out.insert(out.end(), id.begin(), id.end());
    uint32_t size = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) out.push_back((size >> (8 * i)) & 0xFF);
    out.insert(out.end(), bytes.begin(), bytes.end());
    // The pad byte is counted in the RIFF size but not in the chunk's own size.
    if (size & 1) out.push_back(0);
  }
  // The size excludes the 8 bytes of "RIFF" and the size field itself. size_adjust lets a case
  // claim more or fewer bytes than the image holds.
  uint32_t riff_size = static_cast<uint32_t>(out.size() - 8 + size_adjust);
  for (int i = 0; i < 4; ++i) out[4 + i] = (riff_size >> (8 * i)) & 0xFF;
  return out;
}

TEST(WavParse, RiffCases) {
  // The three format chunk sizes bracket the limit: 16 and 14 bytes are accepted, 12 is refused.
  const std::vector<uint8_t> fmt16(16, 1), fmt14(14, 2), fmt12(12, 3), data4 = {1, 2, 3, 4}, odd3 = {9, 9, 9};
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    bool want_format;
    int result;
    uint32_t data_size;
    uint8_t first_data_byte;
  } cases[] = {
      {"valid", riff({{"fmt ", fmt16}, {"data", data4}}), true, 1, 4, 1},
      {"fmt of 14 bytes", riff({{"fmt ", fmt14}, {"data", data4}}), true, 1, 4, 1},
      {"short fmt", riff({{"fmt ", fmt12}, {"data", data4}}), true, 0, 0, 0},
      {"odd chunk then pad", riff({{"LIST", odd3}, {"fmt ", fmt16}, {"data", data4}}), true, 1, 4, 1},
      {"data before fmt", riff({{"data", data4}, {"fmt ", fmt16}}), true, 1, 4, 1},
      {"no data", riff({{"fmt ", fmt16}}), true, 0, 0, 0},
      {"data only wanted, no fmt", riff({{"data", data4}}), false, 1, 4, 1},
      {"data only wanted, short fmt first", riff({{"fmt ", fmt12}, {"data", data4}}), false, 1, 4, 1},
      {"riff size past the image", riff({{"fmt ", fmt16}, {"data", data4}}, 1000), true, 1, 4, 1},
      {"riff size cuts the data chunk", riff({{"fmt ", fmt16}, {"data", data4}}, -2), true, 0, 0, 0},
      {"not a wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, true, 0, 0, 0},
      {"too short", {'R', 'I', 'F'}, true, 0, 0, 0},
  };
  for (auto c : cases) {
    // The image is copied into an exactly sized buffer so a read past it is caught.
    std::vector<uint8_t> image(c.image);
    // Non-null sentinels and 77 start as values the parser must overwrite whenever it succeeds.
    const uint8_t* format = reinterpret_cast<const uint8_t*>(1);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
    uint32_t size = 77, format_size = 77;
    // With null format outputs no usable fmt chunk is required, so the cases with a short fmt or
    // no fmt still find the data.
    int result = wav_parse_riff(image.data(), image.size(), c.want_format ? &format : nullptr,
                                c.want_format ? &format_size : nullptr, &data, &size);
    EXPECT_EQ(result, c.result) << c.name;
    if (result) {
      EXPECT_EQ(size, c.data_size) << c.name;
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(*data, c.first_data_byte) << c.name;
      // A format handed back is never shorter than 14 bytes.
      if (c.want_format) { EXPECT_GE(format_size, 14u); }
    }
  }
  // A chunk size running past the end, with a huge value that would wrap a pointer.
  auto image = riff({{"fmt ", fmt16}, {"data", data4}});
  // In the last chunk (4 id, 4 size, 4 data bytes) the size field sits 8 to 5 bytes from the end;
  // it becomes 0xFFFFFFFF.
  image[image.size() - 8] = 0xFF;
  image[image.size() - 7] = 0xFF;
  image[image.size() - 6] = 0xFF;
  image[image.size() - 5] = 0xFF;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The parser refuses the image and leaves both outputs at null and zero.
  EXPECT_EQ(wav_parse_riff(image.data(), image.size(), nullptr, nullptr, &data, &size), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(SoundDeviceTest, ClickSoundResourceAndEffectBuffer) {
  WaveResource record{};
  uint8_t* copy = dsound_load_wave_resource(kResourceClickSound, &record);
  ASSERT_NE(copy, nullptr);
  // 2016 bytes of 16-bit mono is 2016 / 2 = 1,008 samples.
  EXPECT_EQ(record.data_size, 2016u);  // 1,008 samples
  // In the format chunk, offset 0 is the tag (1), 2 the channel count, 4 the rate and 14 the bits
  // per sample.
  EXPECT_EQ(le16(record.format), 1u);
  EXPECT_EQ(le16(record.format + 2), 1u);
  EXPECT_EQ(le32(record.format + 4), 22050u);
  EXPECT_EQ(le16(record.format + 14), 16u);
  std::vector<uint8_t> samples(record.data, record.data + record.data_size);
  mem_free(copy);

  AudioBuffer* buffer = nullptr;
  // Without an initialised device the call fails and leaves the output pointer null.
  EXPECT_NE(dsound_create_effect_buffer(kResourceClickSound, &buffer), 0);  // no device yet
  EXPECT_EQ(buffer, nullptr);
  ASSERT_EQ(dsound_init(1, nullptr, 22050), 1);
  dsound_ready = 1;
  ASSERT_EQ(app_click_sound_create(), 1);
  ASSERT_NE(click_sound, nullptr);
  auto* headless = static_cast<HeadlessAudioBuffer*>(click_sound);
  // The buffer holds exactly the resource's data bytes.
  EXPECT_EQ(headless->data, samples);
  EXPECT_EQ(headless->volume, -700);
  EXPECT_EQ(headless->format.samples_per_second, 22050u);
  EXPECT_EQ(headless->flags, 0xE2u);
  // Played once, it sounds the 1,008 samples and stops.
  click_sound->play(false);
  // 4,000 samples is far more than 1,008, so `played` shows the sound ran to its end once and did
  // not loop.
  backend.advance_audio(4000);
  EXPECT_EQ(headless->played, samples);
  app_click_sound_release();
  EXPECT_EQ(click_sound, nullptr);
  EXPECT_TRUE(backend.audio_buffers.empty());

  // An empty override makes the resource unusable, so no click sound is made.
  resource_override(ResourceType::Wave, kResourceClickSound, {}, true);
  EXPECT_EQ(app_click_sound_create(), 0);
  EXPECT_EQ(click_sound, nullptr);
  // A 12-byte fmt is below the 14-byte minimum, so parsing rejects it.
  static const std::vector<uint8_t> damaged = riff({{"fmt ", std::vector<uint8_t>(12, 0)}, {"data", {1, 2}}});
  resource_override(ResourceType::Wave, kResourceClickSound, damaged);
  EXPECT_EQ(app_click_sound_create(), 0);
  backend.create_buffer_answer = kResultOutOfMemory;
  // With the overrides cleared the real resource loads, so the failure comes from buffer creation.
  resource_clear_overrides();
  // The backend's error code is returned unchanged, and no buffer is handed out.
  EXPECT_EQ(dsound_create_effect_buffer(kResourceClickSound, &buffer), kResultOutOfMemory);
  EXPECT_EQ(buffer, nullptr);
  dsound_ready = 0;
}

// A click sound whose format chunk describes frames the mixer cannot read (a frame smaller than its
// samples, too many channels, odd sample sizes, rates no device takes) makes no effect buffer: the
// mixer would read past the sound's end.
TEST_F(SoundDeviceTest, ClickSoundOfAnUnplayableFormatIsRefused) {
  // Builds a 16-byte PCM format chunk, little-endian, with the byte rate derived as rate × align.
  // For 22,050 Hz with an align of 2 that gives 44,100.
  auto fmt = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
    std::vector<uint8_t> chunk(16, 0);
    const uint32_t fields[] = {tag, channels, rate, rate * align, align, bits};
    const int widths[] = {2, 2, 4, 4, 2, 2};
    size_t at = 0;
    for (int f = 0; f < 6; ++f)
      for (int i = 0; i < widths[f]; ++i) chunk[at++] = (fields[f] >> (8 * i)) & 0xFF;
    return chunk;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> format;
    int made;
  } cases[] = {
      {"16-bit mono", fmt(1, 1, 22050, 2, 16), 1},
      {"8-bit stereo", fmt(1, 2, 44100, 2, 8), 1},
      {"16-bit stereo in 1-byte frames", fmt(1, 2, 22050, 1, 16), 0},
      {"16-bit mono in 1-byte frames", fmt(1, 1, 22050, 1, 16), 0},
      {"three channels", fmt(1, 3, 22050, 6, 16), 0},
      {"12-bit samples", fmt(1, 1, 22050, 2, 12), 0},
      {"float samples", fmt(3, 1, 22050, 4, 32), 0},
      {"no rate", fmt(1, 1, 0, 2, 16), 0},
      {"four million samples a second", fmt(1, 1, 4000000, 2, 16), 0},
  };
  ASSERT_EQ(dsound_init(1, nullptr, 22050), 1);
  dsound_ready = 1;
  // Each case replaces the click resource with a fresh image holding 64 bytes of data.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> image = riff({{"fmt ", c.format}, {"data", std::vector<uint8_t>(64, 0x11)}});
    resource_override(ResourceType::Wave, kResourceClickSound, image);
    EXPECT_EQ(app_click_sound_create(), c.made);
    EXPECT_EQ(click_sound != nullptr, c.made == 1);
    // Release runs after refused cases too, where click_sound is already null.
    app_click_sound_release();
  }
  // Clears the overrides so later tests see the real resource and the device is left not ready.
  resource_clear_overrides();
  dsound_ready = 0;
}

}  // namespace
