// Every reader of the player's files, given a FIFO (or another file that is no regular file)
// under the name it opens: it returns at once as for a missing file, never waits for a writer
// at the FIFO's other end, and takes nothing from a FIFO that holds bytes.
#include "frontend_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "board/board.h"
#include "board/cheat.h"
#include "board/rom_set.h"
#include "savedata/backup_ram.h"
#include "savedata/save_state.h"
#include "tests/support/file_fixtures.h"

namespace frontend_test {
namespace {

class NonRegularFilesTest : public FrontendTest {};

TEST_F(NonRegularFilesTest, ReadersNeitherWaitNorTakeThem) {
    struct Case {
        const char* name;
        const char* file;                  // made a FIFO
        std::function<bool()> as_missing;  // the reader behaves as for a missing file
    } cases[] = {
        {"backup RAM", "RECORDS/kvtest.brm",
         [] {
             std::memset(backup_ram, 0x5A, sizeof backup_ram);
             sram_load_file();
             return bytes_of(backup_ram)[0x100] == 0;  // a missing file clears the RAM
         }},
        {"save state", "ESTADOS/kvtest.dat1",
         [] {
             state_load(1);
             return osd_message[0] == '\0';
         }},
        {"kolvant.ini", "kolvant.ini", [] { return ini_read() == 0; }},
        {"cheat file", "genie.gdb",
         [] {
             // A missing file leaves the cheat area as it was and gives nothing to convert.
             uint8_t* area = bytes_of(bios_image) + CHEAT_AREA_OFFSET;
             std::memset(area, 0xA5, CHEAT_AREA_BYTES);
             cheat_load_file();
             cheat_swap_database();
             return std::all_of(area, area + CHEAT_AREA_BYTES, [](uint8_t b) { return b == 0xA5; });
         }},
        {"plain ROM file", "kvtestp1.rom",
         [] {
             zip_path[0] = '\0';
             uint8_t buffer[16];
             return rom_file_size("kvtestp1.rom") == 0 &&
                    rom_file_read_whole("kvtestp1.rom", buffer, 16) == 0;
         }},
        {"zip archive", "ROMS/kvtest.zip",
         [] {
             std::snprintf(zip_path, sizeof zip_path, "%s", "ROMS\\kvtest.zip");
             const bool missing = rom_file_size("kvtest-p1.rom") == 0;
             zip_path[0] = '\0';
             return missing;
         }},
        {"zip of a set", "ROMS/kvtold.zip", [] { return rom_probe_zip("ROMS\\kvtold.zip") == 0; }},
        {"BIOS zip", "neogeo.zip", [] { return bios_load("ROMS\\", "D:\\") == 0; }},
    };
    std::strcpy(game_name, "kvtest");
    std::filesystem::create_directories("RECORDS");
    std::filesystem::create_directories("ESTADOS");
    std::filesystem::create_directories("ROMS");
    osd_message[0] = '\0';
    for (const auto& c : cases) {
        ASSERT_EQ(::mkfifo(c.file, 0666), 0) << c.name;
        bool as_missing = false;
        EXPECT_TRUE(returns_without_a_partner(c.file, [&] { as_missing = c.as_missing(); }))
            << c.name << " waited";
        EXPECT_TRUE(as_missing) << c.name;
        EXPECT_TRUE(std::filesystem::is_fifo(c.file)) << c.name;

        // The same FIFO holding bytes, its other end kept open (so an open of it would not
        // wait): the reader still takes it for missing, and the bytes are all still there.
        const int fifo = ::open(c.file, O_RDWR | O_NONBLOCK);
        ASSERT_GE(fifo, 0) << c.name;
        const std::string held(200, 'K');
        ASSERT_EQ(::write(fifo, held.data(), held.size()), ssize_t(held.size())) << c.name;
        EXPECT_TRUE(c.as_missing()) << c.name << ", with bytes in it";
        std::string left(held.size() + 1, '\0');
        EXPECT_EQ(::read(fifo, left.data(), left.size()), ssize_t(held.size())) << c.name << " took bytes";
        ::close(fifo);
    }
}

}  // namespace
}  // namespace frontend_test
