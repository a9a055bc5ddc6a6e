// Builds the emulator's own test BIOS and test cartridge sets from assembled programs:
//   neogeo.zip   "neo-geo.rom" (the test BIOS) and "ng-sfix.rom" (system font)
//   kvtest.zip   the cartridge in the new naming scheme (kvtest-p1.rom, -m1, -s1, -c1, -c2, -v1)
//   kvtold.zip   the same cartridge in the old naming scheme (kvt001a.038, .478, .378, .538, .638, .1f8)
// Graphics are encoded into the bit-plane formats the loader decodes; the sample ROM holds a
// generated ADPCM-A pattern. Everything is made here: no outside ROM is read.
//
// Usage: kolvanta_cartgen <program.rom> <busy-program.rom> <bios.rom> <driver.bin> <out-dir>
// (the busy program becomes kvbusy.zip, new scheme).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <minizip/zip.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cartgen: cannot read %s\n", path);
        std::exit(1);
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes padded(Bytes b, size_t size) {
    b.resize(size, 0);
    return b;
}

struct Member {
    std::string name;
    Bytes data;
};

void write_zip(const std::string& path, const std::vector<Member>& members) {
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        std::fprintf(stderr, "cartgen: cannot create %s\n", path.c_str());
        std::exit(1);
    }
    for (const Member& m : members) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2026;
        info.tmz_date.tm_mon = 11;
        info.tmz_date.tm_mday = 14;
        if (zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK ||
            zipWriteInFileInZip(zip, m.data.data(), unsigned(m.data.size())) != ZIP_OK || zipCloseFileInZip(zip) != ZIP_OK) {
            std::fprintf(stderr, "cartgen: cannot write %s in %s\n", m.name.c_str(), path.c_str());
            std::exit(1);
        }
    }
    zipClose(zip, nullptr);
}

// A 5x7 font for the characters the tests and the on-screen texts use; rows top first, bit 4 is
// the leftmost pixel. Characters without a glyph get a box with their code as dots, so every
// character still looks different.
struct Glyph5x7 {
    char c;
    uint8_t rows[7];
};
constexpr Glyph5x7 kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
};

void glyph(uint8_t pixels[8][8], int c, uint8_t ink, uint8_t paper) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels[y][x] = paper;
    if (c == ' ' || c == 0) return;
    const int upper = (c >= 'a' && c <= 'z') ? c - 32 : c;
    for (const Glyph5x7& g : kFont) {
        if (g.c != upper) continue;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                if (g.rows[y] & (0x10 >> x)) pixels[y][1 + x] = ink;
        return;
    }
    for (int x = 1; x <= 6; ++x) pixels[0][x] = pixels[6][x] = ink;
    for (int y = 0; y <= 6; ++y) pixels[y][1] = pixels[y][6] = ink;
    for (int bit = 0; bit < 8; ++bit)
        if (c & (1 << bit)) pixels[1 + (bit >> 1) + (bit >> 2)][2 + (bit & 3) % 4] = ink;
}

// Fix tile encoding (32 bytes per tile): row k: pixels 0-1 in byte 0x10+k, 2-3 in 0x18+k,
// 4-5 in k, 6-7 in 0x08+k; the left pixel in the low nibble.
void encode_fix(uint8_t* out, const uint8_t pixels[8][8]) {
    static constexpr int kBase[4] = {0x10, 0x18, 0x00, 0x08};
    for (int k = 0; k < 8; ++k)
        for (int pair = 0; pair < 4; ++pair)
            out[kBase[pair] + k] = uint8_t((pixels[k][2 * pair] & 15) | (pixels[k][2 * pair + 1] & 15) << 4);
}

// Sprite tile encoding into half A (planes 0, 1) and half B (planes 2, 3), 64 bytes each per
// tile: row r, pixels 0-7 in bytes 0x20+2r / 0x21+2r, pixels 8-15 in bytes 2r / 2r+1; pixel x
// of a group of eight is bit x of each plane byte.
void encode_sprite(uint8_t* a, uint8_t* b, const uint8_t pixels[16][16]) {
    for (int r = 0; r < 16; ++r) {
        for (int group = 0; group < 2; ++group) {
            const int at = group == 0 ? 0x20 + 2 * r : 2 * r;
            uint8_t planes[4] = {};
            for (int x = 0; x < 8; ++x) {
                const uint8_t v = pixels[r][group * 8 + x];
                for (int p = 0; p < 4; ++p)
                    if (v & (1 << p)) planes[p] |= uint8_t(1 << x);
            }
            a[at] = planes[0];
            a[at + 1] = planes[1];
            b[at] = planes[2];
            b[at + 1] = planes[3];
        }
    }
}

