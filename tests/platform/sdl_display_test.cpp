// The SDL back end's display and clock (dummy video driver: no display needed): a picture is
// sent to the window when it differs from what the window shows, or when the window system asks
// for a redraw; the counter runs at 10 MHz and a sleep lasts at least the time asked for.
#include "platform/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class SdlDisplayTest : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void SetUp() override {
        ASSERT_TRUE(backend.window_open("test", 640, 480));
        ASSERT_EQ(backend.display_open(1), kResultOk);
    }
    void TearDown() override {
        delete primary;
        delete palette;
    }
    void set_mode(int bpp) {
        ASSERT_EQ(backend.display_set_mode(320, 240, bpp, 60), kResultOk);
        ASSERT_EQ(backend.display_create_primary(1, &primary), kResultOk);
        if (bpp == 8) {
            PaletteEntry entries[256] = {};
            ASSERT_EQ(backend.display_create_palette(entries, &palette), kResultOk);
            primary->attach_palette(palette);
        }
    }
    // Draws on the single-buffered primary: its unlock shows the picture.
    void draw(int offset, uint8_t value) {
        void* pixels = nullptr;
        int32_t pitch = 0;
        ASSERT_EQ(primary->lock(&pixels, &pitch), kResultOk);
        static_cast<uint8_t*>(pixels)[offset] = value;
        primary->unlock();
    }
    SdlPlatform backend;
    DisplaySurface* primary = nullptr;
    DisplayPalette* palette = nullptr;
};

TEST_F(SdlDisplayTest, OnlyAChangedPictureOrARedrawRequestIsSent) {
    set_mode(8);
    const PaletteEntry red{255, 0, 0, 0};
    auto uncover = [&] {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&event);
        std::vector<PlatformMessage> messages;
        backend.pump_events(messages);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        int sent;  // pictures sent after the step
    } steps[] = {
        {"first picture", [&] { draw(0, 0); }, 1},
        {"the same again", [&] { draw(0, 0); }, 1},
        {"a pixel changed", [&] { draw(5, 1); }, 2},
        {"only a colour changed",
         [&] {
             palette->set_entries(1, 1, &red);
             draw(5, 1);
         },
         3},
        {"the window was uncovered",
         [&] {
             uncover();
             draw(5, 1);
         },
         4},
        {"the same again after that", [&] { draw(5, 1); }, 4},
    };
    const int before = backend.pictures_sent();
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(backend.pictures_sent() - before, step.sent) << step.what;
    }
}

// The counter runs at 10 MHz whatever SDL's own rate, so its low 32 bits (all the program's
// clock uses) wrap only every seven minutes; a sleep lasts at least the time asked for, on the
// counter and on SDL's own clock.
TEST_F(SdlDisplayTest, TenMegahertzCounterAndSleepsOfAtLeastTheTimeAskedFor) {
    uint64_t frequency = 0;
    ASSERT_TRUE(backend.counter_frequency(&frequency));
    EXPECT_EQ(frequency, 10000000u);
    for (uint32_t us : {0u, 150u, 2500u}) {
        const uint64_t sdl_frequency = SDL_GetPerformanceFrequency();
        const uint64_t sdl_start = SDL_GetPerformanceCounter();
        const uint64_t start = backend.counter_now();
        backend.sleep_us(us);
        const uint64_t counted = backend.counter_now() - start;
        const uint64_t sdl_us = (SDL_GetPerformanceCounter() - sdl_start) * 1000000 / sdl_frequency;
        EXPECT_GE(counted, uint64_t{us} * 10) << us;
        EXPECT_GE(sdl_us + 1, us) << us;  // the two clocks agree to a count's rounding
        EXPECT_LE(counted, (sdl_us + 1) * 10) << us;
    }
}

}  // namespace
