// The emulated YM2610 on the sound CPU's port bus: start record, the Z80 entry
// points, register dispatch, status and IRQ line, the two timers, the chip state
// block and the renderer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_bytes.h"
#include "sound/ssg.h"

struct SchedState;  // z80/sched.h: the saved time base and event queue

using SsgPortRead = int (*)(int offset);
using SsgPortWrite = void (*)(int offset, int data);

// The start record. Game start fills the four sample-ROM fields from the loaded set
// (one ROM serves both units unless the set splits them).
struct SoundChipInterface {
  int32_t chip_count;       // 1
  int32_t clock;            // 8,000,000 Hz
  int32_t ssg_volume;       // bits 0-7 mixing volume (unused), bits 8-15 SSG gain (0.2 dB units)
  SsgPortRead port_a_read;  // all none
  SsgPortRead port_b_read;
  SsgPortWrite port_a_write;
  SsgPortWrite port_b_write;
  const uint8_t* adpcm_b_rom;
  const uint8_t* adpcm_a_rom;
  uint32_t adpcm_b_size;  // bytes
  uint32_t adpcm_a_size;  // bytes
};

extern SoundChipInterface ym2610_interface;

// ---------------------------------------------------------------------------
// Chip state block. Its stored form is exactly 13,368 bytes (little-endian,
// natural alignment, zeroed gaps) and the save state copies it byte for byte.
// Every field that refers to something (a table entry, an output sum, a ROM)
// holds a 32-bit code or byte offset instead of a host pointer:
//   - FmOperator::detune_row: byte offset of the row in Ym2610State::detune (row x 128);
//   - attack/decay/sustain rate: byte offset of the first entry in the attack
//     (attack rate) or decay table (the others), or -1 for the zero-rate table;
//     release rate: byte offset in the decay table;
//   - FmChannel::target: connection code 0 none, 1-4 output sums 0-3, 5-7 link sums 1-3;
//   - AdpcmChannel::target: index 0-3 of the output sum (the pan bits);
//   - adpcm_a_tl_base: byte offset in the total-level table (entry x 4);
//   - channel array, timer handler, IRQ handler and the two ROM fields: 0
//     (the live ROMs are taken from ym2610_interface).
// These are the same codes the save state writes beside the raw block.
// ---------------------------------------------------------------------------

inline constexpr int32_t kYmZeroRate = -1;
inline constexpr uint8_t kFmConnectNone = 0;
inline constexpr uint8_t kFmConnectOut0 = 1;   // output sums 0-3: codes 1-4
inline constexpr uint8_t kFmConnectLink1 = 5;  // link sums 1-3: codes 5-7

struct FmOperator {               // 92 bytes
  uint32_t detune_row;            //  0 byte offset in the detune table
  uint32_t reserved0;             //  4
  int32_t total_level;            //  8 0-4095 envelope units
  int32_t effective_total_level;  // 12
  uint8_t key_scale_shift;        // 16 3 - KS
  uint8_t gap17[3];
  int32_t attack_rate;      // 20 byte offsets / -1, see above
  int32_t decay_rate;       // 24
  int32_t sustain_rate;     // 28
  int32_t sustain_level;    // 32 envelope-counter value
  int32_t release_rate;     // 36
  uint8_t ssg_eg;           // 40 stored only
  uint8_t key_scale_index;  // 41
  uint8_t gap42[2];
  int32_t multiple;        // 44 2 x MUL, 1 for MUL 0
  uint32_t phase;          // 48
  int32_t phase_step;      // 52 -1 in the first operator: channel needs refresh
  uint8_t envelope_phase;  // 56 0 off, 1 release, 2 sustain, 3 decay, 4 attack
  uint8_t gap57[3];
  int32_t envelope_counter;  // 60
  int32_t envelope_end;      // 64
  int32_t envelope_step;     // 68
  int32_t attack_step;       // 72
  int32_t decay_step;        // 76
  int32_t sustain_step;      // 80
  int32_t release_step;      // 84
  uint8_t pan_bytes[2];      // 88 written by 0xB4-0xB6, never read
  uint8_t gap90[2];
};
static_assert(sizeof(FmOperator) == 92);

enum : uint8_t { kEnvOff = 0, kEnvRelease = 1, kEnvSustain = 2, kEnvDecay = 3, kEnvAttack = 4 };

