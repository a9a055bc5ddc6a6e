// I/O banks: controller and status ports, sound command, latches, video port, mode register,
// raster timer and bank select.
#include <gtest/gtest.h>

#include "board_test_support.h"
#include "common/input_tables.h"
#include "m68k/m68k.h"
#include "z80/soundcpu.h"

using namespace board_test;

namespace {

// Collects every value passed to capture_command. SetUp clears it before each test.
std::vector<uint32_t> sent_commands;
// The second argument is ignored; only the command value is recorded.
void capture_command(uint32_t value, int32_t) { sent_commands.push_back(value); }

// The tests swap their capture in for the callback of read_byte region 9, and SoundCommandWrites
// expects sound-command port writes to arrive there. The region lists are global, so TearDown puts
// the saved callback back.
class IoPorts : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_board();
        saved_callback = bus_region_lists.read_byte[9].callback;
        bus_region_lists.read_byte[9].callback = capture_command;
        sent_commands.clear();
        // Each field gets a distinct value, so ControllerAndSystemPorts can tell which field each
        // address returns.
        input_ports = InputPorts{0x5A, 0xA5, 0xFE, 0xFB, 0x02, 0, 0x80, 0};
    }
    void TearDown() override {
        bus_region_lists.read_byte[9].callback = saved_callback;
        rom_free_buffers();
    }
    MemRegionCallback saved_callback = nullptr;
};

// 0x30FF80 returns the same byte as 0x300001. Odd bytes at 0x340001 and 0x380001, as well as
// 0x320002 and 0x310000, read as 0xFF. 0x320000 returns sound_reply.
TEST_F(IoPorts, ControllerAndSystemPorts) {
    sound_reply = 0x77;
    const struct {
        uint32_t address;
        uint32_t expected;
    } cases[] = {
        {0x300000, 0xA5}, {0x300001, 0xFE}, {0x30FF80, 0xFE}, {0x340000, 0x5A}, {0x340001, 0xFF},
        {0x380000, 0xFB}, {0x380001, 0xFF}, {0x320000, 0x77}, {0x320002, 0xFF}, {0x310000, 0xFF},
    };
    for (const auto& c : cases) EXPECT_EQ(bus_read_byte(c.address), c.expected) << std::hex << c.address;
}

// A counter of 64 has bit 6 set, so the read returns 0xBE and the counter becomes 1. A counter of
// 1 has bit 6 clear, so the next read returns 0xFE. A counter of 191 (0xBF) also has bit 6 clear:
// it reads 0xFE and stays 191.
TEST_F(IoPorts, StatusPulse) {
    status_pulse_counter = 64;
    EXPECT_EQ(bus_read_byte(0x320001), 0xBCu | 0x02);
    EXPECT_EQ(status_pulse_counter, 1u);
    EXPECT_EQ(bus_read_byte(0x320001), 0xFCu | 0x02);
    status_pulse_counter = 191;  // bit 6 clear
    EXPECT_EQ(bus_read_byte(0x320001), 0xFEu);
    EXPECT_EQ(status_pulse_counter, 191u);
}

// Only byte 0x320000 carries a command. A word write there sends its high byte (0x1234 sends
// 0x12), and longs and offset 2 send nothing.
TEST_F(IoPorts, SoundCommandWrites) {
    bus_write_byte(0x320001, 0x11);  // not the command port
    bus_write_word(0x320000, 0x1234);
    bus_write_byte(0x320000, 0x56);
    bus_write_long(0x320000, 0x789ABCDE);  // dropped
    bus_write_word(0x320002, 0x9999);      // dropped
    EXPECT_EQ(sent_commands, (std::vector<uint32_t>{0x12, 0x56}));
}

