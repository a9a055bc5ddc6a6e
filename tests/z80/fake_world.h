// The sound CPU link's neighbours, faked for its tests: a recording sound chip, one stream slot,
// the frame driver's scanline and message, the 68000's cycles per line, the sound option.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChipCall {
  std::string name;
  int value;
};

struct FakeWorld {
  std::vector<ChipCall> chip_calls;
  std::vector<int> rendered;  // n of each ym2610_update
  std::string message;
  uint32_t message_frames = 0;
  uint8_t status_a = 0x11, data_a = 0x22, status_b = 0x33;
  std::function<void(const std::string&, int)> on_chip_write;
};

extern FakeWorld fake;

// Resets the fake world and the link's globals; sets up slot 0 with 367 samples per frame,
// 16-bit stereo.
void fake_world_reset();
