// The file layer against a real directory tree: translation, case-insensitive look-up,
// wildcard search, safe writes, reports of failed writes, kept copies, files that are no regular
// files, and game-name checks.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>

#include "tests/support/file_fixtures.h"
#include "tests/support/scratch_pattern.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
   protected:
    void SetUp() override {
        old_dir_ = fs::current_path();
        std::string pattern = scratch_pattern("kolvanta_files_");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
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

    // Writing goes through the writers only; file_open opens for reading.
    for (const char* mode : {"wb", "wt", "w", "ab", "a+"})
        EXPECT_EQ(file_open("roms\\sub\\New.dat", mode), nullptr) << mode;
    EXPECT_FALSE(fs::exists("Roms/Sub/New.dat"));

    SafeFileWriter out;
    ASSERT_TRUE(out.open("roms\\sub\\New.dat"));
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(read("Roms/Sub/New.dat"), "new");
    // An existing file keeps its spelling when written under another case.
    ASSERT_TRUE(out.open("KOLVANT.INI", true));
    std::fputs("rewritten", out.stream());
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(read("kolvant.ini"), "rewritten");
    EXPECT_FALSE(fs::exists("KOLVANT.INI") && !fs::equivalent("KOLVANT.INI", "kolvant.ini"));
    // So does the folder of a new numbered file.
    const auto made = file_write_numbered("ROMS\\SUB\\", "shot", ".bmp", 1, "bmp", 3);
    ASSERT_EQ(made, std::optional<uint32_t>(1));
    EXPECT_EQ(read("Roms/Sub/shot1.bmp"), "bmp");
    // A missing parent folder is not created by a replacing write that names no folder to make.
    CapturedFileReports reports;
    EXPECT_FALSE(out.open("NOFOLDER\\x.dat"));
    EXPECT_FALSE(fs::exists("NOFOLDER"));
    // A folder setting given to a writer is made first, every missing level, as for a numbered
    // file's folder.
    ASSERT_TRUE(out.open("NEW\\sub\\x.dat", false, "NEW\\sub\\"));
    ASSERT_TRUE(out.write("x", 1) && out.commit());
    EXPECT_EQ(read("NEW/sub/x.dat"), "x");
    EXPECT_EQ(file_write_numbered("SHOTS\\deeper\\", "x", ".bmp", 1, "y", 1), std::optional<uint32_t>(1));
    EXPECT_EQ(read("SHOTS/deeper/x1.bmp"), "y");
    EXPECT_EQ(reports.lines().size(), 1u);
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

// A nested folder setting is made level by level; existing levels are found as every path is
// (any spelling), so no second folder of another case appears.
TEST_F(FilesTest, CreatesEveryMissingLevel) {
    const std::string absolute = (root_ / "Abs").string() + "\\one\\two\\";
    struct Case {
        std::string path;
        const char* expect;  // the folder made or found, relative to the root; null: refused
    } cases[] = {
        {"ESTADOS\\sub\\", "ESTADOS/sub"},
        {"ESTADOS/sub2\\", "ESTADOS/sub2"},
        {"estados\\SUB\\deeper\\", "ESTADOS/sub/deeper"},
        {"roms\\SUB\\New", "Roms/Sub/New"},
        {"a\\b\\c\\d", "a/b/c/d"},
        {absolute, "Abs/one/two"},
        {"kolvant.ini\\sub\\", nullptr},  // a level that is a file
        {"Roms\\readme.txt", nullptr},
        {"D:\\sub\\", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dir_create(c.path), c.expect != nullptr) << c.path;
        if (c.expect) { EXPECT_TRUE(fs::is_directory(root_ / c.expect)) << c.path; }
    }
    int estados = 0;
    for (const auto& entry : fs::directory_iterator(root_)) {
        std::string name = entry.path().filename().string();
        for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        estados += name == "estados" ? 1 : 0;
    }
    EXPECT_EQ(estados, 1);
    EXPECT_FALSE(fs::exists(root_ / "ESTADOS" / "SUB"));
    EXPECT_FALSE(fs::exists(root_ / "kolvant.ini" / "sub"));
    EXPECT_EQ(read("kolvant.ini"), "ini");
    // A file can then be written into the deepest level.
    SafeFileWriter writer;
    ASSERT_TRUE(writer.open("Estados\\Sub\\Deeper\\kvtest.dat1"));
    EXPECT_TRUE(writer.write("state", 5));
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(read("ESTADOS/sub/deeper/kvtest.dat1"), "state");
}

// A FIFO (or any other file that is no regular file) is neither read nor written, and nobody
// waits for its other end.
TEST_F(FilesTest, NonRegularFilesAreNotOpened) {
    ASSERT_EQ(::mkfifo("Roms/pipe.rom", 0666), 0);
    const fs::path fifo = root_ / "Roms" / "pipe.rom";
    struct Case {
        const char* name;
        std::function<bool()> refused;
    } cases[] = {
        {"file_open rb", [] { return file_open("ROMS\\PIPE.ROM", "rb") == nullptr; }},
        {"file_open r", [] { return file_open("roms\\pipe.rom", "r") == nullptr; }},
        {"file_read_all", [] { return !file_read_all("roms\\pipe.rom", 100).has_value(); }},
        {"file_open_host_regular", [&] { return file_open_host_regular(fifo.c_str(), "rb") == nullptr; }},
        {"SafeFileWriter", [] { return !SafeFileWriter().open("roms\\pipe.rom"); }},
        {"file_keep_copy", [] { return !file_keep_copy("roms\\pipe.rom", ".bad", 1 << 20).has_value(); }},
        {"file_exists", [] { return !file_exists("roms\\pipe.rom"); }},
        {"a directory", [] { return file_open("ROMS\\Sub", "rb") == nullptr; }},
    };
    for (const auto& c : cases) {
        bool refused = false;
        EXPECT_TRUE(returns_without_a_partner(fifo, [&] { refused = c.refused(); })) << c.name << " waited";
        EXPECT_TRUE(refused) << c.name;
    }
    EXPECT_FALSE(fs::exists("Roms/pipe.rom.bad"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Regular files still open in every mode.
    FILE* file = file_open("kolvant.ini", "r");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    file = file_open_host_regular((root_ / "kolvant.ini").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}

// A write that fails says so once, on standard error and to the hook, as
// "kolvanta: could not write <file>: <reason>", with what failed and its error number for the
// menu's log to word; the old file stays as it was. A folder given to the writer that cannot be
// made is told with its own reason.
TEST_F(FilesTest, FailedWritesAreReportedOnce) {
    struct Case {
        const char* name;
        const char* path;
        const char* folder;  // to be made first
        rlim_t size_limit;   // 0: none
        const char* line;
        int error_number;
    } cases[] = {
        {"folder is a file", "kolvant.ini\\x.dat", "", 0,
         "kolvanta: could not write kolvant.ini/x.dat: Not a directory", ENOTDIR},
        {"folder to make under a file", "kolvant.ini\\sub\\x.dat", "kolvant.ini\\sub\\", 0,
         "kolvanta: could not write kolvant.ini/sub/x.dat: Not a directory", ENOTDIR},
        {"folder name too long", "LONG\\x.dat", nullptr, 0, nullptr, ENAMETOOLONG},
        {"missing folder", "NOFOLDER\\x.ini", "", 0,
         "kolvanta: could not write NOFOLDER/x.ini: No such file or directory", ENOENT},
        {"drive letter", "D:\\x.ini", "", 0, "kolvanta: could not write D:\\x.ini: No such file or directory",
         ENOENT},
        {"drive letter folder", "D:\\x.ini", "D:\\", 0,
         "kolvanta: could not write D:\\x.ini: No such file or directory", ENOENT},
        {"target is a folder", "roms\\SUB", "", 0, "kolvanta: could not write Roms/Sub: Is a directory",
         EISDIR},
        {"no room left", "KOLVANT.INI", "", 1000, "kolvanta: could not write kolvant.ini: File too large",
         EFBIG},
    };
    const std::string long_folder(300, 'f');
    const std::string long_path = long_folder + "\\x.dat",
                      long_line = "kolvanta: could not write " + long_folder + "/x.dat: File name too long";
    const std::string big(5000, 'x');
    for (const auto& c : cases) {
        const bool long_row = c.folder == nullptr;
        const std::string path = long_row ? long_path : c.path, line = long_row ? long_line : c.line;
        const std::string folder = long_row ? long_folder + "\\" : c.folder;
        CapturedFileReports reports;
        testing::internal::CaptureStderr();
        {
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(c.size_limit);
            SafeFileWriter writer;
            const bool ok =
                writer.open(path, false, folder) && writer.write(big.data(), big.size()) && writer.commit();
            EXPECT_FALSE(ok) << c.name;
            EXPECT_FALSE(writer.commit()) << c.name;  // nothing further to say
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, line + "\n") << c.name;
        EXPECT_EQ(reports.lines(), std::vector<std::string>{line}) << c.name;
        ASSERT_EQ(reports.reports().size(), 1u) << c.name;
        EXPECT_EQ(reports.reports()[0].failure, FileFailure::Write) << c.name;
        EXPECT_EQ(reports.reports()[0].error_number, c.error_number) << c.name;
        EXPECT_EQ(read("kolvant.ini"), "ini") << c.name;
        EXPECT_TRUE(fs::is_directory("Roms/Sub")) << c.name;
    }
    // A new numbered file says so too, its folder's own failure included.
    CapturedFileReports reports;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file_create_numbered("kolvant.ini\\sub\\", "x", ".wav", 1));
    EXPECT_FALSE(file_create_numbered(long_folder + "\\", "x", ".wav", 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kolvanta: could not write kolvant.ini/sub/x1.wav: Not a directory\n"
              "kolvanta: could not write " +
                  long_folder + "/x1.wav: File name too long\n");
    EXPECT_EQ(reports.lines().size(), 2u);
    // Only the temporary files' absence and the old contents are left behind.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A copy kept aside never replaces a file and is made once: the same bytes kept again name the
// copy already there; other bytes take the next free name. A name too long for its folder with
// the suffix gives up the end of its stem; a file too long to copy is moved aside whole.
TEST_F(FilesTest, KeptCopiesAreMadeOnceUnderAFreeNameThatFits) {
    constexpr uint64_t kLargest = 1000;
    write("kolvant.ini.bad3", "other");
    struct Step {
        const char* bytes;  // the file's bytes before this keep
        const char* kept;   // the name given back
        KeptFile::How how;
    } steps[] = {
        {"ini", "kolvant.ini.bad", KeptFile::How::Copied},
        {"ini", "kolvant.ini.bad", KeptFile::How::AlreadyKept},
        {"changed", "kolvant.ini.bad2", KeptFile::How::Copied},
        {"changed", "kolvant.ini.bad2", KeptFile::How::AlreadyKept},
        {"other", "kolvant.ini.bad3", KeptFile::How::AlreadyKept},  // a copy's name: its bytes count
        {"fresh", "kolvant.ini.bad4", KeptFile::How::Copied},
        {"ini", "kolvant.ini.bad", KeptFile::How::AlreadyKept},
    };
    for (const auto& step : steps) {
        write("kolvant.ini", step.bytes);
        const auto kept = file_keep_copy("KOLVANT.INI", ".bad", kLargest);
        ASSERT_TRUE(kept.has_value()) << step.kept;
        EXPECT_EQ(kept->host_path, step.kept);
        EXPECT_EQ(kept->how, step.how) << step.kept;
        EXPECT_EQ(read(step.kept), step.bytes);
        EXPECT_EQ(read("kolvant.ini"), step.bytes);
    }
    EXPECT_FALSE(fs::exists("kolvant.ini.bad5"));

    // A copy that differs in its last byte only, or that is a link to the same bytes, is no copy.
    write("save.brm", "same bytes");
    write("save.brm.bad", "same bytez");
    fs::create_symlink("save.brm", "save.brm.bad2");
    auto kept = file_keep_copy("save.brm", ".bad", kLargest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, "save.brm.bad3");
    EXPECT_EQ(kept->how, KeptFile::How::Copied);
    // Nor is one that differs only after its first 64 KB (the bytes are compared in pieces).
    std::string near(70000, 'n');
    write("near.brm.bad", near);
    near.back() = 'N';
    write("near.brm", near);
    kept = file_keep_copy("near.brm", ".bad", 1 << 20);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, "near.brm.bad2");
    EXPECT_EQ(kept->how, KeptFile::How::Copied);
    EXPECT_EQ(read("near.brm.bad2"), near);
    // Of two copies of the same bytes, the first is named, whatever order the folder lists them in.
    for (const char* copy : {"twice.brm.bad9", "twice.brm.bad3", "twice.brm.bad12"}) write(copy, "twice");
    write("twice.brm", "twice");
    kept = file_keep_copy("twice.brm", ".bad", kLargest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, "twice.brm.bad3");
    EXPECT_EQ(kept->how, KeptFile::How::AlreadyKept);

    // Long names: the copy fits beside the file, the extension kept, and is found again.
    const size_t limit = size_t(::pathconf(".", _PC_NAME_MAX));
    for (const size_t length : {limit - 4, limit}) {
        const std::string stem(length - 4, length == limit ? 't' : 's'), name = stem + ".brm";
        write(name, "long");
        for (const auto how : {KeptFile::How::Copied, KeptFile::How::AlreadyKept}) {
            kept = file_keep_copy(name, ".bad", kLargest);
            ASSERT_TRUE(kept.has_value()) << length;
            EXPECT_EQ(kept->how, how) << length;
            const std::string want =
                length + 4 <= limit ? name + ".bad" : stem.substr(0, stem.size() - 4) + ".brm.bad";
            EXPECT_EQ(kept->host_path, want) << length;
            EXPECT_LE(kept->host_path.size(), limit) << length;
            EXPECT_EQ(read(want), "long") << length;
        }
        write(name, "long, again");
        kept = file_keep_copy(name, ".bad", kLargest);
        ASSERT_TRUE(kept.has_value()) << length;
        EXPECT_EQ(kept->host_path.size(), std::min(name.size() + 5, limit)) << length;
        EXPECT_EQ(kept->host_path.substr(kept->host_path.size() - 9), ".brm.bad2") << length;
    }

    // A name of multi-byte characters gives up whole characters: "<123 é>.brm.bad", valid UTF-8.
    std::string accented;
    for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";
    write(accented + ".brm", "accented");
    kept = file_keep_copy(accented + ".brm", ".bad", kLargest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, accented.substr(0, 246) + ".brm.bad");
    kept = file_keep_copy(accented + ".brm", ".bad", kLargest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->how, KeptFile::How::AlreadyKept);

    // A file of exactly the largest size is copied; one byte more and it is moved.
    write("bound.brm", std::string(kLargest, 'B'));
    kept = file_keep_copy("bound.brm", ".bad", kLargest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->how, KeptFile::How::Copied);
    EXPECT_TRUE(fs::exists("bound.brm"));

    // Too long to copy: the file itself is moved to the kept name, never over another entry;
    // a link of that size is not moved.
    const std::string large(kLargest + 1, 'L');
    write("large.brm", large);
    write("large.brm.bad", "older");
    kept = file_keep_copy("large.brm", ".bad", kLargest);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, "large.brm.bad2");
    EXPECT_EQ(kept->how, KeptFile::How::Moved);
    EXPECT_FALSE(fs::exists("large.brm"));
    EXPECT_EQ(read("large.brm.bad2"), large);
    EXPECT_EQ(read("large.brm.bad"), "older");
    fs::create_symlink("large.brm.bad2", "link.brm");
    CapturedFileReports reports;
    EXPECT_FALSE(file_keep_copy("link.brm", ".bad", kLargest).has_value());
    EXPECT_EQ(reports.lines(), std::vector<std::string>{"kolvanta: could not keep link.brm: File too large"});
    EXPECT_TRUE(fs::is_symlink("link.brm"));
    EXPECT_FALSE(fs::exists("link.brm.bad"));

    // Failures: nothing to read, no room for the copy (no part of it is left).
    EXPECT_FALSE(file_keep_copy("missing.brm", ".bad", kLargest).has_value());
    write("kolvant.ini", "new bytes");
    {
        FileSizeLimit size_limit(2);
        EXPECT_FALSE(file_keep_copy("kolvant.ini", ".bad", kLargest).has_value());
    }
    EXPECT_FALSE(fs::exists("kolvant.ini.bad5"));
    EXPECT_EQ(reports.lines(),
              (std::vector<std::string>{"kolvanta: could not keep link.brm: File too large",
                                        "kolvanta: could not keep missing.brm: No such file or directory",
                                        "kolvanta: could not write kolvant.ini.bad5: File too large"}));
    ASSERT_EQ(reports.reports().size(), 3u);
    EXPECT_EQ(reports.reports()[1].failure, FileFailure::Keep);
    EXPECT_EQ(reports.reports()[2].failure, FileFailure::Write);
}

// A kept copy is its owner's to read and write and otherwise gives no more than the file did, nor
// more than the umask lets a new file give.
TEST_F(FilesTest, KeptCopiesTakeNoMoreThanTheFilesPermissions) {
    const mode_t mask = ::umask(022);
    struct Case {
        mode_t mode, kept;
    } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0444, 0644},
                 {0400, 0600}, {0666, 0644}, {0604, 0604}};
    for (const auto& c : cases) {
        write("save.brm", std::to_string(c.mode));
        ::chmod("save.brm", c.mode);
        const auto kept = file_keep_copy("save.brm", ".bad", 1000);
        ASSERT_TRUE(kept.has_value()) << std::oct << c.mode;
        struct stat info {};
        ASSERT_EQ(::stat(kept->host_path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.kept) << std::oct << c.mode;
        fs::remove(kept->host_path);
        ::chmod("save.brm", 0644);
    }
    ::umask(mask);
}

// Kept copies are numbered from ".bad" to ".bad100000": with 99,999 standing, the last number is
// taken, and a copy under it is found again; with all of them taken, a new copy is refused.
TEST_F(FilesTest, KeptCopiesUseAndRecogniseOneRangeOfNumbers) {
    fs::create_directory("many");
    for (uint32_t number = 1; number < 100000; ++number) {
        const std::string name = "many/save.brm.bad" + (number == 1 ? std::string() : std::to_string(number));
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(descriptor, 0) << name;
        ::close(descriptor);
    }
    write("many/save.brm", "the last one");
    auto kept = file_keep_copy("many/save.brm", ".bad", 1000);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, "many/save.brm.bad100000");
    EXPECT_EQ(kept->how, KeptFile::How::Copied);
    kept = file_keep_copy("many/save.brm", ".bad", 1000);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->host_path, "many/save.brm.bad100000");
    EXPECT_EQ(kept->how, KeptFile::How::AlreadyKept);
    write("many/save.brm", "one more");
    CapturedFileReports reports;
    EXPECT_FALSE(file_keep_copy("many/save.brm", ".bad", 1000).has_value());
    EXPECT_EQ(reports.lines(),
              std::vector<std::string>{"kolvanta: could not write many/save.brm.bad100000: File exists"});
    EXPECT_FALSE(fs::exists("many/save.brm.bad100001"));
}

