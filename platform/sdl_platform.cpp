/*
 * Runs the program's platform layer on SDL2: a fullscreen window, memory surfaces of 8- or 16-bit
 * pixels converted to ARGB and drawn through an SDL renderer, a float mixer feeding an SDL audio
 * device, keyboard and mouse events turned into window-procedure-style messages, a 10 MHz counter,
 * and joystick reads. SdlPlatform owns one State, and every surface, audio buffer and audio device
 * keeps a raw pointer into it, so it must outlive them all. Surfaces reach the screen through
 * State::present. Audio buffers register in State::buffers, which the audio callback walks under
 * the device lock. The order of calls is window_open, display_open, display_set_mode,
 * display_create_primary, and for sound audio_open, set_format, create_buffer.
 */
#include "platform/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- keys: SDL scancodes to virtual-key codes and the scan codes the window procedure reads ----

struct KeyCode {
    // A virtual_key of 0 means the scancode has no translation, and pump_events drops such keys.
    uint8_t virtual_key;
    uint16_t scan_code;  // bit 8: extended key
};

// Letters, digits 1 to 9, F1 to F10 and keypad 1 to 9 are contiguous in SDL's scancode order, so
// each maps by offset; everything else goes through the switch. For example, SDL_SCANCODE_C is
// index 2, which gives virtual key 'C' and kLetterScan[2]. An unknown scancode returns {0, 0}.
KeyCode translate_key(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        static constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                    0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                    0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        int index = code - SDL_SCANCODE_A;
        return {static_cast<uint8_t>('A' + index), kLetterScan[index]};
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        int index = code - SDL_SCANCODE_1;
        // SDL_SCANCODE_5 is index 4, which gives virtual key '5' and scan code 0x06. The digit 0
        // comes after 9 in SDL's order, so the switch handles it.
        return {static_cast<uint8_t>('1' + index), static_cast<uint16_t>(0x02 + index)};
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
        int index = code - SDL_SCANCODE_F1;
        // The offset runs from F1 at {0x70, 0x3B} up to F10 at {0x79, 0x44}; F11 and F12 are not
        // contiguous with these and sit in the switch.
        return {static_cast<uint8_t>(0x70 + index), static_cast<uint16_t>(0x3B + index)};
    }
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
        // Keypad digits carry scan code 0 here.
        return {static_cast<uint8_t>(0x61 + (code - SDL_SCANCODE_KP_1)), 0};
    }
    switch (code) {
        case SDL_SCANCODE_0: return {'0', 0x0B};
        case SDL_SCANCODE_KP_0: return {0x60, 0x52};
        case SDL_SCANCODE_F11: return {0x7A, 0x57};
        case SDL_SCANCODE_F12: return {0x7B, 0x58};
        case SDL_SCANCODE_ESCAPE: return {0x1B, 0x01};
        case SDL_SCANCODE_TAB: return {0x09, 0x0F};
        case SDL_SCANCODE_RETURN: return {0x0D, 0x1C};
        // Keypad Enter shares Return's virtual key but sets the extended bit, so the two can still
        // be told apart.
        case SDL_SCANCODE_KP_ENTER: return {0x0D, 0x11C};
        case SDL_SCANCODE_SPACE: return {0x20, 0x39};
        case SDL_SCANCODE_BACKSPACE: return {0x08, 0x0E};
        case SDL_SCANCODE_UP: return {0x26, 0x148};
        case SDL_SCANCODE_DOWN: return {0x28, 0x150};
        case SDL_SCANCODE_LEFT: return {0x25, 0x14B};
        case SDL_SCANCODE_RIGHT: return {0x27, 0x14D};
        case SDL_SCANCODE_LSHIFT: return {0x10, 0x2A};
        case SDL_SCANCODE_RSHIFT: return {0x10, 0x36};
        case SDL_SCANCODE_LCTRL: return {0x11, 0x1D};
        case SDL_SCANCODE_RCTRL: return {0x11, 0x11D};
        case SDL_SCANCODE_PAUSE: return {0x13, 0x45};
        case SDL_SCANCODE_CAPSLOCK: return {0x14, 0x3A};
        case SDL_SCANCODE_INSERT: return {0x2D, 0x152};
        case SDL_SCANCODE_DELETE: return {0x2E, 0x153};
        case SDL_SCANCODE_HOME: return {0x24, 0x147};
        case SDL_SCANCODE_END: return {0x23, 0x14F};
        case SDL_SCANCODE_PAGEUP: return {0x21, 0x149};
        case SDL_SCANCODE_PAGEDOWN: return {0x22, 0x151};
        case SDL_SCANCODE_MINUS: return {0xBD, 0x0C};
        case SDL_SCANCODE_EQUALS: return {0xBB, 0x0D};
        case SDL_SCANCODE_COMMA: return {0xBC, 0x33};
        case SDL_SCANCODE_PERIOD: return {0xBE, 0x34};
        case SDL_SCANCODE_SLASH: return {0xBF, 0x35};
        case SDL_SCANCODE_SEMICOLON: return {0xBA, 0x27};
        case SDL_SCANCODE_APOSTROPHE: return {0xDE, 0x28};
        case SDL_SCANCODE_LEFTBRACKET: return {0xDB, 0x1A};
        case SDL_SCANCODE_RIGHTBRACKET: return {0xDD, 0x1B};
        case SDL_SCANCODE_BACKSLASH: return {0xDC, 0x2B};
        case SDL_SCANCODE_GRAVE: return {0xC0, 0x29};
        case SDL_SCANCODE_KP_PLUS: return {0x6B, 0x4E};
        case SDL_SCANCODE_KP_MINUS: return {0x6D, 0x4A};
        case SDL_SCANCODE_KP_MULTIPLY: return {0x6A, 0x37};
        case SDL_SCANCODE_KP_DIVIDE: return {0x6F, 0x135};
        case SDL_SCANCODE_KP_PERIOD: return {0x6E, 0x53};
        default: return {0, 0};
    }
}

