// The frame driver: one pass of the running machine.
//
// A pass normally emulates and shows one frame of 1/60 s: it paces itself against the 0.1 ms
// clock, runs the 68000 in 256 scanline slices with its interrupts, runs the sound CPU and hands
// a frame of sound to the output, reads the controllers, decides whether the frame is drawn and
// draws it. A frame dropped by frame skipping is followed at once by the next one, so one pass
// may emulate several frames and draws at most one.
//
// With `emulation_running` clear (the menu's photo page) a pass emulates and draws into the work
// buffer only: no keys, no pacing, no controllers, no copy to the display.
#include "app/frame_driver.h"

#include "app/app.h"
#include "app/function_keys.h"
#include "app/game_start.h"
#include "app/housekeeping.h"
#include "app/input.h"
#include "board/board.h"
#include "common/timer.h"
#include "m68k/m68k.h"
#include "savedata/osd.h"
#include "savedata/slot_menu.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/display.h"
#include "video/video.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

FrameSkipState frame_skip_state{};
const uint32_t frameskip_patterns[12] = {0x0,   0x1,   0x21,  0x111, 0x249, 0x4A5,
                                         0x555, 0x5AD, 0x6DB, 0x777, 0x7DF, 0x7FF};

namespace {

void cpu_interrupt(int level) { m68k_interrupt(uint32_t(level)); }
void cpu_execute(int32_t cycles) { m68k_execute(cycles); }
int32_t cpu_get_balance() { return m68k_context.cycle_balance; }
void cpu_set_balance(int32_t balance) { m68k_context.cycle_balance = balance; }
uint32_t cpu_get_pc() { return m68k_context.pc; }
void cpu_set_pc(uint32_t pc) { m68k_context.pc = pc; }
uint8_t cpu_idle_flag() { return m68k_idle_flag; }
void cpu_clear_idle_flag() { m68k_idle_flag = 0; }

constexpr uint8_t kKeyEscape = 0x1B;
constexpr uint8_t kKeyTab = 0x09;
constexpr uint8_t kKeySpace = 0x20;

// A setting outside 0..11 (12 stands for automatic; a hand-edited file may hold anything) draws
// every frame when automatic skipping is off.
uint32_t bounded_skip_setting() { return frameskip_setting < 12 ? frameskip_setting : 0; }

int32_t ticks_until_due() { return int32_t(timer_now() - frame_clock); }

// Sleeps until the frame is due; a clock 4096 ticks or more ahead means the time source
// jumped: resynchronise and run.
void wait_until_due() {
    if (timer_wait_until(frame_clock) <= -4096) frame_clock = timer_now();
}

// A frame at most 1 ms early runs at once.
void pace_frame() {
    if (ticks_until_due() >= -10) return;
    wait_until_due();
}

// Escape (unload) and Tab (keep the set behind the menu).
void leave_to_menu(bool keep_loaded) {
    if (sound_flags & SOUND_FLAG_RECORDING) wav_fix_header();  // finishes it and clears the flag
    key_state[keep_loaded ? kKeyTab : kKeyEscape] = 0;
    // Presses made in play are no double click for the menu's game list.
    mouse_state.double_click = 0;
    emulation_running = 0;
    game_suspended = keep_loaded ? 1 : 0;
    if (emulation_paused) {
        emulation_paused = 0;
        sound_volume = sound_volume_saved;
    }
    if (keep_loaded) stream_stop_all(1);
    else rom_unload();
    app_set_menu_display_mode();
    app_click_sound_create();
}

void run_sound_frame() {
    // A game started without its sound part stays silent, even once sound is on again.
    if (!soundcpu_active()) return;
    soundcpu_run_until(int32_t(z80_cycles_per_frame), 1);
    // The Z80 gets at least one interrupt request a frame, so a driver that waits or halts for
    // one wakes even when no chip timer raised its line.
    if (z80_irq_accepted == 0) z80_raise_irq(0);
    z80_irq_accepted = 0;
    if (emulation_running) {
        sched_sound_catch_up(0, 1);
        if (stream_push_frame() == 1) stream_push_frame();
    }
    sched_frame_cycles -= int32_t(z80_cycles_per_frame);
}

void read_controllers() {
    input_reset_ports();
    for (int player = 0; player < 2; ++player) {
        const PlayerDevice device = player_devices[player];
        if (!(device & kDeviceJoystick)) continue;
        // Only slots 1 and 2 name a joystick, and only one that was found at start-up.
        const uint32_t slot = device & 0xF;
        if ((slot == 1 || slot == 2) && slot <= joystick_count)
            input_read_joystick(joystick_ids[slot - 1], player + 1);
    }
    input_read_keyboard(0x80000002u);
}

// End of a skip window (at least 12 emulated frames, ending on a drawn one): FPS text and the
// start of the next window.
void end_window() {
    FrameSkipState& s = frame_skip_state;
    if (s.window_frames <= 11) return;
    if (speed_flags & kSpeedShowFps) {
        if ((speed_flags & kSpeedAutoSkip) && !(speed_flags & kSpeedTurbo)) {
            const uint32_t drawn = s.window_frames - s.frames_skipped;
            uint32_t fps = drawn;
            for (uint32_t v : s.fps_history) fps += v;
            s.fps_index = (s.fps_index + 1) & 3;
            s.fps_history[s.fps_index] = drawn;
            if (osd_message_frames == 0) osd_message_set(12, "FRAMESKIP:%u FPS:%u", s.frames_skipped, fps);
        } else {
            const uint32_t now = timer_now();
            const uint32_t elapsed = now - s.fps_window_start;
            if (osd_message_frames == 0) {
                const uint64_t drawn = s.window_frames - s.frames_skipped;
                const uint32_t fps = elapsed ? uint32_t(drawn * 10000 / elapsed) : 0;
                osd_message_set(12, "FRAMESKIP:%u FPS:%u", s.frames_skipped, fps);
            }
            s.fps_window_start = now;
        }
    }
    s.window_frames = 0;
    s.frames_skipped = 0;
    s.skip_shift = frameskip_patterns[bounded_skip_setting()];
}

void draw_frame() {
    if (video_flags & VIDEO_FLAG_8BIT) {
        if (palette_bank != palette_bank_seen) {
            palette_bank_seen = palette_bank;
            pal8_previous_count = 0;
        }
        pal8_collect_sprite_palettes();
        pal8_collect_fix_palettes();
        pal8_allocate();
        video_render_sprites();
        if (!(video_flags & VIDEO_FLAG_FIX_HIDDEN)) video_draw_fix_layer8();
        if (pal8_changed_range.last != 0)
            display_set_palette(pal8_changed_range.first,
                                uint32_t(pal8_changed_range.last - pal8_changed_range.first + 1));
    } else {
        if (palette_bank != palette_bank_seen) {
            palette_bank_seen = palette_bank;
            video_refresh_all_palettes16();
        } else {
            video_refresh_dirty_palettes16();
        }
        if (key_state[kKeySpace]) {
            video_flags ^= VIDEO_FLAG_PLAIN_SPRITES;
            key_state[kKeySpace] = 0;
        }
        if ((video_flags & (VIDEO_FLAG_PLAIN_SPRITES | VIDEO_FLAG_MMX)) == VIDEO_FLAG_MMX)
            video_render_sprites_mmx();
        else video_render_sprites();
        if (!(video_flags & VIDEO_FLAG_FIX_HIDDEN)) video_draw_fix_layer16();
    }
    if (osd_message_frames != 0) osd_draw_text(osd_message, 8, 16, 0);
    if (load_menu_open) state_menu_load();
    else if (save_menu_open) state_menu_save();
    if (emulation_running) {
        DisplaySurface* surface = page_flipping ? display.back : display.primary;
        blit_dest = static_cast<uint8_t*>(display_lock(surface));
        if (blit_dest != nullptr) {
            blitter();
            display_unlock(surface);
        }
    }
}

// Slot menus and the pause redraw a frozen picture: once per frame period, on the same clock.
void draw_frozen_frame() {
    if (emulation_running) timer_pace_frame();
    end_window();
    draw_frame();
}

// The program-counter check: housekeeping for a sane PC, recovery for a runaway one.
void check_pc() {
    const uint32_t pc = frame_cpu.get_pc();
    if (frame_pc_valid(pc)) {
        emu_frame_housekeeping();
        return;
    }
    frame_cpu.set_pc(pc & 0x2FFFFF);
    frame_cpu.interrupt(1);
    frame_cpu.execute(200000);
}

}  // namespace

