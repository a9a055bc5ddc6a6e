// The save-state file: a slot file as a user's disk may hold it (cut short, written by another
// build, random bytes, bytes flipped) loaded over the running test cartridge through the slot
// load, then a few frames run. A state that is not loaded leaves the running game as it was.
#include <cstring>
#include <vector>

#include "app/frame_driver.h"
#include "board/board.h"
#include "fuzz_target.h"
#include "harness.h"
#include "savedata/save_state.h"

KOLVANTA_FUZZ_TARGET(state_image) {
    fuzz::restart_game();
    fuzz::write_file("ESTADOS/kvtest.dat3", {data, size});
    const std::vector<uint8_t> work(bytes_of(work_ram), bytes_of(work_ram) + sizeof work_ram);
    const std::vector<uint8_t> backup(bytes_of(backup_ram), bytes_of(backup_ram) + sizeof backup_ram);
    state_load(3);
    if (std::strcmp(osd_message, "STATE LOADED...") != 0) {
        fuzz::check(std::memcmp(work.data(), work_ram, work.size()) == 0 &&
                        std::memcmp(backup.data(), backup_ram, backup.size()) == 0,
                    "a state that was not loaded changed the running game");
    }
    fuzz::run_frames(2);
    return 0;
}
