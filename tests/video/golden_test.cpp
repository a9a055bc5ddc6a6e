// Golden scenes: whole frames (sprites, fix layer, palette, blitter) rendered into a 640x480
// surface and compared by hash with the baselines in golden/scenes.txt. A failing scene writes
// golden_<name>.png beside the test so a person can look; KOLVANTA_REBASELINE=1 rewrites the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "golden_mode.h"
#include "video/display.h"
#include "video_test_support.h"

#ifndef VIDEO_GOLDEN_FILE
#error "VIDEO_GOLDEN_FILE must name the baseline file"
#endif

namespace {

// Reads name and hash pairs separated by whitespace; a missing file gives an empty map, and a
// repeated name keeps its last hash.
std::map<std::string, std::string> read_baselines() {
  std::map<std::string, std::string> out;
  std::ifstream in(VIDEO_GOLDEN_FILE);
  std::string name, hash;
  while (in >> name >> hash) out[name] = hash;
  return out;
}

// Reads, merges and rewrites the whole file, so the other scenes' hashes are kept and every entry
// comes out sorted by name.
void write_baseline(const std::string& name, const std::string& hash) {
  std::map<std::string, std::string> all = read_baselines();
  all[name] = hash;
  std::ofstream out(VIDEO_GOLDEN_FILE);
  for (const auto& [n, h] : all) out << n << " " << h << "\n";
}

// A scene of chains, shrinking, flips, narrow columns, animation and a fix-layer text block.
void build_scene(VideoWorld& world) {
  // Sixty-four 16x16 sprite tiles in four kinds chosen by t % 4; kinds 0 and 3 never produce value
  // 0, so those tiles are fully opaque.
  for (uint32_t t = 0; t < 64; ++t) {
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint8_t v;
        switch (t % 4) {
          case 0: v = static_cast<uint8_t>(1 + ((x + y + t) % 15)); break;    // opaque gradient
          case 1: v = static_cast<uint8_t>((x * x + y * 3 + t) % 16); break;  // mixed
          case 2: v = static_cast<uint8_t>((x == y || x == 15 - y) ? 1 + t % 15 : 0); break;   // a cross
          default: v = static_cast<uint8_t>(((x / 4 + y / 4) % 2) ? 1 + (t % 15) : 2); break;  // checks
        }
        world.set_sprite_pixel(t, x, y, v);
      }
    }
  }
  // A fix-tile pixel is transparent where (column + row + n) % 3 == 0, for example pixel 0 of tile
  // 0.
  for (uint32_t n = 0; n < 256; ++n) {
    for (int i = 0; i < 64; ++i)
      world.fix_tile(n)[i] = static_cast<uint8_t>(((i % 8) + (i / 8) + n) % 3 == 0 ? 0 : 1 + (n + i) % 15);
  }
  world.build_flags();
  uint32_t seed = 4242;
  // A linear congruential step that returns the top 24 bits of the new seed; the fixed starting
  // seed makes every run build the same scene.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (uint32_t n = 1; n < 200; ++n) {
    SpriteEntry e{.index = n};
    e.sticky = n % 5 != 1 && n % 3 == 0;
    // Sprite tops range from −20 to 239 and left edges from −16 to 323, so some sprites cross the
    // frame edges.
    e.y_field = y_field_of(static_cast<int>(next() % 260) - 20);
    e.size = 1 + next() % 6;
    e.x_field = x_field_of(static_cast<int>(next() % 340) - 16);
    // Every fourth sprite gets a vertical shrink value from 0x20 to 0xFE; all the others keep
    // 0xFF.
    e.v = n % 4 == 0 ? 0x20 + next() % 0xDF : 0xFF;
    // Every seventh sprite is narrowed to a width value of 0-6; all the others use 13-15.
    e.h = n % 7 == 0 ? next() % 7 : 15 - next() % 3;
    vram_put_sprite(e);
    for (uint32_t t = 0; t < 32; ++t) {
      // Drawn in declaration order (a call's arguments are evaluated in an order each compiler
      // chooses); this is the order the baselines were made with.
      const uint32_t flip = next() & 3, palette = 1 + next() % 40, tile = next() % 64;
      vram_put_tile(n, t, tile, palette, flip, n % 9 == 0 ? 1 : 0);
    }
  }
  // The fix-layer text block covers columns 2-29 and map rows 4-7, with palette c % 16 and tile c
  // × 4 + r; for example column 2, row 4 uses tile 12 in palette 2.
  for (uint32_t c = 2; c < 30; ++c) {
    for (uint32_t r = 4; r < 8; ++r)
      video_ram[0x7000 + 32 * c + r] = static_cast<uint16_t>(((c % 16) << 12) | (c * 4 + r));
  }
  anim_counter8 = 3;
  // Both palette banks (8192 entries) are filled from a multiplicative hash so the colours are the
  // same on every run; entry 4095 is then set on its own.
  for (uint32_t i = 0; i < 8192; ++i) palette_ram[i] = static_cast<uint16_t>((i * 2654435761u) >> 13);
  palette_ram[4095] = 0x1048;
}

struct GoldenScene {
  const char* name;
  // eight selects the 8-bit path, and rgb555 selects 5-5-5 channel masks in place of 5-6-5.
  bool eight;
  uint32_t flags;  // option bits for the blitter choice
  BlitRoutine blit;
  bool rgb555;
};

