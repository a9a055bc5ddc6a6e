// End to end on the emulator's own test cartridge through the headless runner: the real
// loaders, game start, frame driver, both processors, the sound chip and the renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/housekeeping.h"
#include "board/board.h"
#include "m68k/m68k.h"
#include "golden_mode.h"
#include "runner.h"
#include "sound/stream.h"
#include "video/video.h"

namespace {

namespace fs = std::filesystem;

// Work folders of this process's runs; removed when the test program ends.
struct WorkFolders {
    std::vector<fs::path> made;
    ~WorkFolders() {
        std::error_code ec;
        for (const fs::path& p : made) fs::remove_all(p, ec);
    }
} work_folders;

std::string work_dir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("kv_e2e_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir);
    work_folders.made.push_back(dir);
    return dir.string();
}

RunnerOptions options_for(const std::string& name, const std::string& set = "kvtest") {
    RunnerOptions o;
    o.roms_dir = KOLVANTA_CART_DIR;
    o.work_dir = work_dir(name);
    o.set = set;
    return o;
}

uint32_t backup_long(uint32_t offset) {
    return uint32_t(backup_ram[offset >> 1]) << 16 | backup_ram[(offset >> 1) + 1];
}

uint16_t z80_ram_word(uint32_t address) {
    return uint16_t(rom_set.m1[address] | rom_set.m1[address + 1] << 8);
}

uint16_t prom_word(uint32_t address) {
    uint16_t w;
    std::memcpy(&w, rom_set.prom + address, 2);
    return w;
}

struct Wav {
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

Wav read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    Wav w;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return w;
    std::memcpy(&w.channels, &b[22], 2);
    std::memcpy(&w.rate, &b[24], 4);
    std::memcpy(&w.bits, &b[34], 2);
    uint32_t data_bytes;
    std::memcpy(&data_bytes, &b[40], 4);
    EXPECT_EQ(data_bytes, b.size() - 44);
    w.samples.resize((b.size() - 44) / 2);
    std::memcpy(w.samples.data(), &b[44], w.samples.size() * 2);
    return w;
}

// Frequency from rising zero crossings (after removing the mean) over a span of samples.
double pitch(const std::vector<int16_t>& s, size_t from, size_t to) {
    double mean = 0;
    for (size_t i = from; i < to; ++i) mean += s[i];
    mean /= double(to - from);
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] - mean < 0 && s[i] - mean >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return double(crossings - 1) * 22050.0 / double(last - first);
}

TEST(EndToEnd, VerticalBlankCountFollowsTheFrames) {
    HeadlessRun run(options_for("vbl"));
    ASSERT_TRUE(run.start()) << run.error();
    run.run_frame();
    const uint32_t after_first = runner_work_ram_long(0x100000);
    const uint32_t irqs = m68k_irq_count;
    for (int i = 0; i < 60; ++i) run.run_frame();
    EXPECT_EQ(runner_work_ram_long(0x100000) - after_first, 60u);
    EXPECT_EQ(m68k_irq_count - irqs, 60u);
    EXPECT_EQ(run.frames_run(), 61u);
}

TEST(EndToEnd, SpriteMovesWithScriptedInput) {
    HeadlessRun run(options_for("sprite"));
    ASSERT_TRUE(run.start()) << run.error();
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.parse("10-29 RIGHT\n40-49 UP  # ten frames up\n", &error)) << error;
    for (int i = 0; i < 60; ++i) run.run_frame(&script);
    EXPECT_EQ(runner_work_ram_word(0x100004), 120);
    EXPECT_EQ(runner_work_ram_word(0x100006), 90);
    // The sprite's top-left pixel sits at work-buffer column 120 (picture column 112), line 90.
    const std::vector<uint32_t> picture = run.picture();
    const uint32_t backdrop = picture[0];
    EXPECT_NE(picture[90 * 304 + 112], backdrop);
    EXPECT_EQ(picture[90 * 304 + 111], backdrop);
    EXPECT_EQ(picture[89 * 304 + 112], backdrop);
    EXPECT_NE(picture[105 * 304 + 127], backdrop);
    EXPECT_EQ(picture[106 * 304 + 127], backdrop);
}

