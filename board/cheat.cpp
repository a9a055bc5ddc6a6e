// The cheat database "genie.gdb": the 68000's view of the data (high byte first), copied into
// the BIOS image's cheat area and converted to host-order words.
#include "board/cheat.h"

#include <cstdio>
#include <utility>

#include "board/memory_map.h"
#include "platform/files.h"

namespace {

uint32_t cheat_bytes_read = 0;  // what the last load put into the area

uint8_t* cheat_area() { return bytes_of(bios_image) + CHEAT_AREA_OFFSET; }

}  // namespace

void cheat_load_file() {
    cheat_bytes_read = 0;
    FILE* file = file_open("genie.gdb", "rb");
    if (file == nullptr) return;
    cheat_bytes_read = static_cast<uint32_t>(std::fread(cheat_area(), 1, CHEAT_AREA_BYTES, file));
    std::fclose(file);
}

// Converts the words the last load filled (an odd last byte takes its whole word along).
void cheat_swap_database() {
    uint8_t* area = cheat_area();
    const uint32_t words = (cheat_bytes_read + 1) / 2;
    for (uint32_t word = 0; word < words; ++word) std::swap(area[2 * word], area[2 * word + 1]);
    cheat_bytes_read = 0;
}
