// The menu screen: scroll-bar arithmetic and input, game-list hit testing and selection, the
// preview pictures and the log. Whole menu pictures are in golden_pages_test.cpp.
#include "ui_fixture.h"

#include <unistd.h>

namespace {

using namespace ui_test;

class MenuScreenTest : public UiTest {
   protected:
    uint16_t* scroll_dest() { return picture() + 15 * kMenuWidth + 194; }
    void hold_at(int x, int y) {
        mouse_state.x = static_cast<uint16_t>(x);
        mouse_state.y = static_cast<uint16_t>(y);
        mouse_state.buttons = 1;
    }
};

TEST_F(MenuScreenTest, ScrollThumbArithmetic) {
    struct Case {
        uint32_t count;
        int32_t top;
        int32_t length, position;
    } cases[] = {
        {19, 0, 262, 0},     {10, 0, 262, 0},     {20, 1, 248, 14},    {186, 0, 26, 0},
        {186, 167, 26, 236}, {206, 100, 24, 127}, {206, 187, 24, 238},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " " << c.top);
        std::fill(work.begin(), work.end(), 0);
        menu_state.list_top = c.top;
        menu_draw_scrollbar(c.count, scroll_dest());
        EXPECT_EQ(scroll_thumb_len, c.length);
        EXPECT_EQ(scroll_thumb_pos, c.position);
        // Thumb: light left edge and top line, mid-blue body, dark bottom line; white track.
        const int thumb_top = 15 + 12 + c.position;
        EXPECT_EQ(pixel(194, thumb_top + 1), ui_rgb_level(-1, 5, 0));
        EXPECT_EQ(pixel(200, thumb_top), ui_rgb_level(-1, 5, 0));
        EXPECT_EQ(pixel(200, thumb_top + 1), ui_rgb_level(-1, 10, 0));
        EXPECT_EQ(pixel(200, thumb_top + c.length - 1), ui_rgb_level(-1, -1, 8));
        if (thumb_top > 28) { EXPECT_EQ(pixel(200, thumb_top - 1), kWhite565); }
        EXPECT_EQ(pixel(200, 15 + 273), c.position + c.length < 262 ? kWhite565 : ui_rgb_level(-1, -1, 8));
    }
}

TEST_F(MenuScreenTest, ScrollArrowsAndTriangles) {
    menu_state.list_top = 5;
    menu_draw_scrollbar(186, scroll_dest());
    // Up box: mid-blue fill, light left and top, dark bottom; white triangle 1-3-5 rows 4-6.
    EXPECT_EQ(pixel(194, 15), ui_rgb_level(-1, 5, 0));
    EXPECT_EQ(pixel(195, 16), ui_rgb_level(-1, 10, 0));
    EXPECT_EQ(pixel(200, 26), ui_rgb_level(-1, -1, 8));
    EXPECT_EQ(pixel(200, 19), kWhite565);
    EXPECT_EQ(pixel(199, 19), ui_rgb_level(-1, 10, 0));
    EXPECT_EQ(pixel(198, 21), kWhite565);
    EXPECT_EQ(pixel(202, 21), kWhite565);
    // Pressed up arrow: dark left and top, mid-blue bottom, triangle one right and down.
    hold_at(200, 20);
    menu_draw_scrollbar(186, scroll_dest());
    EXPECT_EQ(menu_state.list_top, 4);
    EXPECT_EQ(pixel(194, 15), ui_rgb_level(-1, -1, 8));
    EXPECT_EQ(pixel(200, 26), ui_rgb_level(-1, 10, 0));
    EXPECT_EQ(pixel(201, 20), kWhite565);
    EXPECT_EQ(pixel(200, 19), ui_rgb_level(-1, 10, 0));
}

