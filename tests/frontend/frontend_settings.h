// The front end's settings, the game list, the log and the input tables back at their start
// values (what a first start without a configuration file sees). No test framework here, so
// the fuzz targets use it too.
#pragma once

#include "common/input_tables.h"
#include "common/machine_state.h"
#include "common/message_log.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "savedata/frontend_links.h"
#include "sound/sound_device.h"
#include "sound/stream.h"
#include "video/video.h"

namespace frontend_test {

inline void reset_frontend_settings() {
    menu_reset_state();
    game_list_reset();
    log_clear();
    input_reset_defaults();
    path_settings =
        PathSettings{"ROMS\\", "D:\\", "IMAGENES\\", "FOTOS\\", "ESTADOS\\", "RECORDS\\", "SONIDOS\\"};
    video_flags = 0;
    frameskip_setting = 12;
    speed_flags = kSpeedAutoSkip;
    sound_volume = 80;
    sound_enabled = 1;
    sound_flags = SOUND_FLAGS_START;
    joystick_count = 0;
}

}  // namespace frontend_test
