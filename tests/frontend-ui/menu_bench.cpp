// Cost of one menu picture: the background copy plus the live widgets (game list, scroll bar,
// log, options page, pointer), and the copy to a display surface.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "board/rom_set.h"
#include "common/message_log.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/menu_screen.h"
#include "frontend/options.h"
#include "frontend/ui.h"
#include "video/display.h"

namespace {

// Owns every buffer the menu draws from and into, and points the drawing globals at them for its
// lifetime, so each benchmark builds one before timing.
struct Scene {
    std::vector<uint8_t> work = std::vector<uint8_t>(kWorkBufferBytes, 0);
    std::vector<uint16_t> background = std::vector<uint16_t>(kMenuPixels, 0x1234);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(kFixTilesBytes, 0);
    std::vector<uint16_t> pointer = std::vector<uint16_t>(20 * 20, 0xFFFF);
    Scene() {
        // Only the part from 0x100000 on gets non-zero pixels, cycling through 0, 1 and 2.
        for (size_t k = 0x100000; k < tiles.size(); ++k) tiles[k] = static_cast<uint8_t>((k * 7) % 3);
        work_buffer = work.data();
        menu_background = background.data();
        fix_tiles = tiles.data();
        menu_pointer_image = pointer.data();
        app_compute_colour_levels(0xF800, 0x07E0, 0x001F);
        menu_reset_state();
        // 186 entries, every other one marked found, matching game_list_builtin below.
        for (int k = 0; k < 186; ++k) {
            std::snprintf(game_list[k].title, sizeof game_list[k].title, "GAME TITLE NUMBER %03d", k);
            game_list[k].id = 0x1000 + k;
            game_list[k].found = k % 2;
        }
        menu_state.game_list_builtin = 186;
        for (int k = 0; k < 9; ++k) log_addf("A LOG LINE OF SOME LENGTH, NUMBER %d", k);
        mouse_state.x = 400;
        mouse_state.y = 200;
        // Draws with counts 190 down to 0, so setup ends on count 0, the value the timed loop
        // passes.
        for (int count = 190; count >= 0; --count) menu_draw_screen(count);
    }
    // Clears the globals because the vectors they point into are freed next.
    ~Scene() {
        work_buffer = nullptr;
        menu_background = nullptr;
        fix_tiles = nullptr;
        menu_pointer_image = nullptr;
    }
};

void BM_MenuPicture(benchmark::State& state) {
    Scene scene;
    // Set after Scene's constructor, which calls menu_reset_state, so the chosen page is not
    // reset.
    menu_state.options_page = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        menu_draw_screen(0);
        benchmark::DoNotOptimize(scene.work.data());
    }
    // Counts one menu picture per iteration, so the report shows throughput in bytes.
    state.SetBytesProcessed(state.iterations() * kMenuPictureBytes);
}
BENCHMARK(BM_MenuPicture)->Arg(kPageMain)->Arg(kPageKeyboard)->Arg(kPageVideo);

void BM_Present(benchmark::State& state) {
    Scene scene;
    std::vector<uint8_t> surface(1280 * 480);
    // 1280 bytes per row is exactly 640 pixels at 16 bpp, so rows are packed and the surface can
    // be compared with the work buffer as one block of 614400 bytes.
    display.pitch = 1280;
    display.width = 640;
    display.height = 480;
    display.bpp = 16;
    for (auto _ : state) {
        ui_present(surface.data());
        benchmark::DoNotOptimize(surface.data());
        benchmark::ClobberMemory();
    }
    if (std::memcmp(surface.data(), scene.work.data(), 1280 * 480) != 0) state.SkipWithError("copy differs");
    state.SetBytesProcessed(state.iterations() * kMenuPictureBytes);
}
BENCHMARK(BM_Present);

void BM_TextLine(benchmark::State& state) {
    Scene scene;
    // Each Arg value is passed unchanged as ui_draw_text's seventh argument.
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ui_draw_text("A LINE OF FORTY CHARACTERS IN THE SMALL FONT..",
                     reinterpret_cast<uint16_t*>(scene.work.data()), 20, 100, 0xFFFF, 0, mode, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextLine)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
