// The whole program on the headless back end with the test BIOS and cartridge, driven as a
// player drives it: key and mouse messages through the window procedure, one batch per frame.
// Keys are held down with the auto-repeats a real keyboard sends, and a game started without
// sound is held behind the menu while the sound page brings the device back.
#include "shell_fixture.h"

#include "board/board.h"
#include "board/rom_set.h"
#include "frontend/game_list.h"
#include "frontend/options.h"
#include "savedata/slot_menu.h"
#include "sound/stream.h"
#include "z80/soundcpu.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kEscape = 0x1B, kTab = 0x09, kEnter = 0x0D, kPause = 0x13, kF9 = 0x78, kF11 = 0x7A,
                  kDown = 0x28, kUp = 0x26;
constexpr uint32_t kDownScan = 0x150, kUpScan = 0x148;  // extended keys
constexpr uint32_t kFrameLimit = 20000;                 // a run that never ends its script fails instead

// One message of a scripted hold, `frame` frames after the hold began.
struct KeyEvent {
    uint32_t frame;
    uint32_t message;
    uint8_t key;
    uint32_t scan;
    bool repeat;
};

// A key pressed at frame `from`, auto-repeated in every frame after it and released at `to`.
std::vector<KeyEvent> held(uint8_t key, uint32_t scan, uint32_t from, uint32_t to) {
    std::vector<KeyEvent> events{{from, kMsgKeyDown, key, scan, false}};
    for (uint32_t frame = from + 1; frame < to; ++frame)
        events.push_back({frame, kMsgKeyDown, key, scan, true});
    events.push_back({to, kMsgKeyUp, key, scan, false});
    return events;
}

std::vector<KeyEvent> tap(uint8_t key, uint32_t scan, uint32_t at) {
    return {{at, kMsgKeyDown, key, scan, false}, {at + 1, kMsgKeyUp, key, scan, false}};
}

std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

size_t files_in(const char* folder) {
    std::error_code ec;
    size_t count = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
}

class WholeProgramTest : public ShellFixture {
   protected:
    // A phase runs once after every frame, may post messages, and answers true when it is done;
    // the next phase runs after the next frame.
    using Out = std::vector<PlatformMessage>;
    using Phase = std::function<bool(Out&)>;

