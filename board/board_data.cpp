// The board's fixed global storage.
#include "board/board.h"

uint16_t work_ram[WORK_RAM_BYTES / 2];
uint16_t backup_ram[BACKUP_RAM_AREA_BYTES / 2];
uint16_t palette_ram[PALETTE_RAM_BYTES / 2];
uint8_t palette_bank;
uint8_t palette_dirty[256];
uint16_t video_ram[VIDEO_RAM_PORT_WORDS];
uint16_t bios_image[BIOS_IMAGE_BYTES / 2];
uint16_t memory_card[MEMORY_CARD_BYTES / 2];
uint16_t vector_save_area[VECTOR_SAVE_AREA_BYTES / 2];

BoardRegisters board_registers;
uint8_t raster_timer_control;
// Starts at 4. write_video_mode replaces it only with a nonzero high byte that differs from it,
// and then restarts anim_counter8 at zero.
uint8_t anim_speed = 4;
uint8_t anim_counter8;
uint32_t raster_timer_reload_lines;
uint32_t raster_timer_next_line;
uint32_t status_pulse_counter;
uint32_t backup_ram_unlocked;

RomSet rom_set;
char game_name[NAME_CAPACITY];
char file_prefix[NAME_CAPACITY];
char zip_path[NAME_CAPACITY];
uint8_t* sprite_tiles;
uint8_t* fix_tiles;
// Points at fix_tiles or at its upper half, FIX_TILES_HALF_BYTES further on, whichever the latches
// written through write_system_latch select.
uint8_t* fix_tiles_active;
