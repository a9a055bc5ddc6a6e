// The photo-maker page (chain grid, switches, items, links, backdrop) and the photo save, whose
// file is read back by ImageMagick.
#include "ui_fixture.h"

#include "board/memory_map.h"

#include <array>
#include <memory>

namespace {

using namespace ui_test;

class PhotoTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        enter_scratch_directory();
        game_suspended = 1;
        for (auto& word : sprite_hide_bits) word = 0;
        sprite_hide_enable = 0;
        sprite_chain_count = 30;
        std::strcpy(game_name, "mslug");
        std::strcpy(path_settings.photo_path, "FOTOS\\");
    }
    void TearDown() override {
        for (auto& word : sprite_hide_bits) word = 0;
        sprite_hide_enable = 0;
        sprite_chain_count = 0;
        game_name[0] = 0;
        frame_slot_line = FRAME_SLOT_PLAY_LINE;
        blitter = blit_none;
        palette_ram[4095] = palette_ram[4096 + 4095] = 0;
        leave_scratch_directory();
        UiTest::TearDown();
    }
    // One page frame without rendering, released at (x, y) when x >= 0.
    void frame(int x = -1, int y = -1) {
        menu_state.options_page = kPagePhoto;
        menu_state.slide_counter = 0;
        menu_state.photo_refresh = 0;
        if (x >= 0) {
            release_at(x, y);
        } else {
            menu_state.click_state = 0;
        }
        std::fill(work.begin(), work.begin() + kMenuPictureBytes, 0);
        menu_options_run();
        menu_state.click_state = 0;
    }
    static bool hidden(int chain) { return (sprite_hide_bits[chain / 32] >> (chain % 32)) & 1; }
    // Top-left pixel inside chain cell j.
    static int cell_x(int j) { return 246 + 9 * (j % 12); }
    static int cell_y(int j) { return 59 + 9 * (j / 12); }
};

TEST_F(PhotoTest, ChainGridCells) {
    frame();
    // Cells 30-263 grey, cells below 30 marked (shown) with a white cross.
    EXPECT_EQ(pixel(cell_x(30) + 3, cell_y(30) + 3), ui_grey(8));
    EXPECT_EQ(pixel(cell_x(263) + 3, cell_y(263) + 3), ui_grey(8));
    EXPECT_NE(pixel(cell_x(29) + 3, cell_y(29) + 3), ui_grey(8));
    EXPECT_EQ(pixel(cell_x(5) + 1, cell_y(5) + 1), 0xFFFF);  // mark at (247 + 9c, 60 + 9r)
    EXPECT_EQ(pixel(245, 58), 0xFFFF);                       // grid lines
    EXPECT_EQ(pixel(353, 256), 0xFFFF);
    struct Case {
        const char* name;
        int x, y;
        int toggled;  // chain whose bit flips, -1 none
    } cases[] = {
        {"cell 5", cell_x(5) + 3, cell_y(5) + 3, 5},
        {"cell 29", cell_x(29) + 1, cell_y(29) + 1, 29},
        {"cell 31 (not counted)", cell_x(31) + 3, cell_y(31) + 3, -1},
        {"grid line between cells", 254, 62, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<uint32_t, 8> before;
        std::copy(std::begin(sprite_hide_bits), std::end(sprite_hide_bits), before.begin());
        frame(c.x, c.y);
        for (int chain = 0; chain < 256; ++chain) {
            const bool was = (before[chain / 32] >> (chain % 32)) & 1;
            EXPECT_EQ(hidden(chain), chain == c.toggled ? !was : was) << chain;
        }
        EXPECT_EQ(menu_state.photo_refresh, c.toggled >= 0 ? 1u : 0u);
    }
    // A hidden chain loses its mark; the walk is told to test the bits.
    EXPECT_EQ(sprite_hide_enable, 1);
    frame();
    EXPECT_NE(pixel(cell_x(5) + 1, cell_y(5) + 1), 0xFFFF);
    EXPECT_EQ(pixel(cell_x(6) + 1, cell_y(6) + 1), 0xFFFF);
}

TEST_F(PhotoTest, ItemsSwitchesAndLinks) {
    frame(247, 262);  // "SEL.TODO" at (245,260)
    for (uint32_t word : sprite_hide_bits) EXPECT_EQ(word, 0u);
    EXPECT_EQ(sprite_hide_enable, 0);
    frame(320, 262);  // "BORRAR" at (317,260)
    for (uint32_t word : sprite_hide_bits) EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(sprite_hide_enable, 1);
    EXPECT_EQ(menu_state.photo_refresh, 1u);
    frame(247, 262);
    for (uint32_t word : sprite_hide_bits) EXPECT_EQ(word, 0u);
    EXPECT_EQ(sprite_hide_enable, 0);

    // Fix-layer box: marked while the fix layer is shown.
    frame();
    EXPECT_EQ(pixel(458, 236), 0xFFFF);
    frame(460, 238);
    EXPECT_TRUE(video_flags & VIDEO_FLAG_FIX_HIDDEN);
    frame();
    EXPECT_NE(pixel(458, 236), 0xFFFF);
    frame(460, 238);
    EXPECT_FALSE(video_flags & VIDEO_FLAG_FIX_HIDDEN);
    // Backdrop box.
    frame(590, 238);
    EXPECT_EQ(menu_state.photo_backdrop_switch, 1u);
    frame();
    EXPECT_EQ(pixel(587, 236), 0xFFFF);

    // Links: save photo and next frame request actions and keep the page.
    frame(475, 255);
    EXPECT_EQ(menu_state.menu_action, 3u);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPagePhoto));
    menu_state.menu_action = 0;
    frame(375, 255);
    EXPECT_EQ(menu_state.menu_action, 4u);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPagePhoto));
    frame(565, 255);
    EXPECT_EQ(menu_state.options_page, static_cast<uint32_t>(kPageMain));
}