// 0x3C0000 sets the address and 0x3C0004 the modulo. Each data write at 0x3C0002 stores a word and
// then adds the modulo, so two writes starting at 0x10 leave the address at 0x12. Reads return the
// word at the current address without advancing it. A long read is two word reads, which is why
// 0x3C0002 yields data then modulo.
TEST_F(IoPorts, VideoPortSequence) {
    bus_write_word(0x3C0000, 0x0010);
    bus_write_word(0x3C0004, 1);
    bus_write_word(0x3C0002, 0x1111);
    bus_write_word(0x3C0002, 0x2222);
    EXPECT_EQ(video_ram[0x10], 0x1111);
    EXPECT_EQ(video_ram[0x11], 0x2222);
    EXPECT_EQ(board_registers.vram_address, 0x12);
    video_ram[0x12] = 0xABCD;
    EXPECT_EQ(bus_read_word(0x3C0002), 0xABCDu);
    EXPECT_EQ(bus_read_word(0x3C0000), 0xABCDu);
    EXPECT_EQ(bus_read_word(0x3C001A), 0xABCDu);  // registers repeat every 16 bytes
    EXPECT_EQ(board_registers.vram_address, 0x12);
    EXPECT_EQ(bus_read_word(0x3C0004), 1u);
    EXPECT_EQ(bus_read_long(0x3C0002), 0xABCD0001u);
    EXPECT_EQ(bus_read_long(0x3C0000), 0xABCDABCDu);
}

// Address plus modulo is kept to 16 bits. 5 + 0xFFFF = 0x10004 becomes 4, and 0xFFFF + 1 becomes 0
// after storing at word 0xFFFF.
TEST_F(IoPorts, VideoPortModuloWrapsIn16Bits) {
    bus_write_word(0x3C0000, 0x0005);
    bus_write_word(0x3C0004, 0xFFFF);
    bus_write_word(0x3C0002, 1);
    EXPECT_EQ(board_registers.vram_address, 4);
    bus_write_word(0x3C0000, 0xFFFF);
    bus_write_word(0x3C0004, 1);
    bus_write_word(0x3C0002, 7);  // stored in the port's landing area, inside storage
    EXPECT_EQ(board_registers.vram_address, 0);
    EXPECT_EQ(video_ram[0xFFFF], 7);
    // Writes at other offsets of the bank are dropped; byte writes too.
    bus_write_word(0x3C0010, 0x1234);
    bus_write_byte(0x3C0000, 0x12);
    EXPECT_EQ(board_registers.vram_address, 0);
}

// A long write acts as a word write of the high half at the address, followed by the low half at
// address + 2. That is why the data goes out with the old modulo before the new one is stored. The
// long form of the mode write clears raster_timer_next_line entirely, unlike the word form.
TEST_F(IoPorts, VideoPortLongWrites) {
    board_registers.vram_modulo = 1;
    bus_write_long(0x3C0000, 0x00200042);  // address then data
    EXPECT_EQ(video_ram[0x20], 0x42);
    EXPECT_EQ(board_registers.vram_address, 0x21);
    bus_write_long(0x3C0002, 0x00430002);  // data with the old modulo, then the new modulo
    EXPECT_EQ(video_ram[0x21], 0x43);
    EXPECT_EQ(board_registers.vram_address, 0x22);
    EXPECT_EQ(board_registers.vram_modulo, 2);
    raster_timer_next_line = 0x1234;
    bus_write_long(0x3C0004, 0x00030510);  // modulo, then mode (long form)
    EXPECT_EQ(board_registers.vram_modulo, 3);
    EXPECT_EQ(board_registers.video_mode, 0x0510);
    EXPECT_EQ(anim_speed, 5);
    EXPECT_EQ(raster_timer_control, 0x10);
    EXPECT_EQ(raster_timer_next_line, 0u);
    bus_write_long(0x3C0008, 0x12340180);  // timer high, then low
    EXPECT_EQ(raster_timer_reload_lines, 1u);
    EXPECT_EQ(raster_timer_next_line, 0x10u);
    bus_write_long(0x3C000A, 0xFFFFFFFF);  // dropped
    EXPECT_EQ(raster_timer_reload_lines, 1u);
}

