/*
 * A scripted platform for running with no window, display or sound device: each call counts or
 * records what it was asked in public fields of HeadlessPlatform and answers from preset fields or
 * queued answers, so a caller can steer and inspect it. Time moves only when it is advanced, by
 * advance_us, wait_events, sleep_us and every counter read. Surfaces, palettes' users and audio
 * buffers keep a pointer to the platform that made them and update its lists and counts, so they
 * must be destroyed before it. A shown frame is turned into 0xRRGGBB words in `presented`; sound
 * bytes move only through advance_audio.
 */
#include "platform/headless_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// While one lives, the owner's audio_device_open is true; the destructor writes the owner, so the
// device must not outlive the platform.
class HeadlessAudioDevice : public AudioDevice {
   public:
    explicit HeadlessAudioDevice(HeadlessPlatform* owner) : owner_(owner) {
        owner_->audio_device_open = true;
    }
    ~HeadlessAudioDevice() override { owner_->audio_device_open = false; }
    int32_t set_format(const AudioFormat& format) override {
        owner_->audio_requested = format;
        return kResultOk;
    }
    int32_t get_format(AudioFormat* format) override {
        // The format told back: audio_take_format when set, else the last one asked for through
        // set_format, else a fixed default.
        if (owner_->audio_take_format) {
            *format = *owner_->audio_take_format;
        } else if (owner_->audio_requested) {
            *format = *owner_->audio_requested;
        } else {
            *format = AudioFormat{1, 2, 22050, 88200, 4, 16};
        }
        return kResultOk;
    }
    int32_t create_buffer(const AudioFormat& format, uint32_t bytes, uint32_t flags,
                          AudioBuffer** out) override {
        *out = nullptr;
        // A preset failure is returned before any check, with `out` left null.
        if (owner_->create_buffer_answer != kResultOk) return owner_->create_buffer_answer;
        // A size of 0 or above 64 << 20 bytes (64 MiB), or an unplayable format, fails; a new
        // buffer registers itself with the owner and belongs to the caller.
        if (bytes == 0 || bytes > (64u << 20) || !audio_format_playable(format)) return kResultFail;
        *out = new HeadlessAudioBuffer(owner_, format, bytes, flags);
        return kResultOk;
    }

   private:
    HeadlessPlatform* owner_;
};

// Scales a masked field to 0..255: green mask 0x07E0 gives shift 5 and max 63, so field 63 becomes
// 255 and field 32 becomes 32 * 255 / 63 = 129. A zero mask returns 0 before __builtin_ctz, whose
// result for 0 is undefined.
uint32_t expand_channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

}  // namespace

// ---- platform ----------------------------------------------------------------------------

HeadlessPlatform::HeadlessPlatform() = default;
HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::advance_ms(uint64_t ms) { advance_us(ms * 1000); }

void HeadlessPlatform::advance_us(uint64_t us) {
    // Counts are rounded down on each call, so unlike the millisecond clock this one drops
    // fractions: at frequency 1000, a 999 us step adds nothing.
    counter += frequency * us / 1000000;
    // The millisecond clock keeps the fractions, so many short steps add up as one long one.
    microseconds_rest += us;
    // Three 400 us steps leave the rest at 400, 800, then 1200, which adds 1 ms and keeps 200.
    milliseconds += static_cast<uint32_t>(microseconds_rest / 1000);
    microseconds_rest %= 1000;
}

// window_open_fails makes the open fail without touching window_is_open.
bool HeadlessPlatform::window_open(const char*, int, int) {
    if (window_open_fails) return false;
    window_is_open = true;
    return true;
}
void HeadlessPlatform::window_close() { window_is_open = false; }
void HeadlessPlatform::screen_size(int* width, int* height) {
    *width = screen_width;
    *height = screen_height;
}
void HeadlessPlatform::cursor_visible(bool visible) { cursor_is_visible = visible; }
void HeadlessPlatform::window_icon(int width, int height, const uint32_t* argb) {
    icon_width = width;
    icon_height = height;
    // `argb` must hold width * height words; they are copied.
    icon.assign(argb, argb + static_cast<size_t>(width) * height);
}

