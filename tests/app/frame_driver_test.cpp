// The frame driver: the slice schedule against a recording CPU, the program-counter check, and
// pacing, frame skipping and the FPS text against the headless platform's fake clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/input.h"
#include "board/board.h"
#include "common/timer.h"
#include "platform/headless_platform.h"
#include "sound/sound_device.h"
#include "video/video.h"
#include "z80/sched.h"

namespace {

// A CPU that records every interrupt and slice and can be told what each slice leaves behind.
struct RecordingCpu {
    struct Event {
        char kind;  // 'i' interrupt, 'x' execute
        uint32_t line;
        int32_t value;
    };
    std::vector<Event> events;
    int32_t balance = 0;
    uint32_t pc = 0x1000;
    uint8_t idle = 0;
    int32_t leave_balance = 0;  // balance after each slice
    int idle_at_slice = -1;     // slice index (0-based) after which the idle flag is set
    int slices = 0;
    uint32_t frames = 0;  // level-1 interrupts

    static RecordingCpu* self;
    static void interrupt(int level) {
        self->events.push_back({'i', current_scanline, level});
        self->balance -= 44;
        if (level == 1) self->frames++;
    }
    static void execute(int32_t cycles) {
        self->events.push_back({'x', current_scanline, cycles});
        self->balance = self->leave_balance;
        if (self->slices++ == self->idle_at_slice) self->idle = 0xFF;
    }
    static int32_t get_balance() { return self->balance; }
    static void set_balance(int32_t b) { self->balance = b; }
    static uint32_t get_pc() { return self->pc; }
    static void set_pc(uint32_t pc) { self->pc = pc; }
    static uint8_t idle_flag() { return self->idle; }
    static void clear_idle() { self->idle = 0; }

    std::vector<Event> executes() const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == 'x') out.push_back(e);
        return out;
    }
    std::vector<Event> interrupts() const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == 'i') out.push_back(e);
        return out;
    }
};
RecordingCpu* RecordingCpu::self = nullptr;

class FrameDriverTest : public ::testing::Test {
   protected:
    void SetUp() override {
        platform_install(&platform_);
        timer_reset();
        timer_init();
        RecordingCpu::self = &cpu_;
        saved_cpu_ = frame_cpu;
        frame_cpu = {RecordingCpu::interrupt,   RecordingCpu::execute,   RecordingCpu::get_balance,
                     RecordingCpu::set_balance, RecordingCpu::get_pc,    RecordingCpu::set_pc,
                     RecordingCpu::idle_flag,   RecordingCpu::clear_idle};
        m68k_cycles_per_line = 813;
        frame_raster_mode = 0;
        frame_timer_line_mode = 0;
        raster_timer_control = 0;
        raster_timer_next_line = 0;
        raster_timer_reload_lines = 0;
        work_.assign(0x100000, 0);
        saved_work_ = work_buffer;
        work_buffer = work_.data();
        saved_flags_ = video_flags;
        video_flags = VIDEO_FLAG_FIX_HIDDEN;
        sound_enabled = 0;
        emulation_running = 1;
        emulation_paused = save_menu_open = load_menu_open = 0;
        speed_flags = 0;
        frameskip_setting = 0;
        frame_skip_state = {};
        osd_message_frames = 0;
        std::memset(key_state, 0, sizeof key_state);
        input_reset_defaults();
        frame_clock = timer_now();
        platform_.counter_step_per_read = 0;  // the clock moves only when a test or a sleep moves it
    }
    void TearDown() override {
        frame_cpu = saved_cpu_;
        work_buffer = saved_work_;
        video_flags = saved_flags_;
        emulation_running = 0;
        speed_flags = kSpeedAutoSkip;
        frameskip_setting = 12;
        platform_install(nullptr);
    }
    // Ticks of 0.1 ms on the fake clock (10 MHz counter: 1000 counts per tick).
    void advance_ticks(uint32_t ticks) { platform_.counter += uint64_t(ticks) * 1000; }

    HeadlessPlatform platform_;
    RecordingCpu cpu_;
    FrameCpu saved_cpu_{};
    std::vector<uint8_t> work_;
    uint8_t* saved_work_ = nullptr;
    uint32_t saved_flags_ = 0;
};

TEST_F(FrameDriverTest, OrdinaryFrameRunsAllLinesWithLevelOneOnLineZero) {
    frame_run_m68k_slices();
    const auto x = cpu_.executes();
    ASSERT_EQ(x.size(), 256u);
    EXPECT_EQ(x[0].value, 813 - 44);  // the interrupt's 44 cycles shorten line 0
    EXPECT_EQ(x[1].value, 813);
    EXPECT_EQ(x[255].line, 255u);
    const auto i = cpu_.interrupts();
    ASSERT_EQ(i.size(), 1u);
    EXPECT_EQ(i[0].line, 0u);
    EXPECT_EQ(i[0].value, 1);
}

