// The SDL2 back end of the platform layer: the real program's window, display, sound device,
// joysticks and clock. Only platform/ includes SDL.
#pragma once

#include "platform/platform.h"

#include <memory>

class SdlPlatform : public PlatformBackend {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    bool window_open(const char* title, int width, int height) override;
    void window_close() override;
    void screen_size(int* width, int* height) override;
    void cursor_visible(bool visible) override;
    void window_icon(int width, int height, const uint32_t* argb) override;
    void pump_events(std::vector<PlatformMessage>& out) override;
    void wait_events(uint32_t timeout_ms) override;
    void message_box(const char* text, const char* caption) override;
    bool counter_frequency(uint64_t* counts_per_second) override;
    uint64_t counter_now() override;
    uint32_t milliseconds_now() override;
    uint32_t timer_begin_period(uint32_t ms) override;
    void timer_end_period(uint32_t ms) override;
    void sleep_ms(uint32_t ms) override;
    uint32_t joystick_ids() override;
    uint32_t joystick_read(uint32_t id, JoystickReading* reading) override;
    int32_t display_open(WindowHandle window) override;
    void display_close() override;
    int32_t display_set_mode(int width, int height, int bpp, int refresh) override;
    int32_t display_create_primary(int buffers, DisplaySurface** out) override;
    int32_t display_create_offscreen(int width, int height, DisplaySurface** out) override;
    int32_t display_create_palette(const PaletteEntry* entries256, DisplayPalette** out) override;
    int32_t audio_open(const char* device, AudioDevice** out) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};
