// Stand-in bodies for the board's entry points whose real code is not written yet.
#include "board/board.h"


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
int bios_load(const char*, const char*) { return 0; }



void cheat_load_file() {}
void cheat_swap_database() {}
