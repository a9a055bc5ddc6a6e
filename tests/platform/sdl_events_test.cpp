// The SDL back end's translation of host input into window messages, driven by events pushed
// into SDL's queue (dummy video driver: no display needed).
#include "platform/sdl_platform.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class SdlEventsTest : public ::testing::Test {
   protected:
    // The dummy drivers are chosen once, before any test constructs its SdlPlatform member.
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Moves everything waiting in SDL's queue into the back end's messages and returns them.
    std::vector<PlatformMessage> pump() {
        std::vector<PlatformMessage> out;
        backend.pump_events(out);
        return out;
    }
    // `mod` is the modifier state SDL reports with the key. With Alt in it, a key comes out as a
    // system-key message, and Alt alone gives nothing. `repeat` marks an auto-repeated press.
    static void push_key(SDL_Scancode code, bool down, uint16_t mod = 0, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = code;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    SdlPlatform backend;
};

// Left and right Shift share virtual key 0x10 but keep distinct scan codes. Right Ctrl and Up
// carry 0x100 on top of their scan codes (0x11D, 0x148), while left Ctrl has plain 0x1D.
TEST_F(SdlEventsTest, KeysBecomeVirtualKeysWithScanCodes) {
    // Escape, Backspace, Return and Tab also produce a kMsgChar carrying the same code, with
    // lparam 0. F10 comes out as a system key even without Alt.
    struct Case {
        SDL_Scancode code;
        bool down;
        uint16_t mod;
        bool repeat;
        std::vector<PlatformMessage> expect;  // window 0
    } cases[] = {
        {SDL_SCANCODE_A, true, 0, false, {{0, kMsgKeyDown, 'A', key_lparam(0x1E)}}},
        {SDL_SCANCODE_A, true, 0, true, {{0, kMsgKeyDown, 'A', key_lparam(0x1E, true)}}},
        {SDL_SCANCODE_A, false, 0, false, {{0, kMsgKeyUp, 'A', key_lparam(0x1E)}}},
        {SDL_SCANCODE_LSHIFT, true, 0, false, {{0, kMsgKeyDown, 0x10, key_lparam(0x2A)}}},
        {SDL_SCANCODE_RSHIFT, true, 0, false, {{0, kMsgKeyDown, 0x10, key_lparam(0x36)}}},
        {SDL_SCANCODE_LCTRL, false, 0, false, {{0, kMsgKeyUp, 0x11, key_lparam(0x1D)}}},
        {SDL_SCANCODE_RCTRL, true, 0, false, {{0, kMsgKeyDown, 0x11, key_lparam(0x11D)}}},
        {SDL_SCANCODE_PAUSE, true, 0, false, {{0, kMsgKeyDown, 0x13, key_lparam(0x45)}}},
        {SDL_SCANCODE_F12, true, 0, false, {{0, kMsgKeyDown, 0x7B, key_lparam(0x58)}}},
        {SDL_SCANCODE_0, true, 0, false, {{0, kMsgKeyDown, '0', key_lparam(0x0B)}}},
        {SDL_SCANCODE_ESCAPE,
         true,
         0,
         false,
         {{0, kMsgKeyDown, 0x1B, key_lparam(0x01)}, {0, kMsgChar, 0x1B, 0}}},
        {SDL_SCANCODE_BACKSPACE,
         true,
         0,
         false,
         {{0, kMsgKeyDown, 0x08, key_lparam(0x0E)}, {0, kMsgChar, 0x08, 0}}},
        {SDL_SCANCODE_RETURN,
         true,
         0,
         false,
         {{0, kMsgKeyDown, 0x0D, key_lparam(0x1C)}, {0, kMsgChar, 0x0D, 0}}},
        {SDL_SCANCODE_TAB,
         true,
         0,
         false,
         {{0, kMsgKeyDown, 0x09, key_lparam(0x0F)}, {0, kMsgChar, 0x09, 0}}},
        {SDL_SCANCODE_LALT, true, KMOD_LALT, false, {}},  // Alt itself never arrives
        {SDL_SCANCODE_X, true, KMOD_LALT, false, {{0, kMsgSysKeyDown, 'X', key_lparam(0x2D)}}},
        {SDL_SCANCODE_X, false, KMOD_LALT, false, {{0, kMsgSysKeyUp, 'X', key_lparam(0x2D)}}},
        {SDL_SCANCODE_F10, true, 0, false, {{0, kMsgSysKeyDown, 0x79, key_lparam(0x44)}}},
        {SDL_SCANCODE_UP, true, 0, false, {{0, kMsgKeyDown, 0x26, key_lparam(0x148)}}},
    };
    // One event is pushed and pumped at a time, so each batch of messages belongs to a single
    // case. The window field is not compared.
    for (const auto& c : cases) {
        push_key(c.code, c.down, c.mod, c.repeat);
        auto got = pump();
        // The size is asserted before indexing, so a short result cannot read past `expect`.
        ASSERT_EQ(got.size(), c.expect.size()) << SDL_GetScancodeName(c.code);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].message, c.expect[i].message) << SDL_GetScancodeName(c.code);
            EXPECT_EQ(got[i].wparam, c.expect[i].wparam) << SDL_GetScancodeName(c.code);
            EXPECT_EQ(got[i].lparam, c.expect[i].lparam) << SDL_GetScancodeName(c.code);
        }
    }
}