// Scales the colour field that mask selects to the range 0 to 255. For mask 0x07E0, shift is 5 and
// max is 63: a field of 63 gives 255, and 32 gives 32*255/63 = 129. A zero mask returns before
// __builtin_ctz, which is undefined for 0.
uint32_t expand(uint32_t value, uint32_t mask) {
    if (!mask) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

// True when the renderer is OpenGL and its driver rasterises on the processor.
bool opengl_draws_on_the_processor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // A failed query, or a renderer whose name does not start with "opengl", counts as not drawing
    // on the processor.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current once it is made.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    // glGetString is fetched through SDL at run time, so no OpenGL headers or library are linked;
    // a missing function or a null string both count as hardware.
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    if (!name) return false;
    const char* text = reinterpret_cast<const char*>(name);
    // A substring match against the renderer string picks out the listed software rasterisers.
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(text, software)) return true;
    return false;
}

void report_no_display(const char* reason) {
    report_line(
        "no display to open the window on (%s); start it from a desktop session, or set "
        "SDL_VIDEODRIVER=dummy to run it without a window",
        reason);
}

// SDL falls back to drivers that draw nowhere when no display is reachable. Running unseen
// until killed helps nobody: such a driver is used only when SDL_VIDEODRIVER asked for it
// (tests run the program that way).
bool video_driver_shows_window() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver, or any driver other than the two that draw nowhere, is taken as showing a
    // window.
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // A non-empty SDL_VIDEODRIVER means the driver was chosen on purpose, so the invisible one is
    // accepted.
    if (asked && *asked) return true;
    const std::string reason =
        std::string("SDL found only its \"") + driver + "\" video driver, which shows nothing";
    report_no_display(reason.c_str());
    return false;
}

}  // namespace

// ---- shared state ------------------------------------------------------------------------

class SdlSurface;
class SdlAudioBuffer;

// Shared by the platform, every surface and every audio buffer through raw pointers; surfaces and
// buffers dereference it in their destructors.
struct SdlPlatform::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The size of the current texture, so that present recreates it only when a surface of another
    // size arrives.
    int texture_width = 0, texture_height = 0;
    bool display_open = false;
    // Set by display_set_mode; mode_bpp stays 0 until a mode is set, and a request for 15 is
    // stored as 16.
    int mode_width = 0, mode_height = 0, mode_bpp = 0;
    // Cleared by the SdlSurface destructor when the primary goes away.
    SdlSurface* primary = nullptr;
    // ARGB scratch image of width*height pixels, reused by every present.
    std::vector<uint32_t> converted;
    std::vector<uint32_t> rgb565;  // 16-bit pixel to ARGB, built on first use
    // What the window shows: the surface bytes and 8-bit colours of the last present. A frame
    // that is the same again (a paused game, a slot menu, the idle menu) is not sent again
    // until the window system asks for a redraw.
    std::vector<uint8_t> shown_pixels;
    uint32_t shown_lookup[256] = {};
    bool window_needs_redraw = true;
    // Counts the presents that actually reached the renderer; skipped unchanged frames are not
    // counted.
    int pictures_sent = 0;
    // Indexed by SDL device index; a null entry is a device not opened yet.
    std::vector<SDL_Joystick*> joysticks;

    // 0 means no device is open; the lock and unlock calls on it run before a device exists as
    // well.
    SDL_AudioDeviceID audio = 0;
    // The format SDL granted; the callback and get_format read from it, not from the request.
    SDL_AudioSpec audio_spec{};
    // Every live SdlAudioBuffer, changed only under the device lock because the callback walks it.
    std::vector<SdlAudioBuffer*> buffers;

    void present(SdlSurface* surface);
};

// Holds a copy of the 256 entries it was made with. present reads them at each present, so an edit
// shows on the next present of the surface it is attached to.
class SdlPalette : public DisplayPalette {
   public:
    explicit SdlPalette(const PaletteEntry* entries256) { std::memcpy(entries, entries256, sizeof entries); }
    int32_t set_entries(uint32_t first, uint32_t count, const PaletteEntry* values) override {
        // Written as count > 256 - first so the sum cannot overflow. With first 250 and count 10,
        // 10 > 6 fails; first 256 with count 0 is accepted and copies nothing.
        if (first > 256 || count > 256 - first) return kResultFail;
        std::memcpy(entries + first, values, count * sizeof(PaletteEntry));
        return kResultOk;
    }
    PaletteEntry entries[256];
};

