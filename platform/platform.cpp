/*
 * Implements the shared window and message-queue model over whichever back end is installed, plus
 * small helpers for back ends. `platform()` returns the installed back end, or a process-wide
 * headless one when none is installed. `window_create` and `window_destroy` track the single
 * window in a function-local `MessageQueue`. `message_peek` and `message_get` refill its pending
 * deque from the back end's `pump_events`, and `message_get` delivers a posted quit only once that
 * deque is empty. `message_dispatch` passes a message to the stored procedure only when it is
 * addressed to the current window.
 */
#include "platform/platform.h"

#include "platform/headless_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

PlatformBackend* installed_backend = nullptr;

// A function-local static, so it is constructed on first use rather than at program start.
HeadlessPlatform& fallback_backend() {
    static HeadlessPlatform backend;
    return backend;
}

// One window, one queue: the program's model of the host's message queue.
struct MessageQueue {
    std::deque<PlatformMessage> pending;
    std::vector<PlatformMessage> scratch;
    WindowHandle window = 0;
    WindowProcedure procedure = nullptr;
    // Quit is a flag, not a queued message, so it can only come out after everything in `pending`.
    bool quit_posted = false;
    int quit_code = 0;
};

MessageQueue& queue() {
    static MessageQueue instance;
    return instance;
}

void pump_host() {
    MessageQueue& q = queue();
    q.scratch.clear();
    platform().pump_events(q.scratch);
    // Host input arrives without a window, so each message is stamped with the current one. With
    // no window open that is 0, and `message_dispatch` ignores it.
    for (auto& message : q.scratch) {
        message.window = q.window;
        q.pending.push_back(message);
    }
}

}  // namespace

void platform_install(PlatformBackend* backend) { installed_backend = backend; }

PlatformBackend& platform() { return installed_backend ? *installed_backend : fallback_backend(); }

WindowHandle window_create(const char* title, WindowProcedure procedure) {
    MessageQueue& q = queue();
    // A second window, or a missing procedure, fails with 0; the handle of the one window is
    // always 1.
    if (q.window != 0 || !procedure) return 0;
    int width = 0, height = 0;
    platform().screen_size(&width, &height);
    if (!platform().window_open(title, width, height)) return 0;
    q.window = 1;
    q.procedure = procedure;
    // Clears a quit left over from a previous window, so it is not delivered to this one.
    q.quit_posted = false;
    // `kMsgCreate` reaches the procedure directly, before `window_create` returns and before any
    // queued message.
    procedure(q.window, kMsgCreate, 0, 0);
    return q.window;
}

void window_destroy(WindowHandle window) {
    MessageQueue& q = queue();
    if (window == 0 || window != q.window) return;
    platform().window_close();
    q.window = 0;
    q.procedure = nullptr;
}

void window_show(WindowHandle) {}

int screen_metric_width() {
    int width = 0, height = 0;
    platform().screen_size(&width, &height);
    return width;
}

int screen_metric_height() {
    int width = 0, height = 0;
    platform().screen_size(&width, &height);
    return height;
}

void cursor_show(bool visible) { platform().cursor_visible(visible); }

void window_set_icon(int width, int height, const uint32_t* argb) {
    if (queue().window != 0 && width > 0 && height > 0 && argb) platform().window_icon(width, height, argb);
}

void message_post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    queue().pending.push_back(PlatformMessage{window, message, wparam, lparam});
}

void message_post_quit(int exit_code) {
    // The quit message is delivered after every message already posted.
    queue().quit_posted = true;
    queue().quit_code = exit_code;
}

bool message_peek() {
    MessageQueue& q = queue();
    if (q.pending.empty()) pump_host();
    return !q.pending.empty() || q.quit_posted;
}

