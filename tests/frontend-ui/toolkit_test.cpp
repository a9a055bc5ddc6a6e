// The drawing toolkit on small scenes: text modes, lines, buttons, shading, outlines, the
// thumbnail, the marker, sprites, links, items, the slide and the text field.
#include "ui_fixture.h"

#include <algorithm>

namespace {

using namespace ui_test;

class ToolkitTest : public UiTest {};

TEST_F(ToolkitTest, TextModesOnEveryPixelKind) {
    // Row 0 of glyph 'A': 1 0 2 4 8 3 2 2. Ink is value AND 0x0D not 0: 1, 4, 8, 3.
    struct Case {
        const char* name;
        int mode;
        uint16_t expected[10];  // columns 0-9 of row 0 over a picture filled with 0x1111
    } cases[] = {
        {"opaque", 0, {0xAAAA, 0xAAAA, 0x5555, 0xAAAA, 0xAAAA, 0xAAAA, 0x5555, 0x5555, 0x1111, 0x1111}},
        {"transparent", 1, {0xAAAA, 0x1111, 0x1111, 0xAAAA, 0xAAAA, 0xAAAA, 0x1111, 0x1111, 0x1111, 0x1111}},
        // Each ink pixel blackens the two to its right; later ink of the row overwrites.
        {"shadow", 2, {0xAAAA, 0x0000, 0x0000, 0xAAAA, 0xAAAA, 0xAAAA, 0x0000, 0x0000, 0x1111, 0x1111}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < kMenuPixels; ++k) picture()[k] = 0x1111;
        ui_draw_text("A", picture(), 100, 50, 0xAAAA, 0x5555, c.mode, 0);
        for (int column = 0; column < 10; ++column)
            EXPECT_EQ(pixel(100 + column, 50), c.expected[column]) << column;
        // Rows 1-7 are all background: opaque paints them, the other modes leave them.
        EXPECT_EQ(pixel(103, 53), c.mode == 0 ? 0x5555 : 0x1111);
        EXPECT_EQ(pixel(100, 49), 0x1111);
        EXPECT_EQ(pixel(100, 58), 0x1111);
    }
}

TEST_F(ToolkitTest, TextCellsFontSetsAndLimits) {
    // "BC" in set 0: diagonal ink at column == row, 8 pixels per cell.
    ui_draw_text("BC", picture(), 10, 20, 0x1234, 0, 1, 0);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(pixel(10 + row, 20 + row), 0x1234);
        EXPECT_EQ(pixel(18 + row, 20 + row), 0x1234);
        EXPECT_EQ(pixel(17 - row, 20 + row), row == 7 - row ? 0x1234 : 0);
    }
    // Set 2 is the other diagonal.
    ui_draw_text("B", picture(), 100, 100, 0x4321, 0, 1, 2);
    EXPECT_EQ(pixel(107, 100), 0x4321);
    EXPECT_EQ(pixel(100, 100), 0);
    // At most 80 characters: the 81st cell stays empty.
    std::string long_text(90, 'B');
    ui_draw_text(long_text.c_str(), picture(), 0, 200, 0x7777, 0x1111, 0, 0);
    EXPECT_EQ(pixel(639, 207), 0x7777);  // last cell of 80 ends at column 639
    EXPECT_EQ(pixel(0, 208), 0);         // nothing wrapped onto the next rows
    // An empty text draws nothing; a text at the bottom edge stays inside the picture.
    ui_draw_text("", picture(), 0, 300, 0x7777, 0x1111, 0, 0);
    EXPECT_EQ(pixel(0, 300), 0);
    ui_draw_text("BBBB", background.data(), 620, 476, 0x7777, 0x1111, 0, 0);
    EXPECT_EQ(bg(620, 476), 0x7777);
    EXPECT_TRUE(guards_clean());
}

