// Test fixtures: zip archives written with minizip's zip.h, plain files, and a scratch current
// directory per test.
#pragma once

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace board_test {

struct ZipMember {
    std::string name;
    std::vector<uint8_t> data;
    enum Kind { deflated, stored, wrong_crc, short_data } kind = deflated;
};

// Writes an archive. wrong_crc: a stored member whose recorded CRC is off by one; short_data: a
// stored member whose recorded size is larger than the bytes that follow it.
inline void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const ZipMember& m : members) {
        zip_fileinfo info{};
        const bool raw = m.kind == ZipMember::wrong_crc || m.kind == ZipMember::short_data;
        const int method = m.kind == ZipMember::deflated ? Z_DEFLATED : 0;
        ASSERT_EQ(zipOpenNewFileInZip2(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                       Z_DEFAULT_COMPRESSION, raw ? 1 : 0),
                  ZIP_OK);
        if (!m.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())), ZIP_OK);
        }
        if (raw) {
            const uLong crc = crc32(0, m.data.data(), static_cast<uInt>(m.data.size()));
            const uLong size = m.data.size() + (m.kind == ZipMember::short_data ? 0x1000 : 0);
            ASSERT_EQ(zipCloseFileInZipRaw(zip, size, m.kind == ZipMember::wrong_crc ? crc + 1 : crc),
                      ZIP_OK);
        } else {
            ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A byte pattern that differs per file and per offset.
inline std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 11));
    return data;
}

// Runs each test in its own empty current directory.
class ScratchDirectory : public ::testing::Test {
   protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        directory_ = std::filesystem::temp_directory_path() /
                     ("kolvanta_board_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                      std::to_string(::getpid()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }
    std::filesystem::path previous_, directory_;
};

}  // namespace board_test