// Surface backed by process memory. A primary may own one back buffer, and flip or unlock of a
// single-buffered primary pushes its bytes to the window through State::present.
class SdlSurface : public DisplaySurface {
   public:
    SdlSurface(SdlPlatform::State* state_, int width_, int height_, int bpp_, bool primary_)
        : state(state_),
          width(width_),
          height(height_),
          bpp(bpp_),
          pitch(((width_ * (bpp_ / 8)) + 15) & ~15),
          is_primary(primary_),
          pixels(static_cast<size_t>(pitch) * height_, 0) {}
    ~SdlSurface() override {
        if (state->primary == this) state->primary = nullptr;
    }
    int32_t lock(void** out, int32_t* out_pitch) override {
        // Only one lock at a time; a second lock fails until unlock.
        if (locked) return kResultFail;
        locked = true;
        *out = pixels.data();
        *out_pitch = pitch;
        return kResultOk;
    }
    int32_t unlock() override {
        if (!locked) return kResultFail;
        locked = false;
        // A single-buffered primary is what the screen shows: present what was drawn.
        if (is_primary && !back) state->present(this);
        return kResultOk;
    }
    int32_t restore() override { return kResultOk; }
    int32_t describe(int32_t* w, int32_t* h, int32_t* p) override {
        if (w) *w = width;
        if (h) *h = height;
        if (p) *p = pitch;
        return kResultOk;
    }
    int32_t pixel_format(PixelFormat* format) override {
        // 8-bit surfaces report no masks; every other surface is stored as RGB565, which covers
        // the 15-bit mode as well.
        if (bpp == 8) *format = PixelFormat{8, 0, 0, 0};
        else *format = PixelFormat{16, 0xF800, 0x07E0, 0x001F};
        return kResultOk;
    }
    int32_t fill(uint32_t colour) override {
        surface_fill_pixels(pixels.data(), width, height, pitch, bpp, colour);
        return kResultOk;
    }
    int32_t back_buffer(DisplaySurface** out) override {
        *out = back.get();
        // A primary made with one buffer has no back, so this hands out null and fails.
        return back ? kResultOk : kResultFail;
    }
    int32_t flip(bool) override {
        if (!back) return kResultFail;
        // The new front is the old back and the other way round; then the new front is presented.
        // The flag is ignored.
        std::swap(pixels, back->pixels);
        state->present(this);
        return kResultOk;
    }
    int32_t attach_palette(DisplayPalette* new_palette) override {
        // The palette is not owned: the caller keeps it alive while it is attached, and it must be
        // an SdlPalette.
        palette = static_cast<SdlPalette*>(new_palette);
        return kResultOk;
    }

    SdlPlatform::State* state;
    int width, height, bpp, pitch;
    bool is_primary;
    bool locked = false;
    SurfacePixels pixels;
    std::unique_ptr<SdlSurface> back;
    SdlPalette* palette = nullptr;
};

// Presents a surface: it recreates the texture on a size change, builds the colour lookup, returns
// early if the bytes and palette match the last picture and no redraw is pending, and otherwise
// converts to ARGB and draws it scaled into the logical 640x480 area.
void SdlPlatform::State::present(SdlSurface* surface) {
    if (!renderer) return;
    if (!texture || texture_width != surface->width || texture_height != surface->height) {
        // A new texture holds nothing, so the next frame must be sent even if it matches the last
        // one.
        window_needs_redraw = true;
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    surface->width, surface->height);
        texture_width = surface->width;
        texture_height = surface->height;
        // With texture set to null, the next present tries to create it again.
        if (!texture) return;
    }
    // For 16-bit surfaces the lookup stays all zero, so the palette comparison below only matters
    // in 8-bit modes.
    uint32_t lookup[256] = {};
    if (surface->bpp == 8) {
        // 8-bit modes: the palette as it is at this present.
        const PaletteEntry* entries = surface->palette ? surface->palette->entries : nullptr;
        for (int i = 0; i < 256; ++i) {
            // With no palette attached, every index shows opaque black.
            lookup[i] = entries ? 0xFF000000u | (uint32_t{entries[i].red} << 16) |
                                      (uint32_t{entries[i].green} << 8) | entries[i].blue
                                : 0xFF000000u;
        }
    }
    // A difference in size, in bytes, in palette or a pending redraw forces a send.
    const bool unchanged =
        !window_needs_redraw && shown_pixels.size() == surface->pixels.size() &&
        std::memcmp(shown_pixels.data(), surface->pixels.data(), shown_pixels.size()) == 0 &&
        std::memcmp(shown_lookup, lookup, sizeof lookup) == 0;
    if (unchanged) return;
    // The picture is recorded before conversion, so the next identical frame is skipped.
    shown_pixels.assign(surface->pixels.begin(), surface->pixels.end());
    std::memcpy(shown_lookup, lookup, sizeof lookup);
    window_needs_redraw = false;
    converted.resize(static_cast<size_t>(surface->width) * surface->height);
    // Built once, with one entry for every 16-bit value, and then shared by all 16-bit surfaces.
    if (surface->bpp != 8 && rgb565.empty()) {
        rgb565.resize(65536);
        for (uint32_t pixel = 0; pixel < 65536; ++pixel)
            rgb565[pixel] = 0xFF000000u | (expand(pixel, 0xF800) << 16) | (expand(pixel, 0x07E0) << 8) |
                            expand(pixel, 0x001F);
    }
    for (int y = 0; y < surface->height; ++y) {
        // Source rows are pitch bytes apart and destination rows width pixels apart, so the row
        // padding is never converted.
        const uint8_t* row = surface->pixels.data() + static_cast<size_t>(y) * surface->pitch;
        uint32_t* dest = converted.data() + static_cast<size_t>(y) * surface->width;
        if (surface->bpp == 8) {
            for (int x = 0; x < surface->width; ++x) dest[x] = lookup[row[x]];
        } else {
            for (int x = 0; x < surface->width; ++x) {
                uint16_t pixel;
                // memcpy reads the pixel in host byte order without a typed access through a byte
                // pointer.
                std::memcpy(&pixel, row + 2 * x, 2);
                dest[x] = rgb565[pixel];
            }
        }
    }
    SDL_UpdateTexture(texture, nullptr, converted.data(), surface->width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // The clear paints black around the logical area, which is letterboxed to keep 4:3.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    ++pictures_sent;
}

