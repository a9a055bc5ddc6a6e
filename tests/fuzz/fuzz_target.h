// One fuzz target per reader of outside bytes. A target is written once with
// KOLVANTA_FUZZ_TARGET(name) { ... } and built two ways:
// - for libFuzzer (KOLVANTA_FUZZ_LIBFUZZER defined): the body is LLVMFuzzerTestOneInput of its own
//   executable;
// - for the normal test suite: the body is registered under its name, and the replay test runs it
//   over the target's seed corpus and every input kept in tests/fuzz/regressions/<name>/.
// A target returns 0; a fault it detects itself ends the process through fuzz::fail().
#pragma once

#include <cstddef>
#include <cstdint>

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

#if defined(KOLVANTA_FUZZ_LIBFUZZER)
#define KOLVANTA_FUZZ_TARGET(name)                                            \
    static int fuzz_entry_##name(const uint8_t* data, size_t size);           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return fuzz_entry_##name(data, size);                                 \
    }                                                                         \
    static int fuzz_entry_##name(const uint8_t* data, size_t size)
#else
bool fuzz_register_target(const char* name, FuzzEntry entry);
#define KOLVANTA_FUZZ_TARGET(name)                                  \
    static int fuzz_entry_##name(const uint8_t* data, size_t size); \
    [[maybe_unused]] static const bool fuzz_registered_##name =     \
        fuzz_register_target(#name, fuzz_entry_##name);             \
    static int fuzz_entry_##name(const uint8_t* data, size_t size)
#endif
