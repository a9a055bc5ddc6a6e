// Every test runs in its own empty current directory with the front end's settings, the game
// list, the log and the input tables at their start values.
#pragma once

#include "common/input_tables.h"
#include "common/machine_state.h"
#include "common/message_log.h"
#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/romscan.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "tests/board/zip_fixture.h"
#include "tests/frontend/frontend_settings.h"
#include "video/video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace frontend_test {

using board_test::write_file;
using board_test::write_zip;
using board_test::ZipMember;

class FrontendTest : public board_test::ScratchDirectory {
   protected:
    void SetUp() override {
        ScratchDirectory::SetUp();
        reset_frontend_settings();
    }
    void TearDown() override {
        reset_frontend_settings();
        ScratchDirectory::TearDown();
    }

    static void write_text(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string read_text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::vector<std::string> read_lines(const std::string& path) {
        std::istringstream in(read_text(path));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// A program ROM image of `size` bytes (at least 1024) whose first 1024 bytes sum to `id`.
inline std::vector<uint8_t> program_with_id(uint32_t id, size_t size = 0x400) {
    std::vector<uint8_t> data(size < 0x400 ? 0x400 : size, 0);
    uint32_t left = id;
    for (size_t k = 0; k < 0x400 && left; ++k) {
        const uint32_t byte = left > 0xFF ? 0xFF : left;
        data[k] = static_cast<uint8_t>(byte);
        left -= byte;
    }
    return data;
}

// Index of the record holding `zip_name`, or -1.
inline int record_of(const char* zip_name) {
    for (uint32_t k = 0; k < game_list_count(); ++k) {
        if (std::string(game_list[k].zip_name) == zip_name) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace frontend_test
