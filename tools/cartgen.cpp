// Builds the emulator's own test BIOS and test cartridge sets from assembled programs:
//   neogeo.zip   "neo-geo.rom" (the test BIOS) and "ng-sfix.rom" (the system font the menu and
//                the on-screen texts draw with: a small font and a big one, every printable character)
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
        if (zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) !=
                ZIP_OK ||
            zipWriteInFileInZip(zip, m.data.data(), unsigned(m.data.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            std::fprintf(stderr, "cartgen: cannot write %s in %s\n", m.name.c_str(), path.c_str());
            std::exit(1);
        }
    }
    zipClose(zip, nullptr);
}

// The system font, drawn here. Every printable ASCII character and the two step markers
// (0x10 a triangle pointing left, 0x11 one pointing right) have a 5-pixel-wide glyph: eight
// rows top first, separated by '|', '#' ink. Row 0 stays empty: the on-screen message is drawn
// one line above the picture, so that row is never seen. Capitals and digits fill rows 1-6,
// lower case stands on row 6 with its x-height from row 3, and row 7 holds the descenders.
// The glyph sits in columns 1-5 of its 8x8 cell.
struct SmallGlyph {
    char code;
    const char* rows;
};
constexpr SmallGlyph kSmallFont[] = {
    {'\x10', ".....|...#.|..##.|.###.|####.|.###.|..##.|...#."},
    {'\x11', ".....|.#...|.##..|.###.|.####|.###.|.##..|.#..."},
    {' ', ".....|.....|.....|.....|.....|.....|.....|....."},
    {'!', ".....|..#..|..#..|..#..|..#..|.....|..#..|....."},
    {'"', ".....|.#.#.|.#.#.|.....|.....|.....|.....|....."},
    {'#', ".....|.#.#.|#####|.#.#.|.#.#.|#####|.#.#.|....."},
    {'$', ".....|..#..|.####|#.#..|.###.|..#.#|####.|..#.."},
    {'%', ".....|##..#|##.#.|..#..|.#...|#..##|...##|....."},
    {'&', ".....|.##..|#..#.|.##..|#.#.#|#..#.|.##.#|....."},
    {'\'', ".....|..#..|..#..|.#...|.....|.....|.....|....."},
    {'(', ".....|...#.|..#..|.#...|.#...|.#...|..#..|...#."},
    {')', ".....|.#...|..#..|...#.|...#.|...#.|..#..|.#..."},
    {'*', ".....|.....|..#..|#.#.#|.###.|#.#.#|..#..|....."},
    {'+', ".....|.....|..#..|..#..|#####|..#..|..#..|....."},
    {',', ".....|.....|.....|.....|.....|.##..|..#..|.#..."},
    {'-', ".....|.....|.....|.....|#####|.....|.....|....."},
    {'.', ".....|.....|.....|.....|.....|.##..|.##..|....."},
    {'/', ".....|.....|....#|...#.|..#..|.#...|#....|....."},
    {'0', ".....|.###.|#..##|#.#.#|#.#.#|##..#|.###.|....."},
    {'1', ".....|..#..|.##..|..#..|..#..|..#..|.###.|....."},
    {'2', ".....|.###.|#...#|...#.|..#..|.#...|#####|....."},
    {'3', ".....|.###.|#...#|..##.|....#|#...#|.###.|....."},
    {'4', ".....|...#.|..##.|.#.#.|#..#.|#####|...#.|....."},
    {'5', ".....|#####|#....|####.|....#|#...#|.###.|....."},
    {'6', ".....|.###.|#....|####.|#...#|#...#|.###.|....."},
    {'7', ".....|#####|....#|...#.|..#..|..#..|..#..|....."},
    {'8', ".....|.###.|#...#|.###.|#...#|#...#|.###.|....."},
    {'9', ".....|.###.|#...#|#...#|.####|....#|.###.|....."},
    {':', ".....|.....|.##..|.##..|.....|.##..|.##..|....."},
    {';', ".....|.....|.##..|.##..|.....|.##..|..#..|.#..."},
    {'<', ".....|.....|...#.|..#..|.#...|..#..|...#.|....."},
    {'=', ".....|.....|.....|#####|.....|#####|.....|....."},
    {'>', ".....|.....|.#...|..#..|...#.|..#..|.#...|....."},
    {'?', ".....|.###.|#...#|...#.|..#..|.....|..#..|....."},
    {'@', ".....|.###.|#...#|#.###|#.#.#|#.###|.#...|..##."},
    {'A', ".....|.###.|#...#|#...#|#####|#...#|#...#|....."},
    {'B', ".....|####.|#...#|####.|#...#|#...#|####.|....."},
    {'C', ".....|.###.|#...#|#....|#....|#...#|.###.|....."},
    {'D', ".....|####.|#...#|#...#|#...#|#...#|####.|....."},
    {'E', ".....|#####|#....|####.|#....|#....|#####|....."},
    {'F', ".....|#####|#....|####.|#....|#....|#....|....."},
    {'G', ".....|.###.|#...#|#....|#.###|#...#|.####|....."},
    {'H', ".....|#...#|#...#|#####|#...#|#...#|#...#|....."},
    {'I', ".....|.###.|..#..|..#..|..#..|..#..|.###.|....."},
    {'J', ".....|..###|...#.|...#.|...#.|#..#.|.##..|....."},
    {'K', ".....|#...#|#..#.|###..|#.#..|#..#.|#...#|....."},
    {'L', ".....|#....|#....|#....|#....|#....|#####|....."},
    {'M', ".....|#...#|##.##|#.#.#|#...#|#...#|#...#|....."},
    {'N', ".....|#...#|##..#|#.#.#|#..##|#...#|#...#|....."},
    {'O', ".....|.###.|#...#|#...#|#...#|#...#|.###.|....."},
    {'P', ".....|####.|#...#|#...#|####.|#....|#....|....."},
    {'Q', ".....|.###.|#...#|#...#|#.#.#|#..#.|.##.#|....."},
    {'R', ".....|####.|#...#|#...#|####.|#..#.|#...#|....."},
    {'S', ".....|.####|#....|.###.|....#|....#|####.|....."},
    {'T', ".....|#####|..#..|..#..|..#..|..#..|..#..|....."},
    {'U', ".....|#...#|#...#|#...#|#...#|#...#|.###.|....."},
    {'V', ".....|#...#|#...#|#...#|#...#|.#.#.|..#..|....."},
    {'W', ".....|#...#|#...#|#...#|#.#.#|#.#.#|.#.#.|....."},
    {'X', ".....|#...#|.#.#.|..#..|..#..|.#.#.|#...#|....."},
    {'Y', ".....|#...#|#...#|.#.#.|..#..|..#..|..#..|....."},
    {'Z', ".....|#####|....#|...#.|..#..|.#...|#####|....."},
    {'[', ".....|.###.|.#...|.#...|.#...|.#...|.#...|.###."},
    {'\\', ".....|.....|#....|.#...|..#..|...#.|....#|....."},
    {']', ".....|.###.|...#.|...#.|...#.|...#.|...#.|.###."},
    {'^', ".....|..#..|.#.#.|#...#|.....|.....|.....|....."},
    {'_', ".....|.....|.....|.....|.....|.....|.....|#####"},
    {'`', ".....|.#...|..#..|.....|.....|.....|.....|....."},
    {'a', ".....|.....|.....|.###.|#...#|#..##|.##.#|....."},
    {'b', ".....|#....|#....|####.|#...#|#...#|####.|....."},
    {'c', ".....|.....|.....|.####|#....|#....|.####|....."},
    {'d', ".....|....#|....#|.####|#...#|#...#|.####|....."},
    {'e', ".....|.....|.....|.###.|#####|#....|.####|....."},
    {'f', ".....|..##.|.#...|####.|.#...|.#...|.#...|....."},
    {'g', ".....|.....|.....|.####|#...#|.####|....#|.###."},
    {'h', ".....|#....|#....|####.|#...#|#...#|#...#|....."},
    {'i', ".....|..#..|.....|.##..|..#..|..#..|.###.|....."},
    {'j', ".....|...#.|.....|..##.|...#.|...#.|#..#.|.##.."},
    {'k', ".....|#....|#....|#..#.|#.#..|###..|#..#.|....."},
    {'l', ".....|.##..|..#..|..#..|..#..|..#..|.###.|....."},
    {'m', ".....|.....|.....|##.#.|#.#.#|#.#.#|#.#.#|....."},
    {'n', ".....|.....|.....|####.|#...#|#...#|#...#|....."},
    {'o', ".....|.....|.....|.###.|#...#|#...#|.###.|....."},
    {'p', ".....|.....|.....|####.|#...#|####.|#....|#...."},
    {'q', ".....|.....|.....|.####|#...#|.####|....#|....#"},
    {'r', ".....|.....|.....|#.##.|##..#|#....|#....|....."},
    {'s', ".....|.....|.....|.###.|##...|..##.|###..|....."},
    {'t', ".....|.....|.#...|####.|.#...|.#...|..##.|....."},
    {'u', ".....|.....|.....|#...#|#...#|#...#|.####|....."},
    {'v', ".....|.....|.....|#...#|#...#|.#.#.|..#..|....."},
    {'w', ".....|.....|.....|#...#|#.#.#|#.#.#|.#.#.|....."},
    {'x', ".....|.....|.....|#...#|.#.#.|..#..|##.##|....."},
    {'y', ".....|.....|.....|#...#|#...#|.####|....#|.###."},
    {'z', ".....|.....|.....|#####|...#.|.#...|#####|....."},
    {'{', ".....|...#.|..#..|..#..|.#...|..#..|..#..|...#."},
    {'|', ".....|..#..|..#..|..#..|..#..|..#..|..#..|..#.."},
    {'}', ".....|.#...|..#..|..#..|...#.|..#..|..#..|.#..."},
    {'~', ".....|.....|.....|.#...|#.#.#|...#.|.....|....."},
};