TEST(EndToEnd, IdleLoopRewrittenInTheSeventhFrame) {
    idle_patch_pc = 0;  // the tracking persists across games: start this one afresh
    idle_patch_frames = 0;
    HeadlessRun run(options_for("idle"));
    ASSERT_TRUE(run.start()) << run.error();
    constexpr uint32_t kIdle = 0x2A8;  // "idle: bra.s idle" in the cartridge
    ASSERT_EQ(prom_word(kIdle), 0x60FE);
    for (int i = 0; i < 6; ++i) run.run_frame();
    EXPECT_EQ(prom_word(kIdle), 0x60FE);
    run.run_frame();
    EXPECT_EQ(prom_word(kIdle), 0xA0FE);
    // From now on the frames end early but the game still runs every vertical blank.
    const uint32_t before = runner_work_ram_long(0x100000);
    for (int i = 0; i < 10; ++i) run.run_frame();
    EXPECT_EQ(runner_work_ram_long(0x100000) - before, 10u);
}

// The benchmark's second cartridge really never idles: its loop branch is too far back to be
// rewritten, and every frame gives the 68000 all 256 lines.
TEST(EndToEnd, BusyCartridgeNeverIdles) {
    HeadlessRun run(options_for("busy", "kvbusy"));
    ASSERT_TRUE(run.start()) << run.error();
    for (int i = 0; i < 30; ++i) {
        run.run_frame();
        EXPECT_EQ(m68k_idle_flag, 0) << "frame " << i + 1;
    }
    EXPECT_EQ(prom_word(0x2B8), 0x60EE);
    EXPECT_EQ(runner_work_ram_long(0x100000), 29u);  // the game still sees every vertical blank
    EXPECT_GT(runner_work_ram_long(0x100010), 30u * 1000);
}

TEST(EndToEnd, BackupRamSavedOnUnloadAndFoundAtTheNextStart) {
    RunnerOptions options = options_for("backup");
    {
        HeadlessRun run(options);
        ASSERT_TRUE(run.start()) << run.error();
        for (int i = 0; i < 10; ++i) run.run_frame();
        EXPECT_EQ(backup_long(0), 1u);
        run.stop();
        EXPECT_TRUE(fs::exists(fs::path(options.work_dir) / "RECORDS" / "kvtest.brm"));
    }
    HeadlessRun again(options);
    ASSERT_TRUE(again.start()) << again.error();
    EXPECT_EQ(backup_long(4), 9u);  // the first run's last vertical-blank count, loaded back
    again.run_frame();
    EXPECT_EQ(backup_long(0), 2u);
}

TEST(EndToEnd, TimerBInterruptsAtTheDataSheetRate) {
    HeadlessRun run(options_for("timerb"));
    ASSERT_TRUE(run.start()) << run.error();
    for (int i = 0; i < 20; ++i) run.run_frame();
    const uint16_t start = z80_ram_word(0xF800);
    for (int i = 0; i < 120; ++i) run.run_frame();
    const int counted = z80_ram_word(0xF800) - start;
    // Timer B with value 0xF0 overflows every 16 x 288 us at 8 MHz: 2 s / 4.608 ms = 434.03.
    EXPECT_NEAR(counted, 2.0 / (16 * 288e-6), 2.0);
    EXPECT_EQ(rom_set.m1[0xF803], 4);  // commands sent in frames 3, 11, 71 and 131
}