// A text is cut at the last whole character left of its right edge (the picture's, or a panel's
// inner edge), shadows included, and never runs on into another line of the picture.
TEST_F(ToolkitTest, TextIsCutAtItsRightEdgeAndStaysOnItsLine) {
    struct Case {
        const char* name;
        int mode, x, length, right;
        int cells;  // whole characters drawn
    } cases[] = {
        {"the picture's edge", 0, 604, 10, kMenuWidth, 4}, {"a panel's inner edge", 2, 240, 79, 626, 48},
        {"a shadow at the edge", 2, 242, 60, 626, 48},     {"an edge past the picture", 0, 600, 10, 700, 5},
        {"left of the picture", 0, -4, 2, kMenuWidth, 2},  {"eighty at most", 1, 0, 90, kMenuWidth, 80},
    };
    const int y = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < kMenuPixels; ++k) picture()[k] = 0x1111;
        const std::string text(size_t(c.length), 'B');
        ui_draw_text(text.c_str(), picture(), c.x, y, 0x7777, 0x5555, c.mode, 0, c.right);
        const int right = std::min(c.right, kMenuWidth);
        const int end = std::min(right, c.x + 8 * c.cells + 2);
        int outside = 0;
        for (int row = 0; row < kMenuHeight; ++row)
            for (int column = 0; column < kMenuWidth; ++column) {
                const bool inside = row >= y && row < y + 8 && column >= c.x && column < end;
                if (!inside && pixel(column, row) != 0x1111) ++outside;
            }
        EXPECT_EQ(outside, 0);
        // Ink at the first pixel of the last cell drawn ('B' has its diagonal there), none after.
        EXPECT_EQ(pixel(c.x + 8 * (c.cells - 1), y), 0x7777);
        if (c.x + 8 * c.cells < kMenuWidth) { EXPECT_EQ(pixel(c.x + 8 * c.cells, y), 0x1111); }
    }
}

