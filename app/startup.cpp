// Program entry, start-up and shut-down, and the main window.
#include "app/app.h"

#include "app/frame_driver.h"
#include "app/input.h"
#include "app/timer.h"
#include "board/rom_set.h"
#include "sound/sound_device.h"
#include "video/display.h"

#include <cstdio>
#include <cstring>

namespace {
int load_bios_from_folders() { return bios_load(); }
}  // namespace

int (*app_bios_loader)() = load_bios_from_folders;

void app_static_init() {
    emu_init_frame_cycles();
    display_construct();
    input_init_joy1_masks();
    input_init_joy2_masks();
}

int app_alloc_buffers() {
    work_buffer = static_cast<uint8_t*>(mem_alloc(kWorkBufferBytes));
    if (!work_buffer) return 0;
    fix_tiles = static_cast<uint8_t*>(mem_alloc(kFixTilesBytes));
    fix_tiles_active = fix_tiles;
    if (!fix_tiles) return 0;
    std::memset(work_buffer, 0, kWorkBufferBytes);
    std::memset(fix_tiles, 0, kFixTilesBytes);
    return 1;
}

void app_free_buffers() {
    mem_free(work_buffer);
    work_buffer = nullptr;
    fix_tiles_active = fix_tiles;
    mem_free(fix_tiles);
    fix_tiles = nullptr;
    fix_tiles_active = nullptr;
}

int app_startup() {
    if (!app_alloc_buffers()) {
        app_free_buffers();
        return 0;
    }
    // The BIOS loader shows its own message box when it fails.
    if (!app_bios_loader()) {
        app_free_buffers();
        return 0;
    }
    input_detect_joysticks();
    timer_init();
    return 1;
}

int win_create_main_window(InstanceHandle, int) {
    main_window = window_create("Kolvanta Emulator", win_window_proc);
    if (!main_window) return 0;
    window_show(main_window);
    int32_t result = display_create(main_window);
    if (result != kResultOk) {
        char text[64];
        std::snprintf(text, sizeof text, "Direct Draw Init Failed (%08lx)\n",
                      static_cast<unsigned long>(static_cast<uint32_t>(result)));
        message_box_show(main_window, text, "ERROR");
        if (dsound_ready) dsound_release();
        display_release();
        window_destroy(main_window);
        main_window = 0;
        return 0;
    }
    return 1;
}

int win_main(InstanceHandle instance, InstanceHandle, const char*, int show_command) {
    app_instance = instance;
    if (!app_startup()) return 0;
    if (!win_create_main_window(instance, show_command)) {
        app_free_buffers();
        timer_shutdown();
        return 0;
    }
    std::memset(key_state, 0, sizeof key_state);
    app_main_loop();
    window_destroy(main_window);
    main_window = 0;
    return static_cast<int>(app_message.wparam);
}

void app_shutdown() {
    // Runs once, however often it is asked for.
    if (app_shutdown_done) return;
    app_shutdown_done = 1;
    app_free_buffers();
    app_release_frontend();
    display_release();
    timer_shutdown();
}
