// The system BIOS as the start-up search finds it: "neogeo.zip" in the current directory (first
// input byte even) or the plain files "neo-geo.rom" and "ng-sfix.rom" (odd: the rest is a bundle).
#include "fuzz_target.h"
#include "harness.h"
#include "board/board.h"
#include "runner.h"

namespace {

constexpr const char* kNames[] = {"neo-geo.rom", "ng-sfix.rom"};

}  // namespace

KOLVANTA_FUZZ_TARGET(bios) {
    HeadlessRun& run = fuzz::machine();
    fuzz::unload_game();  // the BIOS loads at start-up, before any game
    run.platform.message_boxes.clear();
    fuzz::remove_file("neogeo.zip");
    for (const char* name : kNames) fuzz::remove_file(name);
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        for (const fuzz::BundleFile& file : fuzz::bundle_parse(rest, kNames))
            fuzz::write_file(file.name, file.bytes);
    } else {
        fuzz::write_file("neogeo.zip", rest);
    }
    bios_load();
    return 0;
}
