// Per drawn frame: a busy sprite scene (384 chains, mixed shrink and flips, many narrow tiles),
// a full fix map and the dearest blitter at 640x480, in both depths; plain against vectorised.
#include <benchmark/benchmark.h>

#include <random>

#include "video/display.h"
#include "video_test_support.h"

namespace {

struct BusyScene {
  // The surface holds a 16-bit 640x480 frame plus 64 bytes of slack for the 32-byte alignment
  // below.
  BusyScene() : world(1024), surface(640 * 2 * 480 + 64) {
    // A fixed seed builds the same scene on every run.
    std::mt19937 rng(2024);
    for (uint32_t t = 0; t < 1024; ++t) {
      const int kind = static_cast<int>(t % 4);
      for (int i = 0; i < 128; ++i) {
        uint8_t b = static_cast<uint8_t>(rng());
        // Each nibble maps into 1 to 15, so every tile whose number is a multiple of 4 has no
        // transparent pixel.
        if (kind == 0) b = static_cast<uint8_t>(((b >> 4) % 15 + 1) << 4 | ((b & 15) % 15 + 1));  // opaque
        if (kind == 1 && (i / 8) % 3 == 0) b = 0;  // some empty rows
        world.sprite_tile(t)[i] = b;
      }
    }
    for (uint32_t n = 0; n < 16384; ++n) {
      for (int i = 0; i < 64; ++i)
        world.fix_tile(n)[i] = n % 2 ? static_cast<uint8_t>(1 + (i % 15)) : static_cast<uint8_t>(i % 3);
    }
    world.build_flags();
    // 384 entries: tops at 0 to 199, sizes 1 to 4, x from 0 to 309, v either 0xFF or from 0x40 to
    // 0xFE, h from 0 to 6 for about a third of them and 7 to 15 for the rest.
    for (uint32_t n = 0; n < 384; ++n) {
      SpriteEntry e{.index = n};
      e.y_field = y_field_of(static_cast<int>(rng() % 200));
      e.size = 1 + rng() % 4;
      e.x_field = x_field_of(static_cast<int>(rng() % 310));
      e.v = rng() % 2 ? 0xFF : 0x40 + rng() % 0xBF;
      e.h = rng() % 3 == 0 ? rng() % 7 : 7 + rng() % 9;
      vram_put_sprite(e);
      // The fourth and fifth arguments pick a palette from 1 to 200 and a flip from 0 to 3.
      for (uint32_t t = 0; t < 32; ++t) vram_put_tile(n, t, rng() % 1024, 1 + rng() % 200, rng() & 3, 0);
    }
    for (uint32_t c = 0; c < 40; ++c) {
      // Map words for 40 columns of 32 rows: the top four bits are r % 16 and the rest is tile c *
      // 32 + r.
      for (uint32_t r = 0; r < 32; ++r)
        video_ram[0x7000 + 32 * c + r] = static_cast<uint16_t>(((r % 16) << 12) | (c * 32 + r));
    }
    for (uint32_t i = 0; i < 8192; ++i) palette_ram[i] = static_cast<uint16_t>(rng());
    display.pitch = 1280;
    // Rounds the start up to a multiple of 32.
    uintptr_t at = (reinterpret_cast<uintptr_t>(surface.data()) + 31) & ~static_cast<uintptr_t>(31);
    blit_dest = reinterpret_cast<uint8_t*>(at);
    // Masks for the red, green and blue fields of RGB565.
    blend_mask = colour_blend_mask(0xF800, 0x07E0, 0x001F);
    colour_build_table16(0xF800, 0x07E0, 0x001F);
  }
  VideoWorld world;
  std::vector<uint8_t> surface;
};

void BM_Frame16(benchmark::State& state, bool vector, BlitRoutine blit) {
  BusyScene scene;
  video_flags = 0;
  // Every palette is refreshed once before timing starts; the loop then refreshes only the ones it
  // marks dirty.
  video_refresh_all_palettes16();
  for (auto _ : state) {
    // Every eighth palette of the first 256 is marked dirty, so each frame does a share of palette
    // work.
    for (uint32_t p = 0; p < 256; p += 8) palette_dirty[p] = 1;
    video_refresh_dirty_palettes16();
    vector ? video_render_sprites_mmx() : video_render_sprites();
    video_draw_fix_layer16();
    blit();
    // Keeps the writes to the frame from being optimised away.
    benchmark::ClobberMemory();
  }
}

void BM_Frame8(benchmark::State& state, bool vector, BlitRoutine blit) {
  BusyScene scene;
  display_construct();
  // One byte per pixel, so a 640-pixel row takes 640 bytes.
  display.pitch = 640;
  video_flags = VIDEO_FLAG_8BIT;
  pal8_build_rgb_table();
  // Palette collection and allocation run inside the loop, ahead of drawing, on every frame.
  pal8_previous_count = 0;
  for (auto _ : state) {
    for (uint32_t p = 0; p < 256; p += 8) palette_dirty[p] = 1;
    pal8_collect_sprite_palettes();
    pal8_collect_fix_palettes();
    pal8_allocate();
    vector ? video_render_sprites_mmx() : video_render_sprites();
    video_draw_fix_layer8();
    blit();
    benchmark::ClobberMemory();
  }
}

void render_sprites_loop(benchmark::State& state, bool eight, bool vector) {
  // Only the sprite renderer is timed, in the chosen depth.
  video_flags = eight ? VIDEO_FLAG_8BIT : 0;
  for (auto _ : state) {
    vector ? video_render_sprites_mmx() : video_render_sprites();
    benchmark::ClobberMemory();
  }
}

void BM_Sprites(benchmark::State& state, bool eight, bool vector) {
  BusyScene scene;
  render_sprites_loop(state, eight, vector);
}

// A typical background: full-width, unshrunk, wholly opaque tiles (the fast path).
void BM_OpaqueSprites(benchmark::State& state, bool eight, bool vector) {
  BusyScene scene;
  for (uint32_t n = 0; n < 384; ++n) {
    video_ram[0x8000 + n] = 0x0FFF;
    for (uint32_t t = 0; t < 32; ++t)
      vram_put_tile(n, t, 4 * ((n * 32 + t) % 256), 1 + n % 200, (n + t) & 3, 0);
  }
  render_sprites_loop(state, eight, vector);
}

void BM_Blit(benchmark::State& state, BlitRoutine blit, int pitch) {
  BusyScene scene;
  // Each routine runs over the same frame with the pitch given at registration.
  display.pitch = pitch;
  for (auto _ : state) {
    blit();
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Full-frame runs: each name pairs a renderer with a blitter.
BENCHMARK_CAPTURE(BM_Frame16, plain_smooth, false, blit_interp_smooth16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame16, mmx_smooth, true, blit_interp_smooth16_mmx)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame16, mmx_edge, true, blit_edge16_mmx)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame8, plain_double, false, blit_double8)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame8, mmx_double, true, blit_double8_mmx)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame8, mmx_edge, true, blit_edge8_mmx)->Unit(benchmark::kMicrosecond);
// Sprite-only runs for each depth, with the plain and the mmx renderer.
BENCHMARK_CAPTURE(BM_Sprites, s16_plain, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sprites, s16_mmx, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sprites, s8_plain, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sprites, s8_mmx, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpaqueSprites, s16_plain, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpaqueSprites, s16_mmx, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpaqueSprites, s8_plain, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpaqueSprites, s8_mmx, true, true)->Unit(benchmark::kMicrosecond);
// Blit-only runs, the plain and mmx version of each routine side by side.
BENCHMARK_CAPTURE(BM_Blit, copy16, blit_copy16, 640)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, copy16_mmx, blit_copy16_mmx, 640)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, double16, blit_double16, 1280)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, double16_mmx, blit_double16_mmx, 1280)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, double8, blit_double8, 640)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, double8_mmx, blit_double8_mmx, 640)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, interp_scan50_16, blit_interp_scan50_16, 1280)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, interp_scan50_16_mmx, blit_interp_scan50_16_mmx, 1280)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, interp_smooth16, blit_interp_smooth16, 1280)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, interp_smooth16_mmx, blit_interp_smooth16_mmx, 1280)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, edge16_mmx, blit_edge16_mmx, 1280)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Blit, edge8_mmx, blit_edge8_mmx, 640)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
