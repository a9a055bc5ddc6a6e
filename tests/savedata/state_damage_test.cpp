// Damaged and foreign save states and backup-RAM files on the running test cartridge: every
// file is made from a real state or a real .brm of the cartridge. A file that is refused leaves
// the machine byte for byte as it was and shows nothing; one that loads runs its next 60 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_driver.h"
#include "board/board.h"
#include "cartridge_run.h"
#include "m68k/m68k.h"
#include "runner.h"
#include "savedata/backup_ram.h"
#include "savedata/frontend_links.h"
#include "savedata/save_state.h"
#include "sound/sound_device.h"
#include "sound/ym2610.h"
#include "z80/sched.h"
#include "z80/soundcpu.h"
#include "z80/z80.h"

namespace {

namespace fs = std::filesystem;

// The image layout (offsets in the unpacked image): the section boundaries, and the fields the
// reported cases damage.
struct Section {
    const char* name;
    size_t at;
};
constexpr Section kSections[] = {
    {"work RAM", 0x00000},
    {"backup RAM", 0x10000},
    {"palette RAM", 0x20000},
    {"video RAM", 0x24000},
    {"machine words", 0x34C00},
    {"68000 context", 0x34C0F},
    {"board registers", 0x34C77},
    {"latches", 0x34CAC},
    {"Z80 RAM", 0x34CB3},
    {"bank offsets", 0x354B3},
    {"Z80 run state", 0x354D3},
    {"Z80 context", 0x354EB},
    {"time base", 0x3551D},
    {"timer queue", 0x35535},
    {"queue kinds", 0x35735},
    {"chip timer ids", 0x35755},
    {"chip header", 0x35765},
    {"chip tables", 0x357A5},
    {"FM channels", 0x35765 + 10080},
    {"ADPCM", 0x35765 + 12480},
    {"SSG", 0x38B9D},
    {"chip references", 0x38C95},
};
constexpr size_t kMachineEnd = 0x34CB3;
constexpr size_t kSoundEnd = 0x38EA8;
constexpr size_t kBoardRegisters = 0x34C77;
constexpr size_t kPromBank = kBoardRegisters + 32;
constexpr size_t kM68kContext = 0x34C0F;
constexpr size_t kBankOffsets = 0x354B3;
constexpr size_t kRunState = 0x354D3;
constexpr size_t kFrameCycles = 0x3551D;
constexpr size_t kLastTimerId = 0x35525;
constexpr size_t kSeconds = 0x35529;
constexpr size_t kTimerCount = 0x35531;
constexpr size_t kTimerQueue = 0x35535;  // 32 records of 16: id, expiry, parameter, 0
constexpr size_t kQueueKinds = 0x35735;
constexpr size_t kTimerIds = 0x35755;  // chip timers A and B (then two unused)
constexpr size_t kChip = 0x35765;
// In the chip block.
constexpr size_t kChipTimerBase = 24;
constexpr size_t kChannels = 10080;
constexpr size_t kChannelBytes = 400;
constexpr size_t kOperatorBytes = 92;

// Ends the process when a frame or a load does not come back: a hang must fail the test, not
// stall the suite until its time-out.
class Watchdog {
   public:
    explicit Watchdog(int seconds) : thread_([this, seconds] { watch(seconds); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void tick(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        what_ = what;
        ++ticks_;
    }

   private:
    void watch(int seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t seen = ticks_;
        while (!done_) {
            if (wake_.wait_for(lock, std::chrono::seconds(seconds),
                               [&] { return done_ || ticks_ != seen; })) {
                seen = ticks_;
                continue;
            }
            std::fprintf(stderr, "no progress for %d s after: %s\n", seconds, what_.c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    uint64_t ticks_ = 0;
    std::string what_ = "start";
    std::thread thread_;
};

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

template <typename T>
void put(std::vector<uint8_t>& image, size_t at, T value) {
    std::memcpy(&image[at], &value, sizeof value);
}

template <typename T>
T get(const std::vector<uint8_t>& image, size_t at) {
    T value;
    std::memcpy(&value, &image[at], sizeof value);
    return value;
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Follows the chip's two timers frame by frame on the running machine. A running timer (count
// not 0) holds the id of exactly one queued event, its own, and a stopped one holds 0; a
// running timer falls due at most 4096 counts of 18 us ahead (under five frames), or up to eight
// frames out right after a load, so one whose id stays the same for ten frames has stopped
// firing. `fired` counts the frames in which a timer's id changed (it fired, or was restarted).
class ChipTimerWatch {
   public:
    ChipTimerWatch() {
        for (int t = 0; t < 2; ++t) last_id_[t] = ym2610_timer_ids[t];
    }
    void after_frame(const std::string& what) {
        ASSERT_NE(ym2610_chip, nullptr) << what;
        for (int t = 0; t < 2; ++t) {
            const int32_t count = t == 0 ? ym2610_chip->timer_a_count : ym2610_chip->timer_b_count;
            const uint32_t id = ym2610_timer_ids[t];
            int own = 0, named = 0;
            for (uint32_t i = 0; i < sched_timer_count; ++i) {
                const TimerEvent& e = sched_timer_queue[i];
                const bool of_timer = e.callback == ym2610_timer_expired && e.parameter == uint32_t(t) << 7;
                own += of_timer;
                named += id != 0 && e.id == id && of_timer;
            }
            const char timer = t == 0 ? 'A' : 'B';
            if (count == 0) {
                EXPECT_EQ(id, 0u) << what << ": stopped timer " << timer << " holds an id";
                EXPECT_EQ(own, 0) << what << ": stopped timer " << timer << " has an event";
                still_[t] = 0;
            } else {
                EXPECT_NE(id, 0u) << what << ": running timer " << timer << " holds no id";
                EXPECT_TRUE(named == 1 && own == 1)
                    << what << ": running timer " << timer << " with id " << id << " has " << own
                    << " events, " << named << " named";
                // Events fall due only while the sound CPU runs (a Z80 error switches it off).
                still_[t] = id == last_id_[t] && soundcpu_active() ? still_[t] + 1 : 0;
                EXPECT_LT(still_[t], 10) << what << ": timer " << timer << " has not fired for ten frames";
            }
            if (id != last_id_[t]) ++fired_[t];
            last_id_[t] = id;
        }
    }
    int fired(int timer) const { return fired_[timer]; }

   private:
    uint32_t last_id_[2] = {};
    int still_[2] = {};
    int fired_[2] = {};
};

class DamagedStateTest : public ::testing::Test {
   protected:
    void start(bool sound = true) {
        RunnerOptions options;
        options.sound = sound;
        ASSERT_TRUE(start_cartridge(run_, "damage", options, work_dir_)) << run_->error();
        std::strcpy(path_settings.state_path, "ESTADOS\\");
        std::strcpy(path_settings.record_path, "RECORDS\\");
        osd_message_frames = 0;
        osd_message[0] = 0;
    }
    void TearDown() override {
        run_.reset();
        sound_enabled = 1;
        std::error_code ec;
        fs::remove_all(work_dir_, ec);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            run_->run_frame();
            watchdog_.tick("frame " + std::to_string(run_->frames_run()));
        }
    }
    // Frames run with the chip timers followed (when the chip runs); returns the watch.
    ChipTimerWatch frames_watching_timers(int n, const std::string& what) {
        ChipTimerWatch watch;
        for (int i = 0; i < n; ++i) {
            frames(1);
            if (ym2610_chip) watch.after_frame(what + ", frame " + std::to_string(i + 1) + " after the load");
        }
        return watch;
    }
    std::vector<uint8_t> image() {
        std::vector<uint8_t> out;
        state_build_image(out);
        return out;
    }
    // Everything a state restores, and the live references a load must keep.
    uint64_t machine_hash() {
        const std::vector<uint8_t> all = image();
        uint64_t h = fnv(0xcbf29ce484222325ull, all.data(), all.size());
        h = fnv(h, &fix_tiles_active, sizeof fix_tiles_active);
        h = fnv(h, &m68k_context, sizeof m68k_context);
        h = fnv(h, &z80_context, sizeof z80_context);
        h = fnv(h, &z80_run_state, sizeof z80_run_state);
        h = fnv(h, z80_bank_offsets, sizeof z80_bank_offsets);
        h = fnv(h, &sched_frame_cycles, sizeof sched_frame_cycles);
        h = fnv(h, &sched_seconds, sizeof sched_seconds);
        h = fnv(h, &sched_timer_count, sizeof sched_timer_count);
        h = fnv(h, ym2610_timer_ids, sizeof ym2610_timer_ids);
        if (ym2610_chip) {
            std::vector<uint8_t> chip(kYm2610ImageSize);
            ym2610_save_image(chip.data());
            h = fnv(h, chip.data(), chip.size());
        }
        return h;
    }
    fs::path slot_path(int slot) const {
        return fs::path(work_dir_) / "ESTADOS" / ("kvtest.dat" + std::to_string(slot));
    }
    void write_state(int slot, const std::vector<uint8_t>& unpacked, bool magic = true) {
        std::vector<uint8_t> packed(zrun_packed_bound(unpacked.size()));
        packed.resize(
            zrun_pack(unpacked.data(), unpacked.size(), packed.data(), packed.size(), save_state_mask));
        std::vector<uint8_t> file;
        if (magic) file.assign(kSaveStateMagic, kSaveStateMagic + sizeof kSaveStateMagic);
        file.insert(file.end(), packed.begin(), packed.end());
        write_file(slot_path(slot), file);
    }
    // Loads the slot and checks the outcome: refused (nothing changed, nothing shown) or loaded
    // (the message shows and the next 60 frames run).
    bool load_checked(int slot, const std::string& what) {
        const uint64_t before = machine_hash();
        osd_message[0] = 0;
        osd_message_frames = 0;
        watchdog_.tick("loading " + what);
        state_load(slot);
        watchdog_.tick("loaded " + what);
        const bool loaded = std::strcmp(osd_message, "STATE LOADED...") == 0;
        if (!loaded) {
            EXPECT_EQ(osd_message_frames, 0u) << what;
            EXPECT_EQ(machine_hash(), before) << what << ": a refused state changed the machine";
        }
        frames_watching_timers(60, what);
        return loaded;
    }

    std::unique_ptr<HeadlessRun> run_;
    std::string work_dir_;
    Watchdog watchdog_{30};
};

// The damaged states of the fault reports, each made from a real state of the cartridge.
TEST_F(DamagedStateTest, ReportedDamageIsRefusedAndKeepsTheBackupRamFile) {
    struct Case {
        const char* name;
        int frame;  // frames run before the state is taken
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const auto op = [](int channel, int index) {
        return kChip + kChannels + channel * kChannelBytes + index * kOperatorBytes;
    };
    const Case cases[] = {
        {"chip timer base NaN, mode and timer A all ones", 40,
         [](std::vector<uint8_t>& s) { std::memset(&s[kChip + kChipTimerBase], 0xFF, 24); }},
        {"envelope counter below its curve, keyed off next frame", 69,
         [&](std::vector<uint8_t>& s) {
             put<int32_t>(s, op(1, 3) + 60, -10161 * 65536);
             s[op(1, 3) + 56] = 2;  // sustain: the key-off reads the curve
         }},
        {"frame cycles INT_MIN", 40,
         [](std::vector<uint8_t>& s) { put<int32_t>(s, kFrameCycles, std::numeric_limits<int32_t>::min()); }},
        {"seconds infinite", 40,
         [](std::vector<uint8_t>& s) { put<double>(s, kSeconds, std::numeric_limits<double>::infinity()); }},
        {"bank offset and fetch offset near 2^31", 40,
         [](std::vector<uint8_t>& s) {
             put<int32_t>(s, kBankOffsets + 4, 0x7FFFFFF0);
             put<int32_t>(s, kRunState + 12, 0x7FFFFFF0);
         }},
        {"elapsed cycles overflow", 40,
         [](std::vector<uint8_t>& s) {
             put<int32_t>(s, kRunState + 0, std::numeric_limits<int32_t>::max());
             put<int32_t>(s, kRunState + 4, std::numeric_limits<int32_t>::min());
         }},
        {"image of 220,000 bytes", 40, [](std::vector<uint8_t>& s) { s.resize(220000, 0x11); }},
        // The cartridge runs timer B from frame 2 and never timer A: one event is queued.
        {"stopped timer A holding an id no queued event has", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kTimerIds), 0u);
             put<uint32_t>(s, kTimerIds, get<uint32_t>(s, kTimerIds + 4) + 1000);
         }},
        {"running timer B's id naming no queued event", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kTimerCount), 1u);
             ASSERT_EQ(get<uint32_t>(s, kTimerQueue), get<uint32_t>(s, kTimerIds + 4));
             put<uint32_t>(s, kTimerIds + 4, get<uint32_t>(s, kTimerIds + 4) + 1000);
         }},
        {"timer A event queued while timer A is stopped", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kTimerCount), 1u);
             put<uint32_t>(s, kTimerCount, 2);
             put<uint32_t>(s, kTimerQueue + 16, get<uint32_t>(s, kTimerIds + 4) + 1000);
             put<int32_t>(s, kTimerQueue + 16 + 4, get<int32_t>(s, kTimerQueue + 4));
             put<uint32_t>(s, kTimerQueue + 16 + 8, 0);  // timer A of chip 0
             s[kQueueKinds + 1] = 2;                     // a chip timer
         }},
        // A queue the running program cannot make: only the chip's two timers queue events.
        {"full queue: timer B's event and 31 command deliveries", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kTimerCount), 1u);
             const uint32_t last = get<uint32_t>(s, kLastTimerId);
             for (uint32_t i = 1; i < kSchedQueueSize; ++i) {
                 const size_t at = kTimerQueue + i * 16;
                 put<uint32_t>(s, at, last - 40 + i);  // ids handed out before the last one
                 put<int32_t>(s, at + 4, int32_t(8 * z80_cycles_per_frame));  // the latest expiry allowed
                 put<uint32_t>(s, at + 8, 0x01);
                 s[kQueueKinds + i] = 1;  // a command delivery
             }
             put<uint32_t>(s, kTimerCount, kSchedQueueSize);
         }},
        {"one command delivery behind timer B's event", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kTimerCount), 1u);
             put<uint32_t>(s, kTimerQueue + 16, get<uint32_t>(s, kLastTimerId) - 5);
             put<int32_t>(s, kTimerQueue + 16 + 4, get<int32_t>(s, kTimerQueue + 4) + 1);
             put<uint32_t>(s, kTimerQueue + 16 + 8, 0x02);
             s[kQueueKinds + 1] = 1;
             put<uint32_t>(s, kTimerCount, 2);
         }},
        {"a second event of timer B", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kTimerCount), 1u);
             std::memcpy(&s[kTimerQueue + 16], &s[kTimerQueue], 16);
             put<uint32_t>(s, kTimerQueue + 16, get<uint32_t>(s, kLastTimerId) - 5);
             s[kQueueKinds + 1] = 2;
             put<uint32_t>(s, kTimerCount, 2);
         }},
        // The next ids handed out would be timer B's again while its event is still queued.
        {"timer B's event under an id not yet handed out", 40,
         [](std::vector<uint8_t>& s) {
             const uint32_t ahead = get<uint32_t>(s, kLastTimerId) + 3;
             put<uint32_t>(s, kTimerQueue, ahead);
             put<uint32_t>(s, kTimerIds + 4, ahead);
         }},
        // The test cartridge's program ROM is one megabyte: it has no banks to select.
        {"program-ROM bank 1 of a ROM without banks", 40,
         [](std::vector<uint8_t>& s) {
             ASSERT_EQ(get<uint32_t>(s, kPromBank), 0u);
             put<uint32_t>(s, kPromBank, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        frames(c.frame);
        std::vector<uint8_t> damaged = image();
        // The damaged state also carries other backup RAM: a half-applied load would keep it.
        for (size_t i = 0x10000; i < 0x10100; ++i) damaged[i] = uint8_t(i * 7 + 1);
        c.damage(damaged);
        write_state(6, damaged);
        sram_save_file();
        const fs::path brm = fs::path(work_dir_) / "RECORDS" / "kvtest.brm";
        const std::vector<uint8_t> brm_before = read_file(brm);
        ASSERT_FALSE(brm_before.empty());
        const uint64_t before = machine_hash();
        watchdog_.tick(std::string("loading: ") + c.name);
        state_load(6);
        EXPECT_STREQ(osd_message, "");
        EXPECT_EQ(machine_hash(), before) << "a refused state changed the machine";
        run_->stop();  // unloading saves the backup RAM
        EXPECT_TRUE(read_file(brm) == brm_before) << "the game's .brm changed";

        // The same file again, now with the game running on after it.
        const std::vector<uint8_t> file = read_file(slot_path(6));
        start();
        write_file(slot_path(6), file);
        frames(c.frame);
        state_load(6);
        frames(60);
        run_->stop();
    }
}

// States the loader takes keep both chip timers firing: a real state as saved, and the same
// with timer A also running, as a driver could have left it (both timers loaded, neither
// interrupting, so the cartridge's driver never writes the timer control).
TEST_F(DamagedStateTest, AcceptedStatesKeepBothChipTimersFiring) {
    constexpr size_t kStatus = kChip + offsetof(Ym2610State, status);
    constexpr size_t kIrqState = kChip + offsetof(Ym2610State, irq_state);
    constexpr size_t kMode = kChip + offsetof(Ym2610State, mode);
    constexpr size_t kTimerAValue = kChip + offsetof(Ym2610State, timer_a_value);
    constexpr size_t kTimerACount = kChip + offsetof(Ym2610State, timer_a_count);
    // Starts timer A (512 counts, 9.2 ms) with its event `after` cycles behind timer B's, under
    // the id `id` (0: the next one the saved counter hands out).
    const auto start_timer_a = [](std::vector<uint8_t>& s, int32_t after, uint32_t id) {
        ASSERT_EQ(get<uint32_t>(s, kTimerCount), 1u);
        ASSERT_EQ(s[kStatus], 0) << "a timer flag is up: the driver would take an interrupt";
        ASSERT_EQ(s[kIrqState], 0);
        if (id == 0) {
            id = get<uint32_t>(s, kLastTimerId) + 1;
            put<uint32_t>(s, kLastTimerId, id);
        }
        put<uint32_t>(s, kMode, 0x03);  // both timers loaded, neither flag enabled
        put<int32_t>(s, kTimerAValue, 512);
        put<int32_t>(s, kTimerACount, 512);
        put<uint32_t>(s, kTimerIds, id);
        const int32_t b_expiry = get<int32_t>(s, kTimerQueue + 4);
        const size_t a_at = kTimerQueue + (after < 0 ? 0 : 16);
        if (after < 0) std::memmove(&s[kTimerQueue + 16], &s[kTimerQueue], 16);
        put<uint32_t>(s, a_at, id);
        put<int32_t>(s, a_at + 4, b_expiry + after);
        put<uint32_t>(s, a_at + 8, 0);  // timer A of chip 0
        put<uint32_t>(s, a_at + 12, 0);
        s[kQueueKinds] = s[kQueueKinds + 1] = 2;
        put<uint32_t>(s, kTimerCount, 2);
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        bool timer_a;
    };
    const Case cases[] = {
        {"as the program saved it: timer B running and interrupting", nullptr, false},
        {"timer A due after timer B", [&](std::vector<uint8_t>& s) { start_timer_a(s, 20000, 0); }, true},
        {"timer A due with timer B", [&](std::vector<uint8_t>& s) { start_timer_a(s, 0, 0); }, true},
        {"timer A due before timer B", [&](std::vector<uint8_t>& s) { start_timer_a(s, -300, 0); }, true},
        // The id counter wraps past 2^32 (0 is never handed out): the ids queued before the wrap
        // are older than the counter's small value.
        {"ids from before the id counter wrapped",
         [&](std::vector<uint8_t>& s) {
             put<uint32_t>(s, kTimerQueue, 0xFFFFFFF0u);
             put<uint32_t>(s, kTimerIds + 4, 0xFFFFFFF0u);
             put<uint32_t>(s, kLastTimerId, 2);
             start_timer_a(s, 100, 0xFFFFFFFFu);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        frames(40);
        if (c.change) {
            std::vector<uint8_t> state = image();
            c.change(state);
            write_state(2, state);
        } else {
            state_save(2);  // the program's own writer
        }
        frames(10);
        state_load(2);
        ASSERT_STREQ(osd_message, "STATE LOADED...");
        const uint16_t counted = uint16_t(rom_set.m1[0xF800] | rom_set.m1[0xF801] << 8);
        const ChipTimerWatch watch = frames_watching_timers(60, c.name);
        // Timer B fires every 4.6 ms and timer A every 9.2 ms: each more than once a frame.
        EXPECT_GE(watch.fired(1), 59);
        EXPECT_GE(watch.fired(0), c.timer_a ? 59 : 0);
        if (!c.timer_a) {
            EXPECT_EQ(watch.fired(0), 0);
            // The driver counts timer B's interrupts: 60 frames of 16.7 ms hold 217 periods.
            const int interrupts = uint16_t(rom_set.m1[0xF800] | rom_set.m1[0xF801] << 8) - counted;
            EXPECT_NEAR(interrupts, 217, 2);
        }
        run_->stop();
    }
}

// Seeded random damage over a real state: the image cut at every section boundary, one byte
// flipped in every section, and random bytes with and without the magic. Each file is refused
// cleanly or loads into a game that runs on.
TEST_F(DamagedStateTest, SeededRandomDamageIsRefusedOrRuns) {
    start();
    frames(100);
    const std::vector<uint8_t> real = image();
    ASSERT_EQ(real.size(), kSoundEnd);
    std::mt19937 rng(20240611);
    int loaded = 0, refused = 0;
    auto load = [&](const std::vector<uint8_t>& file, const std::string& what) {
        write_file(slot_path(5), file);
        (load_checked(5, what) ? loaded : refused) += 1;
    };
    auto packed = [&](const std::vector<uint8_t>& unpacked, bool magic) {
        write_state(5, unpacked, magic);
        return read_file(slot_path(5));
    };
    for (const Section& section : kSections) {
        if (section.at == 0) continue;
        const std::vector<uint8_t> cut(real.begin(), real.begin() + std::ptrdiff_t(section.at));
        load(packed(cut, true), std::string("cut before ") + section.name);
    }
    for (size_t k = 0; k < std::size(kSections); ++k) {
        const size_t end = k + 1 < std::size(kSections) ? kSections[k + 1].at : kSoundEnd;
        for (int flip = 0; flip < 2; ++flip) {
            std::vector<uint8_t> damaged = real;
            const size_t at = kSections[k].at + rng() % (end - kSections[k].at);
            damaged[at] ^= uint8_t(1 + rng() % 255);
            load(packed(damaged, true),
                 std::string("byte flipped in ") + kSections[k].name + " at " + std::to_string(at));
        }
    }
    const std::vector<uint8_t> file = packed(real, true);
    for (size_t cut : {size_t(0), size_t(5), size_t(10), file.size() / 3, file.size() - 1}) {
        load(std::vector<uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(cut)),
             "file cut at " + std::to_string(cut));
    }
    for (int n = 0; n < 6; ++n) {
        const bool magic = n & 1;
        std::vector<uint8_t> noise(rng() % 400000);
        for (uint8_t& b : noise) b = uint8_t(rng());
        if (magic && noise.size() >= 10) std::memcpy(noise.data(), kSaveStateMagic, 10);
        load(noise, std::string("random bytes") + (magic ? " behind the magic" : ""));
    }
    for (size_t length : {kMachineEnd, kSoundEnd}) {
        std::vector<uint8_t> noise(length);
        for (uint8_t& b : noise) b = uint8_t(rng());
        load(packed(noise, true), "a random image of " + std::to_string(length) + " bytes");
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    run_->stop();
}

// The same for a real backup-RAM file, read as at game start.
TEST_F(DamagedStateTest, SeededRandomDamageOfTheBackupRamFile) {
    start();
    frames(100);
    const fs::path brm = fs::path(work_dir_) / "RECORDS" / "kvtest.brm";
    sram_save_file();
    const std::vector<uint8_t> real = read_file(brm);
    ASSERT_GT(real.size(), 10u);
    std::mt19937 rng(99);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (size_t cut : {size_t(0), size_t(1), real.size() / 2, real.size() - 1})
        files.push_back(
            {"cut at " + std::to_string(cut), {real.begin(), real.begin() + std::ptrdiff_t(cut)}});
    for (int flip = 0; flip < 12; ++flip) {
        std::vector<uint8_t> damaged = real;
        const size_t at = rng() % damaged.size();
        damaged[at] ^= uint8_t(1 + rng() % 255);
        files.push_back({"byte flipped at " + std::to_string(at), damaged});
    }
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> noise(rng() % 200000);
        for (uint8_t& b : noise) b = uint8_t(rng());
        files.push_back({"random bytes", noise});
    }
    int loaded = 0, refused = 0;
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        const std::vector<uint8_t> before(bytes_of(backup_ram), bytes_of(backup_ram) + 0x10000);
        const bool accepted = sram_load_bytes(bytes.data(), bytes.size());
        const std::vector<uint8_t> taken(bytes_of(backup_ram), bytes_of(backup_ram) + 0x10000);
        if (!accepted) { EXPECT_TRUE(taken == before) << "a refused file changed the backup RAM"; }
        std::memcpy(backup_ram, before.data(), 0x10000);
        write_file(brm, bytes);
        sram_load_file();
        EXPECT_TRUE(std::equal(taken.begin(), taken.end(), bytes_of(backup_ram)));
        (accepted ? loaded : refused) += 1;
        frames(60);
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    run_->stop();
}

// Only the exact image lengths load: the machine alone, or with the sound part of its layout.
TEST_F(DamagedStateTest, OnlyTheExactImageLengthsLoad) {
    start();
    frames(20);
    const std::vector<uint8_t> real = image();
    std::vector<uint8_t> older(real.begin(), real.end());
    older.erase(older.begin() + 0x38CA0 + 4, older.begin() + 0x38CA0 + 24);  // channel 1's codes only
    const std::vector<uint8_t> machine(real.begin(), real.begin() + kMachineEnd);
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        bool magic, loads;
    };
    const Case cases[] = {
        {"with sound", real, true, true},
        {"machine alone", machine, true, true},
        {"machine alone, older layout", machine, false, true},
        {"older layout with sound", older, false, true},
        {"older layout behind the magic", older, true, false},
        {"current layout without the magic", real, false, false},
        {"one byte short", {real.begin(), real.end() - 1}, true, false},
        {"one byte long",
         [&] {
             auto v = real;
             v.push_back(1);
             return v;
         }(),
         true, false},
        {"machine part one byte short", {machine.begin(), machine.end() - 1}, true, false},
        {"220,000 bytes",
         [&] {
             auto v = real;
             v.resize(220000, 0x11);
             return v;
         }(),
         true, false},
    };
    for (const Case& c : cases) {
        frames(3);
        write_state(4, c.image, c.magic);
        EXPECT_EQ(load_checked(4, c.name), c.loads) << c.name;
    }
    run_->stop();
}

// A state saved with sound off restores no sound state into a game with sound on; one saved
// with sound on restores only its machine part while sound is off.
TEST_F(DamagedStateTest, SoundPartOnlyWhereBothSidesHaveIt) {
    start();
    frames(40);
    sound_enabled = 0;
    const std::vector<uint8_t> without_sound = image();
    sound_enabled = 1;
    ASSERT_EQ(without_sound.size(), kMachineEnd);
    const std::vector<uint8_t> with_sound = image();
    const uint32_t vbl = runner_work_ram_long(0x100000);
    auto sound_hash = [] {
        std::vector<uint8_t> chip(kYm2610ImageSize);
        ym2610_save_image(chip.data());
        uint64_t h = fnv(0xcbf29ce484222325ull, chip.data(), chip.size());
        h = fnv(h, &z80_context, sizeof z80_context);
        h = fnv(h, &z80_run_state, sizeof z80_run_state);
        h = fnv(h, rom_set.m1 + 0xF800, 0x800);
        return fnv(h, &sched_frame_cycles, sizeof sched_frame_cycles);
    };

    // Loads the image with the sound part out of reach: the machine comes back, the sound stays.
    auto expect_machine_part_only = [&](int slot, const std::vector<uint8_t>& state) {
        frames(5);
        write_state(slot, state);
        const uint64_t sound_before = sound_hash();
        state_load(slot);
        EXPECT_STREQ(osd_message, "STATE LOADED...");
        EXPECT_EQ(runner_work_ram_long(0x100000), vbl);
        EXPECT_EQ(sound_hash(), sound_before);
        frames(60);
    };
    expect_machine_part_only(1, without_sound);  // into a game with sound on
    sound_enabled = 0;
    expect_machine_part_only(2, with_sound);  // a sound part, but sound off
    sound_enabled = 1;
    frames(60);
    run_->stop();
}

// A set loaded with sound off has no Z80 ROM and no chip: a state with a sound part loads its
// machine part and touches neither, even with the sound option switched on meanwhile.
TEST_F(DamagedStateTest, SetWithoutZ80RomNeverTouchesTheChip) {
    start(true);
    frames(40);
    const std::vector<uint8_t> with_sound = image();
    ASSERT_EQ(with_sound.size(), kSoundEnd);
    run_->stop();
    start(false);
    frames(10);
    ASSERT_EQ(rom_set.m1, nullptr);
    ASSERT_EQ(ym2610_chip, nullptr);
    sound_enabled = 1;
    const Z80Context z80_before = z80_context;
    const int32_t frame_cycles = sched_frame_cycles;
    write_state(3, with_sound);
    state_load(3);
    EXPECT_STREQ(osd_message, "STATE LOADED...");
    EXPECT_EQ(std::memcmp(&z80_context, &z80_before, sizeof z80_context), 0);
    EXPECT_EQ(sched_frame_cycles, frame_cycles);
    EXPECT_EQ(ym2610_chip, nullptr);
    sound_enabled = 0;
    frames(60);
    run_->stop();
}

// Host positions and pointers are never taken from a file: the board's host PC and the
// 68000 context's pointer part hold junk here, and the load keeps the live ones.
TEST_F(DamagedStateTest, HostPositionsNeverComeFromAFile) {
    start();
    frames(40);
    std::vector<uint8_t> junk = image();
    std::memset(&junk[kBoardRegisters], 0xA5, 4);
    std::memset(&junk[kM68kContext], 0x5A, 24);
    const M68kContext live = m68k_context;
    uint8_t* const z80_base = z80_context.base;
    write_state(2, junk);
    state_load(2);
    ASSERT_STREQ(osd_message, "STATE LOADED...");
    EXPECT_EQ(m68k_context.fetch_regions, live.fetch_regions);
    EXPECT_EQ(m68k_context.read_byte_regions, live.read_byte_regions);
    EXPECT_EQ(m68k_context.write_word_regions, live.write_word_regions);
    EXPECT_EQ(m68k_context.reset_callback, live.reset_callback);
    EXPECT_FALSE(m68k_last_host_pc.valid());
    EXPECT_EQ(z80_context.base, z80_base);
    frames(60);
    // The next state written stores zeros there again.
    const std::vector<uint8_t> again = image();
    EXPECT_TRUE(
        std::all_of(&again[kBoardRegisters], &again[kBoardRegisters] + 4, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(
        std::all_of(&again[kM68kContext], &again[kM68kContext] + 24, [](uint8_t b) { return b == 0; }));
    run_->stop();
}

}  // namespace