// Appends to `out` without clearing it. At most one scripted message is delivered per pump: with
// script_gap_pumps 2 and the count at 0, two pumps pass empty and the third delivers, resetting
// the count. on_pump runs on every pump after that.
void HeadlessPlatform::pump_events(std::vector<PlatformMessage>& out) {
    ++pump_count;
    if (!scripted_messages.empty()) {
        if (pumps_since_delivery < script_gap_pumps) {
            ++pumps_since_delivery;
        } else {
            pumps_since_delivery = 0;
            out.push_back(scripted_messages.front());
            scripted_messages.pop_front();
        }
    }
    if (on_pump) on_pump(out);
}
// Never blocks: both clocks move by the whole timeout, as if no event came.
void HeadlessPlatform::wait_events(uint32_t timeout_ms) { advance_ms(timeout_ms); }

void HeadlessPlatform::message_box(const char* text, const char* caption) {
    message_boxes.push_back({text, caption});
    // Every box is recorded; it is echoed to standard error unless quiet is set.
    if (!quiet) std::fprintf(stderr, "[%s] %s\n", caption, text);
}

bool HeadlessPlatform::counter_frequency(uint64_t* counts_per_second) {
    // Without a counter the output is left untouched.
    if (!has_counter) return false;
    *counts_per_second = frequency;
    return true;
}
uint64_t HeadlessPlatform::counter_now() {
    // Each read returns the current count and then moves it by counter_step_per_read, so a loop
    // that polls the counter sees it rise without advance_us.
    uint64_t now = counter;
    counter += counter_step_per_read;
    return now;
}
uint32_t HeadlessPlatform::milliseconds_now() { return milliseconds; }
uint32_t HeadlessPlatform::timer_begin_period(uint32_t) {
    ++begin_period_calls;
    return begin_period_answer;
}
void HeadlessPlatform::timer_end_period(uint32_t) { ++end_period_calls; }
// A sleep is recorded and moves both clocks by its length.
void HeadlessPlatform::sleep_us(uint32_t us) {
    ++sleep_calls;
    slept_us += us;
    advance_us(us);
}

uint32_t HeadlessPlatform::joystick_ids() { return joystick_id_count; }
uint32_t HeadlessPlatform::joystick_read(uint32_t id, JoystickReading* reading) {
    // Ids at or above joystick_id_count are bad; ids below it with no reading set (past the
    // vector's end or empty) read as unplugged.
    if (id >= joystick_id_count) return kJoystickBadId;
    if (id >= joysticks.size() || !joysticks[id]) return kJoystickUnplugged;
    *reading = *joysticks[id];
    return kJoystickOk;
}

// Queued answers are used one per call; an empty queue answers success, so only the calls a
// failure is queued for fail.
int32_t HeadlessPlatform::next_answer(std::deque<int32_t>& answers) {
    if (answers.empty()) return kResultOk;
    int32_t answer = answers.front();
    answers.pop_front();
    return answer;
}

int32_t HeadlessPlatform::display_open(WindowHandle) {
    if (display_open_answer != kResultOk) return display_open_answer;
    display_is_open = true;
    return kResultOk;
}
void HeadlessPlatform::display_close() { display_is_open = false; }

int32_t HeadlessPlatform::display_set_mode(int width, int height, int bpp, int refresh) {
    ++set_mode_calls;
    // set_mode_calls counts even calls on a closed display. A queued answer is used before the
    // mode checks, so a queued failure is returned even for a mode that would be refused.
    if (!display_is_open) return kDisplayNoDevice;
    int32_t answer = next_answer(set_mode_answers);
    if (answer != kResultOk) return answer;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return kDisplayUnsupportedMode;
    if (bpp != 8 && bpp != 15 && bpp != 16) return kDisplayUnsupportedMode;
    mode_width = width;
    mode_height = height;
    // A 15-bit request is kept as 16; use_rgb555 alone chooses between the 555 and 565 masks in
    // current_format.
    mode_bpp = bpp == 15 ? 16 : bpp;
    mode_refresh = refresh;
    return kResultOk;
}

