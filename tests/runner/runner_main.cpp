// kolvanta_headless: runs a ROM set on the headless platform.
//
//   kolvanta_headless --roms DIR --work DIR [--set NAME] [--frames N] [--input FILE]
//                     [--hashes FILE] [--bmp FRAME:FILE]... [--wav FILE] [--depth 8|16]
//                     [--no-sound] [--paced] [--bench]
//
// Prints one line per frame "frame <n> <hash>" (to --hashes or standard output) and, at the
// end, "frames <n> seconds <s> fps <f> realtime <x>". --bench leaves out the per-frame hashes and
// blits into the back buffer of a flipping chain that is never presented, so the figures measure
// the emulation (both processors, sound, rendering and blit) without the test platform's capture.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "runner.h"

int main(int argc, char** argv) {
    RunnerOptions options;
    uint32_t frames = 60;
    bool bench = false;
    std::string input_path, hashes_path;
    std::map<uint32_t, std::string> bmps;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value for %s\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--roms") options.roms_dir = value();
        else if (arg == "--work") options.work_dir = value();
        else if (arg == "--set") options.set = value();
        else if (arg == "--frames") frames = uint32_t(std::strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--input") input_path = value();
        else if (arg == "--hashes") hashes_path = value();
        else if (arg == "--wav") options.wav_path = value();
        else if (arg == "--depth") options.depth8 = value() == "8";
        else if (arg == "--no-sound") options.sound = false;
        else if (arg == "--paced") options.draw_every_frame = false;
        else if (arg == "--bench") {
            bench = true;
            options.flip_chain = true;
        }
        else if (arg == "--bmp") {
            const std::string v = value();
            const auto colon = v.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "--bmp wants FRAME:FILE\n");
                return 2;
            }
            bmps[uint32_t(std::strtoul(v.substr(0, colon).c_str(), nullptr, 10))] = v.substr(colon + 1);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.roms_dir.empty() || options.work_dir.empty()) {
        std::fprintf(stderr, "usage: %s --roms DIR --work DIR [options]\n", argv[0]);
        return 2;
    }
    // The run changes into its work folder: name every file by its absolute path first.
    auto absolute = [](const std::string& path) { return path.empty() ? path : std::filesystem::absolute(path).string(); };
    options.roms_dir = absolute(options.roms_dir);
    options.work_dir = absolute(options.work_dir);
    options.wav_path = absolute(options.wav_path);
    for (auto& [frame, path] : bmps) path = absolute(path);
    InputScript script;
    if (!input_path.empty()) {
        std::ifstream in(input_path);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!in || !script.parse(text.str(), &error)) {
            std::fprintf(stderr, "input script %s: %s\n", input_path.c_str(), error.empty() ? "cannot read" : error.c_str());
            return 2;
        }
    }
    FILE* hashes = stdout;
    if (!hashes_path.empty()) hashes = std::fopen(hashes_path.c_str(), "w");
    if (!hashes) return 2;

    HeadlessRun run(options);
    if (!run.start()) {
        std::fprintf(stderr, "start failed: %s\n", run.error().c_str());
        return 1;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t f = 1; f <= frames; ++f) {
        run.run_frame(&script);
        if (!bench) std::fprintf(hashes, "frame %u %016llx\n", f, static_cast<unsigned long long>(run.frame_hash()));
        if (auto it = bmps.find(f); it != bmps.end()) run.write_bmp(it->second);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.stop();
    if (hashes != stdout) std::fclose(hashes);
    const double fps = seconds > 0 ? frames / seconds : 0;
    std::printf("frames %u seconds %.3f fps %.1f realtime %.1f\n", frames, seconds, fps, fps / 60.0);
    return 0;
}
