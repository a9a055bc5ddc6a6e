// The menu as a player meets it with the generated test BIOS and cartridges: the real system
// font (read from the built neogeo.zip), the real menu pictures, the ROM scan of a "ROMS" folder
// holding the test sets, and every options page reached by clicking its links. Each scene is
// compared pixel for pixel with its PNG in golden/ (KOLVANTA_REBASELINE=1 rewrites them).
#include "ui_fixture.h"

#include "board/rom_set.h"
#include "png_file.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>

namespace {

using namespace ui_test;
namespace fs = std::filesystem;

// 0xRRGGBB of a 565 pixel, each channel widened by repeating its top bits.
uint32_t rgb_of565(uint16_t p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// The generated system font, as the BIOS loader decodes it from the built neogeo.zip.
class SystemFontTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(bios_load(KOLVANTA_CART_DIR "/"), 1);
    }
    // A glyph's pixels: 64 of set 0, or 128 of the big font (set 1 above set 2).
    std::vector<uint8_t> glyph(bool big, int code) const {
        const uint8_t* system = tiles.data() + 0x100000;
        if (!big) return {system + code * 64, system + code * 64 + 64};
        std::vector<uint8_t> pixels(system + 16384 + code * 64, system + 16384 + code * 64 + 64);
        pixels.insert(pixels.end(), system + 32768 + code * 64, system + 32768 + code * 64 + 64);
        return pixels;
    }
    static std::vector<bool> ink(const std::vector<uint8_t>& pixels) {
        std::vector<bool> out;
        for (uint8_t p : pixels) out.push_back((p & 0x0D) != 0);
        return out;
    }
};

// Every printable character and the two step markers (0x10, 0x11) have a glyph of their own in
// the small font and in the big one; none is the box drawn for codes without a glyph.
TEST_F(SystemFontTest, EveryPrintableCharacterHasItsOwnGlyphInEverySet) {
    std::vector<int> codes = {0x10, 0x11};
    for (int c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big font" : "small font");
        // The box of a code without a glyph: what the glyphs of 0x01 and 0xFE have in common.
        const std::vector<bool> a = ink(glyph(big, 0x01)), b = ink(glyph(big, 0xFE));
        std::vector<bool> box(a.size());
        for (size_t k = 0; k < a.size(); ++k) box[k] = a[k] && b[k];
        ASSERT_GT(std::count(box.begin(), box.end(), true), 10);
        const std::vector<bool> space = ink(glyph(big, ' '));
        EXPECT_EQ(std::count(space.begin(), space.end(), true), 0);
        std::map<std::vector<bool>, int> seen;
        for (int code : codes) {
            SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << code);
            const std::vector<uint8_t> pixels = glyph(big, code);
            // Background 2 or ink: opaque, transparent and shadow text show the same shape.
            for (uint8_t p : pixels) EXPECT_TRUE(p == 2 || (p & 0x0D) != 0) << int(p);
            const std::vector<bool> shape = ink(pixels);
            EXPECT_GT(std::count(shape.begin(), shape.end(), true), 0);
            bool holds_box = true;
            for (size_t k = 0; k < box.size(); ++k) holds_box = holds_box && (!box[k] || shape[k]);
            EXPECT_FALSE(holds_box);
            const auto [other, fresh] = seen.emplace(shape, code);
            EXPECT_TRUE(fresh) << "same glyph as 0x" << other->second;
        }
    }
}

// The on-screen message is drawn one line above the picture, so the top row of every glyph (of
// every code, in both fonts) is background. Capitals and digits stand six rows high from row 1;
// lower case stands on row 6 and only the descenders reach row 7. The big font holds each row of
// the small one twice.
TEST_F(SystemFontTest, LettersLeaveTheTopRowEmpty) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big font" : "small font");
        const int scale = big ? 2 : 1;
        // Whether glyph row `row` (0-7, in small-font rows) holds ink.
        auto inked = [&](int code, int row) {
            const std::vector<uint8_t> pixels = glyph(big, code);
            for (int line = row * scale; line < (row + 1) * scale; ++line)
                for (int x = 0; x < 8; ++x)
                    if (pixels[size_t(line) * 8 + size_t(x)] != 2) return true;
            return false;
        };
        for (int code = 0; code < 256; ++code) EXPECT_FALSE(inked(code, 0)) << "code 0x" << std::hex << code;
        struct Kind {
            const char* name;
            std::string codes;
            bool row1, row6;  // ink required on row 1, on row 6 (else not looked at)
            bool row7;        // ink on row 7 (else none there)
        };
        const Kind kinds[] = {
            {"capitals", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true, true, false},
            {"digits", "0123456789", true, true, false},
            {"lower case with ascenders", "bdfhkl", true, true, false},
            {"lower case on the line", "aceimnorstuvwxz", false, true, false},
            {"descenders", "gjpqy,;", false, false, true},
        };
        for (const Kind& kind : kinds) {
            for (char c : kind.codes) {
                SCOPED_TRACE(::testing::Message() << kind.name << " '" << c << "'");
                const int code = static_cast<unsigned char>(c);
                if (kind.row1) { EXPECT_TRUE(inked(code, 1)); }
                if (kind.row6) { EXPECT_TRUE(inked(code, 6)); }
                EXPECT_EQ(inked(code, 7), kind.row7);
            }
        }
    }
}

