// Time of a whole save-state load on the running test cartridge: the file read, the unpacking,
// the image checks and the restoration of the machine, as the load menu's Enter does it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/frame_driver.h"
#include "runner.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"

namespace {

namespace fs = std::filesystem;

class StartedCartridge {
public:
    StartedCartridge() {
        RunnerOptions options;
        options.roms_dir = KOLVANTA_CART_DIR;
        options.work_dir = (fs::temp_directory_path() / ("kv_state_bench_" + std::to_string(::getpid()))).string();
        fs::remove_all(options.work_dir);
        work_dir_ = options.work_dir;
        run_ = std::make_unique<HeadlessRun>(options);
        ok_ = run_->start();
        std::strcpy(path_settings.state_path, "ESTADOS");
        // Past the driver's start-up commands: the chip's timer, FM, SSG and ADPCM all run.
        for (int i = 0; ok_ && i < 150; ++i) run_->run_frame();
    }
    ~StartedCartridge() {
        run_.reset();
        std::error_code ec;
        fs::remove_all(work_dir_, ec);
    }
    bool ok() const { return ok_; }

private:
    std::unique_ptr<HeadlessRun> run_;
    std::string work_dir_;
    bool ok_ = false;
};

void BM_StateLoadFromSlot(benchmark::State& state) {
    StartedCartridge cartridge;
    if (!cartridge.ok()) {
        state.SkipWithError("the test cartridge did not start");
        return;
    }
    state_save(1);
    for (auto _ : state) {
        osd_message[0] = 0;
        state_load(1);
        benchmark::DoNotOptimize(osd_message[0]);
    }
    if (std::strcmp(osd_message, "STATE LOADED...") != 0) state.SkipWithError("the state did not load");
}
BENCHMARK(BM_StateLoadFromSlot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