bool message_get(PlatformMessage* message) {
    MessageQueue& q = queue();
    // Blocks until something arrives, alternating pumps with waits of up to 10 ms.
    while (q.pending.empty() && !q.quit_posted) {
        pump_host();
        if (q.pending.empty() && !q.quit_posted) platform().wait_events(10);
    }
    // Reached only when a quit was posted. The flag is cleared so the quit is delivered once, with
    // the exit code in `wparam`.
    if (q.pending.empty()) {
        q.quit_posted = false;
        *message = PlatformMessage{0, kMsgQuit, static_cast<uintptr_t>(q.quit_code), 0};
        return false;
    }
    *message = q.pending.front();
    q.pending.pop_front();
    // A `kMsgQuit` sent through `message_post` also returns false, but leaves `quit_posted`
    // unchanged.
    return message->message != kMsgQuit;
}

intptr_t message_dispatch(const PlatformMessage& message) {
    MessageQueue& q = queue();
    // Messages for window 0, or for a window already destroyed, return 0 without calling anything.
    if (!q.procedure || message.window == 0 || message.window != q.window) return 0;
    return q.procedure(message.window, message.message, message.wparam, message.lparam);
}

intptr_t window_default_procedure(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    // The only default behaviour the program relies on: a user close destroys the window.
    if (message == kMsgUserClose) message_post(window, kMsgClose, 0, 0);
    return 0;
}

void message_queue_reset() {
    MessageQueue& q = queue();
    q.pending.clear();
    q.window = 0;
    q.procedure = nullptr;
    q.quit_posted = false;
    q.quit_code = 0;
}

int message_box_show(WindowHandle, const char* text, const char* caption) {
    platform().message_box(text ? text : "", caption ? caption : "");
    // Answers 1 whatever the back end does with the box.
    return 1;
}

void report_line(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 characters is truncated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "kolvanta: %s\n", text);
    std::fflush(stderr);
}

bool cpuid_host(uint32_t leaf, uint32_t registers[4]) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // If the query fails, the registers keep their zero values and true is still returned. False
    // comes only for a non-zero leaf when the maximum basic leaf reads 0.
    if (!__get_cpuid_count(leaf, 0, &eax, &ebx, &ecx, &edx)) {
        // Leaves above the maximum: report zeros as the instruction does for unknown leaves.
        if (leaf != 0 && __get_cpuid_max(0, nullptr) == 0) return false;
    }
    registers[0] = eax;
    registers[1] = ebx;
    registers[2] = ecx;
    registers[3] = edx;
    return true;
#else
    (void)leaf;
    (void)registers;
    return false;
#endif
}

// Tests swap this pointer to script processor answers.
CpuidFunction cpuid_query = cpuid_host;

bool audio_format_playable(const AudioFormat& format) {
    const bool channels_ok = format.channels == 1 || format.channels == 2;
    const bool bits_ok = format.bits_per_sample == 8 || format.bits_per_sample == 16;
    // For example, stereo 16-bit needs a `block_align` of 2 * 16 / 8 = 4. `bytes_per_second` is
    // not checked.
    return format.format_tag == 1 && channels_ok && bits_ok &&
           format.block_align == format.channels * format.bits_per_sample / 8 &&
           format.samples_per_second >= 100 && format.samples_per_second <= 200000;
}

void surface_fill_pixels(uint8_t* pixels, int width, int height, int pitch, int bpp, uint32_t colour) {
    for (int y = 0; y < height; ++y) {
        // Rows advance by `pitch`, so bytes past `width` pixels in each row are left untouched.
        // The `size_t` cast keeps `y * pitch` from being computed in `int`.
        uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            // Any `bpp` other than 8 is written as 16-bit pixels, using only the low bits of
            // `colour`. For example, 0x12345 at 16 bpp stores 0x2345.
            if (bpp == 8) {
                row[x] = static_cast<uint8_t>(colour);
            } else {
                uint16_t pixel = static_cast<uint16_t>(colour);
                std::memcpy(row + 2 * x, &pixel, 2);
            }
        }
    }
}
