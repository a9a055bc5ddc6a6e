// Time of a whole save-state load on the running test cartridge: the file read, the unpacking,
// the image checks and the restoration of the machine, as the load menu's Enter does it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/frame_driver.h"
#include "cartridge_run.h"
#include "runner.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"

namespace {

namespace fs = std::filesystem;

class StartedCartridge {
   public:
    StartedCartridge() {
        ok_ = start_cartridge(run_, "state_bench", RunnerOptions{}, work_dir_);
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
