// Zero-run packing and the per-game backup-RAM files.
//
// Packing: a non-zero byte stands for itself; the pair 0x00, n (n = 1..255) stands for n
// zero bytes. After packing, byte i is XORed with mask[i % 4]; the same mask undoes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

using PackMask = uint8_t[4];
extern const PackMask backup_ram_mask;

// Worst case of packing `length` bytes (zero and non-zero bytes alternating).
constexpr size_t zrun_packed_bound(size_t length) { return length + length / 2 + 2; }

// Packs `length` bytes into `out` (room for `out_capacity` bytes) and masks them.
// Returns the packed length, or 0 when `out` is too small (nothing usable written).
size_t zrun_pack(const uint8_t* in, size_t length, uint8_t* out, size_t out_capacity, const PackMask mask);

// Unmasks and unpacks `packed` (left as it is) into `out`, which is cleared first over
// `out_limit` bytes. Returns the number of bytes produced, or nullopt when the bytes are not a
// packing: a 0x00 without its count, a run of 0, or more output than `out_limit` holds.
std::optional<size_t> zrun_unpack(const uint8_t* packed, size_t packed_length, uint8_t* out, size_t out_limit,
                                  const PackMask mask);

// The reading that stops at the output's end: the walk ends once `out_limit` bytes are produced
// (a run reaching past them is cut there) and the packed bytes after that point are not looked
// at. nullopt when a 0x00 without its count or a run of 0 comes before the output is full.
struct ZrunPrefix {
    size_t produced;     // output bytes described (the rest of `out` is zero)
    size_t packed_used;  // packed bytes walked
    bool run_cut;        // the last run reached past the output's end
    // The walk ended where a packing may end when its final run of zeros is left out: after a
    // literal or after a full run of 255 (a shorter run the packer writes only before a literal
    // or as its final run). Says nothing of whether a run was left out.
    bool may_end_without_final_run;
};
std::optional<ZrunPrefix> zrun_unpack_prefix(const uint8_t* packed, size_t packed_length, uint8_t* out,
                                             size_t out_limit, const PackMask mask);

// Saves backup_ram to record_path + game_name + ".brm" (arcade) or ".brmc" (console). Nothing is
// shown on screen; a failure is reported on standard error and in the menu's log. A file the
// last load refused and could not keep aside is not written over.
void sram_save_file();
// Loads the game's backup RAM; a missing file clears backup_ram, a refused one leaves it as it
// is. A file that is not one whole packing of the 64 KB (refused, cut short, or with bytes after
// its 64 KB) is kept beside itself as "<file>.bad" (".bad2", ... when taken; a name too long for
// its folder gives up the end of its stem) before the next save can replace it, and that is
// reported: a copy of the same bytes already kept there is named instead of made again, and a
// file longer than 1 MB is moved there rather than copied. A packing with its final run of zeros
// left out is whole. Only as many bytes are read as the longest packing of 64 KB can take.
void sram_load_file();
// The load from a file's bytes, all or nothing: true when the packing's first 64 KB are whole
// (a shorter packing gives a zero tail; bytes describing more than 64 KB are not looked at) and
// replaced backup_ram; false, with backup_ram untouched, when the bytes are empty or no packing
// before the 64 KB are complete. `exact`, when given, tells whether the bytes are one whole
// packing of the 64 KB: all of them walked, no run cut at the end, and the 64 KB described or
// only the final run of zeros left out. For tests and fuzz targets.
bool sram_load_bytes(const uint8_t* file, size_t length, bool* exact = nullptr);

// The file name for the current set and system type ("" when no usable name can be formed).
// Exposed for tests.
const char* sram_file_name(char* out, size_t out_size);
