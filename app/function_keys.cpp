// In-game function keys. One key per call, in a fixed priority order; only the handled key's
// byte is cleared, so a key further down the order is handled in a later frame.
#include "app/function_keys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/frame_driver.h"
#include "app/input.h"
#include "board/board.h"
#include "common/timer.h"
#include "m68k/m68k.h"
#include "platform/files.h"
#include "savedata/frontend_links.h"
#include "savedata/screenshot.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/display.h"
#include "video/video.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

// Filled by shot_write_bmp with the written file's name and by the recording paths with
// "<set><number>.wav"; cut short in place before it is shown on screen.
char file_path_buffer[256] = {};
// Updated only after a recording file is made and its header written, so a failed try leaves the
// next search starting from the same number.
uint32_t wav_file_number = 0;

namespace {

// Reads and clears one key byte, so a held key acts once per press rather than every frame; an
// unpressed key is left untouched for the keys further down the order.
bool take(uint8_t key) {
    if (!key_state[key]) return false;
    key_state[key] = 0;
    return true;
}

// Used after the sample format or channel count changes, so the streams restart in the new format.
void restart_streams() {
    stream_stop_all(1);
    stream_reset_all(1);
}

// Sets the display mode for new flags; when that fails the old flags and mode come back.
bool apply_video_flags(uint32_t old_flags) {
    if (video_set_mode()) return true;
    video_flags = old_flags;
    video_set_mode();
    return false;
}

void key_reset() {
    // The BIOS vectors go back into program ROM before the reset so the 68000 starts from them, as
    // at game start; the interrupt count restarts, which closes the load menu until more than 100
    // have passed again.
    if (rom_set.prom != nullptr) std::memcpy(rom_set.prom, bios_image, VECTOR_SAVE_AREA_BYTES);
    m68k_reset();
    z80_reset();
    m68k_irq_count = 0;
    // Bit 0 of both words flips on every reset, so two resets bring them back.
    input_ports.dip_switches ^= 1;
    input_ports.mvs_options ^= 1;
}

void key_sound_parts() {
    // The masked value indexes the four texts below, so it must lie in 0..3.
    sound_flags = sound_flags_step_chip_parts(sound_flags, 1);
    static const char* const kTexts[4] = {"SILENCIO", "SOLO AUDIO ADPCM", "SOLO AUDIO FM",
                                          "SOLO AUDIO FM/ADPCM"};
    osd_message_set(70, "%s", kTexts[sound_flags & SOUND_FLAG_CHIP_PARTS]);
}

void key_colour_depth() {
    const uint32_t old = video_flags;
    // Example: with 50% scanlines on and plain scanlines off, going to 8-bit flips plain scanlines
    // on, then clears 50% and interpolation, which 8-bit does not keep.
    video_flags ^= VIDEO_FLAG_8BIT;
    if (video_flags & VIDEO_FLAG_SCANLINES50) video_flags ^= VIDEO_FLAG_SCANLINES;
    if (video_flags & VIDEO_FLAG_8BIT) video_flags &= ~(VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION);
    // On failure the old flags and mode are back and nothing is said.
    if (!apply_video_flags(old)) return;
    osd_message_set(200, "%s", (video_flags & VIDEO_FLAG_8BIT) ? "COLOR A 8-BITS" : "COLOR A 16-BITS");
}

void key_scanlines() {
    const uint32_t old = video_flags;
    video_flags = video_cycle_scanlines(video_flags);
    if (!apply_video_flags(old)) return;
    if (video_flags & VIDEO_FLAG_SCANLINES) osd_message_set(200, "SCANLINES ACTIVADO..");
    else if (video_flags & VIDEO_FLAG_SCANLINES50) osd_message_set(200, "SCANLINES 50%% ACTIVADO..");
    else osd_message_frames = 0;
}

void key_interpolation() {
    const uint32_t old = video_flags;
    // In 8-bit colour the flag stays as it was; the mode is still set again and the text reports
    // the current state.
    if (!(video_flags & VIDEO_FLAG_8BIT)) {
        video_flags ^= VIDEO_FLAG_INTERPOLATION;
        if (video_flags & VIDEO_FLAG_INTERPOLATION) video_flags &= ~VIDEO_FLAG_EDGE;
    }
    if (!apply_video_flags(old)) return;
    osd_message_set(
        200, "%s",
        (video_flags & VIDEO_FLAG_INTERPOLATION) ? "INTERPOLACION ACTIVADA.." : "INTERPOLACION DESACTIVADA");
}

void key_edge() {
    const uint32_t old = video_flags;
    // Edge enhancement and scanlines or interpolation exclude each other: switching it on clears
    // the other three.
    video_flags ^= VIDEO_FLAG_EDGE;
    if (video_flags & VIDEO_FLAG_EDGE)
        video_flags &= ~(VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION);
    if (!apply_video_flags(old)) return;
    osd_message_set(
        200, "%s",
        (video_flags & VIDEO_FLAG_EDGE) ? "EDGE ENHANCEMENT ACTIVADO.." : "EDGE ENHANCEMENT DESACTIVADO");
}

void key_screenshot() {
    DisplaySurface* surface = display.primary;
    // No surface or a failed lock means no picture and no message.
    void* pixels = surface ? display_lock(surface) : nullptr;
    if (pixels == nullptr) return;
    const int ok =
        shot_write_bmp(pixels, display.bpp, display.width, display.height, display.pitch, file_path_buffer);
    display_unlock(surface);
    if (!ok) return;
    // Names longer than 26 characters are cut to 25 so the label fits the text line.
    if (std::strlen(file_path_buffer) > 26) file_path_buffer[25] = 0;
    osd_message_set(70, "SALVAR FOTO %s", file_path_buffer);
}

void key_preview() {
    // Previews are 8-bit pictures: in 16-bit colour the key says how to get one.
    if (display.bpp != 8) return osd_message_set(70, "IMAGEN SOLO COLOR A 8-BITS: PULSE F5");
    if (work_buffer == nullptr) return;
    shot_make_preview8();
    char kept[100];
    std::memcpy(kept, path_settings.photo_path, sizeof kept);
    std::memcpy(path_settings.photo_path, path_settings.image_path, sizeof kept);
    path_settings.photo_path[sizeof kept - 1] = 0;
    // The preview is read from line frame_slot_line + 240 of the work buffer, WORK_LINE_BYTES per
    // line.
    const uint8_t* picture = work_buffer + size_t(frame_slot_line + 240) * WORK_LINE_BYTES;
    const int ok =
        shot_write_bmp(picture, 8, kPreviewWidth, kPreviewHeight, int(WORK_LINE_BYTES), file_path_buffer);
    std::memcpy(path_settings.photo_path, kept, sizeof kept);
    if (!ok) return;
    // The longer label leaves room for 22 characters of the name.
    if (std::strlen(file_path_buffer) > 23) file_path_buffer[22] = 0;
    osd_message_set(70, "SALVAR IMAGEN %s", file_path_buffer);
}

void key_volume(int32_t step) {
    sound_volume += step;
    // Clamped to 0..100: 95 + 10 gives 100, 5 - 10 gives 0.
    if (sound_volume < 0) sound_volume = 0;
    if (sound_volume > 100) sound_volume = 100;
    stream_apply_master_volume();
    osd_message_set(70, "VOLUME %d%%", int(sound_volume));
}

void key_recording() {
    // The set name becomes part of a path: only a plain file-name component is used.
    const auto component = file_name_component(std::string(game_name, strnlen(game_name, sizeof game_name)));
    const std::string name = component ? *component : std::string();
    if (!(sound_flags & SOUND_FLAG_RECORDING)) {
        if (name.empty()) return;
        path_ensure_backslash(path_settings.sound_path);
        // The next number whose name nothing holds, in the sound folder (made first when
        // missing). A file that cannot be made, or whose header cannot be written, leaves
        // recording off, no file and the number as it was: the screen says nothing (the failure
        // is reported off screen).
        auto made = file_create_numbered(path_settings.sound_path, name, ".wav", wav_file_number + 1);
        if (!made) return;
        if (!wav_start_recording(made->file, made->host_path.c_str())) {
            file_discard_numbered(*made);
            return;
        }
        // Example: set "abc" and number 3 give the label "abc3.wav".
        wav_file_number = made->number;
        std::snprintf(file_path_buffer, sizeof file_path_buffer, "%s%u.wav", name.c_str(), made->number);
        osd_message_set(100, "GRABANDO SONIDO COMO: %s", file_path_buffer);
    } else {
        // Saved is said only of a recording whose every byte reached its file.
        if (!wav_fix_header()) return;
        std::snprintf(file_path_buffer, sizeof file_path_buffer, "%s%u.wav", name.c_str(), wav_file_number);
        osd_message_set(100, "SONIDO SALVADO %s", file_path_buffer);
    }
}

}  // namespace

