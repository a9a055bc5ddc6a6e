// The chip's square-wave section: three tone channels, a noise generator and an
// envelope generator with the register set 0-15 of the AY-3-8910 family.
#pragma once

#include <cstddef>
#include <cstdint>

struct SoundChipInterface;

// One SSG, saved byte for byte with the machine state (248 bytes, no gaps).
// The four callback fields are kept as 32-bit zeros in the stored form: no port
// callbacks are ever given, so registers 14 and 15 are plain storage.
struct SsgChip {
  uint32_t reserved;           //   0
  int32_t rate;                //   4 output samples per second
  uint32_t port_a_read;        //   8 callback codes: always 0
  uint32_t port_b_read;        //  12
  uint32_t port_a_write;       //  16
  uint32_t port_b_write;       //  20
  uint32_t selected_register;  //  24 0-15
  uint8_t registers[16];       //  28
  int32_t step;                //  44 8 SSG clocks in units where one sample is 0x8000
  int32_t period[5];           //  48 tone A, B, C, noise, envelope
  int32_t counter[5];          //  68 tone A, B, C, noise, envelope
  int32_t volume[4];           //  88 A, B, C, envelope volume
  uint8_t envelope_mode[3];    // 104 register 8-10 bit 4
  uint8_t output[3];           // 107 0/1
  uint8_t noise_output;        // 110 0x00/0xFF
  int8_t envelope_position;    // 111 31 down to 0
  uint8_t hold;                // 112
  uint8_t alternate;           // 113
  uint8_t attack;              // 114 0 or 0x1F
  uint8_t holding;             // 115
  int32_t noise_generator;     // 116 17-bit shift register
  int32_t volume_table[32];    // 120
};
static_assert(sizeof(SsgChip) == 248);
static_assert(offsetof(SsgChip, noise_generator) == 116);
static_assert(offsetof(SsgChip, volume_table) == 120);

extern SsgChip ssg_chips[1];

int ssg_start(const SoundChipInterface* interface, const char* name);
int ssg_init_chip(int chip, const char* name, int clock, int rate, int sample_bits);
void ssg_set_clock(int chip, int clock);
void ssg_build_volume_table(int chip, int volume, int gain);
void ssg_reset(int chip);
void ssg_write_port(int chip, int address, int value);
int ssg_read_port(int chip);
void ssg_write_reg_checked(int chip, int reg, int value);
void ssg_write_reg(int chip, int reg, int value);
int ssg_read_reg(int chip, int reg);
// Write n samples (each twice, interleaved, when stereo): signed, never negative.
void ssg_update8(int chip, int8_t* buffer, int n, bool stereo);
void ssg_update16(int chip, int16_t* buffer, int n, bool stereo);
