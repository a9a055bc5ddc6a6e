// Speed of the configuration file (write and read back) and of a ROM folder scan.
#include <benchmark/benchmark.h>

#include "frontend_fixture.h"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace frontend_test;

// A scratch current directory for the whole run.
struct Scratch {
    Scratch() {
        previous = std::filesystem::current_path();
        directory = std::filesystem::temp_directory_path() /
                    ("kolvanta_frontend_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory / "ROMS");
        std::filesystem::current_path(directory);
    }
    ~Scratch() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(directory);
    }
    std::filesystem::path previous, directory;
};

void BM_IniWriteAndRead(benchmark::State& state) {
    Scratch scratch;
    reset_frontend_settings();
    for (auto _ : state) {
        ini_write_all();
        benchmark::DoNotOptimize(ini_read());
    }
}
BENCHMARK(BM_IniWriteAndRead)->Unit(benchmark::kMicrosecond);

// A ROM folder of N sets (each a 1 MB program ROM and a 64 KB graphics file), rescanned.
void BM_RescanFolder(benchmark::State& state) {
    Scratch scratch;
    reset_frontend_settings();
    const int sets = static_cast<int>(state.range(0));
    for (int k = 0; k < sets; ++k) {
        const std::string name = "ROMS/set" + std::to_string(k) + ".zip";
        write_zip(name, {{"s-p1.rom", program_with_id(100000 + static_cast<uint32_t>(k) * 7, 0x100000)},
                         {"s-c1.rom", std::vector<uint8_t>(0x10000, 0x11)}});
    }
    for (auto _ : state) {
        log_clear();
        romscan_rescan();
    }
    state.counters["sets_found"] = static_cast<double>(menu_state.game_list_found);
}
BENCHMARK(BM_RescanFolder)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