TEST_F(FrameDriverTest, CycleBalanceWindow) {
    struct Case {
        int32_t left;
        int32_t next_slice;
    };
    const Case cases[] = {{5, 813}, {0, 813}, {-1, 812}, {-40, 773}, {-256, 557}, {-257, 813}, {-300, 813}};
    for (const Case& c : cases) {
        cpu_ = RecordingCpu{};
        cpu_.leave_balance = c.left;
        frame_run_m68k_slices();
        EXPECT_EQ(cpu_.executes()[1].value, c.next_slice) << c.left;
    }
}

TEST_F(FrameDriverTest, IdleStopAndJumpToTheRasterLine) {
    cpu_.idle_at_slice = 20;
    frame_run_m68k_slices();
    EXPECT_EQ(cpu_.executes().size(), 21u);  // lines 0-20, nothing after the idle line

    cpu_ = RecordingCpu{};
    cpu_.idle_at_slice = 20;
    frame_timer_line_mode = 0xFF;
    raster_timer_control = 100;
    frame_run_m68k_slices();
    const auto x = cpu_.executes();
    ASSERT_EQ(x.size(), 22u);
    EXPECT_EQ(x[21].line, 100u);
    const auto i = cpu_.interrupts();
    ASSERT_EQ(i.size(), 2u);
    EXPECT_EQ(i[1].line, 100u);
    EXPECT_EQ(i[1].value, 2);

    // Idle after the raster line: the frame just ends.
    cpu_ = RecordingCpu{};
    cpu_.idle_at_slice = 150;
    frame_run_m68k_slices();
    EXPECT_EQ(cpu_.executes().size(), 151u);
    EXPECT_EQ(cpu_.interrupts().size(), 2u);
}

TEST_F(FrameDriverTest, LineModeRaisesLevelTwoOnItsLine) {
    frame_timer_line_mode = 0xFF;
    raster_timer_control = 0;  // line 0 only ever gets level 1
    frame_run_m68k_slices();
    EXPECT_EQ(cpu_.interrupts().size(), 1u);
    cpu_ = RecordingCpu{};
    raster_timer_control = 255;
    frame_run_m68k_slices();
    ASSERT_EQ(cpu_.interrupts().size(), 2u);
    EXPECT_EQ(cpu_.interrupts()[1].line, 255u);
}

TEST_F(FrameDriverTest, RasterModeReloadAndWrap) {
    frame_raster_mode = 0xFF;
    raster_timer_next_line = 10;
    raster_timer_reload_lines = 100;
    cpu_.leave_balance = -100;  // the raster loop carries no balance
    frame_run_m68k_slices();
    std::vector<uint32_t> lines;
    for (const auto& e : cpu_.interrupts())
        if (e.value == 2) lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<uint32_t>{10, 110, 210}));
    EXPECT_EQ(raster_timer_next_line, 310u & 0xFF);
    for (const auto& e : cpu_.executes()) EXPECT_EQ(e.value, 813);
    EXPECT_EQ(cpu_.executes().size(), 256u);

    // With the line mode too, the control line also raises level 2.
    cpu_ = RecordingCpu{};
    frame_timer_line_mode = 0xFF;
    raster_timer_control = 50;
    raster_timer_next_line = 300;  // past the frame: never reached
    raster_timer_reload_lines = 0;
    cpu_.idle_at_slice = 3;  // no idle test in raster mode
    frame_run_m68k_slices();
    ASSERT_EQ(cpu_.executes().size(), 256u);
    ASSERT_EQ(cpu_.interrupts().size(), 2u);
    EXPECT_EQ(cpu_.interrupts()[1].line, 50u);
    EXPECT_EQ(raster_timer_next_line, 300u & 0xFF);
}