Bytes make_fix_rom(size_t size, uint8_t ink, uint8_t paper) {
    Bytes rom(size, 0);
    for (int c = 0; c < 256 && size_t(c + 1) * 32 <= size; ++c) {
        uint8_t pixels[8][8];
        glyph(pixels, c, ink, paper);
        encode_fix(&rom[size_t(c) * 32], pixels);
    }
    return rom;
}

// Sprite ROM pair (odd member = half A, even member = half B), 512 KB each. Tile 0 is empty;
// tile 1 is a framed square of colours 1-15; tile 2 a diagonal.
void make_sprite_roms(Bytes& odd, Bytes& even) {
    odd.assign(0x80000, 0);
    even.assign(0x80000, 0);
    uint8_t pixels[16][16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int edge = std::min(std::min(x, 15 - x), std::min(y, 15 - y));
            pixels[y][x] = uint8_t(edge == 0 ? 15 : 1 + ((x + y) % 14));
        }
    encode_sprite(&odd[64], &even[64], pixels);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels[y][x] = uint8_t(x == y ? 7 : 0);
    encode_sprite(&odd[128], &even[128], pixels);
}

// ADPCM-A pattern: bursts of large positive then large negative steps.
Bytes make_sample_rom() {
    Bytes rom(0x20000, 0);
    for (size_t i = 0; i < 0x10000; ++i) rom[i] = ((i / 8) & 1) ? 0x99 : 0x11;
    return rom;
}

// Old scheme: a 512 KB file whose byte i and byte 0x40000 + i are bytes 2i and 2i + 1 of the data.
Bytes split_halves(const Bytes& data) {
    Bytes out(0x80000, 0);
    for (size_t i = 0; i < 0x40000; ++i) {
        out[i] = data[2 * i];
        out[0x40000 + i] = data[2 * i + 1];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s program.rom busy-program.rom bios.rom driver.bin out-dir\n", argv[0]);
        return 2;
    }
    const Bytes program = padded(read_file(argv[1]), 0x80000);
    const Bytes busy = padded(read_file(argv[2]), 0x80000);
    const Bytes bios = padded(read_file(argv[3]), 0x20000);
    const Bytes driver = padded(read_file(argv[4]), 0x40000);
    const std::string out = argv[5];

    const Bytes sfix = make_fix_rom(0x20000, 1, 2);  // system font: value 2 is the background
    const Bytes fix = make_fix_rom(0x20000, 1, 0);   // game font: value 0 is transparent
    Bytes c1, c2;
    make_sprite_roms(c1, c2);
    const Bytes samples = make_sample_rom();

    write_zip(out + "/neogeo.zip", {{"neo-geo.rom", bios}, {"ng-sfix.rom", sfix}});
    write_zip(out + "/kvtest.zip", {{"kvtest-p1.rom", program},
                                    {"kvtest-m1.rom", driver},
                                    {"kvtest-s1.rom", fix},
                                    {"kvtest-c1.rom", c1},
                                    {"kvtest-c2.rom", c2},
                                    {"kvtest-v1.rom", samples}});
    write_zip(out + "/kvbusy.zip", {{"kvbusy-p1.rom", busy},
                                    {"kvbusy-m1.rom", driver},
                                    {"kvbusy-s1.rom", fix},
                                    {"kvbusy-c1.rom", c1},
                                    {"kvbusy-c2.rom", c2},
                                    {"kvbusy-v1.rom", samples}});
    // Old scheme: the program as two interleaved halves, the sprite members as plane halves.
    write_zip(out + "/kvtold.zip", {{"kvt001a.038", split_halves(program)},
                                    {"kvt001a.478", Bytes(driver.begin(), driver.begin() + 0x20000)},
                                    {"kvt001a.378", fix},
                                    {"kvt001a.538", split_halves(c1)},
                                    {"kvt001a.638", split_halves(c2)},
                                    {"kvt001a.1f8", samples}});
    return 0;
}
