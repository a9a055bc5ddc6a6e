// The main loop, the menu pacing, and the first-run initialisation that prepares the menu.
#include "app/app.h"
#include "board/rom_set.h"

#include "app/frame_driver.h"
#include "app/game_start.h"
#include "app/input.h"
#include "common/heap.h"
#include "common/message_log.h"
#include "common/timer.h"
#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/preview.h"
#include "frontend/ui.h"
#include "resources/resources.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "sound/ym2610.h"
#include "video/display.h"
#include "video/video.h"

#include <cstring>

namespace {

// Takes the top set bit of the low 16 bits and subtracts 3, floored at 0. A 565 format gives red
// 0xF800 to 12, green 0x07E0 to 7, and blue 0x001F to 1.
int top_bit_minus_3(uint32_t mask) {
    mask &= 0xFFFF;
    if (mask == 0) return 0;  // an empty channel: no level can be placed, keep the shift valid
    int top = 31 - __builtin_clz(mask);
    return top >= 3 ? top - 3 : 0;
}

}  // namespace

// Copies the bitmap into picture as width by height 16-bit pixels, with rows packed and no
// padding. The pitch must cover width*2 bytes. The surface is released on every path after a
// successful load. Nothing is written to picture on failure.
int app_load_menu_picture(int resource, int width, int height, uint16_t* picture) {
    DisplaySurface* surface = display_load_bitmap(BitmapName{resource, nullptr}, width, height);
    if (!surface) return 0;
    int32_t pitch = display_surface_pitch(surface);
    auto* pixels = static_cast<const uint8_t*>(display_lock(surface));
    if (!pixels || pitch < width * 2) {
        if (pixels) display_unlock(surface);
        display_release_surface(surface);
        return 0;
    }
    for (int row = 0; row < height; ++row) {
        std::memcpy(picture + static_cast<size_t>(row) * width, pixels + static_cast<size_t>(row) * pitch,
                    static_cast<size_t>(width) * 2);
    }
    display_unlock(surface);
    display_release_surface(surface);
    return 1;
}

// Level k is (15 - k) shifted into the channel's top four bits. With red at shift 12, k = 0 gives
// 0xF000 and k = 15 gives 0. Level 0 is the brightest.
void app_compute_colour_levels(uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask) {
    colour_shifts[0] = top_bit_minus_3(red_mask);
    colour_shifts[1] = top_bit_minus_3(green_mask);
    colour_shifts[2] = top_bit_minus_3(blue_mask);
    for (int channel = 0; channel < 3; ++channel) {
        for (int k = 0; k < 16; ++k) {
            colour_levels[channel][k] = static_cast<uint16_t>((15 - k) << colour_shifts[channel]);
        }
    }
}

// A failed leaf-0 query returns without setting any flag. Leaf 0 with no higher leaves forces
// plain sprites.
void app_detect_cpu() {
    uint32_t registers[4] = {};
    if (!cpuid_query(0, registers)) return;
    if (registers[0] == 0) {
        video_flags |= VIDEO_FLAG_PLAIN_SPRITES;
        return;
    }
    // The vendor string comes from the registers in the order 1, 3, 2, as cpuid lays out EBX, EDX,
    // ECX.
    std::memcpy(cpu_vendor, &registers[1], 4);
    std::memcpy(cpu_vendor + 4, &registers[3], 4);
    std::memcpy(cpu_vendor + 8, &registers[2], 4);
    cpu_vendor[12] = '\0';
    // If leaf 1 fails, the registers count as zero, so the MMX bit is absent and plain sprites are
    // chosen.
    if (!cpuid_query(1, registers)) registers[0] = registers[3] = 0;
    if (!(registers[3] & (1u << 23))) {
        video_flags |= VIDEO_FLAG_PLAIN_SPRITES;
        return;
    }
    video_flags |= VIDEO_FLAG_MMX;
    // Family is bits 8 to 11 of register 0. Every MMX processor other than a "Genu" vendor of
    // family 5 also gets plain sprites.
    uint32_t family = (registers[0] >> 8) & 0xF;
    if (!(std::memcmp(cpu_vendor, "Genu", 4) == 0 && family == 5)) video_flags |= VIDEO_FLAG_PLAIN_SPRITES;
}

