// Display-mode selection for play, the blitter choice, and the option word's rules.
#include "video/display.h"
#include "video/neighbours.h"
#include "video/video.h"
#include "video/video_internal.h"

uint32_t video_normalise_flags(uint32_t flags) {
  flags &= 0xFFFF;
  if (flags & VIDEO_FLAG_8BIT) {
    if (flags & VIDEO_FLAG_SCANLINES50) flags = (flags & ~VIDEO_FLAG_SCANLINES50) | VIDEO_FLAG_SCANLINES;
    flags &= ~VIDEO_FLAG_INTERPOLATION;
  }
  if ((flags & VIDEO_FLAG_SCANLINES) && (flags & VIDEO_FLAG_SCANLINES50)) flags &= ~VIDEO_FLAG_SCANLINES;
  if ((flags & VIDEO_FLAG_EDGE) &&
      (!(flags & VIDEO_FLAG_MMX) ||
       (flags & (VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION)))) {
    flags &= ~VIDEO_FLAG_EDGE;
  }
  return flags;
}

uint32_t video_cycle_scanlines(uint32_t flags) {
  if (flags & VIDEO_FLAG_8BIT) {
    flags ^= VIDEO_FLAG_SCANLINES;
  } else if (flags & VIDEO_FLAG_SCANLINES) {
    flags = (flags & ~VIDEO_FLAG_SCANLINES) | VIDEO_FLAG_SCANLINES50;
  } else if (flags & VIDEO_FLAG_SCANLINES50) {
    flags &= ~VIDEO_FLAG_SCANLINES50;
  } else {
    flags |= VIDEO_FLAG_SCANLINES;
  }
  if (flags & (VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50)) flags &= ~VIDEO_FLAG_EDGE;
  return flags;
}

namespace {

// Waits for one frame period before a mode change. The difference is signed, a clock that moves
// backwards ends the wait, and a clock that stops moving cannot hold it for ever.
void wait_one_frame() {
  const uint32_t start = timer_now();
  const uint32_t target = start + frame_period;
  if (static_cast<int32_t>(frame_clock - target) >= 0) return;
  uint32_t previous = start;
  uint32_t unchanged = 0;
  for (;;) {
    const uint32_t now = timer_now();
    frame_clock = now;
    if (static_cast<int32_t>(now - target) >= 0) return;
    if (static_cast<int32_t>(now - start) < 0) return;  // the clock jumped back
    if (now == previous) {
      if (++unchanged >= 1000000) return;  // the clock is frozen
    } else {
      unchanged = 0;
      previous = now;
    }
  }
}

bool try_mode(int32_t width, int32_t height, int32_t depth, int32_t buffers) {
  return display_set_mode(width, height, depth, buffers) == 0;
}

bool has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

BlitRoutine choose_blitter8(uint32_t f) {
  if (has(f, VIDEO_FLAG_MMX)) {
    if (has(f, VIDEO_FLAG_EDGE)) return blit_edge8_mmx;
    if (has(f, VIDEO_FLAG_320_WIDE)) return blit_copy8_mmx;
    return blit_double8_mmx;
  }
  if (has(f, VIDEO_FLAG_320_WIDE)) return blit_copy8;
  return blit_double8;
}

// The 16-bit routine for the flags. For play (`photo` false) bit 4 picks the 1x copy; for the photo
// page bit 4 does not count and a picture without a doubling option is copied at 1x.
BlitRoutine choose_blitter16(uint32_t f, bool photo) {
  const bool interp = has(f, VIDEO_FLAG_INTERPOLATION);
  const bool scan = has(f, VIDEO_FLAG_SCANLINES);
  const bool scan50 = has(f, VIDEO_FLAG_SCANLINES50);
  if (has(f, VIDEO_FLAG_MMX)) {
    if (!photo && has(f, VIDEO_FLAG_320_WIDE)) return blit_copy16_mmx;
    if (interp)
      return scan50 ? blit_interp_scan50_16_mmx : scan ? blit_interp_scan16_mmx : blit_interp_smooth16_mmx;
    if (has(f, VIDEO_FLAG_EDGE)) return blit_edge16_mmx;
    if (scan50) return blit_double_scan50_16_mmx;
    return (photo && !scan) ? blit_copy16_mmx : blit_double16_mmx;
  }
  if (!photo && has(f, VIDEO_FLAG_320_WIDE)) return blit_copy16;
  if (interp) return scan ? blit_interp_scan16 : scan50 ? blit_interp_scan50_16 : blit_interp_smooth16;
  if (scan) return blit_double16;
  if (scan50) return blit_interp_scan50_16;  // there is no plain doubling with half-bright lines
  return photo ? blit_copy16 : blit_double16;
}

bool prepare_colour16() {
  uint32_t r, g, b;
  video_display_masks(r, g, b);
  const bool ok = colour_build_table16(r, g, b);
  blend_mask = colour_blend_mask(r, g, b);
  return ok;
}

}  // namespace