struct FmChannel {         // 400 bytes
  FmOperator op[4];        //   0 register order: S1, S3, S2, S4
  uint8_t pan;             // 368 bit 1 left, bit 0 right
  uint8_t algorithm;       // 369
  uint8_t feedback_shift;  // 370 0 = none
  uint8_t gap371;
  int32_t s1_previous;   // 372
  uint32_t target[4];    // 376 connection codes of S1, S2, S3, S4
  uint32_t phase_base;   // 392
  uint8_t latched_high;  // 396
  uint8_t key_code;      // 397
  uint8_t gap398[2];
};
static_assert(sizeof(FmChannel) == 400);

struct AdpcmChannel {    // 64 bytes
  uint8_t playing;       //  0
  uint8_t end_flag_bit;  //  1
  uint8_t last_byte;     //  2
  uint8_t gap3;
  uint32_t nibble_address;  //  4
  uint32_t fraction;        //  8 16 bits used
  uint32_t step;            // 12 16.16 nibbles per output sample
  uint32_t start;           // 16 byte address
  uint32_t end;             // 20 byte address
  uint32_t delta_n;         // 24 ADPCM-B
  uint32_t level;           // 28 ADPCM-A
  int32_t volume;           // 32
  uint32_t target;          // 36 output sum index 0-3
  int32_t accumulator;      // 40
  int32_t step_index;       // 44 ADPCM-A step index, ADPCM-B step size
  int32_t output_value;     // 48
  int32_t slope_factor;     // 52 ADPCM-B only
  int32_t midpoint;         // 56
  int32_t slope;            // 60
};
static_assert(sizeof(AdpcmChannel) == 64);

struct Ym2610State {
  uint8_t type;        //     0 45
  uint8_t chip_index;  //     1
  uint8_t gap2[2];
  uint32_t reserved4;      //     4
  int32_t clock;           //     8
  int32_t rate;            //    12
  int32_t frequency_base;  //    16
  uint8_t gap20[4];
  double timer_base;      //    24 seconds per timer count
  uint8_t address_a;      //    32
  uint8_t irq_state;      //    33
  uint8_t irq_mask;       //    34
  uint8_t status;         //    35
  uint32_t mode;          //    36 last value of register 0x27
  int32_t timer_a_value;  //    40
  int32_t timer_a_count;  //    44
  uint8_t timer_b_value;  //    48
  uint8_t gap49[3];
  int32_t timer_b_count;     //    52
  int32_t reserved56[2];     //    56
  int32_t detune[8][32];     //    64
  int32_t attack_table[94];  //  1088
  int32_t decay_table[94];   //  1464
  uint32_t reserved1840[2];  //  1840
  uint32_t timer_handler;    //  1848 code, 0
  uint32_t irq_handler;      //  1852 code, 0
  uint8_t timer_model;       //  1856 1
  uint8_t gap1857[3];
  uint32_t reserved1860;         //  1860
  int32_t ch3_slot_base[3];      //  1864
  uint8_t ch3_slot_high[3];      //  1876
  uint8_t ch3_slot_key_code[3];  //  1879
  uint8_t gap1882[2];
  uint32_t channel_array;          //  1884 code, 0
  uint32_t fnum_table[2048];       //  1888
  FmChannel channels[6];           // 10080
  uint32_t address_b;              // 12480
  uint32_t adpcm_b_rom;            // 12484 code, 0
  uint32_t adpcm_a_rom;            // 12488 code, 0
  uint32_t adpcm_b_size;           // 12492
  uint32_t adpcm_a_size;           // 12496
  uint32_t adpcm_a_tl_base;        // 12500 byte offset in the total-level table
  AdpcmChannel adpcm[7];           // 12504 ADPCM-A 1-6, then ADPCM-B
  uint32_t adpcm_b_regs[48];       // 12952
  uint32_t adpcm_a_regs[48];       // 13144
  uint32_t adpcm_b_control;        // 13336 register 0x10 AND 0x90 while started
  uint32_t adpcm_b_control2;       // 13340
  uint32_t adpcm_b_address_shift;  // 13344
  uint32_t adpcm_a_last_key;       // 13348
  uint32_t reserved13352;          // 13352
  uint32_t adpcm_a_address_shift;  // 13356
  uint8_t end_flags;               // 13360 status B
  uint8_t end_flag_mask;           // 13361
  uint8_t gap13362[6];
};
static_assert(sizeof(Ym2610State) == 13368);
static_assert(offsetof(Ym2610State, channels) == 10080);
static_assert(offsetof(Ym2610State, adpcm) == 12504);
static_assert(offsetof(Ym2610State, end_flags) == 13360);