PixelFormat HeadlessPlatform::current_format() const {
    // Eight bits are palette indices, so the masks are zero.
    if (mode_bpp == 8) return PixelFormat{8, 0, 0, 0};
    if (use_rgb555) return PixelFormat{16, 0x7C00, 0x03E0, 0x001F};
    return PixelFormat{16, 0xF800, 0x07E0, 0x001F};
}

int32_t HeadlessPlatform::display_create_primary(int buffers, DisplaySurface** out) {
    *out = nullptr;
    // mode_bpp 0 counts as no mode set. Any count above 1 gives a single back buffer; `primary`
    // names the latest primary and is cleared by its destructor.
    if (!display_is_open || mode_bpp == 0) return kDisplayNoDevice;
    int32_t answer = next_answer(create_primary_answers);
    if (answer != kResultOk) return answer;
    auto* surface = new HeadlessSurface(this, mode_width, mode_height, mode_bpp, true);
    if (buffers > 1)
        surface->back = std::make_unique<HeadlessSurface>(this, mode_width, mode_height, mode_bpp, false);
    primary = surface;
    *out = surface;
    return kResultOk;
}

int32_t HeadlessPlatform::display_create_offscreen(int width, int height, DisplaySurface** out) {
    *out = nullptr;
    // An offscreen surface is 8 bits under an 8-bit mode, otherwise 16, even when no mode has been
    // set.
    if (!display_is_open || width <= 0 || height <= 0 || width > 4096 || height > 4096) return kResultFail;
    *out = new HeadlessSurface(this, width, height, mode_bpp == 8 ? 8 : 16, false);
    return kResultOk;
}

int32_t HeadlessPlatform::display_create_palette(const PaletteEntry* entries256, DisplayPalette** out) {
    *out = nullptr;
    if (!display_is_open) return kDisplayNoDevice;
    *out = new HeadlessPalette(entries256);
    return kResultOk;
}

int32_t HeadlessPlatform::audio_open(const char*, AudioDevice** out) {
    *out = nullptr;
    ++audio_open_calls;
    // While the queue holds answers they are used first; once it is empty, audio_open_answer
    // answers every call.
    const int32_t answer = audio_open_answers.empty() ? audio_open_answer : next_answer(audio_open_answers);
    if (answer != kResultOk) return answer;
    *out = new HeadlessAudioDevice(this);
    return kResultOk;
}

// Each playing buffer gets `bytes` bytes copied from its play cursor into `played`, whatever its
// format. A buffer that does not loop stops at its end with the cursor at 0: size 4, cursor 3,
// three bytes asked plays only byte 3.
void HeadlessPlatform::advance_audio(uint32_t bytes) {
    for (auto* buffer : audio_buffers) {
        if (!buffer->playing) continue;
        uint32_t size = buffer->size();
        for (uint32_t k = 0; k < bytes; ++k) {
            buffer->played.push_back(buffer->data[buffer->play_cursor]);
            buffer->play_cursor += 1;
            if (buffer->play_cursor == size) {
                buffer->play_cursor = 0;
                if (!buffer->looping) {
                    buffer->playing = false;
                    break;
                }
            }
        }
    }
}

