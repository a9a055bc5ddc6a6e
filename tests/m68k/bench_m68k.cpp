// Speed of the 68000 core, in emulated MHz and as a multiple of the console's 12 MHz: the
// compiled C programs run one after another, and a memory-heavy MOVEM/MOVE.L loop. Both run in
// slices of 768 cycles, about one scanline, as the frame driver does.
#include "asm_case.h"
#include "test_bus.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace m68k_test;

constexpr int32_t kSlice = 768;

void report(benchmark::State& state, int64_t cycles) {
    state.counters["emulated_MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
    state.counters["x_12MHz"] = benchmark::Counter(double(cycles) / 12e6, benchmark::Counter::kIsRate);
}

void BM_CompiledCMix(benchmark::State& state) {
    const char* programs[] = {"crc32", "sort", "muldiv", "bcd", "structs", "misc", "wide"};
    int64_t cycles = 0;
    for (auto _ : state) {
        for (const char* name : programs) {
            state.PauseTiming();
            reset_machine();
            load_image(fixture_path(std::string("cprog_") + name + ".rom"));
            m68k_reset();
            state.ResumeTiming();
            run_until_stopped(int64_t(1) << 40, kSlice, &cycles);
            if (!m68k_context.stopped) state.SkipWithError("program did not finish");
        }
    }
    report(state, cycles);
}
BENCHMARK(BM_CompiledCMix)->Unit(benchmark::kMillisecond);

void BM_MemoryLoop(benchmark::State& state) {
    prepare("benchloop");
    m68k_context.pc = label("benchloop", "bench_loop");
    int64_t cycles = 0;
    for (auto _ : state) {
        for (int slice = 0; slice < 1000; ++slice) {
            m68k_execute(kSlice);
            cycles += kSlice - m68k_context.cycle_balance;
        }
    }
    report(state, cycles);
}
BENCHMARK(BM_MemoryLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