TEST_F(MenuScreenTest, ScrollInputByPlace) {
    struct Case {
        const char* name;
        int x, y;
        int32_t top_before, top_after;
        uint32_t count;
        bool suspended, busy;
    } cases[] = {
        {"up arrow", 200, 20, 5, 4, 186, false, false},
        {"up arrow at top", 200, 20, 0, 0, 186, false, false},
        {"down arrow", 200, 295, 5, 6, 186, false, false},
        {"down arrow at end", 200, 295, 167, 167, 186, false, false},
        {"below the thumb", 200, 280, 5, 24, 186, false, false},
        {"below the thumb near the end", 200, 280, 160, 167, 186, false, false},
        {"above the thumb", 200, 28, 100, 81, 186, false, false},
        {"above the thumb near the top", 200, 28, 10, 0, 186, false, false},
        {"left of the bar", 194, 280, 5, 5, 186, false, false},
        {"right of the bar", 206, 280, 5, 5, 186, false, false},
        {"short list", 200, 295, 0, 0, 19, false, false},
        {"game suspended", 200, 295, 5, 5, 186, true, false},
        {"menu busy", 200, 295, 5, 5, 186, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu_state.list_top = c.top_before;
        game_suspended = c.suspended;
        menu_state.menu_busy = c.busy;
        scroll_thumb_len = 0;
        mouse_state.buttons = 0;
        menu_draw_scrollbar(c.count, scroll_dest());  // thumb values of the previous drawing
        hold_at(c.x, c.y);
        menu_draw_scrollbar(c.count, scroll_dest());
        EXPECT_EQ(menu_state.list_top, c.top_after);
    }
}

TEST_F(MenuScreenTest, HeldButtonPagesDownToTheEnd) {
    menu_state.list_top = 0;
    hold_at(200, 289);
    int frames = 0;
    while (frames < 50 && menu_state.list_top != 186 - 19) {
        menu_draw_scrollbar(186, scroll_dest());
        ++frames;
    }
    EXPECT_EQ(menu_state.list_top, 167);
    EXPECT_EQ(frames, 9);  // 19 rows a frame: 8 whole pages, then the clamp
    menu_draw_scrollbar(186, scroll_dest());
    EXPECT_EQ(menu_state.list_top, 167);
}

TEST_F(MenuScreenTest, GameListRowsByState) {
    fill_game_list(40);
    menu_state.list_top = 0;
    auto row_y = [](int row) { return 16 + 15 * row; };
    auto ink = [&](int row) { return pixel(20, row_y(row)); };  // 'G' has ink at its corner
    // Nothing under the pointer: found rows white, absent rows grey, all shadowed.
    mouse_state.x = 600;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(ink(0), kWhite565);
    EXPECT_EQ(ink(2), ui_grey(6));
    EXPECT_EQ(pixel(21, row_y(0)), 0);  // shadow right of the ink
    EXPECT_EQ(menu_state.selected_game, -1);

    struct Case {
        const char* name;
        int row;
        bool button, suspended, busy;
        uint16_t colour;
        int32_t selected;
    } cases[] = {
        {"hover found", 1, false, false, false, kYellow565, -1},
        {"press found", 1, true, false, false, kYellow565, 1},
        {"press absent", 2, true, false, false, ui_grey(6), -1},
        {"press while busy", 1, true, false, true, kWhite565, -1},
        {"press while suspended", 1, true, true, false, ui_grey(6), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(work.begin(), work.end(), 0);
        menu_state.selected_game = -1;
        log_clear();
        game_suspended = c.suspended;
        menu_state.menu_busy = c.busy;
        mouse_state.x = 60;
        mouse_state.y = static_cast<uint16_t>(row_y(c.row) + 4);
        mouse_state.buttons = c.button;
        menu_draw_game_list(0, 20, 16);
        EXPECT_EQ(ink(c.row), c.colour);
        EXPECT_EQ(menu_state.selected_game, c.selected);
        if (c.selected >= 0) {
            EXPECT_STREQ(message_log.log_lines[0], "GAME 001 seleccionado");
        } else {
            EXPECT_EQ(message_log.log_count, 0);
        }
    }
    // The selected row is black on yellow (opaque).
    game_suspended = 0;
    menu_state.menu_busy = 0;
    menu_state.selected_game = 3;
    mouse_state.buttons = 0;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(pixel(20, row_y(3)), 0);
    EXPECT_EQ(pixel(21, row_y(3)), kYellow565);
}

TEST_F(MenuScreenTest, RowHitBoxesAndScrolledList) {
    fill_game_list(40);
    struct Case {
        int x, y;
        int32_t selected;
    } cases[] = {{21, 15, 0},  {193, 27, 0}, {20, 20, -1}, {194, 20, -1},
                 {30, 14, -1}, {30, 28, -1}, {30, 30, 1},  {30, 300, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        menu_state.selected_game = -1;
        mouse_state.x = static_cast<uint16_t>(c.x);
        mouse_state.y = static_cast<uint16_t>(c.y);
        mouse_state.buttons = 1;
        menu_draw_game_list(0, 20, 16);
        EXPECT_EQ(menu_state.selected_game, c.selected);
    }
    // Scrolled by 10: the first row is record 10.
    menu_state.selected_game = -1;
    mouse_state.x = 30;
    mouse_state.y = 20;
    menu_draw_game_list(10, 20, 16);
    EXPECT_EQ(menu_state.selected_game, 10);
    // Rows past the list's end are not drawn and take no clicks.
    menu_state.selected_game = -1;
    mouse_state.y = static_cast<uint16_t>(16 + 15 * 18 + 4);
    menu_draw_game_list(30, 20, 16);
    EXPECT_EQ(menu_state.selected_game, -1);
}

TEST_F(MenuScreenTest, DoubleClickStartsLoading) {
    fill_game_list(40);
    mouse_state.x = 60;
    mouse_state.y = 16 + 15 * 4 + 4;
    mouse_state.buttons = 1;
    mouse_state.double_click = 1;  // first press of a double click on an unselected row selects it
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.selected_game, 4);
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_EQ(mouse_state.double_click, 0u);
    mouse_state.double_click = 1;  // the second press
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.menu_action, 2u);
    EXPECT_EQ(menu_state.load_stage, 6u);
    EXPECT_EQ(menu_state.photo_refresh, 1u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Cargand GAME 004...");
    // Once loading is pending another double click logs nothing more.
    const int lines = message_log.log_count;
    mouse_state.double_click = 1;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(message_log.log_count, lines);
    // Busy or suspended: no load.
    for (int which = 0; which < 2; ++which) {
        menu_state.menu_action = 0;
        menu_state.menu_busy = which == 0;
        game_suspended = which == 1;
        mouse_state.double_click = 1;
        menu_draw_game_list(0, 20, 16);
        EXPECT_EQ(menu_state.menu_action, 0u) << which;
    }
}

TEST_F(MenuScreenTest, LogLinesDrawnAndScrolled) {
    for (int k = 0; k < 10; ++k) log_addf("B%d", k);
    EXPECT_EQ(message_log.log_count, 9);
    EXPECT_STREQ(message_log.log_lines[0], "B1");
    EXPECT_STREQ(message_log.log_lines[8], "B9");
    EXPECT_EQ(message_log.log_hold_frames, 2);
    log_draw();
    for (int line = 0; line < 9; ++line) EXPECT_EQ(pixel(kLogX, kLogY + 15 * line), kWhite565) << line;
    EXPECT_EQ(pixel(kLogX, kLogY + 15 * 9), 0);
    std::string long_line(120, 'B');
    log_add(long_line.c_str());
    EXPECT_EQ(std::strlen(message_log.log_lines[8]), 79u);
}

// However long a log line is, its text stays inside the events panel: cut at the panel's inner
// edge (x 626, 48 characters from x 240), nothing on the picture's next lines or over PREVIOS.
TEST_F(MenuScreenTest, LongLogLinesStayInsideTheEventsPanel) {
    log_add(std::string(79, 'B').c_str());
    log_addf("Cargand %s...", "Bakatono's Mahjong Kyoku");
    log_add("kolvanta: could not write /tmp/x/FOTOS/A/B/kvtest3.bmp: Read-only file system");
    for (int k = 0; k < kMenuPixels; ++k) picture()[k] = 0x1111;
    log_draw();
    EXPECT_EQ(kLogX, 240);
    EXPECT_EQ(kLogY, 326);
    EXPECT_EQ(kLogColumns, 48);
    int outside = 0, inside = 0;
    for (int row = 0; row < kMenuHeight; ++row)
        for (int column = 0; column < kMenuWidth; ++column) {
            const bool in_panel = column >= kLogX && column < kLogRight && row >= kLogY && row < 465;
            const bool drawn = pixel(column, row) != 0x1111;
            outside += drawn && !in_panel;
            inside += drawn && in_panel;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    // The first line's 48th character is drawn, and the shadow of its ink reaches the two
    // columns left before the edge, where it stops.
    EXPECT_EQ(pixel(kLogX + 47 * 8, kLogY), kWhite565);
    int shadow_before_edge = 0;
    for (int row = kLogY; row < kLogY + 8; ++row)
        for (int column = kLogX + kLogColumns * 8; column < kLogRight; ++column)
            shadow_before_edge += pixel(column, row) == 0;
    EXPECT_GT(shadow_before_edge, 0);
}

// Writes a width x height 24-bit BMP of one colour.
void write_bmp(const std::string& path, int width, int height, uint32_t rgb) {
    const bool written = write_bmp24(path, width, height, [&](int, uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = rgb & 0xFF;
            row[x * 3 + 1] = (rgb >> 8) & 0xFF;
            row[x * 3 + 2] = (rgb >> 16) & 0xFF;
        }
    });
    ASSERT_TRUE(written) << path;
}

class PreviewTest : public MenuScreenTest {
   protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        std::string pattern = scratch_pattern("kolvanta-preview-");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        std::filesystem::create_directory("IMAGENES");
        std::strcpy(path_settings.image_path, "IMAGENES");
        fill_game_list(40);
    }
    void TearDown() override {
        EXPECT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(directory);
        MenuScreenTest::TearDown();
    }
    std::string directory;
    char previous[4096] = {};
};

TEST_F(PreviewTest, NamesTriedAndPictureCopied) {
    write_bmp("IMAGENES/game0001.bmp", 320, 224, 0xFF0000);  // zip-name picture of record 0
    write_bmp("IMAGENES/1001.bmp", 100, 50, 0x00FF00);       // id picture of record 1
    write_bmp("IMAGENES/1004.bmp", 100, 50, 0x0000FF);       // record 4 has both: the zip name wins
    write_bmp("IMAGENES/game0041.bmp", 100, 50, 0xFFFFFF);
    struct Case {
        int record;
        int loaded;
        uint16_t colour;
    } cases[] = {{0, 1, 0xF800}, {1, 1, 0x07E0}, {4, 1, 0xFFFF}, {3, 0, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        std::fill(work.begin(), work.end(), 0);
        menu_state.previewed_game = c.record;
        EXPECT_EQ(preview_load(), c.loaded);
        const auto* held = reinterpret_cast<const uint16_t*>(work.data() + kPreviewOffset);
        EXPECT_EQ(held[0], c.colour);
        EXPECT_EQ(held[192 * 137 - 1], c.colour);
        EXPECT_EQ(held[192 * 137], 0);
        if (c.loaded) {
            preview_blit();
            EXPECT_EQ(pixel(14, 324), c.colour);
            EXPECT_EQ(pixel(205, 460), c.colour);
            EXPECT_EQ(pixel(206, 460), 0);
            EXPECT_EQ(pixel(14, 461), 0);
        }
    }
    EXPECT_STREQ(path_settings.image_path, "IMAGENES\\");  // the folder got its backslash
    EXPECT_EQ(message_log.log_count, 0);                   // a missing picture logs nothing
}

// An empty images folder is the current directory, never the root.
TEST_F(PreviewTest, EmptyFolderReadsTheCurrentDirectory) {
    write_bmp("1001.bmp", 100, 50, 0x00FF00);
    path_settings.image_path[0] = 0;
    menu_state.previewed_game = 1;
    EXPECT_EQ(preview_load(), 1);
    EXPECT_STREQ(path_settings.image_path, "");
}

TEST_F(PreviewTest, HoverShowsAbsentGamesAndSelectionStays) {
    write_bmp("IMAGENES/1002.bmp", 10, 10, 0x00FF00);  // record 2 is absent but has a picture
    write_bmp("IMAGENES/game0011.bmp", 10, 10, 0xFF0000);
    mouse_state.x = 60;
    mouse_state.y = 16 + 15 * 2 + 4;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.previewed_game, 2);
    EXPECT_EQ(menu_state.preview_loaded, 1u);
    // Clicking the absent row selects nothing.
    mouse_state.buttons = 1;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.selected_game, -1);
    // Select record 1, move away: the selected game's preview comes back.
    mouse_state.y = 16 + 15 + 4;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.selected_game, 1);
    mouse_state.buttons = 0;
    mouse_state.y = 16 + 15 * 5 + 4;  // record 5: no picture
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.previewed_game, 5);
    EXPECT_EQ(menu_state.preview_loaded, 0u);
    mouse_state.x = 600;
    menu_draw_game_list(0, 20, 16);
    EXPECT_EQ(menu_state.previewed_game, 1);
    EXPECT_EQ(menu_state.preview_loaded, 1u);
}