// Module state.
extern Ym2610State* ym2610_chip;      // none while the chip is stopped
extern int ym2610_stream;             // output stream slot, -1 when none
extern uint32_t ym2610_timer_ids[4];  // chip x 2 + timer; 0 = no event queued
extern int32_t fm_output_sums[4];     // by pan: 0 none, 1 right, 2 left, 3 both
extern int32_t fm_link_sums[3];       // L1, L2, L3 (saved with the machine state)
extern int32_t* fm_tl_table;          // 16,384 entries while a chip exists

// Chip operations. Start: 0 ok, 1 failure.
int ym2610_start(const SoundChipInterface* interface);
void ym2610_stop();

// Z80 entry points (ports 4-7).
uint8_t ym2610_read_status_a();
uint8_t ym2610_read_data_a();
uint8_t ym2610_read_status_b();
void ym2610_write_address_a(int ignored, uint8_t value);
void ym2610_write_data_a(int ignored, uint8_t value);
void ym2610_write_address_b(int ignored, uint8_t value);
void ym2610_write_data_b(int ignored, uint8_t value);

uint8_t ym2610_write(int chip, int port, int value);
uint8_t ym2610_read(int chip, int port);
// The two-way seam with the sound CPU's time base (z80/sched.h), the one place where a lower
// layer calls up: the update request runs the time base's catch-up, which renders through
// ym2610_update; the timers are events on that time base, and the IRQ line is the Z80's.
void ym2610_update_request();
void ym2610_schedule_timer(int chip, int timer, int count, double timer_base);
void ym2610_timer_expired(uint32_t parameter);
uint8_t ym2610_timer_over(int chip, int timer);
void ym2610_clear_timer_ids();

// Life cycle: init 0 or -1.
int ym2610_init(int clock, int rate, int sample_bits, const uint8_t* adpcm_b_rom, const uint8_t* adpcm_a_rom,
                uint32_t adpcm_b_size, uint32_t adpcm_a_size);
void ym2610_reset();
void ym2610_shutdown();

// The chip's part of a saved machine state: the block, the SSG record and the
// re-encoded references (layout in ym2610_state.cpp), as one record.
struct Ym2610Saved {
  Ym2610State chip;
  SsgChip ssg;
  int32_t link_sums[3];
};
inline constexpr size_t kYm2610ImageSize = 14147;
inline constexpr size_t kYm2610ImageSizeOlder = 14127;  // FM connections of channel 1 only

// The stored form's fields in order, for LeWriter and LeReader (common/le_bytes.h).
// connection_channels is 6 for the current layout, 1 for the older one. Reading takes no
// reference from the bytes: the channel array, handler and ROM fields and the connections of
// the block keep the record's values, and the codes after the two records give the connections.
template <class W>
void ym2610_walk_image(W& w, Ym2610Saved& saved, int connection_channels);
extern template void ym2610_walk_image(LeWriter&, Ym2610Saved&, int);
extern template void ym2610_walk_image(LeReader&, Ym2610Saved&, int);

// The live chip as a saved record (false without a chip), and a record put back whole.
bool ym2610_capture(Ym2610Saved& out);
void ym2610_restore(const Ym2610Saved& saved);
// True when every field of a record read from a file is one the running chip can hold: the
// chip's constants and the tables built from them, timer values and base, envelope phases and
// counters, table offsets, connection codes, ADPCM state and addresses within the loaded
// sample ROMs, and the SSG's periods, counters and envelope. False without a chip.
bool ym2610_saved_valid(const Ym2610Saved& saved);
// True when the saved timer ids (ym2610_timer_ids' four entries) agree with the saved chip and
// the saved event queue of the same state: a running timer (count not 0) holds an id that names
// exactly one queued event, and that is the one chip-timer event of this timer; a stopped timer
// holds 0 and has no event queued. Any other pairing leaves a timer that never fires again (its
// id blocks every restart) or one that fires while stopped. Only chip 0's two entries are used.
bool ym2610_saved_timers_valid(const uint32_t (&timer_ids)[4], const Ym2610Saved& saved,
                               const SchedState& sched);

// The byte forms of the above. Save returns the bytes written (0 without a chip); load returns
// the bytes read, or 0 (and changes nothing) when the chip is missing, the image is short or a
// field is out of range.
size_t ym2610_save_image(uint8_t* out);
size_t ym2610_load_image(const uint8_t* in, size_t length, int older_layout);

// Render n samples into buffer (8-bit unsigned or 16-bit signed, stereo
// interleaved left first, in the format the chip's stream slot was set up with).
void ym2610_update(int chip, void* buffer, int n);
