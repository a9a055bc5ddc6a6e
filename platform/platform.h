// The platform layer: the one boundary between the program and the host system.
//
// The program above this line is written against a small model of a full-screen desktop
// program: one window with a message queue polled between frames, a display of lockable
// surfaces with a palette for 8-bit modes, a sound device of looping buffers with a readable
// play cursor, joysticks read by id, a tick counter and a sleep. Two back ends implement it:
// SDL2 (the real program, platform/sdl_platform.h) and headless (tests and the headless
// runner, platform/headless_platform.h), installed with platform_install().
//
// Result codes follow the host API conventions the rest of the program was written for:
// display and sound calls return 0 for success and a negative 32-bit code for failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

using WindowHandle = uintptr_t;    // 0 = no window
using InstanceHandle = uintptr_t;  // the program's own module (resources); any non-zero value

// ---- result codes -----------------------------------------------------------------------
constexpr int32_t kResultOk = 0;
constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);  // generic failure
constexpr int32_t kResultOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kDisplayNoDevice = static_cast<int32_t>(0x88760078u);  // no display available
constexpr int32_t kDisplayUnsupportedMode = static_cast<int32_t>(0x8876024Eu);
constexpr int32_t kDisplaySurfaceLost = static_cast<int32_t>(0x887601C2u);   // restore, then retry
constexpr int32_t kDisplayStillDrawing = static_cast<int32_t>(0x8876021Cu);  // busy: retry later
constexpr int32_t kSoundNoDriver = static_cast<int32_t>(0x88780078u);

// ---- window messages (numbers and parameter layout as the window procedure expects) -----
constexpr uint32_t kMsgCreate = 0x0001;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgActivateApp = 0x001C;  // wparam 1 gained focus, 0 lost it
constexpr uint32_t kMsgSetCursor = 0x0020;
constexpr uint32_t kMsgKeyDown = 0x0100;     // wparam virtual key; lparam bits 16-24 scan code
constexpr uint32_t kMsgKeyUp = 0x0101;       //   (bit 24 extended), bit 30 previous state
constexpr uint32_t kMsgChar = 0x0102;        // wparam character
constexpr uint32_t kMsgSysKeyDown = 0x0104;  // keys pressed with Alt, and F10
constexpr uint32_t kMsgSysKeyUp = 0x0105;
constexpr uint32_t kMsgMouseMove = 0x0200;  // lparam x | y << 16 (menu space), wparam buttons
constexpr uint32_t kMsgLeftButtonDown = 0x0201;
constexpr uint32_t kMsgLeftButtonUp = 0x0202;
constexpr uint32_t kMsgUserClose = 0x0401;  // the user closed the window (or the host asked to quit)

struct PlatformMessage {
    WindowHandle window = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// lparam of a key message: scan code (with the extended bit at 8) in bits 16-24.
constexpr intptr_t key_lparam(uint32_t scan_code, bool repeat = false) {
    return static_cast<intptr_t>((uint64_t{scan_code & 0x1FF} << 16) | 1u | (repeat ? (1u << 30) : 0u));
}

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

// ---- display ----------------------------------------------------------------------------
struct PixelFormat {
    uint32_t bits = 16;
    uint32_t red_mask = 0xF800;
    uint32_t green_mask = 0x07E0;
    uint32_t blue_mask = 0x001F;
};

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};

class DisplayPalette {
   public:
    virtual ~DisplayPalette() = default;
    virtual int32_t set_entries(uint32_t first, uint32_t count, const PaletteEntry* entries) = 0;
};

// Surface memory of both back ends: the first pixel is 32-byte aligned (the 8-bit vectorised
// blitters rely on it) and every line starts a multiple of 16 bytes after the previous one.
constexpr size_t kSurfaceAlignment = 32;
template <typename T>
struct SurfaceAllocator {
    using value_type = T;
    SurfaceAllocator() = default;
    template <typename U>
    SurfaceAllocator(const SurfaceAllocator<U>&) {}
    T* allocate(size_t n) {
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{kSurfaceAlignment}));
    }
    void deallocate(T* p, size_t) { ::operator delete (p, std::align_val_t{kSurfaceAlignment}); }
    template <typename U>
    bool operator==(const SurfaceAllocator<U>&) const {
        return true;
    }
};
using SurfacePixels = std::vector<uint8_t, SurfaceAllocator<uint8_t>>;