// One menu frame, the button released afterwards as the window procedure would.
void frame() {
    menu_frame();
    menu_state.click_state = 0;
}
void frames(int count) {
    for (int k = 0; k < count; ++k) frame();
}
// The pointer over the empty preview panel, where it hides nothing.
void park_pointer() {
    mouse_state.x = 150;
    mouse_state.y = 400;
    mouse_state.buttons = 0;
}
// A click (released this frame) at (x, y), then enough frames for a page to slide in.
void click_at(const int (&where)[2]) {
    mouse_state.x = static_cast<uint16_t>(where[0]);
    mouse_state.y = static_cast<uint16_t>(where[1]);
    menu_state.click_state = 2;
    frame();
    park_pointer();
    frames(22);
}

class GoldenMenuTest : public UiTest {
   protected:
    void SetUp() override {
        UiTest::SetUp();
        enter_scratch_directory();
        // The README's try-out: the built sets copied into "ROMS" below the current directory.
        fs::create_directory("ROMS");
        for (const auto& entry : fs::directory_iterator(KOLVANTA_CART_DIR))
            if (entry.path().extension() == ".zip")
                fs::copy_file(entry.path(), fs::path("ROMS") / entry.path().filename());
        ASSERT_EQ(bios_load(), 1);
        app_patch_backslash_glyph();
        pointer.assign(20 * 20, 0);
        busy.assign(20 * 30, 0);
        saved_pointer = menu_pointer_image;
        saved_busy = menu_busy_image;
        menu_pointer_image = pointer.data();
        menu_busy_image = busy.data();
        ASSERT_EQ(app_load_menu_pictures(), 1);
        video_flags = 0x40;               // MMX present, 16-bit colour
        player_devices[0] = 0x80000001u;  // no joystick: player 1 on the keyboard
        dsound_ready = 1;
        // The first run: no configuration file yet, so the menu scans the ROM folders.
        menu_state.game_list_builtin = game_list_count();
        menu_state.intro_count = 0;
        log_add("Buscando mas roms... Un momento!");
        menu_state.menu_action = 1;
        park_pointer();
        for (int k = 0; k < 10 && menu_state.menu_action != 0; ++k) frame();
        ASSERT_EQ(menu_state.menu_action, 0u);
        frames(3);  // the log's hold ends; the menu is idle again
        ASSERT_EQ(menu_state.menu_busy, 0u);
    }
    void TearDown() override {
        menu_pointer_image = saved_pointer;
        menu_busy_image = saved_busy;
        dsound_ready = 0;
        joystick_count = 0;
        leave_scratch_directory();
        UiTest::TearDown();
    }

    std::vector<uint16_t> pointer, busy;
    uint16_t* saved_pointer = nullptr;
    uint16_t* saved_busy = nullptr;
};

struct Scene {
    const char* name;
    std::function<void()> arrange;
};

// Link positions on the main and controls pages.
constexpr int kControls[2] = {398 + 4, 65 + 4}, kDirectories[2] = {386 + 4, 95 + 4},
              kVideo[2] = {378 + 4, 125 + 4}, kSound[2] = {378 + 4, 155 + 4},
              kMachine[2] = {366 + 4, 185 + 4}, kPlayerSetup[2] = {370 + 4, 80 + 4},
              kKeyboard[2] = {374 + 4, 110 + 4}, kJoystick[2] = {374 + 4, 140 + 4},
              kHotkeys[2] = {362 + 4, 170 + 4};