// A file too long to copy is moved to the first free kept name and never over another entry,
// whatever the file system lacks: with no no-replace rename it takes a second name and drops the
// first, and with no hard links either it is renamed onto an empty file claimed for it. (The
// seam answers as such file systems do.)
TEST_F(FilesTest, AMoveTakesOnlyAFreeNameWhateverTheFileSystemLacks) {
    struct Case {
        const char* name;
        bool noreplace_rename, hard_links;
    } cases[] = {
        {"this file system", true, true},
        {"no no-replace rename", false, true},
        {"no no-replace rename, no hard links", false, false},
    };
    const std::string large(1001, 'L');
    for (const auto& c : cases) {
        fs::remove_all("moves");
        fs::create_directory("moves");
        write("moves/large.brm", large);
        write("moves/large.brm.bad", "older");
        fs::create_symlink("elsewhere", "moves/LARGE.BRM.BAD2");  // held in another spelling
        FileSystemCallsSeam seam(calls_of_a_file_system(false, c.noreplace_rename, c.hard_links));
        CapturedFileReports reports;
        const auto kept = file_keep_copy("moves/large.brm", ".bad", 1000);
        ASSERT_TRUE(kept.has_value()) << c.name;
        EXPECT_EQ(kept->host_path, "moves/large.brm.bad3") << c.name;
        EXPECT_EQ(kept->how, KeptFile::How::Moved) << c.name;
        EXPECT_EQ(read("moves/large.brm.bad3"), large) << c.name;
        EXPECT_EQ(read("moves/large.brm.bad"), "older") << c.name;
        EXPECT_TRUE(fs::is_symlink("moves/LARGE.BRM.BAD2")) << c.name;
        EXPECT_FALSE(fs::exists("moves/large.brm")) << c.name;
        EXPECT_TRUE(reports.lines().empty()) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator("moves"), fs::directory_iterator()), 3) << c.name;
    }
}

