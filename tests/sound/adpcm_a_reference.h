// ADPCM-A written out in the tests, apart from the chip's code: a decoder from the
// chip's rules and a greedy encoder on top of it, for building samples and their
// expected output.
//   step(row) = floor(16 x 1.1^row), 49 rows, listed below;
//   a nibble moves the accumulator by (2 x (n & 7) + 1) x step / 8, down when bit 3 is set;
//   nibbles 0-3 move the row down by 1, nibbles 4-7 up by 2, 5, 7, 9 (same for 8-15);
//   the accumulator holds 12 bits: -2048 to 2047.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace adpcm_a_reference {

inline constexpr std::array<int, 49> kSteps = {
    16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
    80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
    408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
inline constexpr int kRowMoves[8] = {-1, -1, -1, -1, 2, 5, 7, 9};
inline constexpr int kAccumulatorMax = 2047;
inline constexpr int kAccumulatorMin = -2048;

struct Decoder {
  int accumulator = 0;
  int row = 0;

  // The accumulator that a nibble would give, without decoding it.
  int peek(int nibble) const {
    const int magnitude = (2 * (nibble & 7) + 1) * kSteps[static_cast<size_t>(row)] / 8;
    return std::clamp(accumulator + ((nibble & 8) ? -magnitude : magnitude), kAccumulatorMin,
                      kAccumulatorMax);
  }
  int decode(int nibble) {
    accumulator = peek(nibble);
    row = std::clamp(row + kRowMoves[nibble & 7], 0, 48);
    return accumulator;
  }
};

// Nibble k of a sample ROM: high nibble first.
inline int nibble_at(const std::vector<uint8_t>& rom, size_t k) {
  const uint8_t byte = rom[k / 2];
  return (k & 1) ? (byte & 0x0F) : (byte >> 4);
}

// Encodes one target accumulator value per nibble, each time taking the nibble whose decoded
// value comes closest; returns the bytes, high nibble first (an odd count ends with nibble 0).
inline std::vector<uint8_t> encode(const std::vector<int>& targets) {
  std::vector<uint8_t> bytes((targets.size() + 1) / 2, 0);
  Decoder decoder;
  for (size_t k = 0; k < targets.size(); ++k) {
    int best = 0;
    for (int nibble = 1; nibble < 16; ++nibble)
      if (std::abs(decoder.peek(nibble) - targets[k]) < std::abs(decoder.peek(best) - targets[k]))
        best = nibble;
    decoder.decode(best);
    bytes[k / 2] |= static_cast<uint8_t>((k & 1) ? best : best << 4);
  }
  return bytes;
}

// The 16-bit output of one ADPCM-A channel at full volume (65,535) alone in the mix.
inline int full_volume_sample(int accumulator) {
  return std::clamp((accumulator * 65535) >> 12, -32760, 32760);
}

}  // namespace adpcm_a_reference
