// A ROM set as plain files in the current directory (a bundle of files named as either naming
// scheme names them), loaded through the menu's staged load and, when it starts, run for a frame.
#include "fuzz_target.h"
#include "harness.h"

namespace {

constexpr const char* kNames[] = {
    "p1.rom", "p2.rom",  "p3.rom",  "m1.rom",  "s1.rom", "c1.rom", "c2.rom", "c3.rom", "c4.rom", "v1.rom",
    "v2.rom", "v11.rom", "v12.rom", "v21.rom", "a.038",  "a.03c",  "a.478",  "a.4f8",  "a.378",  "A.538",
    "A.638",  "A.53c",   "A.63c",   "B.538",   "B.638",  "A.1f8",  "A.1fc",  "A.178",  "A.278",  "v22.rom",
};

}  // namespace

KOLVANTA_FUZZ_TARGET(rom_plain) {
    fuzz::scratch();
    for (const char* name : kNames) fuzz::remove_file(name);
    for (const fuzz::BundleFile& file : fuzz::bundle_parse({data, size}, kNames))
        fuzz::write_file(file.name, file.bytes);
    fuzz::load_and_play("fuzzset");
    for (const char* name : kNames) fuzz::remove_file(name);
    return 0;
}
