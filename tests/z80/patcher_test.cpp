// The sound-driver patcher on synthetic zero-filled images: the whole image is compared with the
// expected one afterwards, so a stray write anywhere shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "z80/soundcpu.h"

namespace {

// One patcher case: the two texts, the bytes placed in the image, and the patches expected.
struct PatchCase {
  const char* name;
  const char* version;                                           // at 0x3E
  const char* maker;                                             // at 0x71
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> bytes;  // placed before patching
  // Each patch is written as 0xED at the offset and the listed byte at the offset plus one.
  std::vector<std::pair<uint32_t, uint8_t>> patches;             // ED xx expected at offset
};

// The text goes in without its terminating zero; the zero-filled image supplies it. A null text
// leaves the area zero.
void put_text(std::vector<uint8_t>& image, uint32_t at, const char* text) {
  if (text) std::memcpy(image.data() + at, text, std::strlen(text));
}

}  // namespace

// Each case builds a zero-filled image holding the version text at 0x3E, the maker text at 0x71
// and the listed bytes. The expected image is a copy with every listed patch applied. Comparing
// whole images catches a patch at a wrong offset as well as a missing one.
TEST(Patcher, Rules) {
  const PatchCase cases[] = {
      {"Mr.Vul 2.0, JR Z at 0x157",
       "Ver 2.0 by Mr.Vul",
       nullptr,
       {{0x157, {0x28}}, {0x13D, {0x99, 0x98}}},
       {{0x157, 0x00}, {0x13D, 0x01}}},
      {"Mr.Vul 1.5b, JR Z at 0x15D",
       "Ver 1.5b by Mr.Vul",
       nullptr,
       {{0x15D, {0x28}}},
       {{0x15D, 0x00}, {0x143, 0x01}}},
      {"Mr.Vul, 0x151 before 0x144",
       "Ver 2.0 by Mr.Vul",
       nullptr,
       {{0x151, {0x28}}, {0x144, {0x28}}},
       {{0x151, 0x02}}},
      {"Mr.Vul, 0x144", "xxVer 2.0 by Mr.Vulyy", nullptr, {{0x144, {0x28}}}, {{0x144, 0x02}}},
      {"Mr.Vul, no branch", "Ver 2.0 by Mr.Vul", nullptr, {{0x157, {0x20}}}, {}},
      {"ALPHA 1.2 decides even with 6.4 in the text",
       nullptr,
       "(c) Copyright ALPHA 1.2 6.4",
       {{0xD487, {0x00}}, {0x372, {0xA7}}},
       {}},
      {"ALPHA 1.2", nullptr, "(c) Copyright ALPHA 1.2", {{0xD487, {0xFE}}}, {{0xD487, 0x03}}},
      {"ALPHA 3.5", nullptr, "(c) Copyright ALPHA 3.5", {{0xD193, {0xFE}}}, {{0xD193, 0x03}}},
      {"ALPHA 7.3 second place", nullptr, "(c) Copyright ALPHA 7.3", {{0xCE53, {0xA7}}}, {{0xCE53, 0x04}}},
      {"ALPHA 6.5 first place",
       nullptr,
       "(c) Copyright ALPHA 6.5",
       {{0x372, {0xA7}}, {0xCE53, {0xA7}}},
       {{0x372, 0x04}}},
      {"ALPHA 8.5", nullptr, "(c) Copyright ALPHA 8.5", {{0x379, {0xA7}}}, {{0x379, 0x04}}},
      {"ADK 8.7.8", nullptr, "(c) Copyright ADK 8.7.8", {{0x379, {0x20}}}, {{0x379, 0x05}}},
      {"ADK without version", nullptr, "(c) Copyright ADK", {{0x379, {0x20}}}, {}},
      {"ZEPOLU 2.0a", "ZEPOLU 2.0a", nullptr, {{0x144, {0x28}}}, {{0x144, 0x02}}},
      {"ZEPOLU 3.0 first JR Z,-11 in order",
       "ZEPOLU 3.0",
       nullptr,
       {{0x140, {0x28, 0xF5}}, {0x13C, {0x28, 0xF5}}},
       {{0x13C, 0x02}}},
      {"ZEPOLU 3.0 JR Z,-10",
       "ZEPOLU 3.0",
       nullptr,
       {{0x1B0, {0x28, 0xF6}}, {0x185, {0x28, 0xF6}}},
       {{0x1B0, 0x06}}},
      {"JP Z back in every driver", nullptr, nullptr, {{0x1E5D, {0xCA, 0x5B}}}, {{0x1E5D, 0x07}}},
      {"To SNK Ver 0.0", "Ver 0.0 To SNK", nullptr, {{0x11D, {0x28, 0xF6}}}, {{0x11D, 0x06}}},
      {"To SNK Ver 1.1",
       "To SNK Ver 1.1",
       nullptr,
       {{0x13B, {0x28, 0xE5}}, {0x131, {0x20, 0x1A}}},
       {{0x13B, 0x09}, {0x131, 0x0B}}},
      {"To SNK Ver 1.0 with one pair only", "To SNK Ver 1.0", nullptr, {{0x13B, {0x28, 0xE5}}}, {}},
      {"To SNK Ver 1.7",
       "To SNK Ver 1.7",
       nullptr,
       {{0x144, {0x28, 0xE5}}, {0x13A, {0x20, 0x19}}},
       {{0x144, 0x09}, {0x13A, 0x0A}}},
      {"Ver 1.0 after the text's end",
       "To SNK",
       nullptr,
       {{0x45, {0x00, 'V', 'e', 'r', ' ', '1', '.', '0'}}, {0x13B, {0x28, 0xE5}}, {0x131, {0x20, 0x1A}}},
       {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image(kZ80ImageSize, 0);
    put_text(image, 0x3E, c.version);
    put_text(image, 0x71, c.maker);
    for (const auto& [at, bytes] : c.bytes) std::memcpy(image.data() + at, bytes.data(), bytes.size());
    std::vector<uint8_t> expected = image;
    for (const auto& [at, op] : c.patches) {
      expected[at] = 0xED;
      expected[at + 1] = op;
    }
    // Patches the image in place.
    soundcpu_patch_idle_loops_in(image.data(), uint32_t(image.size()));
    EXPECT_TRUE(image == expected) << c.name;
  }
}

// 0x50 bytes of 'x' give a version text at 0x3E with no zero before the end. The image must come
// back unchanged. The 16-byte image ends before 0x3E, so the call only has to return.
TEST(Patcher, TextSearchStopsAtTheImageEnd) {
  // A short image whose version text runs to its end without a zero.
  std::vector<uint8_t> image(0x50, 'x');
  std::vector<uint8_t> expected = image;
  soundcpu_patch_idle_loops_in(image.data(), uint32_t(image.size()));
  EXPECT_EQ(image, expected);
  std::vector<uint8_t> tiny(0x10, 0);
  soundcpu_patch_idle_loops_in(tiny.data(), uint32_t(tiny.size()));
}

TEST(Patcher, PatchesTheLiveImage) {
  std::vector<uint8_t> image(kZ80ImageSize, 0);
  image[0x1E5D] = 0xCA;
  image[0x1E5E] = 0x5B;
  // soundcpu_game_start hands over the image that soundcpu_patch_idle_loops then patches. That
  // call takes no image of its own, so the order matters.
  soundcpu_game_start(image.data());
  soundcpu_patch_idle_loops();
  // The jump bytes at 0x1E5D are replaced with ED 07, as in the Rules case with no texts.
  EXPECT_EQ(image[0x1E5D], 0xED);
  EXPECT_EQ(image[0x1E5E], 0x07);
}
