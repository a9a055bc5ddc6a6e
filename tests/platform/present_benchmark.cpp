// Cost of showing one frame through the SDL back end (dummy video driver, software renderer):
// lock the primary, unlock it, which converts and presents the picture.
#include "platform/sdl_platform.h"
#include "video/display.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

// The dummy drivers are set before the SDL back end is built. Each timed pass writes one byte that
// changes with the frame count, so the picture differs from the last one shown and the unlock
// converts and presents it.
void present_mode(benchmark::State& state, int width, int height, int bpp) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlPlatform backend;
    platform_install(&backend);
    display_construct();
    WindowHandle window =
        window_create("bench", [](WindowHandle, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; });
    // When the window, display or mode cannot be had, the run is marked skipped and nothing is
    // timed.
    if (!window || display_create(window) != 0 || display_set_mode(width, height, bpp, 1) != 0) {
        state.SkipWithError("no display");
        return;
    }
    // An 8-bit mode needs a palette before the primary can be shown.
    if (bpp == 8) display_create_palette();
    uint32_t frame = 0;
    for (auto _ : state) {
        auto* pixels = static_cast<uint8_t*>(display_lock(display.primary));
        pixels[frame % 1000] = static_cast<uint8_t>(frame);
        display_unlock(display.primary);
        ++frame;
    }
    // One item per frame shown, so the rate reads as frames per second.
    state.SetItemsProcessed(state.iterations());
    // Teardown runs in reverse of setup, leaving no window, queued message or installed back end
    // for the next benchmark.
    display_release();
    window_destroy(window);
    message_queue_reset();
    platform_install(nullptr);
}

void BM_Present640x480x16(benchmark::State& state) { present_mode(state, 640, 480, 16); }
void BM_Present320x240x16(benchmark::State& state) { present_mode(state, 320, 240, 16); }
void BM_Present320x240x8(benchmark::State& state) { present_mode(state, 320, 240, 8); }
// Results are reported in microseconds per frame.
BENCHMARK(BM_Present640x480x16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present320x240x16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present320x240x8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
