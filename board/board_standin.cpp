// Stand-in bodies for the board's entry points whose real code is not written yet.
#include "board/board.h"

const GameFixEntry game_fix_table[GAME_FIX_ROWS + 1] = {};

uint32_t rom_file_size(const char*) { return 0; }
uint32_t rom_file_read_whole(const char*, uint8_t*, uint32_t) { return 0; }
int32_t rom_file_read_chunk(const char*, uint8_t*, uint32_t, uint32_t, uint32_t) { return -1; }
int32_t rom_file_read_chunk2(const char*, uint8_t*, uint32_t, uint32_t, uint32_t) { return -1; }
void rom_file_close_streams() {}
int rom_probe_zip(char*) { return 0; }
int rom_allocate() { return 0; }
int rom_load_graphics() { return 0; }
int rom_load_program() { return 0; }
int rom_load_samples() { return 0; }
void rom_unload() {}
void rom_interleave_program(uint8_t*, const uint8_t*) {}
int bios_load(const char*, const char*) { return 0; }

void rom_decode_sprites(uint8_t*, const uint8_t*, uint32_t) {}
void rom_decode_fix(uint8_t*, const uint8_t*, uint32_t) {}
void rom_interleave_sprites_old(uint8_t*, const uint8_t*, const uint8_t*) {}

uint32_t gamefix_program_sum(const uint8_t*, uint32_t) { return 0; }
int gamefix_apply() { m68k_cycles_per_line = 909; return -1; }
void gamefix_clear_video_ram(uint32_t, uint32_t) {}
uint32_t gamefix_tile_bank_mask(uint32_t) { return 0; }

void cheat_load_file() {}
void cheat_swap_database() {}
