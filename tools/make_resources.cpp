// Generates the program's own resources into a directory, plus embed.S that embeds them:
//   background.bmp  640x480 24-bit menu background (bitmap 110)
//   pointer.bmp     20x20 24-bit mouse pointer, black = transparent (bitmap 113)
//   busy.bmp        20x30 24-bit busy picture (an hourglass), black = transparent (bitmap 122)
//   click.wav       PCM mono 16-bit 22,050 Hz, 1,008 samples (WAVE 116)
//   icon.ico        32x32 32-bit icon (icon 106)
// Everything is drawn by the code below; the output is the same on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes little-endian, low byte first; put32 splits its value into two such halves, low half
// first.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

struct Picture {
    int width, height;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, top row first
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h, 0) {}
    uint32_t& at(int x, int y) { return rgb[static_cast<size_t>(y) * width + x]; }
};

std::vector<uint8_t> bmp24(const Picture& picture) {
    // Each BMP row is padded to a multiple of four bytes: width 20 gives 60 bytes with no padding,
    // while width 21 would give 63, rounded up to 64.
    size_t stride = (static_cast<size_t>(picture.width) * 3 + 3) & ~size_t{3};
    size_t data_size = stride * picture.height;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // Pixel data starts at 54, after the 14-byte file header and the 40-byte info header.
    put32(out, static_cast<uint32_t>(54 + data_size));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, picture.width);
    put32(out, picture.height);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, static_cast<uint32_t>(data_size));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            uint32_t c = picture.rgb[static_cast<size_t>(y) * picture.width + x];
            out.push_back(c & 0xFF);
            out.push_back((c >> 8) & 0xFF);
            out.push_back((c >> 16) & 0xFF);
        }
        while (out.size() - start < stride) out.push_back(0);
    }
    return out;
}

uint32_t rgb(double r, double g, double b) {
    // Clamps to 0-255 and rounds by adding 0.5 before truncating, so 254.6 becomes 255 and -3
    // becomes 0.
    auto clamp = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
    return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

Picture make_background() {
    // Deep blue, lighter towards the top, with a faint grid and a soft horizon band.
    Picture p(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // t runs from 0 at the top row to 1 at the bottom, so the base colour fades from (30,
            // 60, 150) to (10, 20, 60).
            double t = y / 479.0;
            double r = 10 + 20 * (1 - t), g = 20 + 40 * (1 - t), b = 60 + 90 * (1 - t);
            // A Gaussian band centred on row 300: it adds the full (30, 20, 40) there and about 37
            // percent of it 40 rows away.
            double band = std::exp(-std::pow((y - 300) / 40.0, 2));
            r += 30 * band;
            g += 20 * band;
            b += 40 * band;
            if (x % 32 == 0 || y % 32 == 0) {
                r += 10;
                g += 14;
                b += 22;
            }
            p.at(x, y) = rgb(r, g, b);
        }
    }
    return p;
}

Picture make_pointer() {
    // An arrow: white body, dark grey outline, black (transparent) around it.
    static const char* const kArrow[20] = {
        "O                   ", "OO                  ", "OWO                 ", "OWWO                ",
        "OWWWO               ", "OWWWWO              ", "OWWWWWO             ", "OWWWWWWO            ",
        "OWWWWWWWO           ", "OWWWWWWWWO          ", "OWWWWWWWWWO         ", "OWWWWWWOOOOO        ",
        "OWWWOWWO            ", "OWWOOWWO            ", "OWO  OWWO           ", "OO   OWWO           ",
        "O     OWWO          ", "      OWWO          ", "       OO           ", "                    ",
    };
    Picture p(20, 20);
    // 'W' is white, 'O' is dark grey, and anything else, spaces included, is black.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            p.at(x, y) = kArrow[y][x] == 'W' ? 0xFFFFFF : kArrow[y][x] == 'O' ? 0x404040 : 0;
    return p;
}

Picture make_busy() {
    // An hourglass: frame in gold, sand in light yellow.
    Picture p(20, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Rows 0-1 and 28-29 are the caps, drawn in columns 1-18.
            if (y < 2 || y >= 28) {
                if (x >= 1 && x < 19) p.at(x, y) = 0xC09030;
                continue;
            }
            // Half-width of the glass around centre 9.5: 8.8 at row 2, narrowing to 1.6 at rows 14
            // and 15, then widening again to 8.8 at row 27.
            double half = y < 15 ? (15 - y) * 0.6 + 1 : (y - 14) * 0.6 + 1;
            double dx = std::fabs(x - 9.5);
            // Pixels whose distance from the centre is above half-0.5 and up to half+1 form the
            // frame. Nearer pixels get sand only in rows 9-14 and 22-27.
            if (dx <= half + 1 && dx > half - 0.5) p.at(x, y) = 0xE0C060;
            else if (dx <= half - 0.5 && ((y > 8 && y < 15) || y > 21)) p.at(x, y) = 0xF8E8A0;
        }
    }
    return p;
}