    void SetUp() override {
        ShellFixture::SetUp();
        fs::create_directory("ROMS");
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "neogeo.zip", "neogeo.zip");
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "kvtest.zip", "ROMS/kvtest.zip");
        app_bios_loader = app_load_bios;
        backend.counter_step_per_read = 10;  // 1 µs per clock read; sleeping moves the rest
        sound_volume = 80;                   // its start value, which the volume keys change
    }

    // Runs the program through the phases, then closes its window as a player does. Every frame
    // counts the switches between game and menu and notes whether the program asked to quit.
    void run(std::vector<Phase> phases) {
        size_t at = 0;
        uint32_t seen = UINT32_MAX;
        bool closing = false;
        uint32_t running = 0;
        backend.on_pump = [&](Out& out) {
            if (closing || app_frames_run == seen) return;
            seen = app_frames_run;
            if (emulation_running != running) ++switches;
            running = emulation_running;
            if (quit_requested) quit_seen = true;
            if (app_frames_run > kFrameLimit) ADD_FAILURE() << "phase " << at << " never ended";
            if (at < phases.size() && app_frames_run <= kFrameLimit) {
                if (phases[at](out)) ++at;
                return;
            }
            closing = true;
            out.push_back({0, kMsgUserClose, 0, 0});
        };
        app_static_init();
        EXPECT_EQ(win_main(1, 0, "", 1), 0);
        backend.on_pump = nullptr;
        EXPECT_EQ(at, phases.size()) << "the program ended before its script";
    }

    // The menu after its first-run scan, then the test cartridge started from it.
    static std::vector<Phase> start_game() {
        return {[](Out&) {
                    if (!menu_state.intro_done || menu_state.menu_action) return false;
                    for (int i = 0; i < kGameListBuiltin + kGameListExtraSlots; ++i)
                        if (game_list[i].found && std::strcmp(game_list[i].zip_name, "kvtest.zip") == 0)
                            menu_state.selected_game = i;
                    menu_state.load_stage = 6;
                    menu_state.menu_action = 2;
                    return true;
                },
                until([] { return emulation_running != 0; })};
    }
    static Phase until(std::function<bool()> condition) {
        return [condition](Out&) { return condition(); };
    }
    static Phase frames(uint32_t count) {
        auto left = std::make_shared<uint32_t>(count);
        return [left](Out&) { return (*left)-- <= 1; };
    }
    static Phase act(std::function<void()> action) {
        return [action](Out&) {
            action();
            return true;
        };
    }
    static Phase keys(std::vector<KeyEvent> events) {
        auto frame = std::make_shared<uint32_t>(0);
        return [events, frame](Out& out) {
            uint32_t last = 0;
            for (const KeyEvent& e : events) {
                last = std::max(last, e.frame);
                if (e.frame == *frame) out.push_back({0, e.message, e.key, key_lparam(e.scan, e.repeat)});
            }
            return (*frame)++ >= last;
        };
    }
    // A left click at (x, y) in menu space: move there, press, release.
    static std::vector<Phase> click(int x, int y) {
        const intptr_t at = x | (y << 16);
        return {[at](Out& out) {
                    out.push_back({0, kMsgMouseMove, 0, at});
                    return true;
                },
                [at](Out& out) {
                    out.push_back({0, kMsgLeftButtonDown, 1, at});
                    return true;
                },
                [at](Out& out) {
                    out.push_back({0, kMsgLeftButtonUp, 0, at});
                    return true;
                },
                frames(3)};
    }
    static std::vector<Phase> join(std::initializer_list<std::vector<Phase>> parts) {
        std::vector<Phase> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    uint32_t switches = 0;
    bool quit_seen = false;
};

