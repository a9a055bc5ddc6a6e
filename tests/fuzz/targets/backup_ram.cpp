// The backup-RAM file: read at game start of the test cartridge, which then runs; what the game
// leaves is saved and read back unchanged.
#include <cstring>
#include <vector>

#include "board/board.h"
#include "fuzz_target.h"
#include "harness.h"
#include "savedata/backup_ram.h"

KOLVANTA_FUZZ_TARGET(backup_ram) {
    fuzz::stop_game();
    fuzz::write_file("RECORDS/kvtest.brm", {data, size});
    fuzz::start_game();
    fuzz::run_frames(2);
    // The file holds the first 64 KB of the backup-RAM area.
    const std::vector<uint8_t> left(bytes_of(backup_ram), bytes_of(backup_ram) + 0x10000);
    sram_save_file();
    std::memset(backup_ram, 0xA5, left.size());
    sram_load_file();
    fuzz::check(std::memcmp(left.data(), backup_ram, left.size()) == 0,
                "saved backup RAM does not read back");
    return 0;
}