class DisplaySurface {
   public:
    virtual ~DisplaySurface() = default;
    // Whole-surface lock; never waits. On success *pixels and *pitch describe the memory.
    virtual int32_t lock(void** pixels, int32_t* pitch) = 0;
    virtual int32_t unlock() = 0;
    virtual int32_t restore() = 0;
    virtual int32_t describe(int32_t* width, int32_t* height, int32_t* pitch) = 0;
    virtual int32_t pixel_format(PixelFormat* format) = 0;
    virtual int32_t fill(uint32_t colour) = 0;
    // Primary surfaces only.
    virtual int32_t back_buffer(DisplaySurface** back) = 0;  // the chain's back buffer (not owned)
    virtual int32_t flip(bool wait_vsync) = 0;
    virtual int32_t attach_palette(DisplayPalette* palette) = 0;
};

// ---- sound ------------------------------------------------------------------------------
struct AudioFormat {
    uint16_t format_tag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t samples_per_second = 22050;
    uint32_t bytes_per_second = 44100;
    uint16_t block_align = 2;
    uint16_t bits_per_sample = 16;
};

// Buffer capabilities (as the callers ask for them).
constexpr uint32_t kAudioBufferStatic = 0x2;
constexpr uint32_t kAudioBufferCtrlFrequency = 0x20;
constexpr uint32_t kAudioBufferCtrlPan = 0x40;
constexpr uint32_t kAudioBufferCtrlVolume = 0x80;

class AudioBuffer {
   public:
    virtual ~AudioBuffer() = default;  // deleting a buffer stops and releases it
    // Locks bytes at offset of the ring: the second part is the wrap to the ring's start.
    virtual int32_t lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                         uint32_t* bytes2) = 0;
    virtual int32_t unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
    virtual int32_t play(bool looping) = 0;
    virtual int32_t stop() = 0;
    virtual int32_t position(uint32_t* play_cursor, uint32_t* write_cursor) = 0;
    virtual int32_t set_volume(int32_t hundredths_of_db) = 0;  // -10000..0
    virtual int32_t set_pan(int32_t pan) = 0;                  // -10000 left .. 10000 right
    virtual int32_t set_frequency(uint32_t samples_per_second) = 0;
    virtual uint32_t size() const = 0;
};

class AudioDevice {
   public:
    virtual ~AudioDevice() = default;  // deleting the device closes it; buffers must be gone first
    virtual int32_t set_format(const AudioFormat& format) = 0;  // a request; the device may differ
    virtual int32_t get_format(AudioFormat* format) = 0;        // what the device took
    virtual int32_t create_buffer(const AudioFormat& format, uint32_t bytes, uint32_t flags,
                                  AudioBuffer** out) = 0;
};

// ---- joysticks --------------------------------------------------------------------------
struct JoystickReading {
    uint32_t x = 32768, y = 32768, z = 32768, r = 32768, u = 32768, v = 32768;  // 0..65535
    uint32_t buttons = 0;                                                       // bit n = button n+1
    uint32_t pov = 0xFFFF;
};
constexpr uint32_t kJoystickOk = 0;
constexpr uint32_t kJoystickUnplugged = 167;
constexpr uint32_t kJoystickBadId = 2;

// ---- the back end -------------------------------------------------------------------------
class PlatformBackend {
   public:
    virtual ~PlatformBackend() = default;

    // Window. Only one window exists; its size is the screen's.
    virtual bool window_open(const char* title, int width, int height) = 0;
    virtual void window_close() = 0;
    virtual void screen_size(int* width, int* height) = 0;
    virtual void cursor_visible(bool visible) = 0;
    // The window's icon: width x height pixels of 0xAARRGGBB, top row first.
    virtual void window_icon(int width, int height, const uint32_t* argb) = 0;
    // Appends the host's pending input, translated into window messages.
    virtual void pump_events(std::vector<PlatformMessage>& out) = 0;
    // Blocks up to timeout_ms for input (the queue is empty).
    virtual void wait_events(uint32_t timeout_ms) = 0;
    virtual void message_box(const char* text, const char* caption) = 0;

    // Clock.
    virtual bool counter_frequency(uint64_t* counts_per_second) = 0;  // false: no counter
    virtual uint64_t counter_now() = 0;
    virtual uint32_t milliseconds_now() = 0;
    virtual uint32_t timer_begin_period(uint32_t ms) = 0;  // 0 ok, 97 refused
    virtual void timer_end_period(uint32_t ms) = 0;
    // Returns once `microseconds` have passed on the counter: the thread sleeps, and at most a
    // short final stretch (about 0.2 ms) is spent polling the counter so the wake-up is on time.
    virtual void sleep_us(uint32_t microseconds) = 0;

