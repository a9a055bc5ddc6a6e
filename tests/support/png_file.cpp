/*
 * Writes and reads 8-bit RGB PNG files with zlib, and checks a picture against a golden baseline.
 * write_png gives each row a filter byte 0, compresses the rows and wraps them in IHDR, IDAT and
 * IEND chunks, each with its length and CRC. read_png walks the chunks, checking every CRC, joins
 * the IDAT data, inflates it, undoes the row filters and packs pixels as 0xRRGGBB.
 * check_golden_png asks golden_mode first: it rewrites the baseline, refuses without writing, or
 * compares and, on a difference, writes the picture it got beside the others in actual_dir.
 */
#include "png_file.h"

#include "golden_mode.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The fixed eight bytes every PNG file begins with; read_png refuses a file that does not start
// with them.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Most significant byte first, as PNG stores numbers: 0x01020304 becomes 01 02 03 04.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

uint32_t get_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A chunk is its data length, its four-letter type, the data, then a CRC-32 over type and data
// only, which is why `start` is taken after the length; an empty chunk such as IEND takes 12
// bytes.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Predicts from left `a`, up `b` and up-left `c`, picking the one nearest a + b - c, ties going to
// a, then b: a=10, b=20, c=15 gives p=15, so c.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

bool fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

}  // namespace

// `rgb` holds width × height pixels row by row as 0xRRGGBB (the top byte is ignored); a 2×2
// picture gives 2 × (1 + 6) = 14 raw bytes.
bool write_png(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = rgb[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound is the most compress2 can produce; the buffer is cut to the real size
    // afterwards.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packed_size);
    std::vector<uint8_t> file(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", packed);
    put_chunk(file, "IEND", {});
    // A failed close also counts as failure, since buffered bytes are written then.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

// `picture` is only filled once everything has been read; on failure `error` says why. An alpha
// channel is dropped.
bool read_png(const std::string& path, RgbPicture* picture, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open " + path);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return fail(error, "not a PNG file");
    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> packed;
    bool ended = false;
    // Each step needs 12 bytes for length, type and CRC; reading stops at IEND, and other chunk
    // types are skipped after their CRC check.
    for (size_t at = 8; at + 12 <= file.size() && !ended;) {
        const uint32_t length = get_be32(&file[at]);
        // Compared with the room left rather than added to `at`, so a huge length cannot overflow
        // the sum.
        if (length > file.size() - at - 12) return fail(error, "chunk runs past the end of the file");
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (crc32(0, type, length + 4) != get_be32(data + length)) return fail(error, "chunk CRC mismatch");
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return fail(error, "bad IHDR");
            width = get_be32(data);
            height = get_be32(data + 4);
            const uint8_t depth = data[8], colour = data[9], interlace = data[12];
            if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0)
                return fail(error, "only 8-bit RGB or RGBA without interlacing is read");
            channels = colour == 2 ? 3 : 4;
            // The 8192 cap keeps the raw buffer allocated below within bounds.
            if (width == 0 || height == 0 || width > 8192 || height > 8192) return fail(error, "bad size");
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            packed.insert(packed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + length;
    }
    if (!channels || !ended) return fail(error, "missing IHDR or IEND");
    const size_t stride = static_cast<size_t>(width) * channels;
    std::vector<uint8_t> raw(static_cast<size_t>(height) * (stride + 1));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    // The inflated data must fill exactly height × (stride + 1) bytes, one filter byte per row.
    if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        raw_size != raw.size())
        return fail(error, "damaged image data");
    // Undo the row filters in place; `previous` is the unfiltered line above (zeros for the first).
    std::vector<uint8_t> zero(stride, 0);
    const uint8_t* previous = zero.data();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* line = &raw[y * (stride + 1) + 1];
        const uint8_t filter = line[-1];
        for (size_t k = 0; k < stride; ++k) {
            // Bytes left of the first pixel, and the zero line above the first row, count as zero;
            // `left` is already unfiltered, being earlier on this line.
            const int left = k >= static_cast<size_t>(channels) ? line[k - channels] : 0;
            const int up = previous[k];
            const int up_left = k >= static_cast<size_t>(channels) ? previous[k - channels] : 0;
            int add = 0;
            switch (filter) {
                case 0: break;
                case 1: add = left; break;
                case 2: add = up; break;
                // Rounds down: left 3 and up 4 add 3.
                case 3: add = (left + up) / 2; break;
                case 4: add = paeth(left, up, up_left); break;
                default: return fail(error, "bad row filter");
            }
            // The sum wraps modulo 256, as the filters expect.
            line[k] = static_cast<uint8_t>(line[k] + add);
        }
        previous = line;
    }
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
    picture->pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = &raw[y * (stride + 1) + 1];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = line + static_cast<size_t>(x) * channels;
            picture->pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        }
    }
    return true;
}

// Returns "" when the picture matches or the baseline was rewritten, else what went wrong.
std::string check_golden_png(const std::string& golden_path, int width, int height,
                             const std::vector<uint32_t>& rgb, const std::string& actual_dir) {
    switch (golden_mode()) {
        case GoldenMode::rewrite:
            return write_png(golden_path, width, height, rgb) ? "" : "cannot write " + golden_path;
        case GoldenMode::refused: return golden_refusal();
        case GoldenMode::compare: break;
    }
    RgbPicture expected;
    std::string error;
    if (!read_png(golden_path, &expected, &error)) return golden_path + ": " + error;
    std::string difference;
    if (expected.width != width || expected.height != height) {
        difference = "size " + std::to_string(width) + "x" + std::to_string(height) + ", golden " +
                     std::to_string(expected.width) + "x" + std::to_string(expected.height);
    } else {
        size_t differing = 0, first = 0;
        for (size_t k = 0; k < rgb.size(); ++k)
            if (rgb[k] != expected.pixels[k] && differing++ == 0) first = k;
        if (differing == 0) return "";
        // An index becomes (x, y): index 5 at width 2 is (1, 2).
        difference = std::to_string(differing) + " pixels differ, the first at (" +
                     std::to_string(first % width) + ", " + std::to_string(first / width) + ")";
    }
    // With no '/', npos + 1 wraps to 0 and the whole path is the name.
    const std::string name = golden_path.substr(golden_path.find_last_of('/') + 1);
    const std::string actual =
        actual_dir + (actual_dir.empty() || actual_dir.back() == '/' ? "" : "/") + name;
    // The written file's success is not checked; the message names the path either way.
    write_png(actual, width, height, rgb);
    return difference + "; the picture it got is " + actual;
}