// ---- sound -------------------------------------------------------------------------------

class SdlAudioBuffer : public AudioBuffer {
   public:
    // Fills the buffer with silence: 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
    // It then registers the buffer under the device lock, so the callback never sees a
    // half-updated list.
    SdlAudioBuffer(SdlPlatform::State* state_, const AudioFormat& format_, uint32_t bytes)
        : state(state_),
          format(format_),
          data(bytes, format_.bits_per_sample == 8 ? 0x80 : 0),
          frequency(format_.samples_per_second) {
        SDL_LockAudioDevice(state->audio);
        state->buffers.push_back(this);
        SDL_UnlockAudioDevice(state->audio);
    }
    // Removal happens under the lock, so the callback cannot mix a buffer that is being freed.
    ~SdlAudioBuffer() override {
        SDL_LockAudioDevice(state->audio);
        auto& list = state->buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        SDL_UnlockAudioDevice(state->audio);
    }
    // Hands out a ring region as at most two pieces. With total 1000, offset 900 and bytes 300,
    // part1 is 100 bytes at 900 and part2 is 200 bytes at 0. The device stays locked until unlock,
    // so the caller writes without the mixer reading.
    int32_t lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                 uint32_t* bytes2) override {
        uint32_t total = size();
        // These failures return before the device is locked.
        if (offset >= total || bytes == 0 || bytes > total) return kResultFail;
        // The mixer reads the ring under the device lock; hold it while the caller writes.
        SDL_LockAudioDevice(state->audio);
        uint32_t first = std::min(bytes, total - offset);
        *part1 = data.data() + offset;
        *bytes1 = first;
        if (part2) *part2 = first < bytes ? data.data() : nullptr;
        if (bytes2) *bytes2 = bytes - first;
        return kResultOk;
    }
    int32_t unlock(void*, uint32_t, void*, uint32_t) override {
        SDL_UnlockAudioDevice(state->audio);
        return kResultOk;
    }
    int32_t play(bool loop) override {
        SDL_LockAudioDevice(state->audio);
        playing = true;
        looping = loop;
        SDL_UnlockAudioDevice(state->audio);
        return kResultOk;
    }
    int32_t stop() override {
        SDL_LockAudioDevice(state->audio);
        playing = false;
        SDL_UnlockAudioDevice(state->audio);
        return kResultOk;
    }
    // Turns the fractional frame position into a byte cursor; the write cursor is one frame ahead.
    // With block_align 4 and position 249.7, play is 996 and, for size 1000, write wraps to 0.
    int32_t position(uint32_t* play, uint32_t* write) override {
        SDL_LockAudioDevice(state->audio);
        uint32_t frame = format.block_align ? format.block_align : 1;
        uint32_t cursor = static_cast<uint32_t>(position_frames) * frame;
        if (cursor >= size()) cursor = 0;
        SDL_UnlockAudioDevice(state->audio);
        if (play) *play = cursor;
        if (write) *write = (cursor + frame) % size();
        return kResultOk;
    }
    // Attenuation in hundredths of a decibel, so gain is 10^(h/2000): -600 gives about 0.501, and
    // -10000 or lower is silent.
    int32_t set_volume(int32_t hundredths) override {
        hundredths = std::clamp(hundredths, -10000, 0);
        float gain = hundredths <= -10000 ? 0.0f : std::pow(10.0f, hundredths / 2000.0f);
        SDL_LockAudioDevice(state->audio);
        volume_gain = gain;
        SDL_UnlockAudioDevice(state->audio);
        return kResultOk;
    }
    int32_t set_pan(int32_t value) override {
        value = std::clamp(value, -10000, 10000);
        // A positive pan attenuates the left channel and a negative pan the right: 2000 puts 0.1
        // on the left and keeps the right at 1.
        float attenuation = std::pow(10.0f, -std::abs(value) / 2000.0f);
        SDL_LockAudioDevice(state->audio);
        left_gain = value > 0 ? attenuation : 1.0f;
        right_gain = value < 0 ? attenuation : 1.0f;
        SDL_UnlockAudioDevice(state->audio);
        return kResultOk;
    }
    int32_t set_frequency(uint32_t hz) override {
        SDL_LockAudioDevice(state->audio);
        // 0 restores the buffer's own rate.
        frequency = hz ? hz : format.samples_per_second;
        SDL_UnlockAudioDevice(state->audio);
        return kResultOk;
    }
    uint32_t size() const override { return static_cast<uint32_t>(data.size()); }

    // Called by the mixer (device lock held): adds this buffer's output into mix.
    void mix(float* mix, int frames, int out_channels, int out_rate) {
        if (!playing || data.empty()) return;
        uint32_t frame_bytes = format.block_align ? format.block_align : 1;
        uint32_t total_frames = size() / frame_bytes;
        if (total_frames == 0) return;
        double step = static_cast<double>(frequency) / out_rate;
        for (int i = 0; i < frames; ++i) {
            uint32_t index = static_cast<uint32_t>(position_frames);
            const uint8_t* at = data.data() + static_cast<size_t>(index) * frame_bytes;
            float left, right;
            if (format.bits_per_sample == 16) {
                int16_t l, r;
                std::memcpy(&l, at, 2);
                r = l;
                if (format.channels == 2) std::memcpy(&r, at + 2, 2);
                left = l / 32768.0f;
                right = r / 32768.0f;
            } else {
                // Unsigned 8-bit samples are centred on 128, so 0 maps to -1 and 255 to about
                // 0.99.
                left = (at[0] - 128) / 128.0f;
                right = format.channels == 2 ? (at[1] - 128) / 128.0f : left;
            }
            left *= volume_gain * left_gain;
            right *= volume_gain * right_gain;
            if (out_channels == 2) {
                mix[2 * i] += left;
                mix[2 * i + 1] += right;
            } else {
                // Mono output averages the two sides after gain and pan.
                mix[i] += (left + right) * 0.5f;
            }
            position_frames += step;
            // The wrap keeps the fractional overshoot for a loop; a one-shot stops and rewinds so
            // the next play starts at the beginning.
            if (position_frames >= total_frames) {
                position_frames -= total_frames;
                if (!looping) {
                    playing = false;
                    position_frames = 0;
                    return;
                }
            }
        }
    }

    SdlPlatform::State* state;
    AudioFormat format;
    std::vector<uint8_t> data;
    uint32_t frequency;
    // The read position in source frames, including the fraction below one frame.
    double position_frames = 0;
    bool playing = false, looping = false;
    float volume_gain = 1.0f, left_gain = 1.0f, right_gain = 1.0f;
};

