// The cheat database "genie.gdb", read into the cheat area of a BIOS that asks for it ('K' at
// host byte 0x8003) and converted to host-order words: the 68000 sees the file's bytes there, and
// nothing else of the BIOS image changes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "fuzz_target.h"
#include "harness.h"

KOLVANTA_FUZZ_TARGET(cheat) {
    fuzz::scratch();
    fuzz::write_file("genie.gdb", {data, size});
    uint8_t* bios = bytes_of(bios_image);
    bios[0x8003] = 'K';
    const std::vector<uint8_t> before(bios, bios + sizeof bios_image);
    cheat_load_file();
    cheat_swap_database();
    const size_t area_end = CHEAT_AREA_OFFSET + CHEAT_AREA_BYTES;
    fuzz::check(std::memcmp(bios, before.data(), CHEAT_AREA_OFFSET) == 0 &&
                    std::memcmp(bios + area_end, before.data() + area_end, sizeof bios_image - area_end) == 0,
                "the cheat file changed the BIOS outside its area");
    const size_t used = std::min<size_t>(size, CHEAT_AREA_BYTES);
    for (size_t i = 0; i < used; ++i)
        fuzz::check(bios[CHEAT_AREA_OFFSET + (i ^ 1)] == data[i],
                    "the 68000 does not see the cheat file's bytes");
    return 0;
}
