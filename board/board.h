// The system board's face: memory map and I/O, ROM set and BIOS loading, per-game fixes,
// cheat file and tile decoding.
#pragma once

#include "board/cheat.h"
#include "board/gamefix.h"
#include "board/memory_map.h"
#include "board/rom_set.h"
#include "board/tile_decode.h"