namespace {

// Runs on SDL's audio thread with the device lock held. It sums every registered buffer into a
// float frame, clamps it and writes it in the granted format. The thread_local vector keeps its
// capacity across callbacks.
void audio_callback(void* user, Uint8* stream, int length) {
    auto* state = static_cast<SdlPlatform::State*>(user);
    const SDL_AudioSpec& spec = state->audio_spec;
    int sample_bytes = SDL_AUDIO_BITSIZE(spec.format) / 8;
    int channels = spec.channels;
    // For example, 4096 bytes of 16-bit stereo is 4096 / 4 = 1024 frames.
    int frames = length / (sample_bytes * channels);
    static thread_local std::vector<float> mix;
    mix.assign(static_cast<size_t>(frames) * channels, 0.0f);
    for (auto* buffer : state->buffers) buffer->mix(mix.data(), frames, channels, spec.freq);
    for (size_t i = 0; i < mix.size(); ++i) {
        // Several buffers can sum past full scale; the clamp keeps the integer conversion from
        // wrapping.
        float value = std::clamp(mix[i], -1.0f, 1.0f);
        if (sample_bytes == 2) {
            auto sample = static_cast<int16_t>(std::lround(value * 32767.0f));
            std::memcpy(stream + 2 * i, &sample, 2);
        } else {
            // -1 becomes 1, 0 becomes 128 and 1 becomes 255.
            stream[i] = static_cast<uint8_t>(std::lround(value * 127.0f) + 128);
        }
    }
}

class SdlAudioDevice : public AudioDevice {
   public:
    explicit SdlAudioDevice(SdlPlatform::State* state_) : state(state_) {}
    ~SdlAudioDevice() override { close(); }
    // Also quits the audio subsystem, which balances the SDL_InitSubSystem in audio_open; the
    // destructor calls this.
    void close() {
        if (state->audio) {
            SDL_CloseAudioDevice(state->audio);
            state->audio = 0;
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Each call closes any open device and opens a new one, then unpauses it so the callback
    // starts running. The device ID stays 0 when opening fails, and later calls report no driver.
    int32_t set_format(const AudioFormat& request) override {
        if (state->audio) SDL_CloseAudioDevice(state->audio);
        state->audio = 0;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(request.samples_per_second);
        want.format = request.bits_per_sample == 16 ? AUDIO_S16LSB : AUDIO_U8;
        want.channels = static_cast<Uint8>(request.channels == 2 ? 2 : 1);
        // About 23 ms per callback whatever the rate: the program's output ring holds four frames,
        // and a callback of a third of it or more makes the play cursor jump past what is written.
        want.samples = static_cast<Uint16>(request.samples_per_second >= 44100 ? 1024 : 512);
        want.callback = audio_callback;
        want.userdata = state;
        state->audio = SDL_OpenAudioDevice(nullptr, 0, &want, &state->audio_spec, 0);
        if (!state->audio) return kSoundNoDriver;
        SDL_PauseAudioDevice(state->audio, 0);
        return kResultOk;
    }
    // The block and rate fields are derived from the granted spec: 16-bit stereo at 44100 gives
    // block_align 4 and 176400 bytes per second.
    int32_t get_format(AudioFormat* format) override {
        if (!state->audio) return kSoundNoDriver;
        format->format_tag = 1;
        format->channels = state->audio_spec.channels;
        format->samples_per_second = static_cast<uint32_t>(state->audio_spec.freq);
        format->bits_per_sample = static_cast<uint16_t>(SDL_AUDIO_BITSIZE(state->audio_spec.format));
        format->block_align = static_cast<uint16_t>(format->bits_per_sample / 8 * format->channels);
        format->bytes_per_second = format->block_align * format->samples_per_second;
        return kResultOk;
    }
    int32_t create_buffer(const AudioFormat& format, uint32_t bytes, uint32_t, AudioBuffer** out) override {
        *out = nullptr;
        if (!state->audio) return kSoundNoDriver;
        // Sizes above 64 MiB are refused; the third argument is ignored.
        if (bytes == 0 || bytes > (64u << 20) || !audio_format_playable(format)) return kResultFail;
        *out = new SdlAudioBuffer(state, format, bytes);
        return kResultOk;
    }
    SdlPlatform::State* state;
};

}  // namespace

// ---- platform ----------------------------------------------------------------------------

SdlPlatform::SdlPlatform() : state_(std::make_unique<State>()) {
    // With the hint set to "0", SDL installs its signal handlers, so an interrupt arrives as
    // SDL_QUIT and pump_events turns it into a close message. Video, audio and joysticks are
    // started on demand later.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

int SdlPlatform::pictures_sent() const { return state_->pictures_sent; }

// Joysticks are closed first, then the texture and renderer before the window they belong to, and
// then SDL itself.
SdlPlatform::~SdlPlatform() {
    for (auto* joystick : state_->joysticks)
        if (joystick) SDL_JoystickClose(joystick);
    display_close();
    window_close();
    SDL_Quit();
}

bool SdlPlatform::window_open(const char* title, int width, int height) {
    // A second open fails while a window exists.
    if (state_->window) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        report_no_display(SDL_GetError());
        return false;
    }
    if (!video_driver_shows_window()) return false;
    state_->window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                      SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_SHOWN);
    if (!state_->window) {
        report_line("the window could not be made (%s)", SDL_GetError());
        return false;
    }
    // Text input makes SDL send SDL_TEXTINPUT, which pump_events turns into character messages.
    SDL_StartTextInput();
    return true;
}

void SdlPlatform::window_close() {
    if (!state_->window) return;
    SDL_StopTextInput();
    SDL_DestroyWindow(state_->window);
    state_->window = nullptr;
}

void SdlPlatform::screen_size(int* width, int* height) {
    SDL_DisplayMode mode;
    // This can run before window_open, so video is started here if needed.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        *width = mode.w;
        *height = mode.h;
    } else {
        *width = 640;
        *height = 480;
    }
}