class MenuPictureTest : public MenuScreenTest {
   protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        // A background of bands and a pointer and busy picture.
        for (int y = 0; y < kMenuHeight; ++y)
            for (int x = 0; x < kMenuWidth; ++x)
                background[y * kMenuWidth + x] =
                    static_cast<uint16_t>(((x / 40) << 11) | ((y / 30) << 5) | 0x0008);
        pointer.assign(20 * 20, 0);
        busy.assign(20 * 30, 0xF81F);
        for (int k = 0; k < 20; ++k) pointer[k * 20 + k / 2] = 0xFFE0;
        saved_pointer = menu_pointer_image;
        saved_busy = menu_busy_image;
        menu_pointer_image = pointer.data();
        menu_busy_image = busy.data();
        fill_game_list(40);
        menu_state.game_list_builtin = 186;  // the total shown in the caption
        menu_state.game_list_extra = 0;
        for (int k = 40; k < 186; ++k) {
            std::snprintf(game_list[k].title, sizeof game_list[k].title, "MORE %03d", k);
            game_list[k].found = 0;
            game_list[k].id = 0x2000 + k;
        }
    }
    void TearDown() override {
        menu_pointer_image = saved_pointer;
        menu_busy_image = saved_busy;
        MenuScreenTest::TearDown();
    }
    // The opening animation then `extra` frames at count 0.
    void run_intro(int extra) {
        for (int count = 189; count >= 0; --count) menu_draw_screen(count);
        for (int k = 0; k < extra; ++k) menu_draw_screen(0);
    }
    std::vector<uint16_t> pointer, busy;
    uint16_t* saved_pointer = nullptr;
    uint16_t* saved_busy = nullptr;
};

