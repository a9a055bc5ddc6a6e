// Emulated Z80 speed: MHz of emulated cycles per host second, on the sdcc workload and on one
// group of the instruction exerciser.
#include <benchmark/benchmark.h>

#include "sdcc_program.h"
#include "zex_groups.h"

static void BM_SdccWorkload(benchmark::State& state) {
  auto program = read_file(SDCC_WORKLOAD);
  uint64_t cycles = 0;
  for (auto _ : state) {
    TestMachine m;
    cycles += run_sdcc_workload(m, program, 20, int32_t(state.range(0)));
  }
  state.counters["emulated_MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SdccWorkload)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_Zexdoc(benchmark::State& state) {
  auto program = read_file(std::string(ZEX_DIR) + "/zexdoc.com");
  uint16_t table = 0;
  auto groups = zex_groups(program, &table);
  uint64_t cycles = 0;
  for (auto _ : state) {
    CpmMachine machine(program);
    if (state.range(0) >= 0) {  // one group; -1 runs the whole program
      uint16_t record = groups.at(size_t(state.range(0))).record;
      machine.image[table] = uint8_t(record);
      machine.image[table + 1] = uint8_t(record >> 8);
      machine.image[table + 2] = machine.image[table + 3] = 0;
    }
    cycles += machine.run(100'000'000'000ull, 69376).cycles;
  }
  state.counters["emulated_MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}
// Group 1 (add hl,rr), group 7 (aluop a,(ix+d)), group 10 (cpd<r>), and the whole program (-1,
// a long run: it stops at the first group that meets an undefined opcode, group 50).
BENCHMARK(BM_Zexdoc)->Arg(1)->Arg(7)->Arg(10)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