// The high byte sets anim_speed and the low byte sets raster_timer_control. The word form replaces
// only the low byte of raster_timer_next_line, so 0x345 becomes 0x320. Repeating the previous word
// has no effect, a high byte of 0 leaves the speed unchanged, and a zero word also clears
// mode_zero_word.
TEST_F(IoPorts, ModeRegister) {
    raster_timer_next_line = 0x345;
    bus_write_word(0x3C0006, 0x0520);
    EXPECT_EQ(anim_speed, 5);
    EXPECT_EQ(anim_counter8, 0);
    EXPECT_EQ(raster_timer_control, 0x20);
    EXPECT_EQ(raster_timer_next_line, 0x320u);  // word form: low byte only
    raster_timer_next_line = 7;
    anim_counter8 = 3;
    bus_write_word(0x3C0006, 0x0520);  // same word: nothing happens
    EXPECT_EQ(raster_timer_next_line, 7u);
    EXPECT_EQ(anim_counter8, 3);
    bus_write_word(0x3C0006, 0x0500);
    EXPECT_EQ(raster_timer_control, 0);
    EXPECT_EQ(anim_speed, 5);
    bus_write_word(0x3C0006, 0x0021);  // high byte 0: speed unchanged
    EXPECT_EQ(anim_speed, 5);
    EXPECT_EQ(anim_counter8, 3);
    board_registers.mode_zero_word = 9;
    bus_write_word(0x3C0006, 0);
    EXPECT_EQ(raster_timer_control, 0);
    EXPECT_EQ(raster_timer_next_line, 0u);
    EXPECT_EQ(board_registers.mode_zero_word, 0u);
}

// The cases fit (scanline + 256) << 7 ORed with the counter's low three bits. For example,
// scanline 16 gives 272 << 7 = 0x8800, and counter 1 makes it 0x8801; counter 15 contributes only
// 7. The long read at 0x3C0004 returns the same value in its low half.
TEST_F(IoPorts, ModeValueRead) {
    const struct {
        uint32_t scanline;
        uint8_t counter;
        uint32_t expected;
    } cases[] = {{0, 0, 0x8000}, {0, 5, 0x8005}, {255, 0, 0xFF80}, {255, 15, 0xFF87}, {16, 1, 0x8801}};
    for (const auto& c : cases) {
        current_scanline = c.scanline;
        anim_counter8 = c.counter;
        EXPECT_EQ(bus_read_word(0x3C0006), c.expected);
        EXPECT_EQ(bus_read_long(0x3C0004) & 0xFFFF, c.expected);
    }
}

// The cases fit a round-up division by 0x180 computed in 16 bits. 0x0181 + 0x17F = 0x300 gives 2
// lines, while 0xFE81 + 0x17F wraps to 0 and gives 0 lines. Every low write also loads
// raster_timer_next_line from raster_timer_control, which is 0x42 here. A high-word write sets the
// reload to 0.
TEST_F(IoPorts, TimerLowReloadLines) {
    const struct {
        uint16_t word;
        uint32_t lines;
    } cases[] = {{0x0180, 1}, {0x0181, 2}, {0, 0}, {1, 1}, {0xFE80, 170}, {0xFE81, 0}, {0xFFFF, 0}};
    raster_timer_control = 0x42;
    for (const auto& c : cases) {
        raster_timer_next_line = 0;
        bus_write_word(0x3C000A, c.word);
        EXPECT_EQ(raster_timer_reload_lines, c.lines) << std::hex << c.word;
        EXPECT_EQ(raster_timer_next_line, 0x42u);
    }
    bus_write_word(0x3C0008, 0x1234);
    EXPECT_EQ(raster_timer_reload_lines, 0u);
}

// Odd byte writes in the 0x3A0000 bank select latches. 0x23 maps the BIOS vectors at address 0 and
// the second half of the fix tiles. 0x1B maps vector_save_area and the first half. 0x0B maps the
// BIOS again. The pointers are cleared at the end because fix_store is freed when the test
// returns.
TEST_F(IoPorts, SystemLatches) {
    std::vector<uint8_t> fix_store(FIX_TILES_BYTES);
    fix_tiles = fix_store.data();
    fix_tiles_active = fix_tiles;
    for (int i = 0; i < 64; ++i) {
        bios_image[i] = static_cast<uint16_t>(0xB000 + i);
        vector_save_area[i] = static_cast<uint16_t>(0xC000 + i);
    }
    bus_write_byte(0x3A0023, 0);  // acts as latch 0x03
    EXPECT_EQ(bus_read_word(0x000000), 0xB000u);
    EXPECT_EQ(bus_read_word(0x00007E), 0xB03Fu);
    EXPECT_EQ(fix_tiles_active, fix_tiles + FIX_TILES_HALF_BYTES);
    bus_write_byte(0x3A001B, 0);
    EXPECT_EQ(bus_read_word(0x000000), 0xC000u);
    EXPECT_EQ(fix_tiles_active, fix_tiles);
    bus_write_byte(0x3A000B, 0);
    EXPECT_EQ(bus_read_word(0x000002), 0xB001u);
    bus_write_word(0x3A0002, 0);  // word writes do nothing
    bus_write_word(0x3A0012, 0);
    EXPECT_EQ(bus_read_word(0x000002), 0xB001u);
    fix_tiles = nullptr;
    fix_tiles_active = nullptr;
}