    // Joysticks: ids 0..joystick_ids()-1, each read answers kJoystickOk or an error.
    virtual uint32_t joystick_ids() = 0;
    virtual uint32_t joystick_read(uint32_t id, JoystickReading* reading) = 0;

    // Display.
    virtual int32_t display_open(WindowHandle window) = 0;
    virtual void display_close() = 0;
    virtual int32_t display_set_mode(int width, int height, int bpp, int refresh) = 0;
    virtual int32_t display_create_primary(int buffers, DisplaySurface** out) = 0;
    virtual int32_t display_create_offscreen(int width, int height, DisplaySurface** out) = 0;
    virtual int32_t display_create_palette(const PaletteEntry* entries256, DisplayPalette** out) = 0;

    // Sound. device null = the default device.
    virtual int32_t audio_open(const char* device, AudioDevice** out) = 0;
};

// Every back end implements the whole interface; this declares its overrides.
#define KOLVANTA_PLATFORM_BACKEND_OVERRIDES                                                        \
    bool window_open(const char* title, int width, int height) override;                           \
    void window_close() override;                                                                  \
    void screen_size(int* width, int* height) override;                                            \
    void cursor_visible(bool visible) override;                                                    \
    void window_icon(int width, int height, const uint32_t* argb) override;                        \
    void pump_events(std::vector<PlatformMessage>& out) override;                                  \
    void wait_events(uint32_t timeout_ms) override;                                                \
    void message_box(const char* text, const char* caption) override;                              \
    bool counter_frequency(uint64_t* counts_per_second) override;                                  \
    uint64_t counter_now() override;                                                               \
    uint32_t milliseconds_now() override;                                                          \
    uint32_t timer_begin_period(uint32_t ms) override;                                             \
    void timer_end_period(uint32_t ms) override;                                                   \
    void sleep_us(uint32_t microseconds) override;                                                 \
    uint32_t joystick_ids() override;                                                              \
    uint32_t joystick_read(uint32_t id, JoystickReading* reading) override;                        \
    int32_t display_open(WindowHandle window) override;                                            \
    void display_close() override;                                                                 \
    int32_t display_set_mode(int width, int height, int bpp, int refresh) override;                \
    int32_t display_create_primary(int buffers, DisplaySurface** out) override;                    \
    int32_t display_create_offscreen(int width, int height, DisplaySurface** out) override;        \
    int32_t display_create_palette(const PaletteEntry* entries256, DisplayPalette** out) override; \
    int32_t audio_open(const char* device, AudioDevice** out) override;

// For back ends: sets every pixel of a surface's memory to `colour` (an 8-bit palette index
// or a 16-bit pixel value, by `bpp`).
void surface_fill_pixels(uint8_t* pixels, int width, int height, int pitch, int bpp, uint32_t colour);

// For back ends: true for a PCM format whose buffers they can play: one or two channels of 8- or
// 16-bit samples, frames of channels x bits / 8 bytes, 100 to 200,000 samples per second (the
// range the host sound interface takes). A buffer of any other format is refused.
bool audio_format_playable(const AudioFormat& format);

// Installs the back end every call below goes to (not owned). With none installed, a
// process-wide headless back end serves, so libraries can be tested without set-up.
void platform_install(PlatformBackend* backend);
PlatformBackend& platform();

// ---- window and message queue (shared by both back ends) --------------------------------
WindowHandle window_create(const char* title, WindowProcedure procedure);  // 0 on failure
void window_destroy(WindowHandle window);
void window_show(WindowHandle window);
int screen_metric_width();
int screen_metric_height();
void cursor_show(bool visible);
void window_set_icon(int width, int height, const uint32_t* argb);
void message_post(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void message_post_quit(int exit_code);
bool message_peek();                         // pumps the host, true when a message waits
bool message_get(PlatformMessage* message);  // false for the quit message (stored in *message)
intptr_t message_dispatch(const PlatformMessage& message);
intptr_t window_default_procedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void message_queue_reset();  // empties the queue and forgets the window (tests)
int message_box_show(WindowHandle owner, const char* text, const char* caption);
// One line "kolvanta: <text>" on standard error, for whoever started the program: what it could
// not find or open when it has to end (a message box may never be seen), or a set it leaves out.
void report_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- processor identification --------------------------------------------------------------
// CPUID leaf query: false when the instruction is not available. Tests replace cpuid_query.
using CpuidFunction = bool (*)(uint32_t leaf, uint32_t registers[4]);  // eax, ebx, ecx, edx
extern CpuidFunction cpuid_query;
bool cpuid_host(uint32_t leaf, uint32_t registers[4]);
