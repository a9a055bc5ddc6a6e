// A RIFF WAVE image: the parser hands back only chunks that lie inside the image, and as the
// program's click sound (WAVE resource 116) it becomes an effect buffer in a format the mixer can
// read, which plays, or none.
#include "app/app.h"
#include "fuzz_target.h"
#include "harness.h"
#include "platform/headless_platform.h"
#include "resources/resources.h"
#include "runner.h"
#include "sound/sound_device.h"

namespace {

bool inside(const uint8_t* begin, size_t size, const uint8_t* part, size_t part_size) {
    return part >= begin && part <= begin + size && part_size <= static_cast<size_t>(begin + size - part);
}

}  // namespace

KOLVANTA_FUZZ_TARGET(riff) {
    HeadlessRun& run = fuzz::machine();
    const uint8_t *format = nullptr, *samples = nullptr;
    uint32_t format_size = 0, samples_size = 0;
    if (wav_parse_riff(data, size, &format, &format_size, &samples, &samples_size)) {
        fuzz::check(format_size >= 14 && inside(data, size, format, format_size),
                    "format chunk outside the image");
        fuzz::check(inside(data, size, samples, samples_size), "data chunk outside the image");
    }
    if (wav_parse_riff(data, size, nullptr, nullptr, &samples, &samples_size))
        fuzz::check(inside(data, size, samples, samples_size), "data chunk outside the image");

    resource_override(ResourceType::Wave, kResourceClickSound, {data, size});
    app_click_sound_release();
    if (app_click_sound_create() && click_sound) {
        fuzz::check(audio_format_playable(static_cast<HeadlessAudioBuffer*>(click_sound)->format),
                    "a click sound the mixer cannot read");
        click_sound->play(false);
        run.platform.advance_audio(4096);
    }
    app_click_sound_release();
    resource_clear_overrides();
    return 0;
}