TEST(EndToEnd, FmAndSsgTonesAtTheirDataSheetPitch) {
    RunnerOptions options = options_for("tones");
    options.wav_path = options.work_dir + "/tones.wav";
    {
        HeadlessRun run(options);
        ASSERT_TRUE(run.start()) << run.error();
        for (int i = 0; i < 200; ++i) run.run_frame();
        run.stop();
    }
    const Wav wav = read_wav(options.wav_path);
    ASSERT_EQ(wav.rate, 22050u);
    ASSERT_EQ(wav.bits, 16);
    ASSERT_EQ(wav.channels, 1);
    ASSERT_GT(wav.samples.size(), 190u * 367);
    const size_t per_frame = 22050 / 60;  // 367 samples of each frame
    // FM: F-number 1038, block 4 at 8 MHz: 1038 x 8e6 / (144 x 2^20) x 2^3 = 439.96 Hz (frames 11-70).
    const double fm = pitch(wav.samples, 20 * per_frame, 65 * per_frame);
    EXPECT_NEAR(fm, 1038 * 8e6 / (144.0 * (1 << 20)) * 8, 4.4);
    // SSG: period 125 of the 2 MHz tone clock: 2e6 / (16 x 125) = 1000 Hz (frames 71-130).
    const double ssg = pitch(wav.samples, 80 * per_frame, 125 * per_frame);
    EXPECT_NEAR(ssg, 1000.0, 10.0);
    // Silence before the first tone, sound after the sample starts.
    int peak_before = 0, peak_adpcm = 0;
    for (size_t i = 0; i < 8 * per_frame; ++i)
        peak_before = std::max(peak_before, std::abs(int(wav.samples[i])));
    for (size_t i = 135 * per_frame; i < 150 * per_frame; ++i)
        peak_adpcm = std::max(peak_adpcm, std::abs(int(wav.samples[i])));
    EXPECT_LT(peak_before, 64);
    EXPECT_GT(peak_adpcm, 256);
}

