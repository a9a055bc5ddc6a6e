// Pictures the program reads: the first input byte chooses the reader and the rest is the file.
//   0: a preview picture in the images folder, read by the menu for the game under the pointer
//   1, 2, 3: the pointer, busy and background bitmap resources as the first-run set-up loads them
//   4: the window icon
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/frame_driver.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "frontend/menu_screen.h"
#include "frontend/preview.h"
#include "fuzz_target.h"
#include "harness.h"
#include "resources/resources.h"

namespace {

struct MenuPicture {
    int resource, width, height;
};
constexpr MenuPicture kMenuPictures[3] = {
    {kResourcePointer, 20, 20}, {kResourceBusy, 20, 30}, {kResourceMenuBackground, 640, 480}};

void preview(std::span<const uint8_t> file) {
    GameListEntry& entry = game_list[0];
    std::snprintf(entry.zip_name, sizeof entry.zip_name, "%s", "fuzzset.zip");
    fuzz::write_file("IMAGENES/fuzzset1.bmp", file);
    menu_state.previewed_game = 0;
    menu_state.preview_loaded = static_cast<uint32_t>(preview_load());
    if (menu_state.preview_loaded) preview_blit();
}

void menu_picture(const MenuPicture& picture, std::span<const uint8_t> file) {
    resource_override(ResourceType::Bitmap, picture.resource, file);
    std::vector<uint16_t> pixels(static_cast<size_t>(picture.width) * picture.height);
    app_load_menu_picture(picture.resource, picture.width, picture.height, pixels.data());
    resource_clear_overrides();
}

void icon(std::span<const uint8_t> file) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!app_decode_icon(file.data(), file.size(), &width, &height, &pixels)) return;
    fuzz::check(width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * height,
                "icon size and pixels disagree");
}

}  // namespace

KOLVANTA_FUZZ_TARGET(bmp) {
    fuzz::machine();
    fuzz::unload_game();  // the menu runs: the work buffer holds its picture
    if (size == 0) return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    const int reader = data[0] % 5;
    if (reader == 0) preview(file);
    else if (reader <= 3) menu_picture(kMenuPictures[reader - 1], file);
    else icon(file);
    return 0;
}
