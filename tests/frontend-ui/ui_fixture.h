// A headless display in 640x480x16 (565), the work buffer, the menu background and a small
// synthetic system font, the menu state and the game list at known values.
#pragma once

#include "app/app.h"
#include "app/game_start.h"
#include "app/input.h"
#include "board/rom_set.h"
#include "common/message_log.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/menu_screen.h"
#include "frontend/options.h"
#include "frontend/preview.h"
#include "frontend/ui.h"
#include "platform/headless_platform.h"
#include "savedata/frontend_links.h"
#include "tests/support/scratch_pattern.h"
#include "video/display.h"
#include "video/video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ui_test {

// Glyphs of the synthetic font. Code 'A' of every set holds one row of every pixel kind
// (ink 1, see-through 0, background 2, ink 4 and 8, ink 3); every other code has ink on one
// diagonal (set 0 and 1: column == row, set 2: column == 7 - row) on background 2.
inline void build_font(uint8_t* tiles) {
    for (int set = 0; set < 3; ++set) {
        uint8_t* font = tiles + 0x100000 + set * 16384;
        for (int code = 0; code < 256; ++code) {
            uint8_t* glyph = font + code * 64;
            for (int row = 0; row < 8; ++row)
                for (int column = 0; column < 8; ++column)
                    glyph[row * 8 + column] = (set == 2 ? column == 7 - row : column == row) ? 1 : 2;
        }
        static constexpr uint8_t kRow[8] = {1, 0, 2, 4, 8, 3, 2, 2};
        uint8_t* a = font + 'A' * 64;
        std::memset(a, 2, 64);
        std::memcpy(a, kRow, 8);
    }
}

// Writes a width x height 24-bit BMP, bottom line first; fill(y, row) puts line y's blue, green,
// red bytes into row. False when the file cannot be made.
template <typename Fill>
inline bool write_bmp24(const std::string& path, int width, int height, Fill fill) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const int row_bytes = (width * 3 + 3) & ~3;
    const uint32_t size = 54 + row_bytes * height;
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    header[26] = 1;
    header[28] = 24;
    std::fwrite(header, 1, 54, file);
    std::vector<uint8_t> row(row_bytes, 0);
    for (int y = height - 1; y >= 0; --y) {
        fill(y, row.data());
        std::fwrite(row.data(), 1, row.size(), file);
    }
    std::fclose(file);
    return true;
}

class UiTest : public ::testing::Test {
   protected:
    void SetUp() override {
        backend.quiet = true;
        platform_install(&backend);
        display_construct();
        ASSERT_EQ(display_create(1), 0);
        ASSERT_EQ(display_set_mode(640, 480, 16, 1), 0);
        work.assign(kWorkBufferBytes + kGuard, 0);
        background.assign(kMenuPixels + kGuard / 2, 0);
        tiles.assign(kFixTilesBytes, 0);
        build_font(tiles.data());
        saved_work_buffer = work_buffer;
        saved_background = menu_background;
        saved_fix_tiles = fix_tiles;
        work_buffer = work.data();
        menu_background = background.data();
        fix_tiles = tiles.data();
        app_compute_colour_levels(0xF800, 0x07E0, 0x001F);
        std::memcpy(saved_game_list, game_list, sizeof game_list);
        reset_menu_and_input();
        last_typed_char = 0;
        scroll_thumb_pos = scroll_thumb_len = 0;
        edit_key = 0;
        video_flags = 0;
        saved_paths = path_settings;
    }
    void TearDown() override {
        std::memcpy(game_list, saved_game_list, sizeof game_list);
        work_buffer = saved_work_buffer;
        menu_background = saved_background;
        fix_tiles = saved_fix_tiles;
        path_settings = saved_paths;
        reset_menu_and_input();
        video_flags = 0;
        display_release();
        platform_install(nullptr);
    }

    // The menu, the log and the input state as a fresh start leaves them.
    static void reset_menu_and_input() {
        menu_reset_state();
        log_clear();
        input_reset_defaults();
        game_suspended = 0;
        mouse_state = MouseState{};
        std::memset(key_state, 0, sizeof key_state);
        text_field_editing = 0;
    }

    uint16_t* picture() { return reinterpret_cast<uint16_t*>(work.data()); }
    uint16_t pixel(int x, int y) { return picture()[y * kMenuWidth + x]; }
    uint16_t bg(int x, int y) { return background[y * kMenuWidth + x]; }
    // Guard bytes after the work buffer and the background stay zero unless something overruns.
    bool guards_clean() const {
        for (size_t k = kWorkBufferBytes; k < work.size(); ++k)
            if (work[k]) return false;
        for (size_t k = kMenuPixels; k < background.size(); ++k)
            if (background[k]) return false;
        return true;
    }
    // A release (click_state 2) with the pointer at (x, y).
    static void release_at(int x, int y) {
        mouse_state.x = static_cast<uint16_t>(x);
        mouse_state.y = static_cast<uint16_t>(y);
        menu_state.click_state = 2;
    }
    // Fills `count` records with titles "GAME nn", every third one absent.
    static void fill_game_list(int count) {
        for (int k = 0; k < count; ++k) {
            GameListEntry& entry = game_list[k];
            std::memset(&entry, 0, sizeof entry);
            std::snprintf(entry.title, sizeof entry.title, "GAME %03d", k);
            entry.id = 0x1000 + k;
            entry.found = k % 3 == 2 ? 0 : 1;
            if (entry.found) std::snprintf(entry.zip_name, sizeof entry.zip_name, "game%03d.zip", k);
        }
        game_list[count].id = kGameListEnd;
        menu_state.game_list_builtin = static_cast<uint32_t>(count);
        menu_state.game_list_extra = 0;
        menu_state.game_list_found = static_cast<uint32_t>(count - count / 3);
    }

    // Runs the test in an empty directory of its own (files the pages write land there).
    void enter_scratch_directory() {
        std::string pattern = scratch_pattern("kolvanta-ui-");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        ASSERT_NE(getcwd(previous_directory, sizeof previous_directory), nullptr);
        ASSERT_EQ(chdir(scratch.c_str()), 0);
    }
    void leave_scratch_directory() {
        if (scratch.empty()) return;
        EXPECT_EQ(chdir(previous_directory), 0);
        std::filesystem::remove_all(scratch);
        scratch.clear();
    }
    std::string scratch;
    char previous_directory[4096] = {};

    static constexpr size_t kGuard = 4096;
    HeadlessPlatform backend;
    std::vector<uint8_t> work;
    std::vector<uint16_t> background;
    std::vector<uint8_t> tiles;
    uint8_t* saved_work_buffer = nullptr;
    uint16_t* saved_background = nullptr;
    uint8_t* saved_fix_tiles = nullptr;
    GameListEntry saved_game_list[kGameListBuiltin + kGameListExtraSlots + 1];
    PathSettings saved_paths{};
};

// The 565 colours the menu uses with the levels above.
constexpr uint16_t kWhite565 = 0xF79E;  // level 0 of each channel (top four bits)
constexpr uint16_t kYellow565 = 0xF780;
constexpr uint16_t kBlue0 = 0x001E;  // blue level 0

}  // namespace ui_test