FrameCpu frame_cpu_default() {
    return FrameCpu{cpu_interrupt, cpu_execute, cpu_get_balance, cpu_set_balance,
                    cpu_get_pc,    cpu_set_pc,  cpu_idle_flag,   cpu_clear_idle_flag};
}
FrameCpu frame_cpu = frame_cpu_default();

void emu_init_frame_cycles() { sched_set_clock(z80_clock); }

bool frame_pc_valid(uint32_t pc) {
    // Program ROM 0x000000-0x0FFFFF, work RAM 0x100000-0x10FFFF, the banked window
    // 0x200000-0x2FFFFF and the BIOS; 0x110000-0x1FFFFF has no fetch region.
    if (pc < 0x110000) return true;
    if (pc >= 0x200000 && pc < 0x2FFFFF) return true;
    return pc > 0xC00000 && pc < 0xC20000;
}

void frame_run_m68k_slices() {
    const FrameCpu& cpu = frame_cpu;
    cpu.clear_idle_flag();
    if (!frame_raster_mode) {
        for (uint32_t line = 0; line < 256; ++line) {
            current_scanline = line;
            const int32_t balance = cpu.get_balance();
            if (balance < -256 || balance > -1) cpu.set_balance(0);
            if (line == 0) cpu.interrupt(1);
            else if (frame_timer_line_mode && line == raster_timer_control) cpu.interrupt(2);
            cpu.execute(int32_t(m68k_cycles_per_line) + cpu.get_balance());
            if (cpu.idle_flag()) {
                if (frame_timer_line_mode && line < raster_timer_control) {
                    line = uint32_t(raster_timer_control) - 1;  // the loop's ++ lands on the raster line
                    continue;
                }
                break;
            }
        }
    } else {
        for (uint32_t line = 0; line < 256; ++line) {
            current_scanline = line;
            if (line == 0) {
                cpu.interrupt(1);
            } else if ((frame_timer_line_mode && line == raster_timer_control) ||
                       line == raster_timer_next_line) {
                raster_timer_next_line += raster_timer_reload_lines;
                cpu.interrupt(2);
            }
            cpu.execute(int32_t(m68k_cycles_per_line));
        }
        raster_timer_next_line &= 0xFF;
    }
}

