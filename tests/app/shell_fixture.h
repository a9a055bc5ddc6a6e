// A headless back end installed and every piece of shell state at its start value.
#pragma once

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/timer.h"
#include "frontend/menu.h"
#include "frontend/message_log.h"
#include "platform/headless_platform.h"
#include "resources/resources.h"
#include "sound/sound_device.h"
#include "video/display.h"
#include "video/video.h"

#include <gtest/gtest.h>

// Each test starts from reset_all() with the headless back end installed. TearDown releases the
// app, display, sound and resource overrides, then resets again. A test that calls SetUp and
// TearDown itself inside a case loop therefore gets the same fresh start for every case.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        backend.quiet = true;
        platform_install(&backend);
        reset_all();
    }
    void TearDown() override {
        app_shutdown();
        message_queue_reset();
        display_release();
        dsound_release();
        resource_clear_overrides();
        reset_all();
        platform_install(nullptr);
    }
    static void reset_all() {
        message_queue_reset();
        app_reset_state();
        menu_reset_state();
        timer_reset();
        log_clear();
        display_construct();
        video_flags = 0;
        page_flipping = 0;
        emulation_running = 0;
        sound_flags = 0x0B;
        sound_enabled = 1;
        cpuid_query = cpuid_host;
        // The default BIOS loader reports success without reading any file, so a test reaches the
        // window and the menu unless it installs app_load_bios or a loader that fails.
        app_bios_loader = [] { return 1; };
    }
    HeadlessPlatform backend;
};