void app_patch_backslash_glyph() {
    if (!fix_tiles) return;
    // Glyph 0x5C (the ASCII backslash) sits in the half that starts at byte 0x100000. Each glyph
    // is 64 bytes of 8 by 8 single-byte pixels.
    uint8_t* glyph = fix_tiles + 0x100000 + 0x5C * 64;
    std::memset(glyph, 2, 64);
    static constexpr int kInk[][2] = {{1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3},
                                      {4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {7, 6}};
    // The first value of each pair is multiplied by 8, so the 13 inked pixels run diagonally from
    // (1,0) to (7,6).
    for (const auto& pixel : kInk) glyph[pixel[0] * 8 + pixel[1]] = 0xFF;
}

int app_set_menu_display_mode() {
    int32_t result = kDisplayStillDrawing;
    // Bounded: a display that stays busy counts as a failed mode set.
    for (int attempt = 0; attempt < kDisplayRetryLimit && result == kDisplayStillDrawing; ++attempt) {
        result = display_set_mode(640, 480, 16, 1);
    }
    // Any result other than OK fails, including a display that is still busy after the last retry.
    if (result != kResultOk) return 0;
    // With no game loaded and a preview shown, the preview is loaded again and the result of that
    // load is stored. The selection returns to the previewed game.
    if (no_game_loaded && menu_state.preview_loaded) {
        menu_state.preview_loaded = static_cast<uint32_t>(preview_load());
        menu_state.selected_game = menu_state.previewed_game;
    }
    // Cleared so that the main loop presents nothing after its frames.
    page_flipping = 0;
    return 1;
}

void app_release_frontend() {
    app_click_sound_release();
    mem_free(menu_busy_image);
    menu_busy_image = nullptr;
    mem_free(menu_pointer_image);
    menu_pointer_image = nullptr;
    mem_free(menu_background);
    menu_background = nullptr;
    // A game still held behind the menu keeps its chip: it stops before its stream, and the
    // streams (a running recording finished with them) go before the device.
    ym2610_stop();
    if (dsound_ready) {
        // No output buffer may outlive the device.
        stream_stop_all(0);
        dsound_release();
        dsound_ready = 0;
    }
}

int app_load_menu_pictures() {
    // The program name is drawn onto the background before the pointer is loaded. The sequence
    // stops at the first picture that fails.
    if (!app_load_menu_picture(kResourceMenuBackground, 640, 480, menu_background)) return 0;
    ui_draw_text("Kolvanta", menu_background, 10, 471, 0xFFFF, 0, 1, 0);
    if (!app_load_menu_picture(kResourcePointer, 20, 20, menu_pointer_image)) return 0;
    return app_load_menu_picture(kResourceBusy, 20, 30, menu_busy_image);
}

int app_first_init() {
    // CPU detection runs before the mode set. The buffers are allocated only after the display
    // accepted the mode.
    app_detect_cpu();
    if (!app_set_menu_display_mode()) {
        report_line("cannot start: the display refused the menu's 640x480 mode in 16-bit colour");
        return 0;
    }
    menu_background = static_cast<uint16_t*>(mem_alloc(640 * 480 * 2));
    menu_pointer_image = static_cast<uint16_t*>(mem_alloc(20 * 20 * 2));
    menu_busy_image = static_cast<uint16_t*>(mem_alloc(20 * 30 * 2));
    if (!menu_background || !menu_pointer_image || !menu_busy_image) {
        report_line("cannot start: not enough memory for the menu pictures");
        return 0;
    }
    if (!app_load_menu_pictures()) {
        report_line("cannot start: a menu picture (a bitmap built into the program) could not be read");
        return 0;
    }

    player_devices[1] = 0x80000002u;
    // input_detect_joysticks already ran in app_startup, so joystick_count is known here. Player 1
    // takes the joystick value when any joystick answered.
    player_devices[0] = joystick_count != 0 ? 0x00010001u : 0x80000001u;

    log_addf((video_flags & VIDEO_FLAG_MMX) ? "%s with MMX" : "%s without MMX", cpu_vendor);
    menu_state.game_list_builtin = game_list_count();
    // A failed settings read sets menu_action to 1 before the menu runs.
    if (!ini_read()) {
        menu_state.menu_action = 1;
        log_add("Buscando mas roms... Un momento!");
    }
    if (dsound_init(main_window, nullptr, sound_flags_output_rate(sound_flags))) {
        dsound_ready = 1;
        if (!app_click_sound_create()) log_add("Error en el menu de Sonidos");
    } else {
        // Without a sound device, sound stays off and no click sound is created.
        sound_enabled = 0;
    }
    // The levels need the pixel format of the mode set above.
    app_compute_colour_levels(display.pixel_format.red_mask, display.pixel_format.green_mask,
                              display.pixel_format.blue_mask);
    // Does nothing unless app_alloc_buffers supplied fix_tiles.
    app_patch_backslash_glyph();
    if (dsound_ready) log_addf("%s Tipo de Audio detectada", "DIRECT SOUND");
    if (joystick_count != 0) log_addf("%d joystick(s) detectado", static_cast<int>(joystick_count));
    return 1;
}

void app_main_loop() {
    // On failure, a close is posted so that the ordinary close path (destroy, shut-down, quit)
    // ends the loop. close_posted stops a second post.
    app_first_init_ok = static_cast<uint32_t>(app_first_init());
    bool close_posted = false;
    if (!app_first_init_ok) {
        message_post(main_window, kMsgClose, 0, 0);
        close_posted = true;
    }
    for (;;) {
        while (message_peek()) {
            // The loop returns only when message_get reports the quit message.
            if (!message_get(&app_message)) return;
            message_dispatch(app_message);
        }
        // No frame once shut-down has freed the buffers.
        if (app_first_init_ok && !app_shutdown_done) {
            if (emulation_running) {
                emu_run_frame();
            } else {
                menu_frame();
                // The menu does nothing with Pause, and a press made while it is shown ends with
                // its frame (the keyboard page may have taken it as a control key there): kept,
                // it would pause the game that the menu starts or resumes before its first
                // picture. Only a press made in play pauses.
                key_state[kKeyPause] = 0;
                timer_pace_frame();
            }
            ++app_frames_run;
            // Presents after every frame, the menu's or the game's, and waits for vertical sync
            // only when the VSYNC flag is set.
            if (page_flipping) display_present((video_flags & VIDEO_FLAG_VSYNC) ? 1 : 0);
        }
        if (quit_requested && !close_posted) {
            message_post(main_window, kMsgClose, 0, 0);
            close_posted = true;
        }
    }
}

// Restores the globals to their start values and releases nothing. The pointer fields are simply
// set to null.
void app_reset_state() {
    std::memset(key_state, 0, sizeof key_state);
    text_field_editing = 0;
    mouse_state = MouseState{};
    last_typed_char = 0;
    app_instance = 0;
    main_window = 0;
    app_message = PlatformMessage{};
    std::memset(cpu_vendor, 0, sizeof cpu_vendor);
    app_first_init_ok = 0;
    app_shutdown_done = 0;
    app_frames_run = 0;
    dsound_ready = 0;
    click_sound = nullptr;
}
