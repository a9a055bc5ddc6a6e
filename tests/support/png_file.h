// PNG files of 8-bit RGB pictures, pixels as 0xRRGGBB, top line first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Writes a non-interlaced 8-bit RGB PNG. False when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb);

// Reads an 8-bit RGB or RGBA PNG without interlacing (any row filters, the alpha dropped).
// False, with `error` set, for a missing, damaged or other kind of file.
bool read_png(const std::string& path, RgbPicture* picture, std::string* error);

// Compares a picture with its golden PNG and returns "" when they are the same, else what
// differs; the picture it got is then written to `actual_dir` under the golden's file name, for
// a person to look at. With KOLVANTA_REBASELINE=1 in the environment the golden PNG is written
// instead (look at it before committing it); under CI that is refused and reported as a failure
// (golden_mode.h).
std::string check_golden_png(const std::string& golden_path, int width, int height,
                             const std::vector<uint32_t>& rgb, const std::string& actual_dir);
