// The message queue shared by both back ends, and the headless devices tests rely on.
#include "platform/headless_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every message the `record` procedure receives, in arrival order. SetUp clears it, so each test
// sees only its own messages.
std::vector<uint32_t> seen;
// A window procedure that only logs the message number and returns 0. This lets a test check which
// messages reached the window, and in what order.
intptr_t record(WindowHandle, uint32_t message, uintptr_t, intptr_t) {
    seen.push_back(message);
    return 0;
}

// SetUp installs a fresh HeadlessPlatform and empties the shared queue. TearDown empties the queue
// before uninstalling the back end, so no message left by one test reaches the next.
class QueueTest : public ::testing::Test {
   protected:
    void SetUp() override {
        platform_install(&backend);
        message_queue_reset();
        seen.clear();
    }
    void TearDown() override {
        message_queue_reset();
        platform_install(nullptr);
    }
    HeadlessPlatform backend;
};

TEST_F(QueueTest, QuitComesAfterEverythingPostedAndCarriesTheCode) {
    WindowHandle window = window_create("t", record);
    ASSERT_NE(window, 0u);
    // window_create delivers kMsgCreate to the procedure before it returns, so it is already
    // logged here.
    EXPECT_EQ(seen, std::vector<uint32_t>{kMsgCreate});
    EXPECT_EQ(window_create("second", record), 0u);  // one window only
    message_post(window, kMsgClose, 0, 0);
    message_post_quit(7);
    message_post(window, kMsgDestroy, 0, 0);
    PlatformMessage message;
    std::vector<uint32_t> order;
    // message_get returns false when it takes the quit message. The loop stops there, leaving that
    // message in `message`. The quit comes out after kMsgDestroy even though it was posted before
    // it.
    while (message_peek()) {
        if (!message_get(&message)) break;
        order.push_back(message.message);
        message_dispatch(message);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{kMsgClose, kMsgDestroy}));
    EXPECT_EQ(message.message, kMsgQuit);
    EXPECT_EQ(message.wparam, 7u);
    EXPECT_FALSE(message_peek());
}

TEST_F(QueueTest, HostInputArrivesThroughThePump) {
    WindowHandle window = window_create("t", record);
    // A scripted message with window 0 comes out of the pump addressed to the open window.
    // key_lparam puts the scan code in bits 16 and up, which is what the check on the lparam reads
    // back.
    backend.scripted_messages.push_back({0, kMsgKeyDown, 0x41, key_lparam(0x1E)});
    ASSERT_TRUE(message_peek());
    PlatformMessage message;
    ASSERT_TRUE(message_get(&message));
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.wparam, 0x41u);
    EXPECT_EQ((message.lparam >> 16) & 0x1FF, 0x1E);
    EXPECT_FALSE(message_peek());
    window_destroy(window);
    EXPECT_FALSE(backend.window_is_open);
}

TEST_F(QueueTest, RefusedWindowGivesNoHandle) {
    // When the host refuses the window, window_create gives handle 0 and never calls the
    // procedure.
    backend.window_open_fails = true;
    EXPECT_EQ(window_create("t", record), 0u);
    EXPECT_TRUE(seen.empty());
}

TEST(HeadlessAudio, CursorMovesOnlyWhenToldAndCapturesWhatPlayed) {
    HeadlessPlatform backend;
    AudioDevice* device = nullptr;
    ASSERT_EQ(backend.audio_open(nullptr, &device), kResultOk);
    AudioFormat format{1, 1, 22050, 44100, 2, 16};
    AudioBuffer* buffer = nullptr;
    ASSERT_EQ(device->create_buffer(format, 8, 0, &buffer), kResultOk);
    void *p1, *p2;
    uint32_t n1, n2;
    // A lock that runs past the end wraps to the start.
    ASSERT_EQ(buffer->lock(6, 4, &p1, &n1, &p2, &n2), kResultOk);
    // On the 8-byte buffer, a lock at 6 for 4 bytes gives 2 bytes at offsets 6 and 7, then 2 bytes
    // from offset 0.
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 2u);
    static_cast<uint8_t*>(p1)[0] = 0xAA;
    static_cast<uint8_t*>(p2)[0] = 0xBB;
    buffer->unlock(p1, n1, p2, n2);
    uint32_t play = 99;
    buffer->position(&play, nullptr);
    EXPECT_EQ(play, 0u);
    backend.advance_audio(4);  // not playing: nothing moves
    buffer->position(&play, nullptr);
    EXPECT_EQ(play, 0u);
    buffer->play(true);
    // Playing 10 bytes from cursor 0 in an 8-byte looping buffer wraps once: 10 mod 8 = 2.
    backend.advance_audio(10);
    buffer->position(&play, nullptr);
    EXPECT_EQ(play, 2u);
    auto* headless = static_cast<HeadlessAudioBuffer*>(buffer);
    // `played` holds each byte consumed: offsets 0 to 7, then 0 and 1. So index 0 and index 8 are
    // offset 0 (0xBB), and index 6 is offset 6 (0xAA).
    ASSERT_EQ(headless->played.size(), 10u);
    EXPECT_EQ(headless->played[0], 0xBB);
    EXPECT_EQ(headless->played[6], 0xAA);
    EXPECT_EQ(headless->played[8], 0xBB);
    delete buffer;
    // Deleting a buffer takes it off the back end's list.
    EXPECT_TRUE(backend.audio_buffers.empty());
    delete device;
}

}  // namespace