void SdlPlatform::cursor_visible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlPlatform::window_icon(int width, int height, const uint32_t* argb) {
    if (!state_->window) return;
    // The pixels are copied into a local vector; the SDL surface borrows that memory and is freed
    // before the vector goes away.
    std::vector<uint32_t> pixels(argb, argb + static_cast<size_t>(width) * height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(state_->window, surface);
    SDL_FreeSurface(surface);
}

// Drains SDL's queue and appends messages in the form the program's window procedure expects.
// Window events mark the picture for redraw, and keys become key or system-key messages plus a
// character message where needed. Mouse input is reported in the 640x480 space.
void SdlPlatform::pump_events(std::vector<PlatformMessage>& out) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: out.push_back({0, kMsgUserClose, 0, 0}); break;
            case SDL_WINDOWEVENT:
                // These events can leave the window's contents lost or resized, so the next
                // present is sent even if the frame has not changed.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_SHOWN ||
                    event.window.event == SDL_WINDOWEVENT_RESTORED)
                    state_->window_needs_redraw = true;
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) out.push_back({0, kMsgUserClose, 0, 0});
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    out.push_back({0, kMsgActivateApp, 0, 0});
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    out.push_back({0, kMsgActivateApp, 1, 0});
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                SDL_Scancode code = event.key.keysym.scancode;
                if (code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT)
                    break;  // Alt never reaches the program
                KeyCode key = translate_key(code);
                // Untranslated keys are dropped.
                if (key.virtual_key == 0 && code != SDL_SCANCODE_F10) break;
                if (code == SDL_SCANCODE_F10) key = {0x79, 0x44};
                bool down = event.type == SDL_KEYDOWN;
                // A key counts as a system key when Alt is held or when it is F10.
                bool system = (event.key.keysym.mod & KMOD_ALT) != 0 || code == SDL_SCANCODE_F10;
                uint32_t message =
                    down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
                out.push_back(
                    {0, message, key.virtual_key, key_lparam(key.scan_code, event.key.repeat != 0)});
                // Keys that type a character without producing text input.
                if (down && !system &&
                    (key.virtual_key == 0x08 || key.virtual_key == 0x09 || key.virtual_key == 0x0D ||
                     key.virtual_key == 0x1B))
                    out.push_back({0, kMsgChar, key.virtual_key, 0});
                break;
            }
            case SDL_TEXTINPUT: {
                // UTF-8 to single-byte characters; anything above 0xFF is dropped.
                const unsigned char* text = reinterpret_cast<const unsigned char*>(event.text.text);
                // The lead byte gives the sequence length. "é" is C3 A9, so the length is 2 and c
                // = (0x03 << 6) | 0x29 = 0xE9, which makes one character message. Three- and
                // four-byte sequences produce nothing, and the skip loop stops at the terminator.
                for (size_t i = 0; text[i];) {
                    uint32_t c = text[i];
                    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
                    if (length == 2 && text[i + 1]) c = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
                    if (c < 0x100 && (length <= 2)) out.push_back({0, kMsgChar, c, 0});
                    for (size_t k = 0; k < length && text[i]; ++k) ++i;
                }
                break;
            }
            case SDL_MOUSEMOTION: {
                // Positions are clamped to the logical area and packed with y in the high 16 bits:
                // x 100 and y 50 give 0x00320064.
                int x = std::clamp(event.motion.x, 0, 639), y = std::clamp(event.motion.y, 0, 479);
                uintptr_t buttons = (event.motion.state & SDL_BUTTON_LMASK) ? 1 : 0;
                // A cursor message comes before every move.
                out.push_back({0, kMsgSetCursor, 0, 0});
                out.push_back({0, kMsgMouseMove, buttons, static_cast<intptr_t>(x | (y << 16))});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Only the left button is reported; the wparam is 1 while it is down.
                if (event.button.button == SDL_BUTTON_LEFT) {
                    int x = std::clamp(event.button.x, 0, 639), y = std::clamp(event.button.y, 0, 479);
                    out.push_back({0,
                                   event.type == SDL_MOUSEBUTTONDOWN ? kMsgLeftButtonDown : kMsgLeftButtonUp,
                                   static_cast<uintptr_t>(event.type == SDL_MOUSEBUTTONDOWN ? 1 : 0),
                                   static_cast<intptr_t>(x | (y << 16))});
                }
                break;
            default: break;
        }
    }
}