const Scene kScenes[] = {
    {"menu_main",
     [] {
         // Hovering a link turns it yellow.
         mouse_state.x = kDirectories[0];
         mouse_state.y = kDirectories[1];
         frames(2);
     }},
    {"menu_list_end",
     [] {
         // The scanned sets stand after the built-in games: scroll to them and pick the first.
         menu_state.list_top =
             static_cast<int32_t>(menu_state.game_list_builtin + menu_state.game_list_extra) - 19;
         const int first_extra_row = static_cast<int>(menu_state.game_list_builtin) - menu_state.list_top;
         mouse_state.x = 60;
         mouse_state.y = static_cast<uint16_t>(16 + 15 * first_extra_row + 4);
         mouse_state.buttons = 1;
         frames(1);
         park_pointer();
         frames(4);
     }},
    {"menu_long_log",
     [] {
         // Lines longer than the events panel are cut at its inner edge, never drawn over the
         // screen's edge or into PREVIOS; a file report's short form fits whole.
         log_add("kolvanta: could not write /tmp/kv/FOTOS/A/B/kvtest3.bmp: Read-only file system");
         log_add("No se pudo grabar kvtest3.bmp: solo lectura");
         log_add("Foto salvadas FOTOS/una/carpeta/muy/larga/de/fotos/kvtest12.bmp");
         log_add(std::string(79, 'W').c_str());
         frames(3);
     }},
    {"options_controls",
     [] {
         joystick_count = 2;
         click_at(kControls);
     }},
    {"options_player_setup",
     [] {
         click_at(kControls);
         click_at(kPlayerSetup);
     }},
    {"options_keyboard",
     [] {
         click_at(kControls);
         click_at(kKeyboard);
         click_at({250 + 4, 110 + 4});  // PL1 BOTON A, waiting for its key
     }},
    {"options_joystick",
     [] {
         joystick_count = 2;
         click_at(kControls);
         click_at(kJoystick);
     }},
    {"options_hotkeys",
     [] {
         click_at(kControls);
         click_at(kHotkeys);
     }},
    {"options_directories",
     [] {
         click_at(kDirectories);
         click_at({360 + 4, 80 + 4});  // ROM RUTA 1 being edited
     }},
    {"options_video_8bit",
     [] {
         video_flags |= 0x01;  // 8-bit colour: the red notes and the grey interpolation row
         click_at(kVideo);
     }},
    {"options_sound", [] { click_at(kSound); }},
    {"options_machine", [] { click_at(kMachine); }},
};

class GoldenPages : public GoldenMenuTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GoldenPages, MatchesItsPicture) {
    const Scene& scene = kScenes[GetParam()];
    scene.arrange();
    std::vector<uint32_t> got(kMenuPixels);
    for (int k = 0; k < kMenuPixels; ++k) got[k] = rgb_of565(picture()[k]);

    const std::string golden = std::string(KOLVANTA_GOLDEN_DIR) + "/" + scene.name + ".png";
    EXPECT_EQ(check_golden_png(golden, kMenuWidth, kMenuHeight, got, ::testing::TempDir()), "");
}

// The baselines read the same through ImageMagick: its raw pixels of each golden PNG, and its
// own re-encoding (with row filters of its choosing), equal what our reader gives.
TEST(GoldenPictures, ReadTheSameByImageMagick) {
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(KOLVANTA_GOLDEN_DIR)) {
        if (entry.path().extension() != ".png") continue;
        SCOPED_TRACE(entry.path().string());
        RgbPicture ours, theirs;
        std::string error;
        ASSERT_TRUE(read_png(entry.path().string(), &ours, &error)) << error;
        const std::string copy = ::testing::TempDir() + "kv_magick_" + entry.path().filename().string();
        const std::string raw = copy + ".rgb";
        ASSERT_EQ(std::system(("convert '" + entry.path().string() + "' -define png:color-type=2 '" + copy +
                               "' && convert '" + entry.path().string() + "' -depth 8 'rgb:" + raw + "'")
                                  .c_str()),
                  0);
        ASSERT_TRUE(read_png(copy, &theirs, &error)) << error;
        EXPECT_EQ(theirs.pixels, ours.pixels);
        std::ifstream in(raw, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), ours.pixels.size() * 3);
        for (size_t k = 0; k < ours.pixels.size(); ++k)
            ASSERT_EQ(uint32_t(bytes[3 * k] << 16 | bytes[3 * k + 1] << 8 | bytes[3 * k + 2]), ours.pixels[k])
                << k;
        fs::remove(copy);
        fs::remove(raw);
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kScenes)));
}

INSTANTIATE_TEST_SUITE_P(Menu, GoldenPages, ::testing::Range<size_t>(0, std::size(kScenes)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kScenes[info.param].name);
                         });

}  // namespace