// A recording started with the game holds every sample the chip rendered, once and in order,
// from the first frame on (the 440 Hz tone starts at frame 11): no stretch of the first frames
// comes again, and nothing that was never rendered is in it. The device plays the same after
// the ring's first, silent segment.
TEST(EndToEnd, RecordingFromGameStartHoldsEachRenderedSampleOnce) {
    RunnerOptions options = options_for("once");
    options.wav_path = options.work_dir + "/once.wav";
    constexpr uint32_t kSegmentBytes = 367 * 2;  // 16-bit mono
    constexpr int kFrames = 90;
    std::vector<uint8_t> rendered, played;
    {
        HeadlessRun run(options);
        ASSERT_TRUE(run.start()) << run.error();
        for (int frame = 0; frame < kFrames; ++frame) {
            run.run_frame();
            // The segment this frame finished stays as rendered until generation comes round again.
            const uint32_t finished = (stream_gen_segment + kStreamSegments - 1) % kStreamSegments;
            const uint8_t* segment = stream_slots[0].sample_buffer + finished * kSegmentBytes;
            rendered.insert(rendered.end(), segment, segment + kSegmentBytes);
        }
        ASSERT_EQ(run.platform.audio_buffers.size(), 1u);
        played = run.platform.audio_buffers[0]->played;
        run.stop();
    }
    std::ifstream in(options.wav_path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 44u);
    const std::vector<uint8_t> recorded(file.begin() + 44, file.end());
    // The segment (frame) at which `heard` first departs from what was rendered; -1 for none.
    const auto first_departure = [&](std::vector<uint8_t>::const_iterator from,
                                     std::vector<uint8_t>::const_iterator to) {
        const size_t length = std::min<size_t>(to - from, rendered.size());
        const auto at = std::mismatch(from, from + length, rendered.begin());
        return at.first == from + length ? -1 : int((at.first - from) / kSegmentBytes);
    };
    // At most the three segments that may still wait for the output are missing at the end.
    EXPECT_GE(recorded.size(), (kFrames - 3) * kSegmentBytes);
    EXPECT_LE(recorded.size(), rendered.size());
    EXPECT_EQ(first_departure(recorded.begin(), recorded.end()), -1);
    ASSERT_GT(played.size(), kSegmentBytes + 80 * kSegmentBytes);
    EXPECT_TRUE(
        std::all_of(played.begin(), played.begin() + kSegmentBytes, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(first_departure(played.begin() + kSegmentBytes, played.end()), -1);
    // The tone is in what was compared.
    EXPECT_TRUE(
        std::any_of(rendered.begin() + 20 * kSegmentBytes, rendered.end(), [](uint8_t b) { return b != 0; }));
}

std::vector<uint64_t> hashes_of(RunnerOptions options, int frames, const InputScript* script,
                                std::vector<uint8_t>* wav) {
    if (wav) options.wav_path = options.work_dir + "/run.wav";
    std::vector<uint64_t> hashes;
    {
        HeadlessRun run(options);
        EXPECT_TRUE(run.start()) << run.error();
        for (int i = 0; i < frames; ++i) {
            run.run_frame(script);
            hashes.push_back(run.frame_hash());
        }
        run.stop();
    }
    if (wav) {
        std::ifstream in(options.wav_path, std::ios::binary);
        wav->assign(std::istreambuf_iterator<char>(in), {});
    }
    return hashes;
}

TEST(EndToEnd, RunsAreDeterministic) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.parse("5-25 RIGHT DOWN\n30 A\n", &error)) << error;
    std::vector<uint8_t> wav1, wav2;
    const auto first = hashes_of(options_for("det1"), 150, &script, &wav1);
    const auto second = hashes_of(options_for("det2"), 150, &script, &wav2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(wav1, wav2);
    EXPECT_GT(wav1.size(), 44u + 140u * 367 * 2);
}

// The benchmark's set-up (a flipping chain that is never presented) draws the same frames.
TEST(EndToEnd, FlipChainRunDrawsTheSameFrames) {
    RunnerOptions options = options_for("flip");
    options.flip_chain = true;
    std::vector<uint64_t> flipped;
    {
        HeadlessRun run(options);
        ASSERT_TRUE(run.start()) << run.error();
        EXPECT_EQ(page_flipping, 1u);
        EXPECT_NE(blitter, &blit_none);
        const int presented = run.platform.presented_count;  // the mode set's own clears
        for (int i = 0; i < 30; ++i) {
            run.run_frame();
            flipped.push_back(run.frame_hash());
        }
        EXPECT_EQ(run.platform.presented_count, presented);
    }
    EXPECT_EQ(flipped, hashes_of(options_for("noflip"), 30, nullptr, nullptr));
}

TEST(EndToEnd, OldNamingSchemeRunsTheSameCartridge) {
    const auto fresh = hashes_of(options_for("new"), 20, nullptr, nullptr);
    const auto old = hashes_of(options_for("old", "kvtold"), 20, nullptr, nullptr);
    EXPECT_EQ(fresh, old);
}

// A zip of the test set whose last directory entry claims a 63,744-byte extra field, in a file
// of 6 KB: minizip walks such a claim four bytes at a time, reading past the file's end, on every
// pass over that entry. The set loads as from the true zip, and since the directory is read once
// per zip the reads and seeks stay within a few passes over the longest field an entry can claim.
TEST(EndToEnd, LyingZipDirectoryLoadsTheSameSetInBoundedWork) {
    const fs::path roms = work_dir("lying_roms");
    fs::create_directories(roms);
    for (const char* name : {"neogeo.zip", "kvtest.zip"})
        fs::copy_file(fs::path(KOLVANTA_CART_DIR) / name, roms / name);
    std::ifstream in(roms / "kvtest.zip", std::ios::binary);
    std::vector<uint8_t> zip((std::istreambuf_iterator<char>(in)), {});
    const auto u16 = [&](size_t at) { return uint32_t(zip.at(at) | zip.at(at + 1) << 8); };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t end = zip.size() - 22;  // the end record, which has no comment here
    ASSERT_EQ(u32(end), 0x06054B50u);
    size_t entry = u32(end + 16), last = 0;
    for (uint32_t i = 0; i < u16(end + 10); ++i) {
        ASSERT_EQ(u32(entry), 0x02014B50u);
        last = entry;
        entry += 46 + u16(entry + 28) + u16(entry + 30) + u16(entry + 32);
    }
    zip[last + 30] = uint8_t(63744 & 0xFF);  // the extra field's length
    zip[last + 31] = uint8_t(63744 >> 8);
    std::ofstream(roms / "kvlie.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), std::streamsize(zip.size()));

    struct Load {
        uint64_t operations = 0;
        std::vector<uint64_t> roms;
        std::vector<uint64_t> frames;
    };
    const auto fnv = [](const uint8_t* p, size_t n) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < n; ++i) h = (h ^ (p ? p[i] : 0)) * 0x100000001b3ull;
        return h ^ n;
    };
    const auto load = [&](const std::string& set) {
        RunnerOptions options = options_for("lying_" + set, set);
        options.roms_dir = roms.string();
        Load result;
        HeadlessRun run(options);
        const uint64_t before = rom_file_zip_operations();
        EXPECT_TRUE(run.start()) << run.error();
        result.operations = rom_file_zip_operations() - before;
        result.roms = {fnv(rom_set.prom, rom_set.prom_size), fnv(rom_set.m1, M1_ROM_BYTES),
                       fnv(rom_set.vrom, rom_set.vrom_size), fnv(sprite_tiles, rom_set.sprite_tiles_size),
                       fnv(fix_tiles, FIX_TILES_HALF_BYTES)};
        for (int i = 0; i < 20; ++i) {
            run.run_frame();
            result.frames.push_back(run.frame_hash());
        }
        run.stop();
        return result;
    };
    const Load truthful = load("kvtest");
    const Load lying = load("kvlie");
    EXPECT_EQ(lying.roms, truthful.roms);
    EXPECT_EQ(lying.frames, truthful.frames);
    // minizip's pass over a claimed extra field of up to 65,535 bytes: four one-byte reads and a
    // seek for every 4 bytes. Reading the directory once takes two passes over each entry and
    // opening a member two more; a look-up that walked the directory again would add two passes
    // each time, and loading a set makes about twenty look-ups.
    constexpr uint64_t kPass = 65536 / 4 * 5;
    EXPECT_LT(truthful.operations, 5000u);
    EXPECT_LE(lying.operations, truthful.operations + 6 * kPass)
        << "the true zip took " << truthful.operations;
}

