// StartedMachine: a test that starts the test cartridge (start()) with no key down, no on-screen
// message and the start-up volume, presses function keys one at a time, and ends the run and
// removes its working folder afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/function_keys.h"
#include "cartridge_run.h"
#include "runner.h"
#include "sound/stream.h"

class StartedMachine : public ::testing::Test {
   protected:
    void start(RunnerOptions options = {}) {
        ASSERT_TRUE(start_cartridge(run_, "keys", options, work_dir_)) << run_->error();
        std::memset(key_state, 0, sizeof key_state);
        osd_message_frames = 0;
        osd_message[0] = 0;
        sound_volume = 80;  // the start-up volume, whatever an earlier case in this process left
    }
    void TearDown() override {
        run_.reset();
        std::error_code ec;
        std::filesystem::remove_all(work_dir_, ec);
    }
    void press(uint8_t key) {
        key_state[key] = 1;
        emu_function_keys();
    }
    std::unique_ptr<HeadlessRun> run_;
    std::string work_dir_;
};
