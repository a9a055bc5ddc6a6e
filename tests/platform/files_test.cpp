// The file layer against a real directory tree: translation, case-insensitive look-up,
// wildcard search, safe writes and game-name checks.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
   protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        char pattern[] = "/tmp/kolvanta_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::current_path(root_);
        fs::create_directories("Roms/Sub");
        write("Roms/MsLug.ZIP", "zip1");
        write("Roms/other.zip", "zip2");
        write("Roms/readme.txt", "text");
        write("Roms/Sub/neo-geo.rom", "bios");
        fs::create_directory("Roms/folder.zip");
        write("kolvant.ini", "ini");
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(root_);
    }
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path old_dir_, root_;
};

TEST(PathTranslation, BackslashesAndDriveLetters) {
    struct Case {
        const char* in;
        const char* out;  // null: names nothing
    } cases[] = {
        {"ROMS\\", "ROMS/"},
        {"ROMS\\mslug.zip", "ROMS/mslug.zip"},
        {"kolvant.ini", "kolvant.ini"},
        {"a/b\\c", "a/b/c"},
        {"D:\\", nullptr},
        {"c:\\roms\\x.zip", nullptr},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto result = path_from_windows(c.in);
        if (c.out) {
            ASSERT_TRUE(result.has_value()) << c.in;
            EXPECT_EQ(*result, c.out) << c.in;
        } else {
            EXPECT_FALSE(result.has_value()) << c.in;
        }
    }
}

TEST_F(FilesTest, LooksUpEachComponentWithoutRegardToCase) {
    struct Case {
        const char* path;
        const char* expect;  // host path relative to the root, or null
    } cases[] = {
        {"ROMS\\mslug.zip", "Roms/MsLug.ZIP"}, {"roms\\SUB\\NEO-GEO.ROM", "Roms/Sub/neo-geo.rom"},
        {"Roms/other.zip", "Roms/other.zip"},  {"KOLVANT.INI", "kolvant.ini"},
        {"ROMS\\missing.zip", nullptr},        {"D:\\kolvant.ini", nullptr},
    };
    for (const auto& c : cases) {
        auto result = path_resolve_existing(c.path);
        if (c.expect) {
            ASSERT_TRUE(result.has_value()) << c.path;
            EXPECT_EQ(result->lexically_normal().string(), fs::path(c.expect).lexically_normal().string())
                << c.path;
        } else {
            EXPECT_FALSE(result.has_value()) << c.path;
        }
    }
}

TEST_F(FilesTest, OnlyRegularFilesExist) {
    EXPECT_TRUE(file_exists("roms\\mslug.zip"));
    EXPECT_FALSE(file_exists("ROMS\\"));
    EXPECT_FALSE(file_exists("ROMS\\FOLDER.ZIP"));
    EXPECT_FALSE(file_exists("D:\\kolvant.ini"));
    EXPECT_EQ(file_open("ROMS", "rb"), nullptr);
}

TEST_F(FilesTest, OpenReadsThroughTheLookUpAndWritesBesideMatchingFolders) {
    FILE* in = file_open("ROMS\\SUB\\Neo-Geo.rom", "rb");
    ASSERT_NE(in, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, 4, in), 4u);
    std::fclose(in);
    EXPECT_STREQ(text, "bios");

    FILE* out = file_open("roms\\sub\\New.dat", "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("new", out);
    std::fclose(out);
    EXPECT_EQ(read("Roms/Sub/New.dat"), "new");
    // An existing file keeps its spelling when written under another case.
    out = file_open("KOLVANT.INI", "wt");
    ASSERT_NE(out, nullptr);
    std::fputs("rewritten", out);
    std::fclose(out);
    EXPECT_EQ(read("kolvant.ini"), "rewritten");
    EXPECT_FALSE(fs::exists("KOLVANT.INI") && !fs::equivalent("KOLVANT.INI", "kolvant.ini"));
    // A missing parent folder is not created by a write.
    EXPECT_EQ(file_open("NOFOLDER\\x.dat", "wb"), nullptr);
}

TEST_F(FilesTest, FindsZipFilesWithAnyCaseOfTheExtension) {
    auto names = dir_find("ROMS\\", "*.zip");
    EXPECT_EQ(names,
              (std::vector<std::string>{"MsLug.ZIP", "other.zip"}));  // the folder named .zip is no file
    EXPECT_EQ(dir_find("roms", "README.TXT"), std::vector<std::string>{"readme.txt"});
    EXPECT_TRUE(dir_find("nowhere", "*.zip").empty());
    EXPECT_TRUE(dir_find("D:\\", "*.zip").empty());
    auto here = dir_find("", "*.ini");
    EXPECT_EQ(here, std::vector<std::string>{"kolvant.ini"});
}

TEST_F(FilesTest, CreatesAndDeletes) {
    EXPECT_TRUE(dir_create("ESTADOS\\"));
    EXPECT_TRUE(fs::is_directory("ESTADOS"));
    EXPECT_TRUE(dir_create("estados"));  // an existing folder, another spelling: no error, no second folder
    EXPECT_FALSE(fs::exists("estados") && !fs::equivalent("estados", "ESTADOS"));
    EXPECT_FALSE(dir_create("D:\\"));
    EXPECT_TRUE(file_delete("ROMS\\README.TXT"));
    EXPECT_FALSE(fs::exists("Roms/readme.txt"));
    EXPECT_FALSE(file_delete("ROMS\\README.TXT"));
    EXPECT_FALSE(file_delete("ROMS\\folder.zip"));
    EXPECT_TRUE(file_time("kolvant.ini").has_value());
    EXPECT_FALSE(file_time("ROMS").has_value());
}

TEST_F(FilesTest, ReadAllIsBounded) {
    auto data = file_read_all("roms\\other.zip", 100);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::string(data->begin(), data->end()), "zip2");
    EXPECT_FALSE(file_read_all("roms\\other.zip", 3).has_value());
    EXPECT_FALSE(file_read_all("missing", 100).has_value());
}

TEST_F(FilesTest, SafeWriterReplacesOnlyOnCommit) {
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.open("KOLVANT.INI", true));
        EXPECT_TRUE(writer.write("half", 4));
        // Dropped without commit: the old file stays, no temporary is left.
    }
    EXPECT_EQ(read("kolvant.ini"), "ini");
    SafeFileWriter writer;
    ASSERT_TRUE(writer.open("kolvant.ini"));
    EXPECT_TRUE(writer.write("whole", 5));
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(read("kolvant.ini"), "whole");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(".")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(writer.open("NOFOLDER\\x.ini"));
    EXPECT_FALSE(writer.commit());
}

TEST(FileNameComponent, RefusesAnythingButOneName) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"mslug", "mslug"},  {"ROMS\\mslug", "mslug"}, {"a/b/kof98", "kof98"},
        {"..", nullptr},     {".", nullptr},           {"", nullptr},
        {"ROMS\\", nullptr}, {"a..b", nullptr},        {"bad\x01name", nullptr},
        {"x\ny", nullptr},
    };
    for (const auto& c : cases) {
        auto result = file_name_component(c.in);
        if (c.out) {
            ASSERT_TRUE(result.has_value()) << c.in;
            EXPECT_EQ(*result, c.out);
        } else {
            EXPECT_FALSE(result.has_value()) << c.in;
        }
    }
}

}  // namespace