// Every glyph is eight rows of five '#' or '.' characters.
consteval bool font_well_formed() {
    for (const SmallGlyph& g : kSmallFont) {
        for (int k = 0; k < 47; ++k) {
            const char c = g.rows[k];
            if (k % 6 == 5 ? c != '|' : c != '#' && c != '.') return false;
        }
        if (g.rows[47] != 0) return false;
    }
    return true;
}
static_assert(font_well_formed());

using Cell = uint8_t[8][8];
using TallCell = uint8_t[16][8];

const SmallGlyph* find_glyph(int code) {
    for (const SmallGlyph& g : kSmallFont)
        if (static_cast<unsigned char>(g.code) == code) return &g;
    return nullptr;
}

// A code without a glyph gets a box (rows 1-7, the top row empty like every glyph's) with its
// code as dots, so every code still looks different.
void missing_glyph(Cell pixels, int code, uint8_t ink) {
    for (int x = 1; x <= 6; ++x) pixels[1][x] = pixels[7][x] = ink;
    for (int y = 1; y <= 7; ++y) pixels[y][1] = pixels[y][6] = ink;
    for (int bit = 0; bit < 8; ++bit)
        if (code & (1 << bit)) pixels[2 + (bit >> 1) + (bit >> 2)][2 + (bit & 3)] = ink;
}

