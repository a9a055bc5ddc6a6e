// The menu click: a static effect buffer made from the program's WAVE resource, kept in
// click_sound while the sound device runs.
#include "common/app_state.h"
#include "resources/resources.h"
#include "sound/sound_device.h"

int app_click_sound_create() {
  if (!dsound_ready) return 1;
  if (click_sound) return 1;  // one click buffer at a time
  AudioBuffer* buffer = nullptr;
  dsound_create_effect_buffer(kResourceClickSound, &buffer);
  if (!buffer) return 0;
  click_sound = buffer;
  click_sound->set_volume(-700);
  return 1;
}

void app_click_sound_release() {
  if (dsound_ready && click_sound) {
    delete click_sound;
    click_sound = nullptr;
  }
}