void SdlPlatform::wait_events(uint32_t timeout_ms) {
    // With a null event the wait leaves the event in the queue for the next pump_events.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(timeout_ms));
}

void SdlPlatform::message_box(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s", caption, text);
    // A newline is added only when the text lacks one; the dialog is parented to the window, or to
    // none if there is no window.
    if (!*text || text[std::strlen(text) - 1] != '\n') std::fputc('\n', stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, state_->window);
}

// The counter runs at 10 MHz, as a PC's performance counter commonly does. The program's clock
// divides only its low 32 bits, which then wrap every seven minutes instead of every four
// seconds as SDL's nanosecond counter would (each wrap is a jump that the pacing resynchronises on).
constexpr uint64_t kCounterHz = 10000000;

// Always reports 10 MHz; it returns false only when SDL reports a zero frequency.
bool SdlPlatform::counter_frequency(uint64_t* counts_per_second) {
    *counts_per_second = kCounterHz;
    return SDL_GetPerformanceFrequency() != 0;
}
uint64_t SdlPlatform::counter_now() {
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t counts = SDL_GetPerformanceCounter();
    // Splitting the counter into whole seconds and a remainder avoids overflowing counts *
    // kCounterHz. With a frequency of 1e9 and counts of 2.5e9, this gives 2 * 1e7 + 5e8 * 1e7 /
    // 1e9 = 25,000,000.
    return counts / frequency * kCounterHz + counts % frequency * kCounterHz / frequency;
}
uint32_t SdlPlatform::milliseconds_now() { return SDL_GetTicks(); }
// No timer resolution is requested; both calls do nothing.
uint32_t SdlPlatform::timer_begin_period(uint32_t) { return 0; }
void SdlPlatform::timer_end_period(uint32_t) {}
void SdlPlatform::sleep_us(uint32_t us) {
    // The thread sleeps until about 0.2 ms before the end (a sleep may wake a little late) and
    // polls the counter for the rest, so a frame due at a given tick starts on it.
    constexpr uint32_t kFinalPollUs = 200;
    // Each microsecond is 10 counter ticks, so 16667 us ends 166,670 ticks ahead; the thread
    // sleeps 16,467 us and then polls.
    const uint64_t end = counter_now() + uint64_t{us} * (kCounterHz / 1000000);
    if (us > kFinalPollUs) std::this_thread::sleep_for(std::chrono::microseconds(us - kFinalPollUs));
    while (static_cast<int64_t>(counter_now() - end) < 0) std::this_thread::yield();
}

// Starts the joystick subsystem if needed and reports 16 ids, whatever is plugged in.
uint32_t SdlPlatform::joystick_ids() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    return 16;
}