int video_set_mode() {
  // Nothing is drawn through a stale routine or onto a stale surface while the mode changes.
  blitter = blit_none;
  page_flipping = 0;

  wait_one_frame();

  // Flags edited by hand in the settings file may break the rules the choice relies on (8-bit colour
  // with interpolation would set a 16-bit mode and draw 8-bit pixels into it): bring them back first.
  video_flags = video_normalise_flags(video_flags) & ~VIDEO_FLAG_320_WIDE;
  const uint32_t f = video_flags;
  const int32_t depth = has(f, VIDEO_FLAG_8BIT) ? 8 : 16;
  const int32_t buffers = has(f, VIDEO_FLAG_TRIPLE_BUFFER) ? 3 : 1;

  if (has(f, VIDEO_FLAG_SCANLINES50) || has(f, VIDEO_FLAG_INTERPOLATION)) {
    if (!try_mode(640, 480, 16, buffers)) return 0;
  } else if (has(f, VIDEO_FLAG_EDGE)) {
    if (!try_mode(640, 480, depth, buffers)) return 0;
  } else if (has(f, VIDEO_FLAG_SCANLINES)) {
    if (try_mode(320, 480, depth, buffers)) {
      video_flags |= VIDEO_FLAG_320_WIDE;
    } else if (!try_mode(640, 480, depth, buffers)) {
      return 0;
    }
  } else {
    if (try_mode(320, 240, depth, buffers)) {
      video_flags |= VIDEO_FLAG_320_WIDE;
    } else {
      osd_message_set(200, "%s", VIDEO_MSG_NO_320X240);
      if (!try_mode(640, 480, depth, buffers)) return 0;
    }
  }

  BlitRoutine chosen;
  if (has(video_flags, VIDEO_FLAG_8BIT)) {
    pal8_build_rgb_table();
    if (!display_create_palette()) return 0;
    pal8_previous_count = 0;
    pal8_match_mask = 0xF8F8F8;
    pal8_allocate();
    display_set_palette(1, 255);
    chosen = choose_blitter8(video_flags);
  } else {
    if (!prepare_colour16()) return 0;  // only 5-5-5 and 5-6-5 displays are drawn on
    video_refresh_all_palettes16();
    chosen = choose_blitter16(video_flags, false);
  }

  if (display.present_by_flip) {
    display_fill(display.back, 0);
    display_present(1);
    display_fill(display.back, 0);
    display_present(1);
    display_fill(display.back, 0);
    page_flipping = 1;
  } else {
    display_fill(display.primary, 0);
    page_flipping = 0;
  }

  blitter = chosen;
  frame_clock = timer_now();
  frame_slot_line = FRAME_SLOT_PLAY_LINE;
  return 1;
}

void video_select_blitter16() {
  prepare_colour16();
  blitter = choose_blitter16(video_flags, true);
}
