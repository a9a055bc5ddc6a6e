// The stored forms that the save state copies byte for byte.
#include <gtest/gtest.h>

#include <cstddef>

#include "sound/ssg.h"
#include "sound/ym2610.h"

namespace {

// Pins the size of the chip block and of each record inside it. Any field that is added, dropped
// or resized changes these totals, so a change to the byte image the save state copies fails here
// first.
TEST(SoundLayout, ChipBlockAndRecords) {
  EXPECT_EQ(sizeof(Ym2610State), 13368u);
  EXPECT_EQ(sizeof(SsgChip), 248u);
  EXPECT_EQ(sizeof(FmChannel), 400u);
  EXPECT_EQ(sizeof(FmOperator), 92u);
  EXPECT_EQ(sizeof(AdpcmChannel), 64u);
}

// Offsets are checked field by field, so a shift is caught at the first field that moved, even
// when the total size is unchanged.
TEST(SoundLayout, ChipBlockOffsets) {
  // Pairs the offset the compiler gives with the expected one, plus a name for the failure
  // message.
  struct Field {
    size_t offset, expected;
    const char* name;
  };
  // The gaps in this table agree with the sizes above. The channels run from 10080 to address B at
  // 12480, which is 2400 bytes, six 400-byte FmChannel sizes. The ADPCM channels run from 12504 to
  // 12952, which is 448 bytes, seven 64-byte AdpcmChannel sizes. Status at 35, mode at 36 and the
  // end flags at 13360 with their mask at 13361 are single bytes.
  const Field fields[] = {
      {offsetof(Ym2610State, clock), 8, "clock"},
      {offsetof(Ym2610State, timer_base), 24, "timer base"},
      {offsetof(Ym2610State, address_a), 32, "address A"},
      {offsetof(Ym2610State, status), 35, "status"},
      {offsetof(Ym2610State, mode), 36, "mode"},
      {offsetof(Ym2610State, timer_b_value), 48, "timer B value"},
      {offsetof(Ym2610State, timer_b_count), 52, "timer B count"},
      {offsetof(Ym2610State, detune), 64, "detune table"},
      {offsetof(Ym2610State, attack_table), 1088, "attack table"},
      {offsetof(Ym2610State, decay_table), 1464, "decay table"},
      {offsetof(Ym2610State, timer_handler), 1848, "timer handler"},
      {offsetof(Ym2610State, timer_model), 1856, "timer model"},
      {offsetof(Ym2610State, ch3_slot_base), 1864, "channel 3 slots"},
      {offsetof(Ym2610State, channel_array), 1884, "channel array"},
      {offsetof(Ym2610State, fnum_table), 1888, "F-number table"},
      {offsetof(Ym2610State, channels), 10080, "channels"},
      {offsetof(Ym2610State, address_b), 12480, "address B"},
      {offsetof(Ym2610State, adpcm_a_tl_base), 12500, "total-level base"},
      {offsetof(Ym2610State, adpcm), 12504, "ADPCM channels"},
      {offsetof(Ym2610State, adpcm_b_regs), 12952, "ADPCM-B registers"},
      {offsetof(Ym2610State, adpcm_a_regs), 13144, "ADPCM-A registers"},
      {offsetof(Ym2610State, adpcm_b_control), 13336, "control latch"},
      {offsetof(Ym2610State, adpcm_a_address_shift), 13356, "ADPCM-A shift"},
      {offsetof(Ym2610State, end_flags), 13360, "end flags"},
      {offsetof(Ym2610State, end_flag_mask), 13361, "end-flag mask"},
      {offsetof(FmChannel, pan), 368, "channel pan"},
      {offsetof(FmChannel, s1_previous), 372, "S1 previous"},
      {offsetof(FmChannel, target), 376, "targets"},
      {offsetof(FmChannel, phase_base), 392, "phase base"},
      {offsetof(FmOperator, attack_rate), 20, "attack rate"},
      {offsetof(FmOperator, multiple), 44, "multiple"},
      {offsetof(FmOperator, envelope_phase), 56, "envelope phase"},
      {offsetof(FmOperator, release_step), 84, "release step"},
      {offsetof(FmOperator, pan_bytes), 88, "pan bytes"},
      {offsetof(AdpcmChannel, nibble_address), 4, "nibble address"},
      {offsetof(AdpcmChannel, target), 36, "ADPCM target"},
      {offsetof(AdpcmChannel, slope), 60, "slope"},
      {offsetof(SsgChip, selected_register), 24, "SSG selected"},
      {offsetof(SsgChip, registers), 28, "SSG registers"},
      {offsetof(SsgChip, step), 44, "SSG step"},
      {offsetof(SsgChip, volume), 88, "SSG volumes"},
      {offsetof(SsgChip, envelope_mode), 104, "SSG envelope modes"},
      {offsetof(SsgChip, envelope_position), 111, "SSG envelope position"},
      {offsetof(SsgChip, noise_generator), 116, "SSG noise"},
      {offsetof(SsgChip, volume_table), 120, "SSG volume table"},
  };
  // EXPECT rather than ASSERT, so one run lists every moved field by name instead of stopping at
  // the first.
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
}

}  // namespace