// width chooses a byte, word or long write of value. All three forms land on the register at
// 0x2FFFF0 to 0x2FFFFF.
struct BankCase {
    uint32_t prom_size;
    uint32_t value;
    int width;
    uint32_t expected_offset;  // program ROM offset shown at 0x200000
};

// Each megabyte is marked 0xA000 + n at its start and 0xE000 + n at its last word, so two reads
// identify the megabyte mapped at 0x200000. The cases show value n mapping offset (n + 1) MB when
// that megabyte starts inside the ROM, and offset 0 otherwise. For example, 4 MB with value 3
// gives 0, and 0x101 acts as 1. A 0x180000 ROM occupies 2 MB, so value 0 still shows 1 MB.
TEST_F(IoPorts, BankSelectMapsWholeMegabytesInsideTheRom) {
    const BankCase cases[] = {
        {0x400000, 2, 2, 0x300000},     {0x400000, 0, 1, 0x100000}, {0x400000, 3, 4, 0x000000},
        {0x400000, 0x101, 2, 0x200000}, {0x500000, 3, 2, 0x400000}, {0x200000, 0, 2, 0x100000},
        {0x200000, 1, 2, 0x000000},     {0x200000, 3, 2, 0x000000}, {0x100000, 2, 2, 0x000000},
        {0x180000, 0, 2, 0x100000},     {0x180000, 1, 2, 0x000000},
    };
    for (const BankCase& c : cases) {
        reset_board(c.prom_size);
        // This is the same whole-megabyte rounding that reset_board uses for sizes of at least 1
        // MB, so every allocated megabyte gets marked.
        const uint32_t capacity = (c.prom_size + 0xFFFFF) & ~0xFFFFFu;
        for (uint32_t mb = 0; mb < capacity >> 20; ++mb)
            put_word(rom_set.prom, mb << 20, static_cast<uint16_t>(0xA000 + mb));
        for (uint32_t mb = 0; mb < capacity >> 20; ++mb)
            put_word(rom_set.prom, (mb << 20) + 0xFFFFE, static_cast<uint16_t>(0xE000 + mb));
        if (c.width == 1) bus_write_byte(0x2FFFF1, c.value);
        if (c.width == 2) bus_write_word(0x2FFFF0, c.value);
        if (c.width == 4) bus_write_long(0x2FFFFC, c.value);
        const uint16_t mb = static_cast<uint16_t>(c.expected_offset >> 20);
        EXPECT_EQ(bus_read_word(0x200000), 0xA000u + mb) << std::hex << c.prom_size << " value " << c.value;
        EXPECT_EQ(bus_read_word(0x2FFFFE), 0xE000u + mb);
        // The fetch list and the word read list must both point at the newly mapped megabyte.
        EXPECT_EQ(bus_region_lists.fetch[2].storage, rom_set.prom + c.expected_offset);
        EXPECT_EQ(bus_region_lists.read_word[5].storage, rom_set.prom + c.expected_offset);
    }
}

// 0x2FFFEE lies just below the bank registers, so this write must leave prom_bank at 0.
TEST_F(IoPorts, BankSelectBelowTheRegistersIsDropped) {
    reset_board(0x400000);
    bus_write_word(0x2FFFEE, 2);
    EXPECT_EQ(board_registers.prom_bank, 0u);
}

}  // namespace