// Each key is held in a running game with a repeat in every frame (a keyboard repeats about 30
// times a second after half a second): it acts as one press, but for the keys whose each press
// is a step, which step on once per key-down. Some rows first do something in the menu.
TEST_F(WholeProgramTest, AKeyHeldDownActsOnceAndAStepKeyStepsOn) {
    struct Case {
        const char* name;
        std::vector<Phase> in_menu;  // run once the first-run scan is done, before the game starts
        std::vector<KeyEvent> events;
        std::function<void()> check;
    };
    auto escape_acted_once = [this] {
        EXPECT_EQ(emulation_running, 0u);
        EXPECT_EQ(no_game_loaded, 1u);
        EXPECT_EQ(game_suspended, 0u);
        EXPECT_EQ(switches, 1u);
        EXPECT_FALSE(quit_seen);
    };
    const Case cases[] = {
        {"Escape leaves the game for the menu, and the program runs on",
         {},
         held(kEscape, 0x01, 0, 90),
         escape_acted_once},
        {"Tab switches to the menu once",
         {},
         held(kTab, 0x0F, 0, 90),
         [this] {
             EXPECT_EQ(emulation_running, 0u);
             EXPECT_EQ(game_suspended, 1u);
             EXPECT_EQ(no_game_loaded, 0u);
             EXPECT_EQ(switches, 1u);
         }},
        {"'7' starts one recording",
         {},
         held('7', 0x08, 0, 90),
         [] {
             EXPECT_EQ(files_in("SONIDOS"), 1u);
             EXPECT_TRUE(fs::exists("SONIDOS/kvtest1.wav"));
             EXPECT_TRUE(sound_flags & SOUND_FLAG_RECORDING);
         }},
        {"Enter held across the save menu's opening saves nothing",
         {},
         held(kEnter, 0x1C, 0, 90) + tap(kF11, 0x57, 20),
         [] {
             EXPECT_EQ(save_menu_open, 1u);
             EXPECT_EQ(files_in("ESTADOS"), 0u);
             EXPECT_STRNE(osd_message, "STATE SALVADO.");
         }},
        {"Pause pauses once", {}, held(kPause, 0x45, 0, 90), [] { EXPECT_EQ(emulation_paused, 1u); }},
        {"F9 takes one screenshot", {}, held(kF9, 0x43, 0, 90), [] { EXPECT_EQ(files_in("FOTOS"), 1u); }},
        {"'5' held steps the volume down at each key-down",
         {},
         held('5', 0x06, 0, 5),
         [] {
             EXPECT_EQ(sound_volume, 30);  // 80 at the start, five steps of 10
             EXPECT_STREQ(osd_message, "VOLUME 30%");
         }},
        {"'6' held steps the volume up at each key-down",
         {},
         held('5', 0x06, 0, 4) + held('6', 0x07, 10, 13),
         [] {
             EXPECT_EQ(sound_volume, 70);  // 80, four steps down, three up
             EXPECT_STREQ(osd_message, "VOLUME 70%");
         }},
        {"'6' held stops at 100", {}, held('6', 0x07, 0, 8), [] { EXPECT_EQ(sound_volume, 100); }},
        {"Down held in the save menu steps the cursor at each key-down",
         {},
         tap(kF11, 0x57, 0) + held(kDown, kDownScan, 10, 15),
         [] {
             EXPECT_EQ(save_menu_open, 1u);
             EXPECT_EQ(slot_menu_cursor, 5u);
         }},
        {"Up held in the save menu steps the cursor from slot 1 round to REGRESR and on",
         {},
         tap(kF11, 0x57, 0) + held(kUp, kUpScan, 10, 14),
         [] {
             EXPECT_EQ(save_menu_open, 1u);
             EXPECT_EQ(slot_menu_cursor, 5u);  // 0, 8, 7, 6, 5
         }},
        {"a folder edit left by a page change, then Escape held in the game",
         join({{act([] {
                    menu_state.options_page = kPageDirectories;
                    menu_state.slide_counter = 0;
                }),
                frames(2)},
               click(362, 82),  // ROM RUTA 1 is edited
               {act([] { ASSERT_EQ(menu_state.selected_item, 1u); })},
               click(414, 242),  // REGRESR: back to the main page
               {act([] { EXPECT_EQ(menu_state.options_page, uint32_t(kPageMain)); })}}),
         held(kEscape, 0x01, 0, 90), escape_acted_once},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture::TearDown();
        SetUp();
        switches = 0;
        quit_seen = false;
        std::vector<Phase> before_game = {
            until([] { return menu_state.intro_done && !menu_state.menu_action; })};
        before_game.insert(before_game.end(), c.in_menu.begin(), c.in_menu.end());
        run(join({before_game,
                  start_game(),
                  {frames(30), act([this] { switches = 0; }), keys(c.events), frames(30), act(c.check)}}));
    }
}