// Every pixel of `surface` becomes 0x00RRGGBB, rows read at its pitch. Eight-bit pixels go through
// the primary's palette (black without one); 16-bit ones through the current mode's masks, so
// 0xF800 under 565 becomes 0xFF0000.
void HeadlessPlatform::capture_presented(HeadlessSurface* surface) {
    presented.assign(static_cast<size_t>(surface->width) * surface->height, 0);
    PixelFormat format = current_format();
    for (int y = 0; y < surface->height; ++y) {
        const uint8_t* row = surface->pixels.data() + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->width; ++x) {
            uint32_t rgb = 0;
            if (surface->bpp == 8) {
                const PaletteEntry* entries =
                    primary && primary->palette ? primary->palette->entries : nullptr;
                if (entries) {
                    const PaletteEntry& e = entries[row[x]];
                    rgb = (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
                }
            } else {
                uint16_t pixel;
                // The copy reads two bytes at any alignment, in host byte order.
                std::memcpy(&pixel, row + 2 * x, 2);
                rgb = (expand_channel(pixel, format.red_mask) << 16) |
                      (expand_channel(pixel, format.green_mask) << 8) |
                      expand_channel(pixel, format.blue_mask);
            }
            presented[static_cast<size_t>(y) * surface->width + x] = rgb;
        }
    }
    ++presented_count;
}

// ---- surfaces ----------------------------------------------------------------------------

HeadlessSurface::HeadlessSurface(HeadlessPlatform* owner_, int width_, int height_, int bpp_,
                                 bool is_primary_)
    : owner(owner_),
      width(width_),
      height(height_),
      bpp(bpp_),
      pitch(((width_ * (bpp_ / 8)) + 15) & ~15),
      is_primary(is_primary_),
      pixels(static_cast<size_t>(pitch) * height_, 0) {
    // The pitch rounds a row's bytes up to a multiple of 16: width 10 at 16 bits is 20 bytes,
    // pitch 32. live_surfaces counts the surfaces not yet destroyed.
    ++owner->live_surfaces;
}

HeadlessSurface::~HeadlessSurface() {
    --owner->live_surfaces;
    // A primary's back buffer is owned through `back` and destroyed with it.
    if (owner->primary == this) owner->primary = nullptr;
}

int32_t HeadlessSurface::lock(void** out_pixels, int32_t* out_pitch) {
    ++owner->lock_calls;
    // A queued answer is used before a second lock is refused. Because flip swaps the pixel
    // vectors, a pointer taken by an earlier lock afterwards lies in the other surface's storage.
    int32_t answer = HeadlessPlatform::next_answer(owner->lock_answers);
    if (answer != kResultOk) return answer;
    if (locked) return kResultFail;
    locked = true;
    *out_pixels = pixels.data();
    *out_pitch = pitch;
    return kResultOk;
}

int32_t HeadlessSurface::unlock() {
    if (!locked) return kResultFail;
    locked = false;
    // Unlocking a primary with no back buffer shows it; with a back buffer only flip shows a
    // frame.
    if (is_primary && !back) owner->capture_presented(this);
    return kResultOk;
}

int32_t HeadlessSurface::restore() {
    ++owner->restore_calls;
    // Nothing is restored; the call is counted and answered from the queue.
    return HeadlessPlatform::next_answer(owner->restore_answers);
}

int32_t HeadlessSurface::describe(int32_t* out_width, int32_t* out_height, int32_t* out_pitch) {
    if (out_width) *out_width = width;
    if (out_height) *out_height = height;
    if (out_pitch) *out_pitch = pitch;
    return kResultOk;
}

int32_t HeadlessSurface::pixel_format(PixelFormat* format) {
    *format = owner->current_format();
    // Masks come from the platform's current mode, the bit count from this surface.
    format->bits = static_cast<uint32_t>(bpp);
    return kResultOk;
}

int32_t HeadlessSurface::fill(uint32_t colour) {
    ++owner->fill_calls;
    // The queued answer is taken before any pixel is written.
    int32_t answer = HeadlessPlatform::next_answer(owner->fill_answers);
    if (answer != kResultOk) return answer;
    surface_fill_pixels(pixels.data(), width, height, pitch, bpp, colour);
    return kResultOk;
}

int32_t HeadlessSurface::back_buffer(DisplaySurface** out) {
    *out = back.get();
    return back ? kResultOk : kResultFail;
}

