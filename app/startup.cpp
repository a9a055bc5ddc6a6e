// Program entry, start-up and shut-down, and the main window.
#include "app/app.h"

#include "app/frame_driver.h"
#include "app/game_start.h"
#include "app/input.h"
#include "board/rom_set.h"
#include "common/heap.h"
#include "common/le_bytes.h"
#include "common/message_log.h"
#include "common/timer.h"
#include "frontend/menu.h"
#include "frontend/file_log.h"
#include "frontend/menu_screen.h"
#include "platform/files.h"
#include "resources/resources.h"
#include "sound/sound_device.h"
#include "video/display.h"

#include <cstdio>
#include <cstring>

int app_load_bios() { return bios_load(); }

// app_startup calls through this pointer, so the BIOS step can be replaced before start-up.
int (*app_bios_loader)() = app_load_bios;

namespace {
// A file that could not be written or was kept aside is also told in the menu's log, in its short
// form that fits the events panel (the whole line stays on standard error).
void report_file_to_log(const FileReport& report) {
    // The line is cut to kLogColumns by file_report_log_line.
    log_add(file_report_log_line(report, kLogColumns).c_str());
}
}  // namespace

// main runs this before win_main, so the menu hooks, the file-report hook and the joystick masks
// are in place before start-up.
void app_static_init() {
    menu_machine = {emu_start_game, emu_run_frame};
    file_report_hook = report_file_to_log;
    emu_init_frame_cycles();
    display_construct();
    input_init_joy1_masks();
    input_init_joy2_masks();
}

// On a failed allocation, app_startup calls app_free_buffers, which frees whatever was allocated.
// The buffers are zeroed only after both allocations succeed.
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

// Leaves work_buffer, fix_tiles and fix_tiles_active all null.
void app_free_buffers() {
    mem_free(work_buffer);
    work_buffer = nullptr;
    fix_tiles_active = fix_tiles;
    mem_free(fix_tiles);
    fix_tiles = nullptr;
    fix_tiles_active = nullptr;
}

// The buffers come before the BIOS because bios_load writes the system fix tiles into fix_tiles
// and fails without it. Joysticks are listed before the window opens, so app_first_init sees
// joystick_count.
int app_startup() {
    if (!app_alloc_buffers()) {
        app_free_buffers();
        report_line("cannot start: not enough memory for the work buffer and the tile store (3 MB)");
        return 0;
    }
    // The BIOS loader shows its own message box and names what it looked for when it fails.
    if (!app_bios_loader()) {
        app_free_buffers();
        return 0;
    }
    input_detect_joysticks();
    timer_init();
    return 1;
}

bool app_decode_icon(const uint8_t* image, size_t bytes, int* width, int* height,
                     std::vector<uint32_t>* pixels) {
    // Needs the 6-byte icon header (reserved 0, type 1, nonzero count) and the first 16-byte
    // directory entry. Only the first image is used.
    if (!image || bytes < 6 + 16 || le::get16(image) != 0 || le::get16(image + 2) != 1 ||
        le::get16(image + 4) == 0)
        return false;
    uint32_t size = le::get32(image + 6 + 8);
    uint32_t offset = le::get32(image + 6 + 12);
    // The image's size and offset must lie inside the buffer, and the image must hold at least a
    // 40-byte bitmap header.
    if (offset > bytes || size > bytes - offset || size < 40) return false;
    const uint8_t* header = image + offset;
    uint32_t header_size = le::get32(header);
    int32_t w = static_cast<int32_t>(le::get32(header + 4));
    int32_t h = static_cast<int32_t>(le::get32(header + 8)) / 2;  // the height counts the AND mask too
    // Only uncompressed 32-bit images are accepted: bit count 32 at byte 14 and compression 0 at
    // byte 16.
    if (header_size < 40 || header_size > size || le::get16(header + 14) != 32 || le::get32(header + 16) != 0)
        return false;
    if (w <= 0 || h <= 0 || w > 256 || h > 256) return false;
    size_t pixel_bytes = static_cast<size_t>(w) * h * 4;
    // For a 32 by 32 icon, the height field 64 gives h = 32 and pixel_bytes = 4096. The AND mask
    // after the pixels is never read.
    if (pixel_bytes > size - header_size) return false;
    const uint8_t* bgra = header + header_size;
    pixels->assign(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = bgra + static_cast<size_t>(h - 1 - y) * w * 4;  // stored bottom-up
        for (int32_t x = 0; x < w; ++x)
            (*pixels)[static_cast<size_t>(y) * w + x] = le::get32(row + 4 * x);  // B, G, R, A: 0xAARRGGBB
    }
    *width = w;
    *height = h;
    return true;
}

int win_create_main_window(InstanceHandle, int) {
    main_window = window_create("Kolvanta Emulator", win_window_proc);
    if (!main_window) {
        report_line("cannot start: the window could not be opened");
        return 0;
    }
    auto icon = resource_find(ResourceType::Icon, kResourceIcon);
    int icon_width = 0, icon_height = 0;
    std::vector<uint32_t> icon_pixels;
    // A missing or unreadable icon only leaves the window with no icon set.
    if (app_decode_icon(icon.data(), icon.size(), &icon_width, &icon_height, &icon_pixels))
        window_set_icon(icon_width, icon_height, icon_pixels.data());
    window_show(main_window);
    int32_t result = display_create(main_window);
    // On failure, the error code is shown in a message box and on standard error. The sound
    // device, display and window are released before returning 0.
    if (result != kResultOk) {
        char text[64];
        std::snprintf(text, sizeof text, "Direct Draw Init Failed (%08lx)\n",
                      static_cast<unsigned long>(static_cast<uint32_t>(result)));
        message_box_show(main_window, text, "ERROR");
        report_line("cannot start: no display device to show the picture on (code %08lx)",
                    static_cast<unsigned long>(static_cast<uint32_t>(result)));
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
    // A failed app_startup has already freed its own buffers.
    if (!app_startup()) return kExitStartupFailed;
    if (!win_create_main_window(instance, show_command)) {
        app_free_buffers();
        timer_shutdown();
        return kExitStartupFailed;
    }
    // key_state is cleared before the loop, so no key counts as held at the start.
    std::memset(key_state, 0, sizeof key_state);
    app_main_loop();
    window_destroy(main_window);
    main_window = 0;
    // A first-run initialisation that failed closed the program through the ordinary exit.
    if (!app_first_init_ok) return kExitStartupFailed;
    // Returns the parameter of the last message taken, the quit message posted from the destroy
    // path.
    return static_cast<int>(app_message.wparam);
}

void app_shutdown() {
    // Runs once, however often it is asked for.
    if (app_shutdown_done) return;
    // The flag also stops the main loop's frames and makes app_user_close do nothing.
    app_shutdown_done = 1;
    app_free_buffers();
    app_release_frontend();
    display_release();
    timer_shutdown();
}