void emu_function_keys() {
    if (take(kKeyPause)) {
        // Pause silences by setting the volume to -100 after saving the current one; unpausing
        // restores it and resets frame_clock, so pacing does not try to catch up the paused time.
        emulation_paused ^= 1;
        if (emulation_paused) {
            sound_volume_saved = sound_volume;
            sound_volume = -100;
            stream_apply_master_volume();
        } else {
            sound_volume = sound_volume_saved;
            stream_apply_master_volume();
            frame_clock = timer_now();
        }
    }
    // While paused every other key byte stays set and acts only after unpausing.
    if (emulation_paused) return;

    if (take(0x70)) return key_reset();
    if (take(0x71)) {
        // The key is consumed even without game sound, so the press is simply lost.
        if (game_sound_enabled) key_sound_parts();
        return;
    }
    if (take(0x72)) {
        if (game_sound_enabled) {
            sound_flags ^= SOUND_FLAG_16BIT;
            restart_streams();
            const bool sixteen = (sound_flags & SOUND_FLAG_16BIT) != 0;
            osd_message_set(70, "%s", sixteen ? "SALIDA D AUDIO 16-BIT " : "SALIDA D AUDIO 8-BIT ");
        }
        return;
    }
    if (take(0x73)) {
        if (game_sound_enabled) {
            sound_flags ^= SOUND_FLAG_STEREO;
            restart_streams();
            const bool stereo = (sound_flags & SOUND_FLAG_STEREO) != 0;
            osd_message_set(70, "%s", stereo ? "SALIDA ESTEREO.." : "SALIDA MONO...");
        }
        return;
    }
    if (take(0x74)) return key_colour_depth();
    if (take(0x75)) return key_scanlines();
    if (take(0x76)) return key_interpolation();
    if (take(0x77)) {
        // Edge enhancement exists only with the MMX path; otherwise the press does nothing.
        if (video_flags & VIDEO_FLAG_MMX) key_edge();
        return;
    }
    if (take(0x78)) return key_screenshot();
    if (take(0x30)) return key_preview();
    if (take(0x7A)) {
        save_menu_open = 1;
        return;
    }
    if (take(0x7B)) {
        if (m68k_irq_count > 100) load_menu_open = 1;
        return;
    }
    if (take(0x35)) return key_volume(-10);
    if (take(0x36)) return key_volume(10);
    if (take(0x37)) {
        // A game without its sound part (started with sound off) has nothing to record.
        if (soundcpu_active()) key_recording();
        return;
    }
    if (take(0x38)) {
        speed_flags ^= kSpeedShowFps;
        // Clearing the message lets the FPS text, which is written only when no message is
        // showing, appear at the end of the next window.
        osd_message_frames = 0;
        return;
    }
    if (take(0x39)) {
        speed_flags ^= kSpeedTurbo;
        osd_message_set(100, "%s",
                        (speed_flags & kSpeedTurbo) ? "MODO TURBO ACTIVADO" : "MODO TURBO DESACTIVADO");
    }
}
