// Screenshots and preview pictures as uncompressed BMP files in the photo folder: 24-bit files
// from 16-bit pictures, 8-bit files with the display's palette otherwise; rows bottom-up.
#include "savedata/screenshot.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/rom_set.h"
#include "common/app_state.h"
#include "common/le_bytes.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"
#include "video/display.h"
#include "video/video.h"

namespace {

// The top five bits of a channel of a 16-bit host pixel, as the top five bits of a byte.
uint8_t channel_byte(uint16_t pixel, int32_t shift) {
    const uint32_t down = shift >= 1 ? uint32_t(pixel) >> (shift - 1) : uint32_t(pixel) << (1 - shift);
    return uint8_t(down << 3);
}

}  // namespace

int shot_write_bmp(const void* pixels, int bits_per_pixel, int width, int height, int pitch,
                   char* label_out) {
    if (label_out) label_out[0] = 0;
    if (pixels == nullptr || width <= 0 || height <= 0) return 0;
    const auto name = file_name_component(std::string(game_name, strnlen(game_name, sizeof game_name)));
    if (!name) return 0;
    path_ensure_backslash(path_settings.photo_path);
    const bool deep = bits_per_pixel == 16;
    const uint32_t image_bytes = uint32_t(width) * uint32_t(height) * (deep ? 3 : 1);
    const uint32_t offset = deep ? 54 : 1078;
    std::vector<uint8_t> file(offset + size_t(image_bytes), 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    le::put32(h + 2, offset + image_bytes);
    le::put32(h + 10, offset);
    le::put32(h + 14, 40);
    le::put32(h + 18, uint32_t(width));
    le::put32(h + 22, uint32_t(height));
    le::put16(h + 26, 1);
    le::put16(h + 28, deep ? 24 : 8);
    le::put32(h + 34, image_bytes);
    le::put32(h + 38, 3790);
    le::put32(h + 42, 3790);
    if (!deep) {
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = display.entries[i];
            h[54 + 4 * i] = e.blue;
            h[55 + 4 * i] = e.green;
            h[56 + 4 * i] = e.red;
            h[57 + 4 * i] = e.flags;
        }
    }
    uint8_t* out = h + offset;
    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    for (int row = height - 1; row >= 0; --row) {
        const uint8_t* line = base + size_t(row) * size_t(pitch);
        for (int x = 0; x < width; ++x) {
            if (deep) {
                uint16_t p;
                std::memcpy(&p, line + 2 * x, 2);
                *out++ = channel_byte(p, colour_shifts[2]);
                *out++ = channel_byte(p, colour_shifts[1]);
                *out++ = channel_byte(p, colour_shifts[0]);
            } else {
                *out++ = line[x];
            }
        }
    }
    // The first number whose name nothing holds; the picture is written whole under it or not
    // at all.
    const auto number =
        file_write_numbered(path_settings.photo_path, *name, ".bmp", 1, file.data(), file.size());
    if (!number) return 0;
    if (label_out) {
        std::string upper = name->substr(0, 28);
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::snprintf(label_out, 40, "%s%u.BMP", upper.c_str(), *number);
    }
    return 1;
}

void shot_make_preview8() {
    if (work_buffer == nullptr) return;
    // Source: the frame picture from work-buffer column 10; of every three pixels the first two
    // are kept, and rows 2m and 2m + 1 come from picture lines 3m + 1 and 3m + 3, so the 148
    // rows kept read picture lines 1 to 222 of the 224.
    // Destination: line frame_slot_line + 240, column 0; only the rows the picture keeps are
    // made, so nothing below them in the work buffer is touched.
    const size_t source_first = size_t(frame_slot_line) * WORK_LINE_BYTES + 10;
    const size_t dest_first = size_t(frame_slot_line + 240) * WORK_LINE_BYTES;
    for (int row = 0; row < kPreviewHeight; ++row) {
        const int line = (row / 2) * 3 + ((row & 1) ? 3 : 1);
        const size_t from = source_first + size_t(line) * WORK_LINE_BYTES;
        const size_t to = dest_first + size_t(row) * WORK_LINE_BYTES;
        if (to + kPreviewWidth > WORK_BUFFER_SIZE || from + 300 > WORK_BUFFER_SIZE) break;
        for (int x = 0; x < kPreviewWidth; ++x)
            work_buffer[to + x] = work_buffer[from + (x / 2) * 3 + (x & 1)];
    }
}
