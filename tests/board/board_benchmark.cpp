// Speed of the bus accesses, the tile decoders and loading a 32 MB sprite set.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "board_test_support.h"
#include "zip_fixture.h"

using namespace board_test;

namespace {

// The static flag runs reset_board only once per process, so every bus benchmark shares one map
// and any state earlier benchmarks left in it.
void prepare_map() {
    static bool ready = false;
    if (!ready) {
        reset_board(0x100000);
        ready = true;
    }
}

// The mask makes the address wrap after 0xFFFFE, keeping reads below the 0x100000 given to
// reset_board; sum goes to DoNotOptimize so the reads cannot be dropped.
void BM_ReadRomWord(benchmark::State& state) {
    prepare_map();
    uint32_t address = 0, sum = 0;
    for (auto _ : state) {
        sum += bus_read_word(address);
        address = (address + 2) & 0xFFFFF;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadRomWord);

void BM_ReadWorkRamWord(benchmark::State& state) {
    prepare_map();
    // Cycles from 0x100000 through 0x10FFFE, a 64 KB window.
    uint32_t address = 0x100000, sum = 0;
    for (auto _ : state) {
        sum += bus_read_word(address);
        address = 0x100000 | ((address + 2) & 0xFFFF);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReadWorkRamWord);

void BM_WriteWorkRamWord(benchmark::State& state) {
    prepare_map();
    uint32_t address = 0x100000, value = 0;
    for (auto _ : state) {
        bus_write_word(address, value++);
        address = 0x100000 | ((address + 2) & 0xFFFF);
    }
}
BENCHMARK(BM_WriteWorkRamWord);

void BM_WritePaletteWord(benchmark::State& state) {
    prepare_map();
    // Cycles from 0x400000 through 0x401FFE.
    uint32_t address = 0x400000, value = 0;
    for (auto _ : state) {
        bus_write_word(address, value++);
        address = 0x400000 | ((address + 2) & 0x1FFF);
    }
}
BENCHMARK(BM_WritePaletteWord);

void BM_WriteVideoPortData(benchmark::State& state) {
    prepare_map();
    // A single word of 1 goes to 0x3C0004 before the loop; the loop then writes only to 0x3C0002.
    bus_write_word(0x3C0004, 1);
    uint32_t value = 0;
    for (auto _ : state) bus_write_word(0x3C0002, value++);
    // vram_address is set back to 0 so benchmarks that share the map start from address 0.
    board_registers.vram_address = 0;
}
BENCHMARK(BM_WriteVideoPortData);

void BM_DecodeSprites(benchmark::State& state) {
    std::vector<uint8_t> source(SPRITE_SOURCE_BYTES), out(SPRITE_SOURCE_BYTES);
    // The fixed seed gives the same source bytes on every run, so timings can be compared.
    std::mt19937 random(1);
    for (auto& b : source) b = static_cast<uint8_t>(random());
    for (auto _ : state) {
        rom_decode_sprites(out.data(), source.data());
        benchmark::ClobberMemory();
    }
    // Throughput counts the source bytes of each iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * SPRITE_SOURCE_BYTES);
}
BENCHMARK(BM_DecodeSprites)->Unit(benchmark::kMillisecond);

void BM_DecodeFix(benchmark::State& state) {
    // A 512 KB source is decoded into a buffer of FIX_TILES_HALF_BYTES.
    std::vector<uint8_t> source(0x80000), out(FIX_TILES_HALF_BYTES);
    std::mt19937 random(2);
    for (auto& b : source) b = static_cast<uint8_t>(random());
    for (auto _ : state) {
        rom_decode_fix(out.data(), source.data(), static_cast<uint32_t>(source.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 0x80000);
}
BENCHMARK(BM_DecodeFix)->Unit(benchmark::kMillisecond);

// A set with four 8 MB deflated sprite members, loaded
// through the graphics stage; the decode share is measured on its own and subtracted.
void BM_Load32MbSpriteSet(benchmark::State& state) {
    // Runs in its own temporary folder; the previous folder is restored and the temporary one
    // removed at the end.
    const auto directory = std::filesystem::temp_directory_path() / "kolvanta_board_bench";
    std::filesystem::create_directories(directory);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    std::mt19937 random(3);
    std::vector<ZipMember> members = {{"bp1.rom", std::vector<uint8_t>(0x100000, 0)},
                                      {"bs1.rom", std::vector<uint8_t>(0x20000, 0)}};
    // Four 8 MB members, bc1 to bc4, make up the 32 MB, next to a 1 MB bp1 and a 128 KB bs1 filled
    // with zeros.
    for (int c = 1; c <= 4; ++c) {
        std::vector<uint8_t> data(0x800000);
        // Sparse bits: compressible about as well as real sprite data, so inflate does real work.
        for (auto& b : data) b = static_cast<uint8_t>(random() & random() & random());
        members.push_back({"bc" + std::to_string(c) + ".rom", std::move(data)});
    }
    write_zip("bench.zip", members);
    // fix_tiles points at this local buffer only for the loads and is reset to nullptr before the
    // buffer goes away.
    std::vector<uint8_t> fix_store(FIX_TILES_BYTES);
    fix_tiles = fix_store.data();
    double decode_seconds = 0;
    for (auto _ : state) {
        char path[] = "bench.zip";
        // Probe, allocate and graphics load run in this order; if any fails, the benchmark is
        // marked as skipped and the loop stops.
        if (!rom_probe_zip(path) || !rom_allocate() || !rom_load_graphics()) {
            state.SkipWithError("the set did not load");
            break;
        }
        // The decode and rom_free_buffers run with timing paused, so they stay out of the reported
        // time; the decode is timed by hand into decode_seconds.
        state.PauseTiming();
        std::vector<uint8_t> source(SPRITE_SOURCE_BYTES, 0x5A);
        const auto start = std::chrono::steady_clock::now();
        // 32 decodes, each writing into sprite_tiles at the next 0x100000-byte offset.
        for (uint32_t mb = 0; mb < 32; ++mb) rom_decode_sprites(sprite_tiles + mb * 0x100000, source.data());
        decode_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rom_free_buffers();
        state.ResumeTiming();
    }
    // decode_ms is the average decode time per iteration: total seconds times 1000, divided by the
    // iteration count.
    state.counters["decode_ms"] = benchmark::Counter(decode_seconds * 1000 / double(state.iterations()));
    fix_tiles = nullptr;
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}
// Fixed at three iterations, since each one builds and frees a 32 MB sprite set.
BENCHMARK(BM_Load32MbSpriteSet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
