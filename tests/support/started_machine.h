// StartedMachine: a test that starts the test cartridge (start()) with no key down, no on-screen
// message, the start-up volume and recordings numbered from 1, presses function keys one at a
// time, and afterwards ends the run, removes its working folder and puts back the settings its
// cases change (the folders, the volume, the recording number, the keys and the message), so a
// later test in the same process starts from what it would have met alone.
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
#include "savedata/frontend_links.h"
#include "sound/stream.h"

class StartedMachine : public ::testing::Test {
   protected:
    void start(RunnerOptions options = {}) {
        ASSERT_TRUE(start_cartridge(run_, "keys", options, work_dir_)) << run_->error();
        std::memset(key_state, 0, sizeof key_state);
        osd_message_frames = 0;
        osd_message[0] = 0;
        sound_volume = 80;  // the start-up volume, whatever an earlier case in this process left
        wav_file_number = 0;
    }
    void TearDown() override {
        // The folders first: ending the run saves the backup RAM, which must not follow a
        // folder a failed case left pointing outside the working folder.
        path_settings = kept_.paths;
        run_.reset();
        std::error_code ec;
        std::filesystem::remove_all(work_dir_, ec);
        sound_volume = kept_.volume;
        wav_file_number = kept_.wav_number;
        std::memcpy(key_state, kept_.keys, sizeof key_state);
        std::memcpy(osd_message, kept_.message, sizeof osd_message);
        osd_message_frames = kept_.message_frames;
    }
    void press(uint8_t key) {
        key_state[key] = 1;
        emu_function_keys();
    }
    std::unique_ptr<HeadlessRun> run_;
    std::string work_dir_;

   private:
    // What the test found, taken when it is made (before any SetUp of a derived fixture).
    struct Kept {
        PathSettings paths = path_settings;
        int32_t volume = sound_volume;
        uint32_t wav_number = wav_file_number;
        uint8_t keys[sizeof key_state];
        char message[sizeof osd_message];
        uint32_t message_frames = osd_message_frames;
        Kept() {
            std::memcpy(keys, key_state, sizeof keys);
            std::memcpy(message, osd_message, sizeof message);
        }
    } kept_;
};