TEST_F(ToolkitTest, LineLengths) {
    struct Case {
        int length;
        int first, count;  // offsets from the start pixel
    } cases[] = {{5, 0, 5},     {-5, -4, 5},       {1, 0, 1},   {-1, 0, 1},  {0, 0, 0},
                 {640, 0, 640}, {-640, -639, 640}, {641, 0, 0}, {-641, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::fill(work.begin(), work.end(), 0);
        ui_hline(picture() + 100 * kMenuWidth + 639, c.length, 0x0F0F);
        int drawn = 0;
        for (int k = 0; k < kMenuPixels; ++k) drawn += picture()[k] == 0x0F0F;
        EXPECT_EQ(drawn, c.count);
        if (c.count) {
            EXPECT_EQ(picture()[100 * kMenuWidth + 639 + c.first], 0x0F0F);
            EXPECT_EQ(picture()[100 * kMenuWidth + 639 + c.first + c.count - 1], 0x0F0F);
        }
    }
    struct VCase {
        int length, first, count;
    } vcases[] = {{3, 0, 3}, {-3, -2, 3}, {480, 0, 480}, {-480, -479, 480}, {481, 0, 0}};
    for (const auto& c : vcases) {
        SCOPED_TRACE(c.length);
        std::fill(work.begin(), work.end(), 0);
        const int start_row = c.length < 0 ? 479 : 0;
        ui_vline(picture() + start_row * kMenuWidth + 7, c.length, 0x0F0F);
        int drawn = 0;
        for (int row = 0; row < kMenuHeight; ++row) drawn += pixel(7, row) == 0x0F0F;
        EXPECT_EQ(drawn, c.count);
        if (c.count) { EXPECT_EQ(pixel(7, start_row + c.first), 0x0F0F); }
    }
    std::fill(work.begin(), work.end(), 0);
    ui_fill_rect(picture() + 10 * kMenuWidth + 10, 3, 2, 0x0A0A);
    int filled = 0;
    for (int k = 0; k < kMenuPixels; ++k) filled += picture()[k] == 0x0A0A;
    EXPECT_EQ(filled, 6);
    EXPECT_EQ(pixel(12, 11), 0x0A0A);
}

TEST_F(ToolkitTest, ButtonCaptionAndEdges) {
    // "SALIR!" is six characters: on an 80x20 button it starts 16 in and 6 down.
    struct Case {
        int state;
        int caption_shift;
        uint16_t fill, top_left_edge, bottom_edge;
    } cases[] = {
        {0, 0, kBlue0, 0x051E /* green 5 | blue 0 */, 0x000E /* blue 8 */},
        {1, 1, kBlue0, 0x000E, kBlue0},
        {2, 0, 0x3186 /* grey 12 */, 0xE71C /* grey 1 */, 0x0000 /* grey 14 is 1<<shift per channel */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        std::fill(background.begin(), background.end(), 0);
        ui_button(background.data(), 100, 200, 80, 20, "BBBBBB", c.state);
        const uint16_t caption = c.state == 2 ? 0x738E /* grey 8 */ : kWhite565;
        const int cx = 116 + c.caption_shift, cy = 206 + c.caption_shift;
        EXPECT_EQ(bg(cx, cy), caption);           // diagonal ink starts at the cell's corner
        EXPECT_EQ(bg(cx + 47, cy + 7), caption);  // last cell's last ink pixel
        EXPECT_NE(bg(cx - 1, cy - 1), caption);
        EXPECT_EQ(bg(150, 210), c.fill);
        EXPECT_EQ(bg(100, 210), c.top_left_edge);
        EXPECT_EQ(bg(140, 200), c.top_left_edge);
        if (c.state == 2) {
            EXPECT_EQ(bg(140, 219), ui_grey(14));
            EXPECT_EQ(bg(179, 210), ui_grey(14));
        } else {
            EXPECT_EQ(bg(140, 219), c.bottom_edge);
            EXPECT_EQ(bg(179, 210), c.bottom_edge);
        }
        EXPECT_EQ(bg(99, 210), 0);
        EXPECT_EQ(bg(180, 210), 0);
        EXPECT_EQ(bg(140, 220), 0);
    }
}

TEST_F(ToolkitTest, PanelShadeDarkensBySixSteps) {
    const UiPanel panel = {{100, 200, 300, 200, 300, 100, 100, 100}};
    struct Case {
        uint16_t before, after;
    } cases[] = {
        {0x001E, 0x0012},  // blue at 15 -> 9 (level 6 = 9 << 1)
        {0xF79E, 0x9492},  // white -> 9 of 15 on every channel
        {0x5000, 0x0000},  // red at 5 -> 0
        {0x6000, 0x0000},  // red at 6 -> 0 (level 15 is black)
        {0x7000, 0x1000},  // red at 7 -> 1
        {0xF801, 0x9000},  // bits below the top four do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        std::fill(background.begin(), background.end(), c.before);
        ui_panel_shade(panel);
        EXPECT_EQ(bg(105, 105), c.after);
        EXPECT_EQ(bg(295, 195), c.after);
        EXPECT_EQ(bg(104, 150), c.before);
        EXPECT_EQ(bg(296, 150), c.before);
        EXPECT_EQ(bg(150, 104), c.before);
        EXPECT_EQ(bg(150, 196), c.before);
    }
}

TEST_F(ToolkitTest, PanelOutlineGrowsAndEndsWithCaption) {
    const UiPanel panel = {{10, 305, 210, 305, 210, 10, 10, 10}};  // path 200 + 295 + 200 + 295 = 990
    const uint16_t edge = kBlue0;
    // First frame (count 189): L = (990/190 + 1) * 1 = 6 pixels of the bottom edge.
    ui_panel_outline(panel, 189, background.data(), "CAP");
    EXPECT_EQ(bg(10, 305), edge);
    EXPECT_EQ(bg(15, 305), edge);
    EXPECT_EQ(bg(16, 305), 0);
    EXPECT_EQ(bg(5, 310), 0x001F - 18);  // outside line 5 starts 5 left and 5 below
    EXPECT_EQ(bg(210, 300), 0);          // right edge not reached
    EXPECT_EQ(bg(25, 5), 0);             // no caption yet
    // Halfway the bottom edge is complete and skipped; the right edge grows.
    std::fill(background.begin(), background.end(), 0);
    ui_panel_outline(panel, 120, background.data(), "CAP");
    EXPECT_EQ(bg(100, 305), 0);  // complete edges are not drawn again
    EXPECT_EQ(bg(210, 200), edge);
    // Count 0: all four edges whole, and the caption.
    std::fill(background.begin(), background.end(), 0);
    ui_panel_outline(panel, 0, background.data(), "BB");
    EXPECT_EQ(bg(110, 305), edge);
    EXPECT_EQ(bg(210, 100), edge);
    EXPECT_EQ(bg(110, 10), edge);
    EXPECT_EQ(bg(10, 100), edge);
    EXPECT_EQ(bg(11, 100), 0x001F - 3);  // inside line 1 of the left edge
    EXPECT_EQ(bg(9, 100), edge);         // outside line 1
    EXPECT_EQ(bg(5, 100), 0x001F - 18);  // outside line 5
    EXPECT_EQ(bg(25, 5), 0xFFFF);        // caption at (top-left x + 15, top-left y - 5)
    EXPECT_EQ(bg(32, 12), 0xFFFF);
    // Once the intro is over nothing more is drawn.
    std::fill(background.begin(), background.end(), 0);
    menu_state.intro_done = 1;
    ui_panel_outline(panel, 0, background.data(), "BB");
    for (uint16_t p : background) ASSERT_EQ(p, 0);
}

TEST_F(ToolkitTest, OutlineLengthPerFrameFollowsTheCount) {
    // The drawn length is (p / 190 + 1) x frames: the bottom edge (200 pixels) of a 990-pixel
    // path takes 200 / 6.21 -> 33 frames; check a few counts against that formula.
    const UiPanel panel = {{10, 305, 210, 305, 210, 10, 10, 10}};
    for (int frames : {1, 5, 20, 32}) {
        SCOPED_TRACE(frames);
        std::fill(background.begin(), background.end(), 0);
        ui_panel_outline(panel, 190 - frames, background.data(), "");
        const int expected = static_cast<int>((990.0f * (1.0f / 190.0f) + 1.0f) * frames);
        int drawn = 0;
        for (int x = 10; x <= 210; ++x) drawn += bg(x, 305) == kBlue0;
        EXPECT_EQ(drawn, std::min(expected, 200));
    }
}

TEST_F(ToolkitTest, ThumbnailDropsEveryThirdPixelAndFourthLine) {
    auto* frame = reinterpret_cast<uint16_t*>(work.data() + 625 * 1024);
    for (int line = 0; line < 224; ++line)
        for (int column = 0; column < 320; ++column)
            frame[line * 512 + column] = static_cast<uint16_t>(line << 9 | column);
    uint16_t* dest = picture() + 59 * kMenuWidth + 366;
    ui_draw_frame_thumbnail(dest);
    auto source_column = [](int x) { return 8 + (x / 3) * 4 + (x % 3 == 2 ? 3 : x % 3); };
    auto source_line = [](int y) { return (y / 3) * 4 + y % 3; };
    for (int y : {0, 1, 2, 3, 100, 167}) {
        for (int x : {0, 1, 2, 3, 4, 5, 150, 227}) {
            EXPECT_EQ(dest[y * kMenuWidth + x], static_cast<uint16_t>(source_line(y) << 9 | source_column(x)))
                << x << "," << y;
        }
    }
    EXPECT_EQ(dest[168 * kMenuWidth], 0);
    EXPECT_EQ(dest[228], 0);
}

TEST_F(ToolkitTest, MarkerAndSprite) {
    ui_draw_marker(picture() + 10 * kMenuWidth + 10, 0x0FF0);
    const char* shape[6] = {"X....X", ".X..X.", "..XX..", "..XX..", ".X..X.", "X....X"};
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(pixel(10 + column, 10 + row) == 0x0FF0, shape[row][column] == 'X')
                << column << "," << row;

    std::vector<uint16_t> sprite(20 * 30, 0x1234);
    sprite[0] = 0;  // transparent
    picture()[100 * kMenuWidth + 100] = 0x5555;
    ui_draw_sprite20(100, 100, sprite.data(), 30);
    EXPECT_EQ(pixel(100, 100), 0x5555);
    EXPECT_EQ(pixel(119, 129), 0x1234);
    EXPECT_EQ(pixel(120, 100), 0);
    // Rows stop before column 639; rows below the picture go to the scratch lines only.
    ui_draw_sprite20(630, 470, sprite.data(), 30);
    EXPECT_EQ(pixel(638, 471), 0x1234);
    EXPECT_EQ(pixel(639, 471), 0);
    EXPECT_EQ(picture()[499 * kMenuWidth + 631], 0x1234);
    ui_draw_sprite20(630, 810, sprite.data(), 30);  // reaches past the work buffer
    EXPECT_TRUE(guards_clean());
}

TEST_F(ToolkitTest, LinkHoverClickAndSlide) {
    struct Case {
        int mouse_x, mouse_y;
        bool hovered;
    } cases[] = {{398, 65, true},  {398 + 72, 81, true}, {397, 70, false},
                 {471, 70, false}, {400, 64, false},     {400, 82, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mouse_x << "," << c.mouse_y);
        menu_state.options_page = 0;
        menu_state.slide_counter = 0;
        std::fill(work.begin(), work.end(), 0);
        release_at(c.mouse_x, c.mouse_y);
        ui_link_item("CONTROLES", 398, 65, 1, 1);  // 9 characters: x 398-470
        EXPECT_EQ(menu_state.options_page, c.hovered ? 1u : 0u);
        EXPECT_EQ(menu_state.slide_counter, c.hovered ? 20u : 0u);
        // Set 1 at y, set 2 at y + 8 (its diagonal runs the other way).
        const uint16_t colour = c.hovered ? kYellow565 : 0xFFFF;
        EXPECT_EQ(pixel(398, 65), colour);
        EXPECT_EQ(pixel(405, 73), colour);
    }
    // The 20 slide frames from y 120: 115, 110, ..., 25, 20, then 20.
    menu_state.slide_counter = 20;
    for (int frame = 1; frame <= 20; ++frame) EXPECT_EQ(ui_slide_offset(120), 120 - 5 * frame) << frame;
    EXPECT_EQ(ui_slide_offset(120), 20);
    // A link without the slide flag shows the page at once; a held button does not click.
    menu_state.options_page = 0;
    mouse_state.x = 420;
    mouse_state.y = 245;
    menu_state.click_state = 1;
    ui_link_item("REGRESR", 412, 240, 5, 0);
    EXPECT_EQ(menu_state.options_page, 0u);
    menu_state.click_state = 2;
    ui_link_item("REGRESR", 412, 240, 5, 0);
    EXPECT_EQ(menu_state.options_page, 5u);
    EXPECT_EQ(menu_state.slide_counter, 0u);
}

TEST_F(ToolkitTest, OptionItemHitBox) {
    // "AB" at (100, 50): hot from x 99 to 117, y 49 to 59.
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{99, 49, true},   {117, 59, true},  {98, 50, false},
                 {118, 50, false}, {100, 48, false}, {100, 60, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        menu_state.selected_item = 0;
        release_at(c.x, c.y);
        ui_option_item("AB", 100, 50, 7);
        EXPECT_EQ(menu_state.selected_item, c.hit ? 7u : 0u);
    }
}

TEST_F(ToolkitTest, TextFieldEditing) {
    char text[100] = "ROMS\\";
    // A typed character is appended and the text upper-cased; the key is consumed.
    key_state[uint8_t{'X'}] = 1;
    last_typed_char = 'x';
    EXPECT_EQ(ui_text_field(text, 360, 80, 8), 0);
    EXPECT_STREQ(text, "ROMS\\X");
    EXPECT_EQ(key_state[uint8_t{'X'}], 0);
    EXPECT_EQ(last_typed_char, 0);
    // Backspace without a typed character removes nothing; with one it removes the last.
    key_state[8] = 1;
    EXPECT_EQ(ui_text_field(text, 360, 80, 8), 0);
    EXPECT_STREQ(text, "ROMS\\X");
    key_state[8] = 1;
    last_typed_char = 8;
    ui_text_field(text, 360, 80, 8);
    EXPECT_STREQ(text, "ROMS\\");
    // At the maximum length characters are ignored but keys still consumed.
    std::strcpy(text, "ABCDEFGH");
    key_state[uint8_t{'Z'}] = 1;
    last_typed_char = 'z';
    ui_text_field(text, 360, 80, 8);
    EXPECT_STREQ(text, "ABCDEFGH");
    EXPECT_EQ(key_state[uint8_t{'Z'}], 0);
    EXPECT_EQ(last_typed_char, 0);
    // Cursor: 7 white pixels at (x + 8 x length, y + 8).
    EXPECT_EQ(pixel(360 + 64, 88), 0xFFFF);
    EXPECT_EQ(pixel(360 + 70, 88), 0xFFFF);
    EXPECT_EQ(pixel(360 + 71, 88), 0);
    // Enter and Tab end the edit.
    for (int code : {13, 9}) {
        key_state[code] = 1;
        EXPECT_EQ(ui_text_field(text, 360, 80, 8), 1);
        EXPECT_EQ(key_state[code], 0);
    }
}

TEST_F(ToolkitTest, PresentUsesThePitch) {
    for (int k = 0; k < kMenuPixels; ++k) picture()[k] = static_cast<uint16_t>(k);
    std::vector<uint8_t> surface(2048 * 480, 0xEE);
    display.pitch = 2048;
    ui_present(surface.data());
    uint16_t value;
    std::memcpy(&value, surface.data() + 2048 * 3 + 2 * 5, 2);
    EXPECT_EQ(value, static_cast<uint16_t>(3 * 640 + 5));
    EXPECT_EQ(surface[2048 * 3 + 1280], 0xEE);
}

}  // namespace