// Pause does nothing in the menu, and a press made there does not carry into the game that the
// menu then starts or resumes: the game runs and shows its picture. A press in play, even one
// pressed and released between two frames, still pauses.
TEST_F(WholeProgramTest, APausePressedInTheMenuDoesNotPauseTheGameItStarts) {
    auto game_counter = [] { return uint32_t(work_ram[0]) << 16 | work_ram[1]; };
    const std::vector<KeyEvent> pause_tap = {{0, kMsgKeyDown, kPause, 0x45, false},
                                             {0, kMsgKeyUp, kPause, 0x45, false}};
    auto menu_ready = until([] { return menu_state.intro_done && !menu_state.menu_action; });
    auto to_menu_with_game_held = std::vector<Phase>{
        frames(30), keys(tap(kTab, 0x0F, 0)), until([] { return game_suspended && !emulation_running; })};
    struct Case {
        const char* name;
        std::vector<Phase> script;  // ends with the game in play
        uint32_t paused;
    };
    const Case cases[] = {
        {"pressed in the menu, then a game started",
         join({{menu_ready, keys(pause_tap), frames(5)}, start_game()}), 0},
        {"pressed in the menu with the game held behind it, then the game resumed",
         join({start_game(),
               to_menu_with_game_held,
               {keys(pause_tap), frames(5), keys(tap(kTab, 0x0F, 0)),
                until([] { return emulation_running != 0; })}}),
         0},
        {"pressed and released between two frames of play",
         join({start_game(), {frames(30), keys(pause_tap)}}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture::TearDown();
        SetUp();
        uint32_t counter_before = 0;
        int presented_before = 0;
        run(join({c.script,
                  {act([&] {
                       counter_before = game_counter();
                       presented_before = backend.presented_count;
                   }),
                   frames(60), act([&] {
                       EXPECT_EQ(emulation_running, 1u);
                       EXPECT_EQ(emulation_paused, c.paused);
                       if (c.paused) {
                           EXPECT_EQ(game_counter(), counter_before);
                       } else {
                           EXPECT_GT(game_counter(), counter_before + 50);  // the game runs
                           // and its picture reaches the screen, not a black one
                           EXPECT_GT(backend.presented_count, presented_before);
                           const bool lit = std::any_of(backend.presented.begin(), backend.presented.end(),
                                                        [](uint32_t pixel) { return pixel != 0; });
                           EXPECT_TRUE(lit);
                       }
                   })}}));
    }
}

// A game started without its sound part (the device or the chip refused at its start) is held
// behind the menu while the sound page switches sound on: back in the game it runs on silently,
// and the next game start sets its sound up.
TEST_F(WholeProgramTest, SoundSwitchedOnBehindAGameStartedWithoutItStaysOffUntilTheNextStart) {
    struct Case {
        const char* name;
        bool device_refused;  // else the chip refuses to start while the device is ready
        int x, y;             // the sound page's glyph clicked: the output (a retry) or the volume
    };
    const Case cases[] = {
        {"the device refused at start-up and is retried", true, 454, 142},
        {"the chip refused to start with the device ready", false, 550, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture::TearDown();
        SetUp();
        if (c.device_refused) backend.audio_open_answers = {kResultFail};
        uint16_t chip_rate = 0;
        uint32_t counter_before = 0;
        auto game_counter = [] { return uint32_t(work_ram[0]) << 16 | work_ram[1]; };
        run(join(
            {{until([] { return menu_state.intro_done && !menu_state.menu_action; }), act([&] {
                  chip_rate = sound_chip_rate;
                  if (!c.device_refused) sound_chip_rate = 0;  // the chip starts only at a rate
              })},
             start_game(),
             {act([&] {
                  EXPECT_EQ(soundcpu_game_ready, 0u);
                  EXPECT_EQ(sound_enabled, 0u);
                  EXPECT_EQ(dsound_ready, c.device_refused ? 0u : 1u);
                  sound_chip_rate = chip_rate;
              }),
              frames(30)},
             {keys(tap(kTab, 0x0F, 0)), until([] { return game_suspended && !emulation_running; }), act([] {
                  menu_state.options_page = kPageSound;
                  menu_state.slide_counter = 0;
              }),
              frames(2)},
             click(c.x, c.y),
             {act([&] {
                  EXPECT_EQ(dsound_ready, 1u);
                  EXPECT_EQ(sound_enabled, 1u);
                  counter_before = game_counter();
              }),
              keys(tap(kTab, 0x0F, 0)), until([] { return emulation_running != 0; }), frames(60), act([&] {
                  EXPECT_EQ(emulation_running, 1u);
                  EXPECT_GT(game_counter(), counter_before + 50);  // the game runs on
                  EXPECT_EQ(soundcpu_game_ready, 0u);
                  EXPECT_EQ(stream_slots[0].device_buffer, nullptr);  // nothing plays
              }),
              keys(tap('7', 0x08, 0)), frames(2),
              act([] { EXPECT_EQ(files_in("SONIDOS"), 0u); }),  // nothing to record either
              keys(tap(kEscape, 0x01, 0)), until([] { return no_game_loaded != 0; })},
             start_game(),
             {frames(30), act([] {
                  EXPECT_EQ(soundcpu_game_ready, 1u);
                  EXPECT_NE(rom_set.m1, nullptr);
                  EXPECT_NE(stream_slots[0].device_buffer, nullptr);  // the next game sounds
              })}}));
    }
}

}  // namespace
