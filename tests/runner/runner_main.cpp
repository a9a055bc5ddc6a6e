// kolvanta_headless: runs a ROM set on the headless platform. `kolvanta_headless --help`
// prints its options (the text is kUsage below).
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

namespace {

// The one description of the command line: printed by --help and after a wrong argument.
constexpr const char* kUsage =
    "usage: kolvanta_headless --roms DIR --work DIR [options]\n"
    "Runs a ROM set with no window, through the program's own loaders, and prints \"frame <n> <hash>\"\n"
    "for every frame, then \"frames <n> seconds <s> fps <f> realtime <x>\".\n"
    "  --roms DIR        folder holding neogeo.zip and the set's zip (required)\n"
    "  --work DIR        folder to run in, made when missing; the BIOS and the set are copied there (required)\n"
    "  --set NAME        the set: its zip's name without .zip (default kvtest)\n"
    "  --frames N        frames to run (default 60)\n"
    "  --input FILE      keys to hold: lines \"<first>[-<last>] <key> ...\", '#' starts a comment (keys below)\n"
    "  --hashes FILE     the frame hashes go to FILE instead of standard output\n"
    "  --bmp FRAME:FILE  the picture of frame FRAME as a BMP file (may be given again)\n"
    "  --wav FILE        records the sound as a WAV file\n"
    "  --depth 8|16      colour depth (default 16)\n"
    "  --no-sound        runs without the sound CPU and the sound chip\n"
    "  --paced           paces and skips frames as the program does (default: no pacing, every frame drawn)\n"
    "  --bench           measures the speed only: no hashes, frames blitted to a back buffer never shown\n"
    "  --help            prints this text\n";

void print_usage(std::FILE* to) {
    std::fputs(kUsage, to);
    std::fprintf(to, "Keys in --input: %s, or a virtual-key number such as 0x27.\n", input_script_key_names().c_str());
}

}  // namespace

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
                print_usage(stderr);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help") {
            print_usage(stdout);
            return 0;
        } else if (arg == "--roms") options.roms_dir = value();
        else if (arg == "--work") options.work_dir = value();
        else if (arg == "--set") options.set = value();
        else if (arg == "--frames") frames = uint32_t(std::strtoul(value().c_str(), nullptr, 10));
        else if (arg == "--input") input_path = value();
        else if (arg == "--hashes") hashes_path = value();
        else if (arg == "--wav") options.wav_path = value();
        else if (arg == "--depth") {
            const std::string depth = value();
            if (depth != "8" && depth != "16") {
                std::fprintf(stderr, "--depth wants 8 or 16\n");
                print_usage(stderr);
                return 2;
            }
            options.depth8 = depth == "8";
        }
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
                print_usage(stderr);
                return 2;
            }
            bmps[uint32_t(std::strtoul(v.substr(0, colon).c_str(), nullptr, 10))] = v.substr(colon + 1);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            print_usage(stderr);
            return 2;
        }
    }
    if (options.roms_dir.empty() || options.work_dir.empty()) {
        print_usage(stderr);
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
