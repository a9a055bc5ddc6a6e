// A headless back end installed and every piece of shell state at its start value.
#pragma once

#include "app/app.h"
#include "app/frame_driver.h"
#include "common/heap.h"
#include "common/message_log.h"
#include "common/timer.h"
#include "frontend/menu.h"
#include "platform/headless_platform.h"
#include "resources/resources.h"
#include "sound/sound_device.h"
#include "tests/support/scratch_pattern.h"
#include "video/display.h"
#include "video/video.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

class ShellFixture : public ::testing::Test {
   protected:
    // The empty() guard means a second SetUp on the same fixture keeps the directory it already
    // made instead of creating and entering another one.
    void SetUp() override {
        // The menu's exit writes "kolvant.ini" and the first-run initialisation reads it: each
        // test runs in its own empty directory.
        if (scratch_dir_.empty()) {
            // The old working directory is kept so that TearDown can step out of the scratch
            // directory before it deletes it.
            previous_dir_ = std::filesystem::current_path();
            std::string pattern = scratch_pattern("kolvanta_shell_");
            // mkdtemp fills in the XXXXXX inside the string's own buffer, so afterwards pattern
            // names the created directory. If it fails, the ASSERT returns from SetUp with
            // scratch_dir_ still empty, and TearDown then changes no directory.
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            scratch_dir_ = pattern;
            std::filesystem::current_path(scratch_dir_);
        }
        backend.quiet = true;
        platform_install(&backend);
        reset_all();
    }
    void TearDown() override {
        // Shutdown and the releases run while the headless back end is still installed.
        // platform_install(nullptr) comes only after them and after reset_all.
        app_shutdown();
        message_queue_reset();
        display_release();
        dsound_release();
        resource_clear_overrides();
        reset_all();
        platform_install(nullptr);
        if (!scratch_dir_.empty()) {
            // The scratch directory is the current directory, so the process leaves it first and
            // only then removes it.
            std::filesystem::current_path(previous_dir_);
            std::filesystem::remove_all(scratch_dir_);
            scratch_dir_.clear();
        }
    }
    // Runs at both SetUp and TearDown, so a test starts and ends with these globals at their start
    // values. cpuid_query goes back to cpuid_host, and the BIOS loader is replaced by one that
    // returns 1.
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
        sound_flags = SOUND_FLAGS_START;
        sound_enabled = 1;
        cpuid_query = cpuid_host;
        app_bios_loader = [] { return 1; };
        mem_fail_allocation(0);
    }
    HeadlessPlatform backend;
    std::filesystem::path previous_dir_, scratch_dir_;
};