// UTF-8 text is split into characters. The e-acute comes out as 0xE9, and the euro sign produces
// no message.
TEST_F(SdlEventsTest, TextFocusAndQuit) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC", sizeof text.text.text);  // a, e-acute, euro sign
    SDL_PushEvent(&text);
    auto got = pump();
    ASSERT_EQ(got.size(), 2u);  // the euro sign has no single-byte form
    EXPECT_EQ(got[0].wparam, uintptr_t{'a'});
    EXPECT_EQ(got[1].wparam, 0xE9u);

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    // Losing focus becomes kMsgActivateApp with wparam 0, and SDL_QUIT becomes kMsgUserClose. Both
    // come out in the order they were pushed.
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    got = pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, kMsgActivateApp);
    EXPECT_EQ(got[0].wparam, 0u);
    EXPECT_EQ(got[1].message, kMsgUserClose);
}

// A motion event gives kMsgSetCursor, then kMsgMouseMove. The lparam packs x in the low 16 bits
// and y above, with x 700 clamped to 639: 639 | 123 << 16. A held left button puts 1 in wparam.
// The right-button press gives no message.
TEST_F(SdlEventsTest, MouseInTheMenuSpace) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 700;  // clamped to the 640x480 picture
    motion.motion.y = 123;
    motion.motion.state = SDL_BUTTON_LMASK;
    SDL_PushEvent(&motion);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 10;
    press.button.y = 20;
    SDL_PushEvent(&press);
    press.button.button = SDL_BUTTON_RIGHT;  // only the left button counts
    SDL_PushEvent(&press);
    auto got = pump();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, kMsgSetCursor);
    EXPECT_EQ(got[1].message, kMsgMouseMove);
    EXPECT_EQ(got[1].lparam, 639 | (123 << 16));
    EXPECT_EQ(got[1].wparam, 1u);
    EXPECT_EQ(got[2].message, kMsgLeftButtonDown);
    EXPECT_EQ(got[2].lparam, 10 | (20 << 16));
}

TEST_F(SdlEventsTest, SoundDeviceTakesTheFormatAndPlaysBuffers) {
    AudioDevice* device = nullptr;
    ASSERT_EQ(backend.audio_open(nullptr, &device), kResultOk);
    AudioFormat request{1, 2, 44100, 176400, 4, 16};
    // The format set on the device is what get_format reports back.
    ASSERT_EQ(device->set_format(request), kResultOk);
    AudioFormat taken{};
    ASSERT_EQ(device->get_format(&taken), kResultOk);
    EXPECT_EQ(taken.samples_per_second, 44100u);
    EXPECT_EQ(taken.channels, 2);
    EXPECT_EQ(taken.bits_per_sample, 16);
    AudioBuffer* buffer = nullptr;
    ASSERT_EQ(device->create_buffer(AudioFormat{1, 1, 22050, 22050, 1, 8}, 2205, 0, &buffer), kResultOk);
    EXPECT_EQ(buffer->size(), 2205u);
    void *p1, *p2;
    uint32_t n1, n2;
    // A 400-byte lock at 2000 in the 2205-byte buffer wraps: 205 bytes run to the end and 195
    // start from offset 0.
    ASSERT_EQ(buffer->lock(2000, 400, &p1, &n1, &p2, &n2), kResultOk);
    EXPECT_EQ(n1, 205u);
    EXPECT_EQ(n2, 195u);
    buffer->unlock(p1, n1, p2, n2);
    // An offset equal to the buffer size is refused.
    EXPECT_NE(buffer->lock(2205, 1, &p1, &n1, &p2, &n2), kResultOk);
    buffer->set_volume(-700);
    buffer->set_pan(10000);
    buffer->play(true);
    // The dummy driver consumes sound in real time: the play cursor moves on.
    uint32_t cursor = 0;
    // Polls every 5 ms, up to 200 times (about one second), until the play cursor leaves 0.
    for (int wait = 0; wait < 200 && cursor == 0; ++wait) {
        SDL_Delay(5);
        buffer->position(&cursor, nullptr);
    }
    EXPECT_GT(cursor, 0u);
    // The cursor stays below the buffer size because playback loops.
    EXPECT_LT(cursor, 2205u);
    delete buffer;
    delete device;
}

}  // namespace