void emu_leave_game() {
    if (!emulation_running) return;
    state_menu_close();
    key_state[kKeyEscape] = 1;
    emu_run_frame();
    key_state[kKeyEscape] = 0;
}

void emu_run_frame() {
    FrameSkipState& s = frame_skip_state;
    if (load_menu_open || save_menu_open) return draw_frozen_frame();
    if (emulation_running) {
        if (key_state[kKeyEscape]) {
            leave_to_menu(false);
            return;
        }
        if (key_state[kKeyTab]) {
            leave_to_menu(true);
            return;
        }
        emu_function_keys();
        if (emulation_paused) return draw_frozen_frame();
        if (!(speed_flags & kSpeedTurbo)) pace_frame();
    }
    for (;;) {
        frame_run_m68k_slices();
        check_pc();
        status_pulse_counter += 1;
        run_sound_frame();
        if (!emulation_running) break;  // the photo page: straight to drawing
        read_controllers();
        if (osd_message_frames != 0) osd_message_frames -= 1;
        frame_period ^= 1;
        frame_clock += frame_period;
        s.window_frames += 1;
        if (speed_flags & kSpeedTurbo) {
            s.frames_skipped = 0;
            frame_clock = timer_now();
            break;
        }
        if (speed_flags & kSpeedAutoSkip) {
            const int32_t d = ticks_until_due();
            if (d < 0) break;
            s.frames_skipped += 1;
            if (s.frames_skipped < 11) continue;
            frame_clock = timer_now() + frame_period;
            break;
        }
        s.frames_skipped = bounded_skip_setting();
        const bool skip = (s.skip_shift & 1) != 0;
        s.skip_shift >>= 1;
        if (!skip) break;
        wait_until_due();
    }
    end_window();
    draw_frame();
}
