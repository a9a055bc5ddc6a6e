// The menu driven as a player drives it: whole menu frames with mouse presses and releases,
// from the opening animation to a game selected and a video option changed, and the picture
// that reaches the display.
#include "ui_fixture.h"

namespace {

using namespace ui_test;

class MenuFlowTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        enter_scratch_directory();
        pointer.assign(20 * 20, 0);
        for (int k = 0; k < 20; ++k) pointer[k * 20] = 0x07E0;  // a green line down the left edge
        busy.assign(20 * 30, 0xF81F);
        saved_pointer = menu_pointer_image;
        saved_busy = menu_busy_image;
        menu_pointer_image = pointer.data();
        menu_busy_image = busy.data();
        fill_game_list(40);
    }
    void TearDown() override {
        menu_pointer_image = saved_pointer;
        menu_busy_image = saved_busy;
        leave_scratch_directory();
        UiTest::TearDown();
    }
    void move(int x, int y) {
        mouse_state.x = static_cast<uint16_t>(x);
        mouse_state.y = static_cast<uint16_t>(y);
    }
    // Press and release at (x, y): the release is seen in the third frame.
    void click(int x, int y) {
        move(x, y);
        mouse_state.buttons = 1;
        menu_frame();
        mouse_state.buttons = 0;
        menu_frame();
        menu_frame();
    }
    void frames(int count) {
        for (int k = 0; k < count; ++k) menu_frame();
    }
    uint32_t shown(int x, int y) { return backend.presented[static_cast<size_t>(y) * 640 + x]; }
    std::vector<uint16_t> pointer, busy;
    uint16_t* saved_pointer = nullptr;
    uint16_t* saved_busy = nullptr;
};

TEST_F(MenuFlowTest, SelectAGameAndChangeAVideoOption) {
    // A click ends the opening animation; the buttons, list and options then appear.
    move(600, 400);
    frames(3);
    EXPECT_NE(menu_state.intro_count, 0);
    click(600, 400);
    EXPECT_EQ(menu_state.intro_count, 0);
    frames(1);
    EXPECT_EQ(menu_state.intro_done, 1u);
    ASSERT_EQ(backend.presented.size(), 640u * 480u);
    EXPECT_EQ(shown(600, 405), 0x00FF00u & shown(600, 405));  // the pointer's green line
    EXPECT_GT((shown(600, 405) >> 8) & 0xFF, 0xF0u);

    // The second row is selected with a press; it shows black on yellow.
    click(60, 16 + 15 + 4);
    EXPECT_EQ(menu_state.selected_game, 1);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "GAME 001 seleccionado");
    move(600, 400);
    frames(1);
    const uint32_t yellow = shown(21, 31);
    EXPECT_GT(yellow >> 16, 0xF0u);
    EXPECT_GT((yellow >> 8) & 0xFF, 0xF0u);
    EXPECT_LT(yellow & 0xFF, 0x10u);

    // "CONFIG.D VIDEO" slides its title up over 20 frames, then the scanline stepper works.
    click(380, 127);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageVideo));
    frames(20);
    EXPECT_EQ(menu_state.slide_counter, 0u);
    click(444, 102);
    EXPECT_EQ(video_flags & VIDEO_FLAG_SCANLINES, VIDEO_FLAG_SCANLINES);
    click(414, 242);  // "REGRESR"
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));

    // JUGAR with the selection asks for the staged load and shows the busy picture.
    click(290, 300);
    EXPECT_EQ(menu_state.menu_action, 2u);
    EXPECT_EQ(menu_state.load_stage, 6u);
    EXPECT_STREQ(message_log.log_lines[message_log.log_count - 1], "Cargand GAME 001...");
    frames(1);  // the load waits for the log hold: busy meanwhile
    EXPECT_EQ(menu_state.menu_busy, 1u);
    EXPECT_EQ(pixel(315, 230), 0xF81F);
}

}  // namespace
