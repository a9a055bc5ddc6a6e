// The test cartridge started headless in a fresh working folder of its own, for the machine and
// save-data tests and benchmarks.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runner.h"

// Ends the run `run` holds (a run's buffers are the program's globals, so only one may exist),
// then starts the cartridge with `options` (its ROM and working folders are set here) in the
// folder "kv_<tag>_<pid>" below the temporary directory, emptied first and named in work_dir.
// False when it did not start (run->error() says why).
inline bool start_cartridge(std::unique_ptr<HeadlessRun>& run, const std::string& tag, RunnerOptions options,
                            std::string& work_dir) {
    namespace fs = std::filesystem;
    run.reset();
    options.roms_dir = KOLVANTA_CART_DIR;
    options.work_dir =
        (fs::temp_directory_path() / ("kv_" + tag + "_" + std::to_string(::getpid()))).string();
    fs::remove_all(options.work_dir);
    work_dir = options.work_dir;
    run = std::make_unique<HeadlessRun>(options);
    return run->start();
}