std::vector<uint8_t> make_click() {
    // 1,008 samples: a 2.2 kHz tone with a fast attack and an exponential decay.
    const int samples = 1008;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: WAVE (4 bytes), the 24-byte fmt chunk
    // and the 8-byte data header make 36, plus 2016 data bytes.
    put32(out, 36 + samples * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    // Format 1 (PCM), one channel, 22,050 samples per second; the byte rate of 44,100 and block
    // align of 2 follow from 16-bit mono.
    put16(out, 1);
    put16(out, 1);
    put32(out, 22050);
    put32(out, 44100);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, samples * 2);
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < samples; ++i) {
        double t = i / 22050.0;
        // A linear attack over the first 20 samples, times a decay that falls to about 0.0003 by
        // the last sample, at t of about 0.0457 s.
        double envelope = std::min(1.0, i / 20.0) * std::exp(-t * 180.0);
        // The two partials peak at 1.3 together, so the value stays within 15,600 and fits a
        // 16-bit sample.
        double value = 12000 * envelope * (std::sin(2 * pi * 2200 * t) + 0.3 * std::sin(2 * pi * 4400 * t));
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))));
    }
    return out;
}

std::vector<uint8_t> make_icon() {
    // 32x32, 32-bit BGRA with an AND mask: a blue disc with a white "K".
    const int size = 32;
    std::vector<uint8_t> image;
    put32(image, 40);
    put32(image, size);
    // The icon's info header states twice the height, covering the colour image and the AND mask
    // below it.
    put32(image, size * 2);
    put16(image, 1);
    put16(image, 32);
    put32(image, 0);
    // 32x32x4 colour bytes, plus an AND mask of 32 rows of 4 bytes at one bit per pixel.
    put32(image, size * size * 4 + size * 4);
    put32(image, 0);
    put32(image, 0);
    put32(image, 0);
    put32(image, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            double dx = x - 15.5, dy = y - 15.5;
            bool disc = dx * dx + dy * dy <= 15.5 * 15.5;
            bool stem = x >= 9 && x <= 12 && y >= 7 && y <= 24;
            // The arm is the pair of diagonals right of the stem where x - 12 is within 1 of |y -
            // 16|. They meet near the stem at row 16 and reach columns 20-22 at row 7 and 19-21 at
            // row 24.
            bool arm = std::abs((x - 12) - std::abs(y - 16)) <= 1 && x > 12 && x <= 22 && y >= 7 && y <= 24;
            uint32_t c = stem || arm ? 0xFFFFFF : 0x2050C0;
            image.push_back(c & 0xFF);
            image.push_back((c >> 8) & 0xFF);
            image.push_back((c >> 16) & 0xFF);
            // Alpha is 255 inside the disc and 0 outside, so the corners stay clear whatever
            // colour they hold.
            image.push_back(disc ? 0xFF : 0x00);
        }
    }
    for (int i = 0; i < size * 4; ++i) image.push_back(0);  // AND mask: alpha decides
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // The single entry: 32x32, no palette, reserved 0, one plane, 32 bits per pixel, then the
    // image size and offset 22, which is the 6-byte directory plus this 16-byte entry.
    out.push_back(size);
    out.push_back(size);
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<uint32_t>(image.size()));
    put32(out, 22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose's result counts too, since buffered bytes can be written out only when the file is
    // closed.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    struct Item {
        const char* symbol;
        const char* file;
        std::vector<uint8_t> bytes;
    } items[] = {
        {"kolvanta_resource_background", "background.bmp", bmp24(make_background())},
        {"kolvanta_resource_pointer", "pointer.bmp", bmp24(make_pointer())},
        {"kolvanta_resource_busy", "busy.bmp", bmp24(make_busy())},
        {"kolvanta_resource_click", "click.wav", make_click()},
        {"kolvanta_resource_icon", "icon.ico", make_icon()},
    };
    std::string assembly = "    .section .rodata\n";
    for (auto& item : items) {
        std::string path = dir + "/" + item.file;
        if (!write_file(path, item.bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        // Each resource is aligned to 16 bytes and bracketed by a global start symbol and a global
        // _end symbol, so its size is their difference. .incbin takes the path exactly as built
        // from the argument.
        assembly += "    .balign 16\n    .global " + std::string(item.symbol) + "\n" + item.symbol +
                    ":\n    .incbin \"" + path + "\"\n    .global " + item.symbol + "_end\n" + item.symbol +
                    "_end:\n";
    }
    assembly += "    .section .note.GNU-stack,\"\",@progbits\n";
    std::vector<uint8_t> text(assembly.begin(), assembly.end());
    if (!write_file(dir + "/embed.S", text)) return 1;
    return 0;
}
