// kolvanta_headless: runs a ROM set on the headless platform. `kolvanta_headless --help`
// prints its options, made from the table kOptions below, which also parses them.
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

// Everything the arguments can set, filled by parse_command_line before any run starts; bmps is
// keyed by frame, so a second --bmp for the same frame replaces the first.
struct CommandLine {
    RunnerOptions options;
    uint32_t frames = 60;
    bool bench = false;
    bool help = false;
    std::string input_path, hashes_path;
    std::map<uint32_t, std::string> bmps;
};

// A frame number or count: decimal digits only, so a typing error is refused instead of read as 0.
bool parse_number(const std::string& text, uint32_t* out) {
    // Nine digits at most keep the value within 999,999,999, so strtoul cannot overflow uint32_t;
    // "", "-5", "1e3" and "10000000000" are all refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// One command-line option: its name, the name of its value in the usage text (null: it takes
// none), what it does, and how it is applied (false: the value is not one it takes).
struct Option {
    const char* name;
    const char* value;
    const char* text;
    // Options without a value get an empty string here; a false return makes the parser report
    // "wrong value for".
    bool (*apply)(CommandLine& line, const std::string& value);
};

// The one description of the command line: it parses the arguments and makes the usage text.
constexpr Option kOptions[] = {
    {"--roms", "DIR", "folder holding neogeo.zip and the set's zip (required)",
     [](CommandLine& l, const std::string& v) {
         l.options.roms_dir = v;
         return true;
     }},
    {"--work", "DIR", "folder to run in, made when missing; the BIOS and the set are copied there (required)",
     [](CommandLine& l, const std::string& v) {
         l.options.work_dir = v;
         return true;
     }},
    {"--set", "NAME", "the set: its zip's name without .zip (default kvtest)",
     [](CommandLine& l, const std::string& v) {
         l.options.set = v;
         return true;
     }},
    {"--frames", "N", "frames to run (default 60)",
     [](CommandLine& l, const std::string& v) { return parse_number(v, &l.frames); }},
    {"--input", "FILE",
     "keys to hold: lines \"<first>[-<last>] <key> ...\", '#' starts a comment (keys below)",
     [](CommandLine& l, const std::string& v) {
         l.input_path = v;
         return true;
     }},
    {"--hashes", "FILE", "the frame hashes go to FILE instead of standard output",
     [](CommandLine& l, const std::string& v) {
         l.hashes_path = v;
         return true;
     }},
    {"--bmp", "FRAME:FILE", "the picture of frame FRAME as a BMP file (may be given again)",
     [](CommandLine& l, const std::string& v) {
         // The split is at the first colon, so "120:shots/a.bmp" gives frame 120 and file
         // "shots/a.bmp", while ":a.bmp" and "x:a.bmp" fail parse_number.
         const auto colon = v.find(':');
         uint32_t frame = 0;
         if (colon == std::string::npos || !parse_number(v.substr(0, colon), &frame)) return false;
         l.bmps[frame] = v.substr(colon + 1);
         return true;
     }},
    {"--wav", "FILE", "records the sound as a WAV file",
     [](CommandLine& l, const std::string& v) {
         l.options.wav_path = v;
         return true;
     }},
    {"--depth", "8|16", "colour depth (default 16)",
     [](CommandLine& l, const std::string& v) {
         // The flag is set before the check, but a value such as "32" makes parsing fail and the
         // program exit, so the flag is never used then.
         l.options.depth8 = v == "8";
         return v == "8" || v == "16";
     }},
    {"--no-sound", nullptr, "runs without the sound CPU and the sound chip",
     [](CommandLine& l, const std::string&) {
         l.options.sound = false;
         return true;
     }},
    {"--paced", nullptr, "paces and skips frames as the program does (default: no pacing, every frame drawn)",
     [](CommandLine& l, const std::string&) {
         l.options.draw_every_frame = false;
         return true;
     }},
    {"--bench", nullptr, "measures the speed only: no hashes, frames blitted to a back buffer never shown",
     [](CommandLine& l, const std::string&) {
         l.bench = true;
         // Bench also turns on the flip chain, so the headless display's capture stays out of the
         // timing as well as the hashes.
         l.options.flip_chain = true;
         return true;
     }},
    {"--help", nullptr, "prints this text",
     [](CommandLine& l, const std::string&) {
         l.help = true;
         return true;
     }},
};

void print_usage(std::FILE* to) {
    std::fputs(
        "usage: kolvanta_headless --roms DIR --work DIR [options]\n"
        "Runs a ROM set with no window, through the program's own loaders, and prints \"frame <n> <hash>\"\n"
        "for every frame, then \"frames <n> seconds <s> fps <f> realtime <x>\".\n",
        to);
    for (const Option& option : kOptions) {
        const std::string head =
            std::string(option.name) + (option.value ? std::string(" ") + option.value : "");
        // The name and its value name are padded to 17 columns, so "--bmp FRAME:FILE" and
        // "--no-sound" line their texts up.
        std::fprintf(to, "  %-17s %s\n", head.c_str(), option.text);
    }
    std::fprintf(to, "Keys in --input: %s, or a virtual-key number such as 0x27.\n",
                 input_script_key_names().c_str());
    std::fputs(
        "A key held over several frames acts once, as a held key does (it goes down on the first frame\n"
        "and up after the last); to press it again, leave a frame between.\n",
        to);
}

// Applies the arguments to `line`. False, with the reason and the usage text on standard error,
// when one is unknown, lacks its value or has a value its option does not take.
bool parse_command_line(int argc, char** argv, CommandLine& line) {
    // Once --help is applied the loop stops, so later arguments, even unknown ones, are never
    // checked.
    for (int i = 1; i < argc && !line.help; ++i) {
        const std::string arg = argv[i];
        const Option* option = nullptr;
        for (const Option& candidate : kOptions) {
            // Names are matched exactly against every entry; "--frame" matches nothing and is
            // reported as unknown.
            if (arg == candidate.name) option = &candidate;
        }
        const char* problem = nullptr;
        std::string value;
        if (!option) {
            problem = "unknown argument";
        } else if (option->value && i + 1 >= argc) {
            problem = "missing value for";
        } else {
            // Advancing i takes the next argument as the value whatever it looks like, so "--set
            // --help" names the set "--help".
            if (option->value) value = argv[++i];
            if (!option->apply(line, value)) problem = "wrong value for";
        }
        if (problem) {
            // For example "wrong value for --depth, which wants 8|16"; unknown arguments and
            // options without a value get no "which wants" part.
            std::fprintf(stderr, "%s %s%s%s\n", problem, arg.c_str(),
                         option && option->value ? ", which wants " : "",
                         option && option->value ? option->value : "");
            print_usage(stderr);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    // Exit codes: 2 for bad arguments, script or hashes file, 1 when the run cannot start, 0
    // otherwise.
    if (!parse_command_line(argc, argv, line)) return 2;
    if (line.help) {
        print_usage(stdout);
        return 0;
    }
    RunnerOptions& options = line.options;
    const uint32_t frames = line.frames;
    const bool bench = line.bench;
    const std::string& input_path = line.input_path;
    const std::string& hashes_path = line.hashes_path;
    std::map<uint32_t, std::string>& bmps = line.bmps;
    // Checked only after --help, so help alone needs neither folder.
    if (options.roms_dir.empty() || options.work_dir.empty()) {
        std::fprintf(stderr, "--roms and --work are required\n");
        print_usage(stderr);
        return 2;
    }
    // The run changes into its work folder: name every file by its absolute path first.
    auto absolute = [](const std::string& path) {
        return path.empty() ? path : std::filesystem::absolute(path).string();
    };
    // The input script and hashes file are opened below before start(), so their relative paths
    // need no conversion.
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
        // A file that cannot be opened fails `in` and leaves error empty, so the message reads
        // "cannot read".
        if (!in || !script.parse(text.str(), &error)) {
            std::fprintf(stderr, "input script %s: %s\n", input_path.c_str(),
                         error.empty() ? "cannot read" : error.c_str());
            return 2;
        }
    }
    FILE* hashes = stdout;
    if (!hashes_path.empty()) hashes = std::fopen(hashes_path.c_str(), "w");
    // A hashes file that cannot be created ends the run with code 2 and no message.
    if (!hashes) return 2;

    HeadlessRun run(options);
    if (!run.start()) {
        std::fprintf(stderr, "start failed: %s\n", run.error().c_str());
        return 1;
    }
    // Timing starts after start(), so loading the set is not counted, but hashing and BMP writing
    // inside the loop are.
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t f = 1; f <= frames; ++f) {
        // Without --input the script is empty, so each frame runs with no key held.
        run.run_frame(&script);
        if (!bench)
            std::fprintf(hashes, "frame %u %016llx\n", f, static_cast<unsigned long long>(run.frame_hash()));
        if (auto it = bmps.find(f); it != bmps.end()) run.write_bmp(it->second);
    }
    // Measured before stop(), so saving backup RAM and closing the recording stay out of the time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.stop();
    if (hashes != stdout) std::fclose(hashes);
    // Realtime is the speed as a multiple of 60 frames per second: 600 frames in 2.5 s give 240
    // fps, realtime 4.0; zero seconds gives 0 instead of dividing by zero.
    const double fps = seconds > 0 ? frames / seconds : 0;
    // The summary always goes to standard output, even when --hashes sends the hashes to a file.
    std::printf("frames %u seconds %.3f fps %.1f realtime %.1f\n", frames, seconds, fps, fps / 60.0);
    return 0;
}
