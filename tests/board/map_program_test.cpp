// Assembled 68000 programs running on the real core through the memory map.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "board_test_support.h"
#include "common/input_tables.h"
#include "m68k/m68k.h"
#include "z80/soundcpu.h"

extern uint32_t sound_enabled;

using namespace board_test;

namespace {

std::vector<uint8_t> read_image(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class MapPrograms : public ::testing::Test {
   protected:
    void TearDown() override { rom_free_buffers(); }

    // Loads the image at the start of a program ROM of prom_size bytes and runs it until it
    // writes its end mark.
    void run(const char* image_path, uint32_t prom_size, void (*prepare)() = nullptr) {
        reset_board(prom_size);
        const std::vector<uint8_t> image = read_image(image_path);
        ASSERT_FALSE(image.empty()) << image_path;
        ASSERT_LE(image.size(), 0x100000u);
        std::memcpy(rom_set.prom, image.data(), image.size());
        std::memcpy(vector_save_area, rom_set.prom, VECTOR_SAVE_AREA_BYTES);
        if (prepare) prepare();
        bus_attach_context();
        m68k_build_opcode_table();
        m68k_reset();
        for (int slice = 0; slice < 100 && work_ram[0xFFF0 / 2] != 0x600D; ++slice) m68k_execute(813);
        ASSERT_EQ(work_ram[0xFFF0 / 2], 0x600D)
            << "program did not finish; pc " << std::hex << m68k_context.pc;
    }
    static uint16_t word_at(uint32_t address) { return work_ram[(address & 0xFFFF) / 2]; }
};

TEST_F(MapPrograms, StorageLatchesPaletteAndBackupRam) {
    run(MAP_PROGRAM, 0x100000, [] {
        for (int i = 0; i < 64; ++i) bios_image[i] = static_cast<uint16_t>(0xB100 + i);
        input_ports.dip_switches = 0xFE;
        input_ports.p2_controller = 0x7F;
    });
    EXPECT_EQ(word_at(0x100000), 0x1234);
    EXPECT_EQ(word_at(0x100002), 0x5678);
    EXPECT_EQ(word_at(0x100020), 0x3478);  // bytes at odd addresses
    EXPECT_EQ(word_at(0x100022), 0x5678);
    EXPECT_EQ(word_at(0x100024), 0x1234);
    EXPECT_EQ(word_at(0x100026), 0x5678);
    EXPECT_EQ(word_at(0x100030), 0x2222);  // second palette bank
    EXPECT_EQ(word_at(0x100032), 0x1111);  // first bank again
    EXPECT_EQ(palette_ram[0], 0x1111);
    EXPECT_EQ(palette_ram[4096], 0x2222);
    EXPECT_EQ(palette_ram[0x1E / 2], 0xAAAA);
    EXPECT_EQ(palette_ram[0x20 / 2], 0xBBBB);
    EXPECT_EQ(palette_dirty[0], 1);
    EXPECT_EQ(palette_dirty[1], 1);
    EXPECT_EQ(palette_dirty[2], 0);
    EXPECT_EQ(backup_ram[0], 0);  // written while locked
    EXPECT_EQ(backup_ram[1], 0x6666);
    EXPECT_EQ(word_at(0x100034), 0xB100);  // BIOS vectors swapped in
    EXPECT_EQ(word_at(0x100036), 0x0010);  // the cartridge's own again
    EXPECT_EQ(word_at(0x100038), 0xFFFF);  // word read of an I/O bank
    EXPECT_EQ(word_at(0x10003A), 0xFE7F);  // DIP switches, player 2
}

TEST_F(MapPrograms, VideoPort) {
    run(VIDEO_PROGRAM, 0x100000, [] { anim_counter8 = 6; });
    EXPECT_EQ(video_ram[0x10], 0x1111);
    EXPECT_EQ(video_ram[0x11], 0x2222);
    EXPECT_EQ(word_at(0x100040), 0x2222);
    EXPECT_EQ(video_ram[0x20], 0x0042);
    EXPECT_EQ(board_registers.vram_address, 0x21);
    EXPECT_EQ(anim_speed, 5);
    EXPECT_EQ(raster_timer_control, 0x20);
    EXPECT_EQ(word_at(0x100042), 0x8000);  // line 0, counter reset by the new speed
    EXPECT_EQ(word_at(0x100044), 1);
}

TEST_F(MapPrograms, BankSelectOnAMultiMegabyteRom) {
    run(BANK_PROGRAM, 0x400000, [] {
        for (uint32_t mb = 1; mb < 4; ++mb) {
            put_word(rom_set.prom, mb << 20, static_cast<uint16_t>(0xA000 + mb));
            put_word(rom_set.prom, (mb << 20) + 0x100, static_cast<uint16_t>(0x7200 + mb));  // moveq #mb,d1
            put_word(rom_set.prom, (mb << 20) + 0x102, 0x4E75);                              // rts
        }
    });
    const uint16_t expected[] = {0xA001, 1, 0xA002, 2, 0xA003, 3, 0x0010};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(word_at(0x100100 + 2 * i), expected[i]) << i;
    EXPECT_EQ(board_registers.prom_bank, 3u);
}

// A command write reaches the sound CPU link and costs the running slice 200 cycles (with sound
// off too); a byte write to the odd address beside it is dropped and costs nothing extra.
TEST_F(MapPrograms, SoundCommandWriteChargesTheSlice) {
    const uint32_t saved_sound = sound_enabled;
    sound_enabled = 0;
    uint32_t passes[2] = {};
    const char* images[2] = {SOUND_PROGRAM, SOUND_DROPPED_PROGRAM};
    for (int i = 0; i < 2; ++i) {
        reset_board(0x100000);
        const std::vector<uint8_t> image = read_image(images[i]);
        ASSERT_FALSE(image.empty());
        std::memcpy(rom_set.prom, image.data(), image.size());
        sound_reply = 0;
        bus_attach_context();
        m68k_build_opcode_table();
        m68k_reset();
        m68k_execute(3000);
        passes[i] = m68k_context.d[0];
        EXPECT_EQ(sound_reply, i == 0 ? 0x5A : 0x00);
        EXPECT_EQ(word_at(0x100050) >> 8, i == 0 ? 0x5Au : 0x00u);
    }
    sound_enabled = saved_sound;
    // 200 cycles at 18 cycles a pass.
    EXPECT_GE(passes[1] - passes[0], 10u);
    EXPECT_LE(passes[1] - passes[0], 12u);
}

}  // namespace