// Golden frame hashes in both depths (tests/machine/golden.txt). KOLVANTA_REBASELINE=1 rewrites
// the file on purpose; a mismatch writes the frame as a BMP next to the test for a person to look at.
TEST(EndToEnd, GoldenFrameHashes) {
    const std::string golden_path = std::string(KOLVANTA_TEST_SOURCE_DIR) + "/golden.txt";
    std::map<std::string, std::string> golden;
    {
        std::ifstream in(golden_path);
        std::string key, value;
        while (in >> key >> value) golden[key] = value;
    }
    const GoldenMode mode = golden_mode();
    ASSERT_NE(mode, GoldenMode::refused) << golden_refusal();
    const bool rebaseline = mode == GoldenMode::rewrite;
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.parse("20-40 LEFT UP\n", &error)) << error;
    std::map<std::string, std::string> actual;
    for (bool depth8 : {false, true}) {
        RunnerOptions options = options_for(depth8 ? "golden8" : "golden16");
        options.depth8 = depth8;
        HeadlessRun run(options);
        ASSERT_TRUE(run.start()) << run.error();
        for (int frame = 1; frame <= 60; ++frame) {
            run.run_frame(&script);
            if (frame % 20 != 0) continue;
            char key[32], value[32];
            std::snprintf(key, sizeof key, "depth%d_frame%d", depth8 ? 8 : 16, frame);
            std::snprintf(value, sizeof value, "%016llx", static_cast<unsigned long long>(run.frame_hash()));
            actual[key] = value;
            if (!rebaseline && golden[key] != value) {
                const std::string bmp = std::string(key) + "_actual.bmp";
                run.write_bmp(bmp);
                ADD_FAILURE() << key << ": " << value << ", golden " << golden[key] << " (picture in "
                              << fs::absolute(bmp)
                              << "; after checking it, rebaseline on purpose with KOLVANTA_REBASELINE=1)";
            }
        }
    }
    if (rebaseline) {
        std::ofstream out(golden_path);
        for (const auto& [key, value] : actual) out << key << ' ' << value << '\n';
    }
}

TEST(EndToEnd, InputScriptErrors) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {{"1 A\n", true},
                          {"3-2 A\n", false},
                          {"x A\n", false},
                          {"1 NOSUCHKEY\n", false},
                          {"# only a comment\n\n", true},
                          {"7 0x27\n", true}};
    for (const Case& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_EQ(script.parse(c.text, &error), c.ok) << c.text;
    }
}

}  // namespace