TEST_F(MenuPictureTest, IntroShowsOnlyOutlinesThenEverything) {
    mouse_state.x = 600;
    mouse_state.y = 400;
    menu_draw_screen(150);
    EXPECT_EQ(menu_state.button_drawn_state[0], -1);  // no buttons yet
    EXPECT_EQ(menu_state.intro_done, 0u);
    EXPECT_EQ(menu_state.panels_shaded, 0u);
    EXPECT_EQ(pixel(300, 300), bg(300, 300));
    EXPECT_EQ(pixel(600, 400), 0xFFE0);  // pointer
    run_intro(1);
    EXPECT_EQ(menu_state.intro_done, 1u);
    EXPECT_EQ(menu_state.panels_shaded, 1u);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(menu_state.button_drawn_state[b], 0);
    EXPECT_EQ(bg(260, 300), kBlue0);  // JUGAR's fill in the background
    // Pressed and suspended states redraw the buttons.
    menu_state.pressed_button = 2;
    menu_draw_screen(0);
    EXPECT_EQ(menu_state.button_drawn_state[1], 1);
    EXPECT_EQ(menu_state.button_drawn_state[0], 0);
    game_suspended = 1;
    menu_draw_screen(0);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(menu_state.button_drawn_state[b], 2);
    EXPECT_EQ(bg(260, 300), ui_grey(12));
    // Busy: the busy picture at (310,225) instead of the pointer.
    menu_state.menu_busy = 1;
    menu_draw_screen(0);
    EXPECT_EQ(pixel(310, 225), 0xF81F);
    EXPECT_EQ(pixel(329, 254), 0xF81F);
    EXPECT_NE(pixel(600, 400), 0xFFE0);
}

TEST_F(MenuPictureTest, GamesCaptionBar) {
    menu_state.game_list_found = 7;
    menu_draw_games_caption();
    EXPECT_EQ(bg(20, 5), 0x001F - 18);
    EXPECT_EQ(bg(199, 14), 0x001F - 18);
    EXPECT_EQ(bg(150, 8), 0x001F - 3);
    EXPECT_EQ(bg(150, 9), kBlue0);
    EXPECT_EQ(bg(200, 9), static_cast<uint16_t>(((200 / 40) << 11) | 8));
    EXPECT_EQ(bg(25, 5), kWhite565);  // "JUEGOS (7/186)" from (25,5)
}

}  // namespace