const GoldenScene kGolden[] = {
    {"copy16_565", false, 0, blit_copy16_mmx, false},
    {"smooth16_565", false, 0, blit_interp_smooth16_mmx, false},
    {"scan50_16_555", false, 0, blit_double_scan50_16_mmx, true},
    {"edge16_565", false, 0, blit_edge16_mmx, false},
    {"interp_scan16_plain", false, 0, blit_interp_scan16, false},
    {"double8", true, 0, blit_double8_mmx, false},
    {"edge8", true, 0, blit_edge8_mmx, false},
};

class Golden : public ::testing::TestWithParam<GoldenScene> {};

TEST_P(Golden, FrameMatchesBaseline) {
  const GoldenScene& g = GetParam();
  VideoWorld world(64);
  build_scene(world);
  display_construct();
  // These channel masks feed both the colour table and the decoding of pixels for the failure
  // picture.
  const uint32_t r = g.rgb555 ? 0x7C00 : 0xF800, gm = g.rgb555 ? 0x03E0 : 0x07E0, b = 0x001F;
  const int bytes = g.eight ? 1 : 2;
  // The 32 spare bytes let the first pixel be rounded up to a 32-byte boundary while staying
  // inside the vector.
  std::vector<uint8_t> surface(static_cast<size_t>(640 * bytes) * 480 + 32, 0);
  uint8_t* first =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(surface.data()) + 31) & ~uintptr_t{31});
  display.pitch = 640 * bytes;
  blit_dest = first;
  // The 8-bit path resets the frame palette and the match state, then collects and allocates
  // palettes before rendering, so the drawn indices refer to assigned entries.
  if (g.eight) {
    video_flags = VIDEO_FLAG_8BIT;
    pal8_build_rgb_table();
    std::memset(pal8_frame_palette, 0, sizeof pal8_frame_palette);
    pal8_previous_count = 0;
    pal8_match_mask = 0xF8F8F8;
    pal8_collect_sprite_palettes();
    pal8_collect_fix_palettes();
    pal8_allocate();
    video_render_sprites();
    video_draw_fix_layer8();
  } else {
    video_flags = 0;
    // The colour table and blend mask are built for the same masks the picture is later decoded
    // with.
    ASSERT_TRUE(colour_build_table16(r, gm, b));
    blend_mask = colour_blend_mask(r, gm, b);
    video_refresh_all_palettes16();
    video_render_sprites_mmx();
    video_draw_fix_layer16();
  }
  g.blit();
  std::vector<uint8_t> picture(first, first + static_cast<size_t>(640 * bytes) * 480);
  // 8-bit pictures also hash the 256 displayed palette entries, so a change in the palette alone
  // changes the hash.
  if (g.eight) {
    for (int i = 0; i < 256; ++i) {
      picture.push_back(display.entries[i].red);
      picture.push_back(display.entries[i].green);
      picture.push_back(display.entries[i].blue);
    }
  }
  std::ostringstream hex;
  hex << std::hex << fnv1a(picture.data(), picture.size());
  const std::string hash = hex.str();

  const GoldenMode mode = golden_mode();
  // A refused mode fails the test before any baseline is read or written.
  ASSERT_NE(mode, GoldenMode::refused) << golden_refusal();
  // In rewrite mode the new hash is stored and the comparison is skipped.
  if (mode == GoldenMode::rewrite) {
    write_baseline(g.name, hash);
    GTEST_SKIP() << "baseline rewritten";
  }
  const auto baselines = read_baselines();
  const auto it = baselines.find(g.name);
  const bool ok = it != baselines.end() && it->second == hash;
  if (!ok) {
    // On a mismatch each pixel is turned into 0xRRGGBB: an 8-bit pixel through the displayed
    // palette, a 16-bit pixel by scaling each field to 0-255.
    std::vector<uint32_t> rgb(640 * 480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        uint32_t px;
        if (g.eight) {
          const PaletteEntry& e = display.entries[first[y * 640 + x]];
          px = (static_cast<uint32_t>(e.red) << 16) | (e.green << 8) | e.blue;
        } else {
          uint16_t v;
          std::memcpy(&v, first + 2 * (y * 640 + x), 2);
          auto channel = [&](uint32_t mask) {
            // For example, green mask 0x07E0 gives shift 5 and max 63, so a field of 63 becomes
            // 255 and 32 becomes 129.
            const int shift = __builtin_ctz(mask);
            const uint32_t max = mask >> shift;
            return ((v & mask) >> shift) * 255 / max;
          };
          px = (channel(r) << 16) | (channel(gm) << 8) | channel(b);
        }
        rgb[static_cast<size_t>(y) * 640 + x] = px;
      }
    }
    const std::string png = std::string("golden_") + g.name + ".png";
    write_png(png, 640, 480, rgb);
    ADD_FAILURE() << "scene " << g.name << " hash " << hash << " differs from baseline "
                  << (it != baselines.end() ? it->second : "(none)") << "; picture written to " << png;
  }
}

// Each instance is named after its scene, the same name that keys the baseline file.
INSTANTIATE_TEST_SUITE_P(Scenes, Golden, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