TEST_F(PhotoTest, EntryRendersAndBackdropIsKeyed) {
    // Bank 0 holds the game's colour; bank 1's own backdrop is the key colour itself, and a
    // value that an earlier visit saved for it is still there.
    palette_ram[4095] = 0x1234;
    palette_ram[4096 + 4095] = 0x0F0F;
    menu_state.saved_backdrop_bank1 = 0x4321;
    menu_state.photo_backdrop_switch = 1;
    // Entering the page (title sliding) asks for a render; the first whole frame renders.
    menu_state.options_page = kPagePhoto;
    menu_state.slide_counter = 20;
    menu_options_run();
    EXPECT_EQ(menu_state.page_entered, 1u);
    EXPECT_EQ(menu_state.photo_refresh, 1u);
    menu_state.slide_counter = 0;
    menu_options_run();
    EXPECT_EQ(menu_state.photo_refresh, 0u);
    EXPECT_EQ(frame_slot_line, FRAME_SLOT_MENU_LINE);
    EXPECT_EQ(palette_ram[4095], 0x0F0F);
    EXPECT_EQ(menu_state.saved_backdrop_bank0, 0x1234);
    EXPECT_EQ(menu_state.saved_backdrop_bank1, 0x4321);
    // The rendered backdrop (magenta) shows in the thumbnail.
    const uint16_t magenta = colour_table.host16[0x0F0F];
    EXPECT_EQ(pixel(366 + 100, 59 + 80), magenta);
    // Rendering again keeps the colour saved when it was replaced.
    menu_state.photo_refresh = 1;
    menu_options_run();
    EXPECT_EQ(menu_state.saved_backdrop_bank0, 0x1234);
    // Switch off: what the page replaced comes back; the game's own key colour stays.
    menu_state.photo_backdrop_switch = 0;
    menu_state.photo_refresh = 1;
    menu_options_run();
    EXPECT_EQ(palette_ram[4095], 0x1234);
    EXPECT_EQ(palette_ram[4096 + 4095], 0x0F0F);
    EXPECT_EQ(menu_state.backdrop_replaced, 0);
}

// "WIDTH HEIGHT srgb(...)" of a file as ImageMagick reads it.
std::string identify(const std::string& path) {
    const std::string command = "convert '" + path + "' -format '%w %h %[pixel:p{160,120}]' info: 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "";
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe.get());
    return std::string(buffer, n);
}

TEST_F(PhotoTest, SavedPhotoReadBackByImageMagick) {
    if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
    struct Case {
        uint32_t flags;
        const char* file;
        const char* expected;
    } cases[] = {
        {0, "FOTOS/mslug1.bmp", "320 240 srgb(248,0,0)"},
        {VIDEO_FLAG_SCANLINES, "FOTOS/mslug2.bmp", "640 480 srgb(248,0,0)"},
        {VIDEO_FLAG_INTERPOLATION, "FOTOS/mslug3.bmp", "640 480 srgb(248,0,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        video_flags = c.flags;
        video_select_blitter16();
        auto* frame = reinterpret_cast<uint16_t*>(work.data() + FRAME_SLOT_MENU_LINE * 1024);
        for (int line = 0; line < 224; ++line)
            for (int column = 0; column < 512; ++column) frame[line * 512 + column] = 0xF800;
        uint8_t* const dest_before = blit_dest;
        const int32_t pitch_before = display.pitch;
        menu_state.menu_action = 3;
        menu_save_photo();
        EXPECT_EQ(menu_state.menu_action, 0u);
        EXPECT_EQ(blit_dest, dest_before);
        EXPECT_EQ(display.pitch, pitch_before);
        ASSERT_TRUE(std::filesystem::exists(c.file));
        EXPECT_EQ(identify(c.file), c.expected);
        const std::string label = std::string("Foto salvadas ") + (std::strchr(c.file, '/') + 1);
        EXPECT_STRCASEEQ(message_log.log_lines[message_log.log_count - 1], label.c_str());
    }
}

TEST_F(PhotoTest, FailedSaveLogsNothing) {
    video_flags = 0;
    video_select_blitter16();
    game_name[0] = 0;  // no usable file name
    menu_state.menu_action = 3;
    menu_save_photo();
    EXPECT_EQ(menu_state.menu_action, 0u);
    EXPECT_EQ(message_log.log_count, 0);
}

}  // namespace