// A copy stops, and leaves nothing, when its file grows past the largest size while being copied.
TEST_F(FilesTest, ACopyStopsWhenItsFileGrowsPastTheLargestSize) {
    write("growing.brm", std::string(1000, 'g'));
    FileSystemCalls calls = kSystemFileCalls;
    calls.read = [](int descriptor, void* buffer, size_t bytes) {
        // Another writer, meanwhile: one byte past the largest size.
        if (fs::file_size("growing.brm") == 1000) std::ofstream("growing.brm", std::ios::app) << 'G';
        return ::read(descriptor, buffer, bytes);
    };
    FileSystemCallsSeam seam(calls);
    CapturedFileReports reports;
    EXPECT_FALSE(file_keep_copy("growing.brm", ".bad", 1000).has_value());
    EXPECT_EQ(reports.lines(),
              std::vector<std::string>{"kolvanta: could not write growing.brm.bad: File too large"});
    EXPECT_FALSE(fs::exists("growing.brm.bad"));
}

// A folder that reports a longer name limit than it takes (vfat, exfat: 1,530 bytes): the
// temporary and a kept copy refused as too long are made again under the short or cut name. (The
// seam reports the larger limit; this file system's refusal stands for theirs.)
TEST_F(FilesTest, NamesFitAFolderThatReportsMoreThanItTakes) {
    FileSystemCallsSeam seam(calls_of_a_file_system(true, true, true));
    for (const size_t length : {245u, 246u, 251u, 255u}) {
        const std::string stem(length - 4, 'v'), name = stem + ".brm";
        write(name, "old");
        SafeFileWriter writer;
        EXPECT_TRUE(writer.open(name) && writer.write("new", 3) && writer.commit()) << length;
        EXPECT_EQ(read(name), "new") << length;
        CapturedFileReports reports;
        for (const auto how : {KeptFile::How::Copied, KeptFile::How::AlreadyKept}) {
            const auto kept = file_keep_copy(name, ".bad", 1000);
            ASSERT_TRUE(kept.has_value()) << length;
            EXPECT_EQ(kept->how, how) << length;
            const std::string want = length + 4 <= 255 ? name + ".bad" : stem.substr(0, 247) + ".brm.bad";
            EXPECT_EQ(kept->host_path, want) << length;
            EXPECT_EQ(read(want), "new") << length;
        }
        EXPECT_TRUE(reports.lines().empty()) << length;
        fs::remove(name);
        fs::remove(length + 4 <= 255 ? name + ".bad" : stem.substr(0, 247) + ".brm.bad");
    }
    for (const auto& entry : fs::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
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

// What holds the name of a file to be replaced decides what is written: a regular file is
// replaced; a link to one (through any chain) is written through, the link kept and the
// temporary beside the linked file, in its own folder (the link's folder may be read-only);
// anything else is left alone and reported, and nothing is made where a link points.
TEST_F(FilesTest, AReplaceWritesOnlyARegularFileOrThroughALinkToOne) {
    struct Case {
        NameHolder holder;
        bool written_through;  // else left alone and reported
    } cases[] = {
        {NameHolder::Fifo, false},          {NameHolder::Socket, false},
        {NameHolder::LinkToNothing, false}, {NameHolder::LinkToDevZero, false},
        {NameHolder::LinkToFile, true},     {NameHolder::LinkToLink, true},
    };
    for (const auto& c : cases) {
        const char* name = name_holder_text(c.holder);
        fs::remove_all("SAVES");
        fs::remove_all("elsewhere");
        fs::create_directory("SAVES");
        ASSERT_TRUE(hold_name(c.holder, "SAVES/kvtest.brm", "elsewhere")) << name;
        CapturedFileReports reports;
        testing::internal::CaptureStderr();
        bool ok = false;
        {
            std::optional<ReadOnlyFolder> read_only;
            if (c.written_through) read_only.emplace("SAVES");
            EXPECT_TRUE(returns_without_a_partner("SAVES/kvtest.brm",
                                                  [&] {
                                                      SafeFileWriter writer;
                                                      ok = writer.open("saves\\KVTEST.BRM") &&
                                                           writer.write("new save", 8) && writer.commit();
                                                  }))
                << name << " waited";
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(still_held(c.holder, "SAVES/kvtest.brm", "elsewhere")) << name;
        if (c.written_through) {
            EXPECT_TRUE(ok) << name;
            EXPECT_EQ(said, "") << name;
            EXPECT_EQ(read("elsewhere/linked"), "new save") << name;
            EXPECT_EQ(read("SAVES/kvtest.brm"), "new save") << name;
        } else {
            EXPECT_FALSE(ok) << name;
            const std::string line = "kolvanta: could not write SAVES/kvtest.brm: not a regular file";
            EXPECT_EQ(said, line + "\n") << name;
            EXPECT_EQ(reports.lines(), std::vector<std::string>{line}) << name;
        }
        // Nothing else was made on either side of a link.
        std::vector<std::string> left;
        for (const char* folder : {"SAVES", "elsewhere"})
            for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = {"SAVES/kvtest.brm"};
        if (c.holder == NameHolder::LinkToFile || c.holder == NameHolder::LinkToLink)
            expected.push_back("elsewhere/linked");
        if (c.holder == NameHolder::LinkToLink) expected.push_back("elsewhere/hop");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << name;
    }
}

// The name is looked at again just before the rename: whatever took it since the open is left
// alone (nobody waits on a FIFO), the new bytes are dropped and that is told once.
TEST_F(FilesTest, WhatTookTheNameBeforeTheRenameIsLeftAlone) {
    struct Case {
        NameHolder holder;
        const char* reason;
    } cases[] = {
        {NameHolder::Fifo, "not a regular file"},
        {NameHolder::Socket, "not a regular file"},
        {NameHolder::LinkToFile, "not a regular file"},
        {NameHolder::Folder, "Is a directory"},
    };
    for (const auto& c : cases) {
        const char* name = name_holder_text(c.holder);
        fs::remove_all("SAVES");
        fs::remove_all("elsewhere");
        fs::create_directory("SAVES");
        write("SAVES/kvtest.brm", "old");
        CapturedFileReports reports;
        bool ok = true;
        {
            SafeFileWriter writer;
            ASSERT_TRUE(writer.open("SAVES\\kvtest.brm") && writer.write("new save", 8)) << name;
            fs::remove("SAVES/kvtest.brm");
            ASSERT_TRUE(hold_name(c.holder, "SAVES/kvtest.brm", "elsewhere")) << name;
            EXPECT_TRUE(returns_without_a_partner("SAVES/kvtest.brm", [&] { ok = writer.commit(); }))
                << name << " waited";
        }
        EXPECT_FALSE(ok) << name;
        EXPECT_TRUE(still_held(c.holder, "SAVES/kvtest.brm", "elsewhere")) << name;
        EXPECT_EQ(
            reports.lines(),
            std::vector<std::string>{std::string("kolvanta: could not write SAVES/kvtest.brm: ") + c.reason})
            << name;
        EXPECT_EQ(std::distance(fs::directory_iterator("SAVES"), fs::directory_iterator()), 1) << name;
        if (c.holder == NameHolder::LinkToFile) { EXPECT_EQ(read("elsewhere/linked"), "linked save"); }
    }
}

// A replaced file keeps what its player set on it: the new file takes the old one's permission
// bits, through a link too, even where they grant more than a new file would get; a new name
// gets an ordinary new file's bits. Root may write a read-only file, and it stays read-only; a
// set-user-id file written by root keeps that bit, which a change of owner clears.
TEST_F(FilesTest, AReplacedFileKeepsItsPermissions) {
    const mode_t mask = ::umask(022);
    struct Case {
        const char* name;
        mode_t old_mode;  // 0: no old file
        bool through_link;
        bool root_only;
        mode_t expect;
    } cases[] = {
        {"a new name", 0, false, false, 0644},
        {"private", 0600, false, false, 0600},
        {"private through a link", 0600, true, false, 0600},
        {"for its group", 0640, false, false, 0640},
        {"for everyone", 0666, false, false, 0666},
        {"read-only, written by root", 0444, false, true, 0444},
        {"set-user-id, written by root", 04644, false, true, 04644},
    };
    NotRun not_run;
    for (const auto& c : cases) {
        if (c.root_only && ::geteuid() != 0) {
            not_run.add(c.name);
            continue;
        }
        fs::remove_all("SAVES");
        fs::remove_all("elsewhere");
        fs::create_directories("SAVES");
        fs::create_directories("elsewhere");
        const std::string file = c.through_link ? "elsewhere/linked" : "SAVES/kvtest.brm";
        if (c.old_mode) {
            write(file, "old");
            ::chmod(file.c_str(), c.old_mode);
            if (c.through_link) fs::create_symlink(fs::absolute(file), "SAVES/kvtest.brm");
        }
        SafeFileWriter writer;
        EXPECT_TRUE(writer.open("saves\\kvtest.brm") && writer.write("new", 3) && writer.commit()) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 07777, c.expect) << c.name << std::oct << " mode " << (info.st_mode & 07777);
        EXPECT_EQ(read(file), "new") << c.name;
        EXPECT_EQ(fs::is_symlink("SAVES/kvtest.brm"), c.through_link) << c.name;
    }
    ::umask(mask);
    if (not_run.any()) GTEST_SKIP() << "not run, they need root: " << not_run.list();
}

// Written by root through a link, another user's private file stays that user's and private; a
// copy kept of it is that user's too.
TEST_F(FilesTest, ReplacedByRootAnotherUsersFileStaysTheirs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may write another user's private file";
    fs::create_directories("elsewhere");
    write("elsewhere/theirs.brm", "theirs");
    ASSERT_EQ(::chown("elsewhere/theirs.brm", kOrdinaryUser, kOrdinaryGroup), 0);
    ::chmod("elsewhere/theirs.brm", 0600);
    fs::create_symlink(fs::absolute("elsewhere/theirs.brm"), "kvtest.brm");
    const auto kept = file_keep_copy("kvtest.brm", ".bad", 1000);
    ASSERT_TRUE(kept.has_value());
    SafeFileWriter writer;
    ASSERT_TRUE(writer.open("kvtest.brm") && writer.write("new", 3) && writer.commit());
    for (const char* file : {"elsewhere/theirs.brm", "kvtest.brm.bad"}) {
        struct stat info {};
        ASSERT_EQ(::stat(file, &info), 0) << file;
        EXPECT_EQ(info.st_uid, kOrdinaryUser) << file;
        EXPECT_EQ(info.st_gid, kOrdinaryGroup) << file;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << file;
    }
    EXPECT_EQ(kept->host_path, "kvtest.brm.bad");
    EXPECT_EQ(read("elsewhere/theirs.brm"), "new");
    EXPECT_EQ(read("kvtest.brm.bad"), "theirs");
}

// A replaced file takes its old self's access list exactly, and a kept copy takes it too: a
// user's entry stays (the group bits, the list's mask, give the owning group nothing), and a file
// without one gets none, even from its folder's default list.
TEST_F(FilesTest, AReplacedFileAndAKeptCopyTakeTheAccessListExactly) {
    const mode_t mask = ::umask(022);
    fs::create_directory("listed");
    if (!set_access_list("listed", "u::rwx,u:1234:rwx,g::r-x,m::rwx,o::r-x", ACL_TYPE_DEFAULT)) {
        ::umask(mask);
        GTEST_SKIP() << "this file system keeps no access lists";
    }
    struct Case {
        const char* name;
        const char* list;  // set on the old file; nullptr: none (the folder's default removed)
        const char* replaced;
        mode_t replaced_mode;
        const char* kept;  // the copy: its owner's to read and write, the mask under the umask
        mode_t kept_mode;
    } cases[] = {
        {"a user's entry", "u::rw-,u:1234:rw-,g::---,m::rw-,o::---", "u::rw-,u:1234:rw-,g::---,m::rw-,o::---",
         0660, "u::rw-,u:1234:rw-,g::---,m::r--,o::---", 0640},
        {"no list in a folder with a default one", nullptr, "u::rw-,g::---,o::---", 0600,
         "u::rw-,g::---,o::---", 0600},
        {"a group's entry, read-only for it", "u::rw-,g::---,g:4321:r--,m::r--,o::---",
         "u::rw-,g::---,g:4321:r--,m::r--,o::---", 0640, "u::rw-,g::---,g:4321:r--,m::r--,o::---", 0640},
    };
    for (const auto& c : cases) {
        fs::remove("listed/kvtest.brm");
        fs::remove("listed/kvtest.brm.bad");
        write("listed/kvtest.brm", "old");
        ASSERT_TRUE(set_access_list("listed/kvtest.brm", c.list ? c.list : "u::rw-,g::---,o::---")) << c.name;
        SafeFileWriter writer;
        EXPECT_TRUE(writer.open("listed\\kvtest.brm") && writer.write("new", 3) && writer.commit()) << c.name;
        EXPECT_EQ(access_list_of("listed/kvtest.brm"), c.replaced) << c.name;
        const auto kept = file_keep_copy("listed\\kvtest.brm", ".bad", 1000);
        ASSERT_TRUE(kept.has_value()) << c.name;
        EXPECT_EQ(access_list_of(kept->host_path), c.kept) << c.name;
        struct stat replaced {
        }, copy{};
        ASSERT_EQ(::stat("listed/kvtest.brm", &replaced), 0);
        ASSERT_EQ(::stat(kept->host_path.c_str(), &copy), 0);
        EXPECT_EQ(replaced.st_mode & 07777, c.replaced_mode) << c.name;
        EXPECT_EQ(copy.st_mode & 07777, c.kept_mode) << c.name;
    }
    ::umask(mask);
}

// As an ordinary user, a replaced file and a kept copy are the user's own; they keep the old group
// where the user belongs to it, and where it does not, the user's group gets only what every other
// user had. Rows that need a file the user cannot make (another owner's, a group the user is not
// in) run only when the tests run as root, which makes them for the user; otherwise they are
// reported as not run.
TEST_F(FilesTest, AsAUserAReplacedFileGivesNoGroupMoreThanItHad) {
    const bool root = ::geteuid() == 0;
    const std::vector<gid_t> own_groups =
        root ? std::vector<gid_t>{kOrdinaryUsersOtherGroup} : other_groups_of_this_user();
    const uid_t user = root ? kOrdinaryUser : ::geteuid();
    const gid_t user_group = root ? kOrdinaryGroup : ::getegid();
    constexpr gid_t kNotTheUsers = 0;  // root's group: an ordinary user is not in it
    enum class Group { Users, Another, NotTheUsers };
    struct Case {
        const char* name;
        bool another_owner;
        Group group;
        mode_t mode;
        const char* list;  // nullptr: none beyond the bits
        mode_t replaced, kept;
        bool group_kept;
        const char* replaced_list;  // nullptr: none beyond the bits
    } cases[] = {
        {"another owner's, for everyone", true, Group::NotTheUsers, 0666, nullptr, 0666, 0644, false,
         nullptr},
        {"another owner's, a group the user belongs to", true, Group::Another, 0660, nullptr, 0660, 0640,
         true, nullptr},
        {"the user's own, another group it belongs to", false, Group::Another, 0660, nullptr, 0660, 0640,
         true, nullptr},
        {"the user's own, a group it is not in", false, Group::NotTheUsers, 0660, nullptr, 0600, 0600, false,
         nullptr},
        {"the user's own, a group it is not in, read by it", false, Group::NotTheUsers, 0640, nullptr, 0600,
         0600, false, nullptr},
        {"the user's own, a group it is not in, everyone reads", false, Group::NotTheUsers, 0644, nullptr,
         0644, 0644, false, nullptr},
        {"the user's own, a group it is not in, with a user's entry", false, Group::NotTheUsers, 0660,
         "u::rw-,u:1234:rw-,g::rw-,m::rw-,o::---", 0660, 0640, false,
         "u::rw-,u:1234:rw-,g::---,m::rw-,o::---"},
    };
    ::chmod(root_.c_str(), 0711);
    fs::create_directory("user");
    if (root) { ASSERT_EQ(::chown("user", kOrdinaryUser, kOrdinaryGroup), 0); }
    NotRun not_run;
    const mode_t mask = ::umask(022);
    for (const auto& c : cases) {
        const bool makeable = root || (!c.another_owner && c.group == Group::Another && !own_groups.empty());
        if (!makeable) {
            not_run.add(c.name);
            continue;
        }
        const gid_t group = c.group == Group::Another       ? own_groups.front()
                            : c.group == Group::NotTheUsers ? kNotTheUsers
                                                            : user_group;
        const std::string file = "user/kvtest.brm";
        fs::remove(file);
        fs::remove(file + ".bad");
        write(file, "old");
        ASSERT_EQ(::chown(file.c_str(), c.another_owner ? 0 : user, group), 0) << c.name;
        ::chmod(file.c_str(), c.mode);
        if (c.list && !set_access_list(file, c.list)) {
            not_run.add(std::string(c.name) + " (no access lists here)");
            continue;
        }
        const std::string said = as_ordinary_user([&]() -> std::string {
            std::string wrong;
            const auto kept = file_keep_copy(file, ".bad", 1000);
            SafeFileWriter writer;
            if (!kept) return "no copy kept";
            if (!(writer.open(file) && writer.write("new", 3) && writer.commit())) return "not replaced";
            for (const auto& [name, mode] :
                 {std::pair{file, c.replaced}, std::pair{kept->host_path, c.kept}}) {
                struct stat info {};
                if (::stat(name.c_str(), &info) != 0) return "gone: " + name;
                const gid_t expect_group = c.group_kept ? group : ::getegid();
                if (info.st_uid != ::geteuid()) wrong += name + " not the user's; ";
                if (info.st_gid != expect_group)
                    wrong += name + " group " + std::to_string(info.st_gid) + "; ";
                if ((info.st_mode & 07777) != mode) {
                    char text[64];
                    std::snprintf(text, sizeof text, " mode %o, not %o; ", info.st_mode & 07777, mode);
                    wrong += name + text;
                }
            }
            const std::string list = access_list_of(file);
            if (c.replaced_list && list != c.replaced_list) wrong += "list " + list + "; ";
            return wrong;
        });
        EXPECT_EQ(said, "") << c.name;
    }
    ::umask(mask);
    if (not_run.any()) GTEST_SKIP() << "not run, the user cannot make their files: " << not_run.list();
}

// The check before a replace asks what a plain open for writing would answer without opening the
// file: a file watcher sees no open and no write of it. It answers as the open would for an
// immutable file (root only) and for a user whom the file's access list refuses.
TEST_F(FilesTest, TheWriteCheckOpensNothingAndAnswersAsAnOpen) {
    write("watched.brm", "old");
    {
        FileWatch watch("watched.brm");
        ASSERT_TRUE(watch.watching());
        SafeFileWriter writer;
        EXPECT_TRUE(writer.open("watched.brm") && writer.write("new", 3) && writer.commit());
        EXPECT_EQ(watch.seen(), std::vector<std::string>{});
    }
    EXPECT_EQ(read("watched.brm"), "new");

    NotRun not_run;
    write("fixed.brm", "fixed");
    if (::geteuid() == 0 && set_immutable("fixed.brm", true)) {
        CapturedFileReports reports;
        SafeFileWriter writer;
        EXPECT_FALSE(writer.open("fixed.brm"));
        set_immutable("fixed.brm", false);
        EXPECT_EQ(reports.lines(),
                  std::vector<std::string>{"kolvanta: could not write fixed.brm: Operation not permitted"});
        EXPECT_EQ(read("fixed.brm"), "fixed");
    } else {
        not_run.add("an immutable file (needs root and a file system that has the flag)");
    }

    ::chmod(root_.c_str(), 0711);
    fs::create_directory("user");
    ::chmod("user", 0777);
    write("user/refused.brm", "refused");
    ::chmod("user/refused.brm", 0666);
    // The list's entry for the user counts only on a file of another owner: root's, made for the user.
    const std::string list = "u::rw-,u:" + std::to_string(kOrdinaryUser) + ":r--,g::rw-,m::rw-,o::rw-";
    if (::geteuid() != 0) {
        not_run.add("an access list refusing the user (needs root)");
    } else if (set_access_list("user/refused.brm", list.c_str())) {
        const std::string said = as_ordinary_user([&]() -> std::string {
            CapturedFileReports reports;
            SafeFileWriter writer;
            if (writer.open("user/refused.brm")) return "opened";
            if (reports.lines() !=
                std::vector<std::string>{"kolvanta: could not write user/refused.brm: Permission denied"})
                return "not told";
            return "";
        });
        EXPECT_EQ(said, "");
        EXPECT_EQ(read("user/refused.brm"), "refused");
    } else {
        not_run.add("an access list (none on this file system)");
    }
    if (not_run.any()) GTEST_SKIP() << "not run: " << not_run.list();
}

// As an ordinary user: a file the user may not write is kept byte for byte and the refusal told
// once ("Permission denied"): directly, through a link, or when it became read-only between the
// open and the rename. A folder the user may not make is told with its own reason, not as a
// missing one.
TEST_F(FilesTest, AsAUserWhatTheUserMayNotWriteIsKeptAndTold) {
    const bool root = ::geteuid() == 0;
    // Reachable by the user: the scratch folder is passed through, "user" is the user's own.
    ::chmod(root_.c_str(), 0711);
    fs::create_directories("user/locked");
    if (root) {
        ASSERT_EQ(::chown("user", kOrdinaryUser, kOrdinaryGroup), 0);
        ASSERT_EQ(::chown("user/locked", kOrdinaryUser, kOrdinaryGroup), 0);
    }
    ::chmod("user/locked", 0555);
    const auto made = [&](const char* name, const char* bytes, mode_t mode, uid_t owner, gid_t group) {
        write(name, bytes);
        if (root) ::chown(name, owner, group);
        ::chmod(name, mode);
    };
    const uid_t user = root ? kOrdinaryUser : ::geteuid();
    const gid_t group = root ? kOrdinaryGroup : ::getegid();
    made("user/read-only.brm", "kept", 0444, user, group);
    made("user/target.brm", "kept too", 0444, user, group);
    fs::create_symlink("target.brm", "user/link.brm");
    made("user/late.brm", "late", 0644, user, group);

    const std::string said = as_ordinary_user([&]() -> std::string {
        std::string wrong;
        const auto expect = [&wrong](bool held, const std::string& what) {
            if (!held) wrong += what + "; ";
        };
        CapturedFileReports reports;
        const auto stat_of = [](const char* name) {
            struct stat info {};
            ::stat(name, &info);
            return info;
        };
        for (const char* name : {"user\\READ-ONLY.brm", "user\\LINK.brm"}) {
            SafeFileWriter writer;
            expect(!writer.open(name), std::string("opened ") + name);
        }
        {
            SafeFileWriter writer;
            expect(writer.open("user\\late.brm") && writer.write("new", 3), "late.brm not opened");
            ::chmod("user/late.brm", 0444);
            expect(!writer.commit(), "late.brm replaced");
        }
        const std::vector<std::string> told = {
            "kolvanta: could not write user/read-only.brm: Permission denied",
            "kolvanta: could not write user/link.brm: Permission denied",
            "kolvanta: could not write user/late.brm: Permission denied"};
        expect(
            reports.lines() == told, "told: " + [&] {
                std::string all;
                for (const auto& line : reports.lines()) all += line + " | ";
                return all;
            }());
        for (const auto& report : reports.reports())
            expect(report.failure == FileFailure::Write && report.error_number == EACCES, "not EACCES");
        expect(
            read("user/read-only.brm") == "kept" && (stat_of("user/read-only.brm").st_mode & 07777) == 0444,
            "read-only.brm changed");
        expect(read("user/target.brm") == "kept too" && fs::is_symlink("user/link.brm"), "link.brm changed");
        expect(read("user/late.brm") == "late", "late.brm changed");

        // A folder that cannot be made is told with its own reason.
        reports.lines().clear();
        {
            SafeFileWriter writer;
            expect(!writer.open("user\\locked\\sub\\kvtest.dat1", false, "user\\locked\\sub\\"),
                   "folder made");
        }
        expect(!file_create_numbered("user\\locked\\sub\\", "kvtest", ".wav", 1), "numbered folder made");
        expect(reports.lines() ==
                   std::vector<std::string>{
                       "kolvanta: could not write user/locked/sub/kvtest.dat1: Permission denied",
                       "kolvanta: could not write user/locked/sub/kvtest1.wav: Permission denied"},
               "folder told: " + (reports.lines().empty() ? std::string() : reports.lines()[0]));
        for (const auto& entry : fs::recursive_directory_iterator("user"))
            expect(entry.path().string().find(".tmp") == std::string::npos, "left " + entry.path().string());
        return wrong;
    });
    EXPECT_EQ(said, "");
    ::chmod("user/locked", 0755);
}

// The temporary beside the file fits the folder's limit on a name, whatever the target's length:
// a name of 246 characters or more has no room for ".tmpXXXXXX" after it.
TEST_F(FilesTest, TemporaryNamesFitWhateverTheTargetsLength) {
    for (const size_t length : {200u, 245u, 246u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".dat";
        write(name, "old");
        SafeFileWriter writer;
        EXPECT_TRUE(writer.open(name) && writer.write("new", 3) && writer.commit()) << length;
        EXPECT_EQ(read(name), "new") << length;
        fs::remove(name);
    }
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Roms" || name == "kolvant.ini") << name;
    }
}

// A new numbered file takes the first name that nothing holds, whatever holds the others and in
// whatever spelling; it never writes through a link nor waits on a FIFO.
TEST_F(FilesTest, NumberedFilesTakeOnlyNamesNothingHolds) {
    struct Case {
        const char* name;
        std::function<bool()> hold;  // makes something hold shots/kvtest1.wav
    } cases[] = {
        {"a regular file", [] { return bool(std::ofstream("shots/kvtest1.wav") << "old"); }},
        {"a regular file in capitals", [] { return bool(std::ofstream("shots/KVTEST1.WAV") << "old"); }},
        {"a FIFO", [] { return hold_name(NameHolder::Fifo, "shots/kvtest1.wav", "elsewhere"); }},
        {"a socket", [] { return hold_name(NameHolder::Socket, "shots/kvtest1.wav", "elsewhere"); }},
        {"a link to nothing",
         [] { return hold_name(NameHolder::LinkToNothing, "shots/kvtest1.wav", "elsewhere"); }},
        {"a link to a file",
         [] { return hold_name(NameHolder::LinkToFile, "shots/kvtest1.wav", "elsewhere"); }},
        {"a link to /dev/zero",
         [] { return hold_name(NameHolder::LinkToDevZero, "shots/kvtest1.wav", "elsewhere"); }},
        {"a folder", [] { return hold_name(NameHolder::Folder, "shots/kvtest1.wav", "elsewhere"); }},
    };
    for (const auto& c : cases) {
        fs::remove_all("shots");
        fs::remove_all("elsewhere");
        fs::create_directory("shots");
        ASSERT_TRUE(c.hold()) << c.name;
        std::optional<NumberedFile> made;
        CapturedFileReports reports;
        EXPECT_TRUE(returns_without_a_partner(
            "shots/kvtest1.wav", [&] { made = file_create_numbered("SHOTS\\", "kvtest", ".wav", 1); }))
            << c.name << " waited";
        ASSERT_TRUE(made.has_value()) << c.name;
        ASSERT_EQ(made->number, 2u) << c.name;  // else it would be written into what holds the name
        EXPECT_EQ(made->host_path, "shots/kvtest2.wav") << c.name;
        std::fputs("made", made->file);
        std::fclose(made->file);
        EXPECT_EQ(read("shots/kvtest2.wav"), "made") << c.name;
        EXPECT_TRUE(reports.lines().empty()) << c.name;
        EXPECT_FALSE(fs::exists("elsewhere/missing")) << c.name;
        if (fs::exists("elsewhere/linked")) { EXPECT_EQ(read("elsewhere/linked"), "linked save") << c.name; }
    }
    // The search starts at the number given.
    const auto later = file_write_numbered("shots\\", "kvtest", ".wav", 7, "x", 1);
    EXPECT_EQ(later, std::optional<uint32_t>(7));
}

// A numbered file that cannot be written whole is not left behind, and its number stays free.
TEST_F(FilesTest, NumberedFilesAreWrittenWholeOrNotAtAll) {
    fs::create_directory("shots");
    const std::string picture(5000, 'p');
    struct Case {
        const char* name;
        bool read_only;
        std::optional<rlim_t> size_limit;
        const char* line;
    } cases[] = {
        {"no room left", false, 1000, "kolvanta: could not write shots/kvtest1.bmp: File too large"},
        {"no room for a byte", false, 0, "kolvanta: could not write shots/kvtest1.bmp: File too large"},
        {"read-only folder", true, std::nullopt,
         "kolvanta: could not write shots/kvtest1.bmp: Permission denied"},
    };
    for (const auto& c : cases) {
        CapturedFileReports reports;
        {
            std::optional<ReadOnlyFolder> read_only;
            if (c.read_only) read_only.emplace("shots");
            std::optional<FileSizeLimit> limit;
            if (c.size_limit) limit.emplace(*c.size_limit);
            EXPECT_FALSE(file_write_numbered("shots\\", "kvtest", ".bmp", 1, picture.data(), picture.size()))
                << c.name;
        }
        EXPECT_EQ(reports.lines(), std::vector<std::string>{c.line}) << c.name;
        EXPECT_TRUE(fs::is_empty("shots")) << c.name;
    }
    EXPECT_EQ(file_write_numbered("shots\\", "kvtest", ".bmp", 1, picture.data(), picture.size()),
              std::optional<uint32_t>(1));
    EXPECT_EQ(read("shots/kvtest1.bmp"), picture);
}

// A report's line fits the menu's log: the path gives up its beginning, never the file name or
// the reason.
TEST(FileReportLine, FitsTheWidthByCuttingThePathsBeginning) {
    const FileReport report{"could not write ", "ESTADOS/sub/deeper/kvtest.dat1",
                            ": No space left on device"};
    struct Case {
        size_t width;
        const char* line;
    } cases[] = {
        {200, "kolvanta: could not write ESTADOS/sub/deeper/kvtest.dat1: No space left on device"},
        {81, "kolvanta: could not write ESTADOS/sub/deeper/kvtest.dat1: No space left on device"},
        {79, "kolvanta: could not write ...OS/sub/deeper/kvtest.dat1: No space left on device"},
        {66, "kolvanta: could not write .../kvtest.dat1: No space left on device"},
        {40, "kolvanta: could not write ...: No space "},
    };
    for (const auto& c : cases) {
        const std::string line = file_report_line(report, c.width);
        EXPECT_EQ(line, c.line) << c.width;
        EXPECT_LE(line.size(), c.width);
    }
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