// Counted before any check; the flag is not used. After the swap the back buffer holds the frame
// shown before.
int32_t HeadlessSurface::flip(bool) {
    ++owner->flip_calls;
    if (!back) return kResultFail;
    int32_t answer = HeadlessPlatform::next_answer(owner->flip_answers);
    if (answer != kResultOk) return answer;
    std::swap(pixels, back->pixels);
    owner->capture_presented(this);
    return kResultOk;
}

int32_t HeadlessSurface::attach_palette(DisplayPalette* new_palette) {
    // No ownership is taken, and the palette is assumed to be a HeadlessPalette; null detaches it,
    // and 8-bit frames then capture as black.
    palette = static_cast<HeadlessPalette*>(new_palette);
    return kResultOk;
}

HeadlessPalette::HeadlessPalette(const PaletteEntry* entries256) {
    // Exactly 256 entries are read from `entries256`.
    std::memcpy(entries, entries256, sizeof entries);
}

int32_t HeadlessPalette::set_entries(uint32_t first, uint32_t count, const PaletteEntry* new_entries) {
    // The test avoids overflow of first + count: first 200 takes up to 56 entries, 57 fails, and
    // first 256 with count 0 is allowed and writes nothing.
    if (first > 256 || count > 256 - first) return kResultFail;
    std::memcpy(entries + first, new_entries, count * sizeof(PaletteEntry));
    return kResultOk;
}

// ---- sound buffers -----------------------------------------------------------------------

HeadlessAudioBuffer::HeadlessAudioBuffer(HeadlessPlatform* owner_, const AudioFormat& format_, uint32_t bytes,
                                         uint32_t flags_)
    : owner(owner_), format(format_), flags(flags_), data(bytes, 0), frequency(format_.samples_per_second) {
    // Registration makes advance_audio play this buffer; the destructor takes it out of the list.
    owner->audio_buffers.push_back(this);
}

HeadlessAudioBuffer::~HeadlessAudioBuffer() {
    auto& list = owner->audio_buffers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int32_t HeadlessAudioBuffer::lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                                  void** part2, uint32_t* bytes2) {
    // The offset must lie inside the buffer and `bytes` be 1..size. A region past the end wraps:
    // size 100, offset 80, 30 bytes gives 20 bytes at 80 and 10 at 0.
    if (lock_answer != kResultOk) return lock_answer;
    uint32_t size = this->size();
    if (offset >= size || bytes == 0 || bytes > size) return kResultFail;
    uint32_t first = std::min(bytes, size - offset);
    *part1 = data.data() + offset;
    *bytes1 = first;
    if (part2) *part2 = first < bytes ? data.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return kResultOk;
}

// Writes went straight into `data`, so nothing is done here.
int32_t HeadlessAudioBuffer::unlock(void*, uint32_t, void*, uint32_t) { return kResultOk; }
int32_t HeadlessAudioBuffer::play(bool loop) {
    // Playing again keeps the cursor where it was; only `looping` changes.
    playing = true;
    looping = loop;
    return kResultOk;
}
int32_t HeadlessAudioBuffer::stop() {
    playing = false;
    return kResultOk;
}
int32_t HeadlessAudioBuffer::position(uint32_t* play, uint32_t* write) {
    if (play) *play = play_cursor;
    // The write cursor stands block_align bytes past the play cursor, wrapping: size 100, cursor
    // 98, align 4 gives 2.
    if (write) *write = (play_cursor + format.block_align) % size();
    return kResultOk;
}
int32_t HeadlessAudioBuffer::set_volume(int32_t hundredths) {
    // Volume and pan are clamped and kept; advance_audio uses neither.
    volume = std::clamp(hundredths, -10000, 0);
    return kResultOk;
}
int32_t HeadlessAudioBuffer::set_pan(int32_t value) {
    pan = std::clamp(value, -10000, 10000);
    return kResultOk;
}
int32_t HeadlessAudioBuffer::set_frequency(uint32_t samples_per_second) {
    // Kept without checks; advance_audio does not use it.
    frequency = samples_per_second;
    return kResultOk;
}
uint32_t HeadlessAudioBuffer::size() const { return static_cast<uint32_t>(data.size()); }
