// The headless back end: no window, no device, everything in memory and scriptable.
// Tests, benchmarks and the headless runner install one with platform_install().
//
// - Display: in-memory surfaces; mode sets, locks, flips, fills and restores can be told to
//   answer scripted codes first (a queue per operation, consumed one answer per call).
// - Sound: a device that opens as scripted (every open counted) and takes the requested format
//   unless told otherwise; buffers whose play cursor moves only through advance_audio(), which
//   also captures what was "played".
// - Joysticks: a list of scripted sticks. Clock: a fake counter; sleeping advances it, by
//   exactly the time asked for, so paced runs are repeatable.
// - Message boxes go to stderr and to message_boxes.
#pragma once

#include "platform/platform.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HeadlessSurface;
class HeadlessPalette;
class HeadlessAudioBuffer;

class HeadlessPlatform : public PlatformBackend {
   public:
    HeadlessPlatform();
    ~HeadlessPlatform() override;

    // ---- scripting and inspection (public on purpose) ----
    int screen_width = 640, screen_height = 480;
    bool window_is_open = false;
    bool window_open_fails = false;
    bool cursor_is_visible = true;
    int icon_width = 0, icon_height = 0;
    std::vector<uint32_t> icon;
    std::deque<PlatformMessage> scripted_messages;  // handed to the queue one pump at a time
    uint32_t script_gap_pumps = 0;                  // empty pumps before each scripted message
    uint32_t pumps_since_delivery = 0;
    uint32_t pump_count = 0;
    // Called at every pump after the scripted messages: may append messages or look at the run.
    std::function<void(std::vector<PlatformMessage>& out)> on_pump;
    struct Box {
        std::string text, caption;
    };
    std::vector<Box> message_boxes;
    bool quiet = false;  // true: message boxes are not echoed to stderr

    bool has_counter = true;
    uint64_t frequency = 10000000;  // counts per second
    uint64_t counter = 0;
    // Every counter read moves the clock on by this many counts, so code that spins on the
    // clock finishes; 0 freezes it between explicit advances.
    uint64_t counter_step_per_read = 1000;
    uint32_t milliseconds = 0;
    uint64_t microseconds_rest = 0;  // fractions of a millisecond not yet on `milliseconds`
    uint32_t begin_period_answer = 0;
    int begin_period_calls = 0, end_period_calls = 0;
    void advance_ms(uint64_t ms);  // moves both clocks
    void advance_us(uint64_t us);
    uint64_t slept_us = 0;  // time spent in sleep_us
    uint32_t sleep_calls = 0;

    std::vector<std::optional<JoystickReading>> joysticks;  // nullopt = id answers unplugged
    uint32_t joystick_id_count = 16;

    int32_t display_open_answer = kResultOk;
    bool display_is_open = false;
    std::deque<int32_t> set_mode_answers;  // refresh-60 and default attempts each consume one
    std::deque<int32_t> create_primary_answers;
    std::deque<int32_t> lock_answers;
    std::deque<int32_t> restore_answers;
    std::deque<int32_t> flip_answers;
    std::deque<int32_t> fill_answers;
    bool use_rgb555 = false;
    int mode_width = 0, mode_height = 0, mode_bpp = 0, mode_refresh = -1;
    int set_mode_calls = 0, lock_calls = 0, restore_calls = 0, flip_calls = 0, fill_calls = 0;
    int live_surfaces = 0;
    HeadlessSurface* primary = nullptr;  // the current primary (owned by the display object)
    // The picture shown on the last flip or primary unlock, as 0xRRGGBB pixels (8-bit modes
    // through the palette as it was at that moment).
    std::vector<uint32_t> presented;
    int presented_count = 0;

    int32_t audio_open_answer = kResultOk;
    std::deque<int32_t> audio_open_answers;  // consumed one per open before audio_open_answer applies
    int audio_open_calls = 0;
    std::optional<AudioFormat> audio_take_format;  // the device takes this instead of the request
    std::optional<AudioFormat> audio_requested;
    int32_t create_buffer_answer = kResultOk;
    bool audio_device_open = false;
    std::vector<HeadlessAudioBuffer*> audio_buffers;  // live buffers, in creation order
    // Moves every playing buffer's cursor by `bytes`, appending what passed to its capture.
    void advance_audio(uint32_t bytes);

    // ---- PlatformBackend ----
    KOLVANTA_PLATFORM_BACKEND_OVERRIDES

    // Answer for the next call of an operation: the scripted one or success.
    static int32_t next_answer(std::deque<int32_t>& answers);
    PixelFormat current_format() const;
    void capture_presented(HeadlessSurface* surface);
};

class HeadlessSurface : public DisplaySurface {
   public:
    HeadlessSurface(HeadlessPlatform* owner, int width, int height, int bpp, bool is_primary);
    ~HeadlessSurface() override;
    int32_t lock(void** pixels, int32_t* pitch) override;
    int32_t unlock() override;
    int32_t restore() override;
    int32_t describe(int32_t* width, int32_t* height, int32_t* pitch) override;
    int32_t pixel_format(PixelFormat* format) override;
    int32_t fill(uint32_t colour) override;
    int32_t back_buffer(DisplaySurface** back) override;
    int32_t flip(bool wait_vsync) override;
    int32_t attach_palette(DisplayPalette* palette) override;

    HeadlessPlatform* owner;
    int width, height, bpp, pitch;
    bool is_primary;
    bool locked = false;
    SurfacePixels pixels;
    std::unique_ptr<HeadlessSurface> back;  // flipping chain
    HeadlessPalette* palette = nullptr;
};

class HeadlessPalette : public DisplayPalette {
   public:
    explicit HeadlessPalette(const PaletteEntry* entries256);
    int32_t set_entries(uint32_t first, uint32_t count, const PaletteEntry* entries) override;
    PaletteEntry entries[256];
};

class HeadlessAudioBuffer : public AudioBuffer {
   public:
    HeadlessAudioBuffer(HeadlessPlatform* owner, const AudioFormat& format, uint32_t bytes, uint32_t flags);
    ~HeadlessAudioBuffer() override;
    int32_t lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                 uint32_t* bytes2) override;
    int32_t unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override;
    int32_t play(bool looping) override;
    int32_t stop() override;
    int32_t position(uint32_t* play_cursor, uint32_t* write_cursor) override;
    int32_t set_volume(int32_t hundredths_of_db) override;
    int32_t set_pan(int32_t pan) override;
    int32_t set_frequency(uint32_t samples_per_second) override;
    uint32_t size() const override;

    HeadlessPlatform* owner;
    AudioFormat format;
    uint32_t flags;
    std::vector<uint8_t> data;
    uint32_t play_cursor = 0;
    bool playing = false, looping = false;
    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    int32_t lock_answer = kResultOk;  // scripted answer of the next locks
    std::vector<uint8_t> played;      // what advance_audio() moved the cursor over
};