// Font set 0, the small font: one 8x8 cell per code.
void small_cell(Cell pixels, int code, uint8_t ink, uint8_t paper) {
    std::memset(pixels, paper, sizeof(Cell));
    if (code == 0 || code == ' ') return;
    const SmallGlyph* g = find_glyph(code);
    if (!g) return missing_glyph(pixels, code, ink);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            if (g->rows[y * 6 + x] == '#') pixels[y][1 + x] = ink;
}

// The big font, an 8x16 cell per code (font set 1 its upper half, set 2 its lower half): the
// small glyph with every row doubled and its outer columns two pixels wide, seven pixels in all.
void big_cell(TallCell pixels, int code, uint8_t ink, uint8_t paper) {
    static constexpr int kFirstColumn[5] = {0, 2, 3, 4, 5};
    static constexpr int kWidth[5] = {2, 1, 1, 1, 2};
    std::memset(pixels, paper, sizeof(TallCell));
    if (code == 0 || code == ' ') return;
    const SmallGlyph* g = find_glyph(code);
    if (!g) {
        Cell box;
        std::memset(box, paper, sizeof box);
        missing_glyph(box, code, ink);
        for (int y = 0; y < 16; ++y) std::memcpy(pixels[y], box[y / 2], 8);
        return;
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 5; ++x)
            if (g->rows[(y / 2) * 6 + x] == '#')
                for (int k = 0; k < kWidth[x]; ++k) pixels[y][kFirstColumn[x] + k] = ink;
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

// A font in fix tiles: set 0 (tiles 0-255) the small font, sets 1 and 2 (tiles 256-767) the
// upper and lower halves of the big font; the rest of the ROM stays zero.
Bytes make_fix_rom(size_t size, uint8_t ink, uint8_t paper) {
    Bytes rom(size, 0);
    auto tile = [&](int set, int code) { return &rom[(size_t(set) * 256 + size_t(code)) * 32]; };
    for (int code = 0; code < 256; ++code) {
        Cell small;
        small_cell(small, code, ink, paper);
        encode_fix(tile(0, code), small);
        TallCell big;
        big_cell(big, code, ink, paper);
        encode_fix(tile(1, code), &big[0]);
        encode_fix(tile(2, code), &big[8]);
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