uint32_t SdlPlatform::joystick_read(uint32_t id, JoystickReading* reading) {
    if (id >= 16) return kJoystickBadId;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    // An id at or above the number of attached devices reads as unplugged.
    if (static_cast<int>(id) >= SDL_NumJoysticks()) return kJoystickUnplugged;
    if (state_->joysticks.size() <= id) state_->joysticks.resize(id + 1, nullptr);
    SDL_Joystick*& joystick = state_->joysticks[id];
    // A handle whose device was detached is closed and reopened, so a replugged device is picked
    // up again.
    if (joystick && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (!joystick) joystick = SDL_JoystickOpen(static_cast<int>(id));
    if (!joystick) return kJoystickUnplugged;
    SDL_JoystickUpdate();
    auto axis = [&](int index) -> uint32_t {
        // Shifts SDL's signed range to 0 to 65535, and reads a missing axis as centred at 32768.
        if (index >= SDL_JoystickNumAxes(joystick)) return 32768;
        return static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, index) + 32768);
    };
    *reading = JoystickReading{};
    reading->x = axis(0);
    reading->y = axis(1);
    reading->z = axis(2);
    reading->r = axis(3);
    // One bit per button, for at most 32 buttons.
    int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(joystick, b)) reading->buttons |= 1u << b;
    return kJoystickOk;
}

int32_t SdlPlatform::display_open(WindowHandle) {
    if (!state_->window) return kDisplayNoDevice;
    // Frames are paced on the program's own clock: a present never waits for the display's
    // refresh, whatever SDL_RENDER_VSYNC says.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
    // The default renderer, with no flags, is tried first.
    state_->renderer = SDL_CreateRenderer(state_->window, -1, 0);
    // OpenGL drawn by the processor (Mesa's llvmpipe, as on a virtual X display) costs several
    // times more per frame than SDL's own software renderer on the window system's shared
    // memory, so that one is taken instead, unless SDL_RENDER_DRIVER chose the renderer.
    const char* asked = SDL_getenv("SDL_RENDER_DRIVER");
    if (state_->renderer && !(asked && *asked) && opengl_draws_on_the_processor(state_->renderer)) {
        SDL_DestroyRenderer(state_->renderer);
        state_->renderer = nullptr;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Used when the default renderer failed or was dropped as processor-drawn OpenGL.
    if (!state_->renderer) state_->renderer = SDL_CreateRenderer(state_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!state_->renderer) return kDisplayNoDevice;
    // The picture keeps 4:3 on any screen; mouse positions arrive in the 640x480 menu space.
    SDL_RenderSetLogicalSize(state_->renderer, 640, 480);
    // This hint is read when a texture is made, so it applies to the textures that present creates
    // later.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    state_->display_open = true;
    return kResultOk;
}

void SdlPlatform::display_close() {
    // The texture is destroyed before the renderer that owns it.
    if (state_->texture) SDL_DestroyTexture(state_->texture);
    state_->texture = nullptr;
    if (state_->renderer) SDL_DestroyRenderer(state_->renderer);
    state_->renderer = nullptr;
    state_->display_open = false;
}

int32_t SdlPlatform::display_set_mode(int width, int height, int bpp, int) {
    if (!state_->display_open) return kDisplayNoDevice;
    // Each side must be 1 to 4096; the fourth argument is ignored, and existing surfaces keep
    // their size.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return kDisplayUnsupportedMode;
    if (bpp != 8 && bpp != 15 && bpp != 16) return kDisplayUnsupportedMode;
    state_->mode_width = width;
    state_->mode_height = height;
    state_->mode_bpp = bpp == 15 ? 16 : bpp;
    return kResultOk;
}

int32_t SdlPlatform::display_create_primary(int buffers, DisplaySurface** out) {
    *out = nullptr;
    if (!state_->display_open || state_->mode_bpp == 0) return kDisplayNoDevice;
    auto* surface =
        new SdlSurface(state_.get(), state_->mode_width, state_->mode_height, state_->mode_bpp, true);
    // Any count above 1 gives exactly one back buffer.
    if (buffers > 1)
        surface->back = std::make_unique<SdlSurface>(state_.get(), state_->mode_width, state_->mode_height,
                                                     state_->mode_bpp, false);
    // Recorded so the surface destructor can clear it; the surface is allocated with new and
    // handed to the caller.
    state_->primary = surface;
    *out = surface;
    return kResultOk;
}

int32_t SdlPlatform::display_create_offscreen(int width, int height, DisplaySurface** out) {
    *out = nullptr;
    if (!state_->display_open || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return kResultFail;
    *out = new SdlSurface(state_.get(), width, height, state_->mode_bpp == 8 ? 8 : 16, false);
    return kResultOk;
}

int32_t SdlPlatform::display_create_palette(const PaletteEntry* entries256, DisplayPalette** out) {
    *out = state_->display_open ? new SdlPalette(entries256) : nullptr;
    return *out ? kResultOk : kDisplayNoDevice;
}

int32_t SdlPlatform::audio_open(const char*, AudioDevice** out) {
    *out = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kSoundNoDriver;
    *out = new SdlAudioDevice(state_.get());
    return kResultOk;
}