TEST(FramePcCheck, ValidityTable) {
    struct Case {
        uint32_t pc;
        bool valid;
    };
    const Case cases[] = {
        {0x000000, true},  {0x0FFFFE, true},  {0x100000, true},  {0x10FFFE, true},
        {0x110000, false}, {0x1FFFFE, false}, {0x200000, true},  {0x2FFFFE, true},
        {0x2FFFFF, false}, {0x300000, false}, {0xC00000, false}, {0xC00002, true},
        {0xC1FFFE, true},  {0xC20000, false}, {0xD00000, false}, {0xFFFFFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_pc_valid(c.pc), c.valid) << std::hex << c.pc;
}

// A player set to a joystick slot that no detected joystick fills reads no joystick (not the
// id left in the table), and slots other than 1 and 2 read none.
TEST_F(FrameDriverTest, JoystickSlotsWithoutAStickReadNothing) {
    JoystickReading pressed;
    pressed.x = 0;
    pressed.buttons = 0x3FF;
    platform_.joysticks = {pressed};
    platform_.joystick_id_count = 1;
    ASSERT_EQ(input_detect_joysticks(), 1u);
    speed_flags = kSpeedTurbo;
    struct Case {
        uint32_t p1_device, p2_device;
        uint8_t p1, p2;
    };
    const Case cases[] = {
        {0x00010001u, 0x80000002u, 0x0B, 0xFF},  // player 1 on the stick: left and every button
        {0x80000001u, 0x00010002u, 0xFF, 0xFF},  // slot 2 has no stick
        {0x0001000Fu, 0x00010000u, 0xFF, 0xFF},  // slots 15 and 0 name nothing
        {0x80000001u, 0x00010001u, 0xFF, 0x0B},  // player 2 may use slot 1
    };
    for (const Case& c : cases) {
        player_devices[0] = c.p1_device;
        player_devices[1] = c.p2_device;
        emu_run_frame();
        EXPECT_EQ(input_ports.p1_controller, c.p1) << std::hex << c.p1_device;
        EXPECT_EQ(input_ports.p2_controller, c.p2) << std::hex << c.p2_device;
    }
    input_reset_defaults();
    joystick_count = 0;
}

TEST_F(FrameDriverTest, RunawayPcIsRecovered) {
    cpu_.pc = 0x3C1234;
    emulation_running = 0;  // photo page: emulate and draw only
    emu_run_frame();
    EXPECT_EQ(cpu_.pc, 0x3C1234u & 0x2FFFFF);
    const auto x = cpu_.executes();
    ASSERT_EQ(x.size(), 257u);
    EXPECT_EQ(x.back().value, 200000);
    EXPECT_EQ(cpu_.interrupts().size(), 2u);
}

TEST_F(FrameDriverTest, PhotoPageFrameIgnoresKeysAndControllers) {
    emulation_running = 0;
    key_state[0x1B] = key_state[0x09] = key_state[0x13] = key_state[0x39] = 1;
    key_state[uint8_t{'A'}] = 1;
    emu_run_frame();
    EXPECT_EQ(key_state[0x1B], 1);
    EXPECT_EQ(key_state[0x09], 1);
    EXPECT_EQ(key_state[0x13], 1);
    EXPECT_EQ(key_state[0x39], 1);
    EXPECT_EQ(emulation_paused, 0u);
    EXPECT_EQ(cpu_.frames, 1u);
}

// Fixed setting 4 (pattern 0x249): frames 1, 4, 7 and 10 of each window are emulated without
// drawing, and the same call goes on to emulate the next frame.
TEST_F(FrameDriverTest, FixedSkipPattern) {
    frameskip_setting = 4;
    frame_skip_state.skip_shift = frameskip_patterns[4];
    std::string trace;
    for (int call = 0; call < 8; ++call) {
        const uint32_t before = cpu_.frames;
        advance_ticks(200);
        emu_run_frame();
        trace += char('0' + (cpu_.frames - before));
    }
    // Each call draws one frame; calls that dropped a frame emulated two.
    EXPECT_EQ(trace, "21212121");
}

TEST_F(FrameDriverTest, AutomaticSkipDropsAtMostTenFrames) {
    speed_flags = kSpeedAutoSkip;
    frame_clock = timer_now() - 100000;  // far behind: every frame is late
    const uint32_t before = cpu_.frames;
    emu_run_frame();
    EXPECT_EQ(cpu_.frames - before, 11u);             // ten dropped, the eleventh drawn after resynchronising
    EXPECT_EQ(frame_skip_state.frames_skipped, 11u);  // shown as FRAMESKIP:11: it had to resynchronise
    // Resynchronised: the next frame is due one period from now.
    EXPECT_GT(int32_t(frame_clock - timer_now()), 0);
}

TEST_F(FrameDriverTest, AutomaticSkipDrawsAFrameThatIsOnTime) {
    speed_flags = kSpeedAutoSkip;
    frame_clock = timer_now();
    const uint32_t before = cpu_.frames;
    emu_run_frame();
    EXPECT_EQ(cpu_.frames - before, 1u);
}

// The wait sleeps (on the fake clock only a sleep moves time) until the frame is due; a frame
// at most 1 ms early, or late, runs at once.
TEST_F(FrameDriverTest, PacingSleepsUntilTheFrameIsDue) {
    struct Case {
        int32_t early;  // ticks
        int32_t waited;
    } cases[] = {{100, 100}, {11, 11}, {10, 0}, {0, 0}, {-50, 0}};
    for (const auto& c : cases) {
        frame_clock = timer_now() + uint32_t(c.early);
        const uint32_t start = timer_now();
        const uint64_t slept = platform_.slept_us;
        emu_run_frame();
        EXPECT_EQ(int32_t(timer_now() - start), c.waited) << c.early;
        EXPECT_EQ(platform_.slept_us - slept, uint64_t(c.waited) * 100) << c.early;
    }
}

TEST_F(FrameDriverTest, PacingResynchronisesAfterAClockJump) {
    frame_clock = timer_now() + 5000;  // more than 409.6 ms ahead
    const uint32_t start = timer_now();
    emu_run_frame();
    EXPECT_LT(int32_t(timer_now() - start), 100);
}

TEST_F(FrameDriverTest, TurboNeverWaitsNorSkips) {
    speed_flags = kSpeedTurbo | kSpeedAutoSkip;
    frame_clock = timer_now() + 1000;
    const uint32_t start = timer_now();
    for (int i = 0; i < 5; ++i) emu_run_frame();
    EXPECT_EQ(cpu_.frames, 5u);
    EXPECT_EQ(timer_now(), start);
}

TEST_F(FrameDriverTest, FpsTextInFixedModeAndNoDivisionByZero) {
    speed_flags = kSpeedShowFps | kSpeedTurbo;
    frame_skip_state.fps_window_start = timer_now();
    for (int i = 0; i < 12; ++i) emu_run_frame();  // no time passes on the fake clock in turbo
    EXPECT_STREQ(osd_message, "FRAMESKIP:0 FPS:0");
    EXPECT_EQ(osd_message_frames, 12u);

    osd_message_frames = 0;
    frame_skip_state.fps_window_start = timer_now();
    for (int i = 0; i < 13; ++i) {
        advance_ticks(2000);  // 0.2 s per frame: 5 frames per second
        emu_run_frame();
    }
    EXPECT_STREQ(osd_message, "FRAMESKIP:0 FPS:5");
}

TEST_F(FrameDriverTest, FpsTextDoesNotReplaceAMessage) {
    speed_flags = kSpeedShowFps | kSpeedTurbo;
    osd_message_set(100, "MODO TURBO ACTIVADO");
    for (int i = 0; i < 24; ++i) emu_run_frame();
    EXPECT_STREQ(osd_message, "MODO TURBO ACTIVADO");
    EXPECT_EQ(osd_message_frames, 100u - 24u);
}

TEST_F(FrameDriverTest, FpsTextInAutomaticModeCountsFiveWindows) {
    speed_flags = kSpeedShowFps | kSpeedAutoSkip;
    frame_skip_state.fps_history[0] = 10;
    frame_skip_state.fps_history[1] = 11;
    frame_skip_state.fps_history[2] = 12;
    frame_skip_state.fps_history[3] = 13;
    for (int i = 0; i < 12; ++i) {
        frame_clock = timer_now() + 50;  // every frame on time, 5 ms early
        emu_run_frame();
    }
    EXPECT_STREQ(osd_message, "FRAMESKIP:0 FPS:58");
}

// A setting outside 0-11 with automatic skipping off (hand-edited settings) never indexes past
// the pattern table: it draws every frame.
TEST_F(FrameDriverTest, OutOfRangeFixedSettingDrawsEveryFrame) {
    for (uint32_t setting : {12u, 13u, 0xFFFFFFFFu}) {
        frameskip_setting = setting;
        frame_skip_state = {};
        cpu_ = RecordingCpu{};
        for (int i = 0; i < 30; ++i) {
            advance_ticks(200);
            emu_run_frame();
        }
        EXPECT_EQ(cpu_.frames, 30u) << setting;
        EXPECT_EQ(frame_skip_state.skip_shift, 0u);
    }
}

TEST_F(FrameDriverTest, PausedAndSlotMenuFramesOnlyDraw) {
    emulation_paused = 1;
    osd_message_set(5, "X");
    emu_run_frame();
    EXPECT_EQ(cpu_.frames, 0u);
    EXPECT_EQ(osd_message_frames, 5u);  // the countdown stops
    emulation_paused = 0;
    save_menu_open = 1;
    key_state[0x13] = 1;  // not looked at while a menu is open
    emu_run_frame();
    EXPECT_EQ(cpu_.frames, 0u);
    EXPECT_EQ(emulation_paused, 0u);
}

TEST_F(FrameDriverTest, MessageCountsDownOncePerRunningFrame) {
    speed_flags = kSpeedTurbo;
    osd_message_set(3, "HELLO");
    for (int i = 0; i < 5; ++i) emu_run_frame();
    EXPECT_EQ(osd_message_frames, 0u);
}

TEST(FrameDriverFaces, InitFrameCyclesFromTheStartUpClock) {
    z80_clock = 6000000;
    emu_init_frame_cycles();
    EXPECT_EQ(z80_cycles_per_frame, 100000u);
}

TEST(FrameDriverFaces, PatternsHaveTheirBitCounts) {
    for (int n = 0; n < 12; ++n) EXPECT_EQ(__builtin_popcount(frameskip_patterns[n]), n) << n;
}

}  // namespace
