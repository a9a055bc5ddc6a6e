// The shell's shared state: linked by every subsystem that polls keys or the mouse or uses
// the work buffer, without the rest of the shell.
#include "common/app_state.h"

uint8_t key_state[256] = {};
uint8_t text_field_editing = 0;
MouseState mouse_state = {};
uint8_t last_typed_char = 0;

InstanceHandle app_instance = 0;
WindowHandle main_window = 0;
PlatformMessage app_message = {};

char cpu_vendor[13] = {};

uint8_t* work_buffer = nullptr;

uint16_t* menu_background = nullptr;
uint16_t* menu_pointer_image = nullptr;
uint16_t* menu_busy_image = nullptr;

int32_t colour_shifts[3] = {};

AudioBuffer* click_sound = nullptr;
uint32_t dsound_ready = 0;

uint32_t app_first_init_ok = 0;
uint32_t app_shutdown_done = 0;
uint32_t app_frames_run = 0;
