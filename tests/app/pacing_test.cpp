// The whole program on the headless back end, from start-up through the menu into the test
// cartridge: in every state that waits (the idle menu, the running game, the pause, the open
// slot menu) it presents at most one frame per frame period of the fake clock and spends the
// time between frames asleep. Time moves by 1 µs per clock read and otherwise only by sleeping,
// so a loop that spun on the clock would show as hardly any sleep and many more presents.
#include "shell_fixture.h"

#include "frontend/game_list.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kCountsPerMicrosecond = 10;  // the headless counter runs at 10 MHz
constexpr uint8_t kPause = 0x13, kF11 = 0x7A, kEscape = 0x1B;

struct Measured {
    std::string state;
    int presents = 0;
    uint64_t elapsed_us = 0, slept_us = 0;
    uint32_t sleeps = 0;
};

class PacingTest : public ShellFixture {
   protected:
    void SetUp() override {
        ShellFixture::SetUp();
        namespace fs = std::filesystem;
        fs::create_directory("ROMS");
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "neogeo.zip", "neogeo.zip");
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / "kvtest.zip", "ROMS/kvtest.zip");
        app_bios_loader = app_load_bios;
        backend.counter_step_per_read = kCountsPerMicrosecond;
    }
    uint64_t now_us() const { return backend.counter / kCountsPerMicrosecond; }
    // A key goes down; the program clears its byte when it acts on it (Pause stays set until then
    // even after a key-up, the others would not).
    static void press(std::vector<PlatformMessage>& out, uint8_t key, uint32_t scan) {
        out.push_back({0, kMsgKeyDown, key, key_lparam(scan)});
    }
    static int game_index(const char* zip) {
        for (int i = 0; i < kGameListBuiltin + kGameListExtraSlots; ++i)
            if (game_list[i].found && std::strcmp(game_list[i].zip_name, zip) == 0) return i;
        return -1;
    }
};

TEST_F(PacingTest, EveryWaitingStatePresentsAtMostSixtyFramesASecondAndSleepsBetween) {
    // Each step: what to do on entering it and the state it waits for; a second of that state is
    // measured once it has settled.
    struct Step {
        const char* state;
        void (*enter)(std::vector<PlatformMessage>& out);
        bool (*reached)();
        uint64_t settle_us;  // time in the state before the measured second starts
    };
    static const Step steps[] = {
        {"idle menu", [](std::vector<PlatformMessage>&) {},
         [] { return menu_state.intro_done && !menu_state.menu_action; }, 500000},
        {"running game",
         [](std::vector<PlatformMessage>&) {
             menu_state.selected_game = game_index("kvtest.zip");
             menu_state.load_stage = 6;
             menu_state.menu_action = 2;
         },
         [] { return emulation_running != 0; }, 500000},
        {"paused game", [](std::vector<PlatformMessage>& out) { press(out, kPause, 0x45); },
         [] { return emulation_paused != 0; }, 100000},
        {"slot menu",
         [](std::vector<PlatformMessage>& out) {
             press(out, kPause, 0x45);
             press(out, kF11, 0x58);
         },
         [] { return save_menu_open != 0 && emulation_paused == 0; }, 100000},
    };
    std::vector<Measured> measured;
    size_t step = 0;
    bool entered = false, measuring = false;
    uint64_t since_us = 0;
    int pumps = 0;
    Measured current;
    uint64_t started_sleep_us = 0;
    uint32_t started_sleeps = 0;
    int started_presents = 0;
    backend.on_pump = [&](std::vector<PlatformMessage>& out) {
        if (step == std::size(steps)) return;
        if (now_us() > 120'000'000) {  // two minutes of fake time: something never came
            ADD_FAILURE() << "stuck before " << steps[step].state;
            step = std::size(steps);
            out.push_back({0, kMsgUserClose, 0, 0});
            return;
        }
        const Step& s = steps[step];
        if (!entered) {
            s.enter(out);
            entered = true;
            since_us = 0;
            return;
        }
        if (!measuring) {
            if (!s.reached()) return;
            if (since_us == 0) since_us = now_us();
            if (now_us() - since_us < s.settle_us && ++pumps < 60) return;
            pumps = 0;
            measuring = true;
            since_us = now_us();
            started_presents = backend.presented_count;
            started_sleep_us = backend.slept_us;
            started_sleeps = backend.sleep_calls;
            return;
        }
        // A second of fake time, or a loop that has plainly stopped waiting (the measurement ends
        // early then, and the figures below show it).
        if (now_us() - since_us < 1'000'000 && ++pumps < 400) return;
        pumps = 0;
        current.state = s.state;
        current.elapsed_us = now_us() - since_us;
        current.presents = backend.presented_count - started_presents;
        current.slept_us = backend.slept_us - started_sleep_us;
        current.sleeps = backend.sleep_calls - started_sleeps;
        measured.push_back(current);
        measuring = entered = false;
        if (++step == std::size(steps)) {
            press(out, kEscape, 0x01);  // the slot menu closes
            out.push_back({0, kMsgUserClose, 0, 0});
        }
    };
    app_static_init();
    EXPECT_EQ(win_main(1, 0, "", 1), 0);
    ASSERT_EQ(measured.size(), std::size(steps));
    for (const Measured& m : measured) {
        const double seconds = m.elapsed_us / 1e6;
        EXPECT_LE(m.presents, 61 * seconds) << m.state;
        EXPECT_GE(m.presents, 58 * seconds) << m.state;
        // Asleep for all but a sliver of each frame, with a sleep before every frame.
        EXPECT_GE(m.slept_us, m.elapsed_us * 95 / 100) << m.state;
        EXPECT_GE(m.sleeps, static_cast<uint32_t>(m.presents)) << m.state;
    }
}

}  // namespace
