// Internals shared by the chip's source files (not part of the face).
#pragma once

#include <cstdint>

#include "sound/ym2610.h"

// Module state beside the block.
extern int32_t* adpcm_mix_left;  // 2 x (rate / 60 + 1) i32, right directly after left
extern int32_t* adpcm_mix_right;
extern int32_t adpcm_mix_capacity;  // entries of each mix buffer
extern bool ym2610_output_16bit;
extern bool ym2610_output_stereo;
extern const uint8_t* adpcm_a_rom_data;
extern const uint8_t* adpcm_b_rom_data;
extern uint32_t adpcm_a_rom_size;
extern uint32_t adpcm_b_rom_size;

extern const int8_t fm_detune_table[4][32];
extern int32_t fm_sine_table[2048];  // indexes into fm_tl_table
extern int32_t fm_envelope_curve[8193];
extern int32_t adpcm_a_step_table[49 * 16];
extern const int32_t adpcm_a_index_steps[16];
extern const int32_t adpcm_b_deltas[16];
extern const int32_t adpcm_b_scales[16];

// Envelope counter landmarks (the counter runs from 0 up; its top 13 bits index the envelope
// curve), the largest rate-table step, and the bounds of the ADPCM decoders' outputs.
inline constexpr int32_t kEnvelopeDecayStart = 0x10000000;
inline constexpr int32_t kEnvelopeOff = 0x20000000;
inline constexpr int32_t kSustainLevelLast = 0x1F800000;
inline constexpr int32_t kEnvelopeStepMax = 0x0FFFFFFF;
inline constexpr int32_t kFmOutputMax = 67108863;  // the total-level table's largest value
// The ADPCM-A accumulator holds 12 bits; samples made for the chip use the whole range.
inline constexpr int32_t kAdpcmAAccumulatorMax = 2047;
inline constexpr int32_t kAdpcmAAccumulatorMin = -2048;
inline constexpr int32_t kAdpcmBOutputLimit = 1 << 29;  // far beyond 32768 x 4080, far below overflow

inline int32_t fm_clamp(int32_t value, int32_t maximum, int32_t minimum) {
  return value > maximum ? maximum : (value < minimum ? minimum : value);
}

// Status rules: setting raises the IRQ line, clearing releases it when no enabled flag is left.
void fm_set_status(Ym2610State* chip, uint8_t bits);
void fm_clear_status(Ym2610State* chip, uint8_t bits);

void fm_set_prescaler(Ym2610State* chip, int fm_prescaler, int timer_prescaler, int ssg_prescaler);
void fm_init_rate_tables(Ym2610State* chip, const int8_t (*detune_source)[32], double attack_constant,
                         double decay_constant);
int fm_init_tables();
void fm_free_tables();
void fm_write_reg(Ym2610State* chip, int reg, int value);
void fm_write_mode(Ym2610State* chip, int reg, int value);
void fm_reset_channels(Ym2610State* chip, FmChannel* channels, int count);
void fm_setup_connection(FmChannel* channel);
void fm_key_on(FmChannel* channel, int op);
void fm_key_off(FmChannel* channel, int op);
void fm_refresh_slot(Ym2610State* chip, FmOperator* op, uint32_t base, int key_code);
void fm_csm_key_on(Ym2610State* chip);
void fm_key_on_off(Ym2610State* chip, int value);

void adpcm_a_init_step_table();
void adpcm_a_write(int chip, int reg, int value);
void adpcm_b_write(int chip, int reg, int value);
void adpcm_mix(Ym2610State* chip, void* buffer, int n);
void adpcm_keep_in_range(Ym2610State* chip);
void adpcm_a_render(Ym2610State* chip, int n);
void adpcm_b_render(Ym2610State* chip, int n);
