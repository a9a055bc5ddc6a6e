// The memory map through the six bus accesses: storage order, every bank's behaviour and the
// accesses at the end of each region.
#include <gtest/gtest.h>

#include "board_test_support.h"
#include "m68k/m68k.h"

using namespace board_test;

namespace {

// Each test starts from reset_board() with its default program ROM and frees the ROM buffers
// afterwards, so no test sees another's bank, latch or lock state.
class MemoryMap : public ::testing::Test {
   protected:
    void SetUp() override { reset_board(); }
    void TearDown() override { rom_free_buffers(); }
};

TEST_F(MemoryMap, LongWordAndByteStorageOrder) {
    bus_write_long(0x100000, 0x12345678);
    EXPECT_EQ(bus_read_word(0x100000), 0x1234u);
    EXPECT_EQ(bus_read_word(0x100002), 0x5678u);
    EXPECT_EQ(bus_read_byte(0x100000), 0x12u);
    EXPECT_EQ(bus_read_byte(0x100001), 0x34u);
    EXPECT_EQ(bus_read_byte(0x100003), 0x78u);
    EXPECT_EQ(bus_read_long(0x100000), 0x12345678u);
    // Host order: the word at an even address is a host word, the byte at A is at A ^ 1.
    EXPECT_EQ(work_ram[0], 0x1234);
    // Byte address 0x100001 holds 0x34 and sits at host offset 1 ^ 1 = 0, the low byte of the host
    // word 0x1234.
    EXPECT_EQ(bytes_of(work_ram)[0], 0x34);
    // Odd address 0x100005 becomes host offset 4, the low half of work_ram[2], so the word reads
    // 0x00AB and its high byte stays zero.
    bus_write_byte(0x100005, 0xAB);
    EXPECT_EQ(work_ram[2], 0x00AB);
}

struct ReadCase {
    uint32_t address;
    int width;  // 1, 2, 4
    uint32_t expected;
};

// Any width other than 1 or 2 is read as a long.
uint32_t read(uint32_t address, int width) {
    return width == 1 ? bus_read_byte(address) : width == 2 ? bus_read_word(address) : bus_read_long(address);
}

TEST_F(MemoryMap, UnmappedAndIoWordReadsGiveAllOnes) {
    // Unmapped holes and I/O banks read as all ones at every width: 0xFF for bytes, 0xFFFF for
    // words, 0xFFFFFFFF for longs.
    const ReadCase cases[] = {
        {0x1FFFFE, 2, 0xFFFF},     {0x110000, 2, 0xFFFF}, {0x110000, 1, 0xFF},       {0x300000, 2, 0xFFFF},
        {0x300000, 4, 0xFFFFFFFF}, {0x320000, 2, 0xFFFF}, {0x3A0000, 1, 0xFF},       {0x500000, 2, 0xFFFF},
        {0x7F0000, 4, 0xFFFFFFFF}, {0xC20000, 2, 0xFFFF}, {0xD10000, 1, 0xFF},       {0xFF0000, 2, 0xFFFF},
        {0x3C0008, 2, 0xFFFF},     {0x3C000C, 2, 0xFFFF}, {0x3C000A, 4, 0xFFFFFFFF}, {0x3C0000, 1, 0xFF},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(read(c.address, c.width), c.expected) << std::hex << c.address << " width " << c.width;
}

// Only the low 24 address bits decode, so 0xFF100000 and 0x01100000 both reach work RAM at
// 0x100000.
TEST_F(MemoryMap, HighAddressBitsAreIgnored) {
    bus_write_word(0xFF100000, 0xBEEF);
    EXPECT_EQ(work_ram[0], 0xBEEF);
    EXPECT_EQ(bus_read_word(0x01100000), 0xBEEFu);
}

TEST_F(MemoryMap, RomWritesAreDropped) {
    put_word(rom_set.prom, 0x100, 0x4E71);
    bios_image[0] = 0x1111;
    // Each width is written to the program ROM, the bank window and the BIOS; none of them may
    // change the stored word.
    for (uint32_t address : {0x000100u, 0x200100u, 0xC00000u}) {
        bus_write_word(address, 0xFFFF);
        bus_write_byte(address, 0xFF);
        bus_write_long(address, 0xFFFFFFFF);
    }
    EXPECT_EQ(get_word(rom_set.prom, 0x100), 0x4E71);
    EXPECT_EQ(bios_image[0], 0x1111);
    EXPECT_EQ(bus_read_word(0x000100), 0x4E71u);
}

// A long at the last word of each region reads and writes inside owned storage: the second
// word wraps to the region's first word.
TEST_F(MemoryMap, LongAccessAtTheEndOfEveryRegionWraps) {
    struct EndCase {
        uint32_t last_word;
        uint32_t first_word;
        bool writable;
    };
    // The bank window at 0x2FFFFE expects the same 0xAAAA and 0xBBBB as the program ROM, so with
    // the default ROM it reads ROM offsets 0xFFFFE and 0.
    const EndCase cases[] = {
        {0x0FFFFE, 0x000000, false}, {0x10FFFE, 0x100000, true}, {0xC1FFFE, 0xC00000, false},
        {0xD0FFFE, 0xD00000, true},  {0x401FFE, 0x400000, true}, {0x800FFE, 0x800000, true},
        {0x2FFFFE, 0x200000, false},
    };
    // Read-only regions are seeded so that a long read at the last word gives 0xAAAABBBB only if
    // its second word wraps to the region's first word.
    put_word(rom_set.prom, 0xFFFFE, 0xAAAA);
    put_word(rom_set.prom, 0, 0xBBBB);
    bios_image[0xFFFF] = 0xAAAA;
    bios_image[0] = 0xBBBB;
    for (const EndCase& c : cases) {
        if (c.writable) {
            bus_write_long(c.last_word, 0xAAAABBBB);
            EXPECT_EQ(bus_read_word(c.first_word), 0xBBBBu) << std::hex << c.last_word;
        }
        EXPECT_EQ(bus_read_long(c.last_word), 0xAAAABBBBu) << std::hex << c.last_word;
        // Odd word and long accesses stay inside too.
        (void)bus_read_word(c.last_word + 1);
        (void)bus_read_long(c.last_word + 1);
        if (c.writable) {
            bus_write_word(c.last_word + 1, 0x1234);
            bus_write_long(c.last_word + 1, 0x12345678);
        }
    }
}

// Palette space mirrors every 0x2000 bytes up to 0x40FFFF. A palette is 32 bytes, so offset 0x1FFE
// marks palette 0x1FFE >> 5 = 255.
TEST_F(MemoryMap, PaletteMirrorsAndDirtyMarks) {
    bus_write_word(0x403FFE, 0x7FFF);
    EXPECT_EQ(bus_read_word(0x401FFE), 0x7FFFu);
    EXPECT_EQ(bus_read_word(0x403FFE), 0x7FFFu);
    EXPECT_EQ(bus_read_word(0x40FFFE), 0x7FFFu);
    EXPECT_EQ(palette_dirty[255], 1);

    struct DirtyCase {
        uint32_t address;
        int width;
        std::vector<int> palettes;
    };
    // Worked marks: 0x20 >> 5 marks palette 1. A long at 0x1E touches 0x1E and 0x20, marking
    // palettes 0 and 1. A long at 0x1FFE wraps and marks 255 and 0. A long at 0x10 stays in
    // palette 0.
    const DirtyCase cases[] = {
        {0x400020, 2, {1}},      {0x401FE0, 2, {255}}, {0x400000, 1, {0}}, {0x40001E, 4, {0, 1}},
        {0x401FFE, 4, {255, 0}}, {0x402020, 2, {1}},   {0x400010, 4, {0}},
    };
    for (const DirtyCase& c : cases) {
        // Clearing before each write lets the total count catch any extra palette that was marked.
        std::memset(palette_dirty, 0, sizeof palette_dirty);
        if (c.width == 1) bus_write_byte(c.address, 0x12);
        if (c.width == 2) bus_write_word(c.address, 0x1234);
        if (c.width == 4) bus_write_long(c.address, 0x12345678);
        int marked = 0;
        for (int p : c.palettes) EXPECT_EQ(palette_dirty[p], 1) << std::hex << c.address << " palette " << p;
        for (int p = 0; p < 256; ++p) marked += palette_dirty[p];
        EXPECT_EQ(marked, static_cast<int>(c.palettes.size())) << std::hex << c.address;
    }
    // Byte reads are masked like word reads.
    bus_write_word(0x400100, 0xA1B2);
    // 0x402100 mirrors 0x400100 and gives the high byte. 0x40E101 masks to offset 0x101 and gives
    // the low byte.
    EXPECT_EQ(bus_read_byte(0x402100), 0xA1u);
    EXPECT_EQ(bus_read_byte(0x40E101), 0xB2u);
}

// A byte write to 0x3A000F selects the second bank, which starts at palette_ram word 4096 (byte
// 0x2000). A byte write to 0x3A001F selects the first bank again.
TEST_F(MemoryMap, PaletteBankLatchesSwitchStorage) {
    bus_write_word(0x400000, 0x1111);
    bus_write_byte(0x3A000F, 0);  // second bank
    EXPECT_EQ(palette_bank, 0xFF);
    EXPECT_EQ(bus_read_word(0x400000), 0u);
    bus_write_word(0x400000, 0x2222);
    EXPECT_EQ(palette_ram[4096], 0x2222);
    // The latch repoints the region lists' storage rather than copying colours, so each bank keeps
    // its own contents.
    EXPECT_EQ(bus_region_lists.read_word[6].storage, bytes_of(palette_ram) + 0x2000);
    bus_write_byte(0x3A001F, 0);  // first bank
    EXPECT_EQ(palette_bank, 0);
    EXPECT_EQ(bus_read_word(0x400000), 0x1111u);
    EXPECT_EQ(bus_region_lists.write_byte[2].storage, bytes_of(palette_ram));
}

// Byte writes to 0x3A000D lock backup RAM and writes to 0x3A001D unlock it. While it is locked,
// writes of all three widths are dropped.
TEST_F(MemoryMap, BackupRamLockKeepsFlagAndHandlersTogether) {
    bus_write_word(0xD00000, 0x1234);
    bus_write_byte(0x3A000D, 0);  // lock
    EXPECT_EQ(backup_ram_unlocked, 0u);
    bus_write_word(0xD00000, 0x9999);
    bus_write_byte(0xD00001, 0x99);
    bus_write_long(0xD00000, 0x99999999);
    EXPECT_EQ(bus_read_word(0xD00000), 0x1234u);
    bus_write_byte(0x3A001D, 0);  // unlock
    EXPECT_EQ(backup_ram_unlocked, 1u);
    bus_write_word(0xD00000, 0x5678);
    EXPECT_EQ(bus_read_word(0xD00000), 0x5678u);
    // Locking swaps all three write handlers of page 0xD0 for bus_write_ignore, which keeps the
    // flag and the handlers in step.
    bus_set_backup_ram_unlocked(0);
    EXPECT_EQ(bus_handler_tables.write_word[0xD0], &bus_write_ignore);
    EXPECT_EQ(bus_handler_tables.write_byte[0xD0], &bus_write_ignore);
    EXPECT_EQ(bus_handler_tables.write_long[0xD0], &bus_write_ignore);
}

// The card is masked to 4 KB: 0x1010 & 0xFFF = 0x010, which is memory_card[8], and the byte at
// 0x80F011 lands in that word's low half.
TEST_F(MemoryMap, MemoryCardIsMaskedTo4K) {
    bus_write_word(0x800010, 0xCAFE);
    EXPECT_EQ(bus_read_word(0x801010), 0xCAFEu);
    EXPECT_EQ(memory_card[8], 0xCAFE);
    bus_write_byte(0x80F011, 0x42);
    EXPECT_EQ(memory_card[8], 0xCA42);
}

TEST_F(MemoryMap, BoardRegistersSavedLayout) {
    board_registers.vram_address = 0x1234;
    board_registers.vram_modulo = 0x5678;
    board_registers.video_mode = 0x9ABC;
    board_registers.mode_zero_word = 0x11223344;
    m68k_irq_count = 0xCAFEBABE;
    bus_map_prom_bank(2);
    uint8_t saved[BOARD_REGISTERS_SAVED_BYTES];
    // The 0x55 fill shows any byte that save leaves unwritten, because the expected padding is
    // zero.
    std::memset(saved, 0x55, sizeof saved);
    board_registers_save(saved);
    // The fields are little-endian 32-bit values: vram_address at byte 4, vram_modulo at 8,
    // video_mode at 12, m68k_irq_count at 24, mode_zero_word at 28 and prom_bank at 32.
    const uint8_t expected[BOARD_REGISTERS_SAVED_BYTES] = {
        0, 0, 0, 0, 0x34, 0x12, 0,    0,    0x78, 0x56, 0,    0,    0xBC, 0x9A, 0, 0, 0, 0,
        0, 0, 0, 0, 0,    0,    0xBE, 0xBA, 0xFE, 0xCA, 0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0,
    };
    EXPECT_EQ(0, std::memcmp(saved, expected, sizeof expected));
    board_registers = BoardRegisters{};
    m68k_irq_count = 0;
    board_registers_load(saved);
    EXPECT_EQ(board_registers.vram_address, 0x1234);
    EXPECT_EQ(board_registers.video_mode, 0x9ABC);
    EXPECT_EQ(board_registers.prom_bank, 2u);
    EXPECT_EQ(m68k_irq_count, 0xCAFEBABEu);
    // A damaged saved bank never maps the window outside the program ROM (2 MB here), and a
    // state's load refuses any bank the bank-select register cannot hold.
    reset_board(0x200000);
    const struct {
        uint32_t bank;
        uint32_t offset;
        bool valid;
    } damaged[] = {{0, 0x100000, true},           {3, 0, true},
                   {4, 0x100000, false},          {0xFFFF, 0, false},
                   {0xFFFFFFFE, 0x100000, false}, {0xFFFFFFFF, 0, false}};
    for (const auto [bank, offset, valid] : damaged) {
        // The bank is the last field, stored little-endian in bytes 32 to 35.
        saved[32] = static_cast<uint8_t>(bank);
        saved[33] = static_cast<uint8_t>(bank >> 8);
        saved[34] = static_cast<uint8_t>(bank >> 16);
        saved[35] = static_cast<uint8_t>(bank >> 24);
        board_registers_load(saved);
        EXPECT_EQ(bus_region_lists.fetch[2].storage, rom_set.prom + offset) << std::hex << bank;
        EXPECT_EQ(board_registers_valid(board_registers), valid) << std::hex << bank;
        (void)bus_read_long(0x2FFFFC);
    }
}

}  // namespace
