// A ROM set as a zip file in the ROM folder: identified and named by the folder scan's readers,
// then loaded through the menu's staged load and, when it starts, run for a frame.
#include "frontend/romscan.h"
#include "fuzz_target.h"
#include "harness.h"

KOLVANTA_FUZZ_TARGET(rom_zip) {
    fuzz::scratch();
    fuzz::write_file("ROMS/fuzzset.zip", {data, size});
    romscan_set_id("ROMS\\fuzzset.zip");
    romscan_name_from_header("ROMS\\fuzzset.zip");
    fuzz::load_and_play("fuzzset.zip");
    return 0;
}
