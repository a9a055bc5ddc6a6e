// Stand-in storage for the front-end settings of savedata/frontend_links.h until the front end
// lands them.
#include "savedata/frontend_links.h"

#include <cstring>

PathSettings path_settings = {"ROMS\\", "D:\\", "IMAGENES\\", "FOTOS\\", "ESTADOS\\", "RECORDS\\", "SONIDOS\\"};
uint32_t game_sound_enabled = 1;
