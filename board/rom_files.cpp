// ROM file access: one interface over a zip archive (zip_path set) or plain files (zip_path
// empty). Zip members are looked up without regard to case; plain files through the file
// layer's path translation. Every read is bounded by its destination and checks the bytes it
// got: a member that cannot be inflated to its stated size is a failure, never a success.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "platform/files.h"

namespace {

std::optional<std::string> host_path(const char* path) {
    auto resolved = path_resolve_existing(path);
    if (!resolved) return std::nullopt;
    return resolved->string();
}

unzFile open_archive() {
    auto path = host_path(zip_path);
    if (!path) return nullptr;
    return board_detail::open_zip_archive(path->c_str());
}

// minizip's own stdio callbacks, but the archive is opened by the file layer: only a regular
// file, never waiting on a FIFO of that name.
voidpf ZCALLBACK open_regular_archive(voidpf, const void* filename, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return file_open_host_regular(static_cast<const char*>(filename), "rb");
}

// Case-insensitive member look-up; the member becomes the archive's current file.
bool locate_member(unzFile archive, const char* name) { return unzLocateFile(archive, name, 2) == UNZ_OK; }

uint64_t member_size(unzFile archive) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
    return info.uncompressed_size;
}

// Reads up to size bytes of the current member; returns the bytes read or -1 on a data error.
int64_t read_member(unzFile archive, uint8_t* destination, uint32_t size) {
    uint32_t total = 0;
    while (total < size) {
        const int got = unzReadCurrentFile(archive, destination + total, size - total);
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    return total;
}

// Closes the archive's current member. The CRC is only known once the whole member was read; a
// mismatch is reported on standard output and the load goes on with the data as read.
void close_member_reporting_crc(unzFile archive) {
    if (unzCloseCurrentFile(archive) == UNZ_CRCERROR) std::printf("CRC-Failure Encountered! Continuing...\n");
}

FILE* open_plain(const char* name) { return file_open(name, "rb"); }

int64_t plain_length(FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

struct ChunkStream {
    unzFile archive = nullptr;
    uint32_t open = 0;
    bool crc_report = false;
    char member[NAME_CAPACITY] = {};
    uint64_t member_bytes = 0;
    uint64_t delivered = 0;

    void close() {
        if (archive == nullptr) return;
        if (open) {
            if (crc_report) close_member_reporting_crc(archive);
            else unzCloseCurrentFile(archive);
        }
        unzClose(archive);
        archive = nullptr;
        open = 0;
    }

    int32_t read(const char* name, uint8_t* destination, uint32_t offset, uint32_t size, uint32_t keep_open) {
        if (zip_path[0] == '\0') {
            std::memset(destination, 0, size);
            FILE* file = open_plain(name);
            if (file == nullptr) return -1;
            int32_t result = -1;
            if (std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0) {
                const size_t got = std::fread(destination, 1, size, file);
                if (!std::ferror(file)) result = static_cast<int32_t>(got);
            }
            std::fclose(file);
            return result;
        }
        // A stream open on another member is closed first, so each member is read on its own.
        if (open && strcasecmp(member, name) != 0) close();
        if (!open) {
            archive = open_archive();
            if (archive == nullptr) return -1;
            if (!locate_member(archive, name) || unzOpenCurrentFile(archive) != UNZ_OK) {
                unzClose(archive);
                archive = nullptr;
                return -1;
            }
            open = 1;
            std::snprintf(member, sizeof member, "%s", name);
            member_bytes = member_size(archive);
            delivered = 0;
        }
        std::memset(destination, 0, size);
        const int64_t got = read_member(archive, destination, size);
        if (got < 0) {
            close();
            return -1;
        }
        delivered += static_cast<uint64_t>(got);
        // A member that ends before its stated size is damaged.
        const bool short_member = static_cast<uint64_t>(got) < size && delivered < member_bytes;
        if (keep_open == 0 || short_member) close();
        return short_member ? -1 : static_cast<int32_t>(got);
    }
};

ChunkStream stream1{nullptr, 0, true};
ChunkStream stream2{nullptr, 0, false};

}  // namespace

uint32_t rom_file_size(const char* name) {
    uint64_t size = 0;
    if (zip_path[0] == '\0') {
        FILE* file = open_plain(name);
        if (file == nullptr) return 0;
        const int64_t length = plain_length(file);
        std::fclose(file);
        size = length < 0 ? 0 : static_cast<uint64_t>(length);
    } else {
        unzFile archive = open_archive();
        if (archive == nullptr) return 0;
        if (locate_member(archive, name)) size = member_size(archive);
        unzClose(archive);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
}

uint32_t rom_file_read_whole(const char* name, uint8_t* destination, uint32_t capacity) {
    if (zip_path[0] == '\0') {
        FILE* file = open_plain(name);
        if (file == nullptr) return 0;
        const int64_t length = plain_length(file);
        uint32_t result = 0;
        if (length >= 0) {
            const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(length, capacity));
            if (std::fread(destination, 1, wanted, file) == wanted) result = wanted;
        }
        std::fclose(file);
        return result;
    }
    unzFile archive = open_archive();
    if (archive == nullptr) return 0;
    uint32_t result = 0;
    if (locate_member(archive, name) && unzOpenCurrentFile(archive) == UNZ_OK) {
        const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(member_size(archive), capacity));
        if (read_member(archive, destination, wanted) == wanted) result = wanted;
        close_member_reporting_crc(archive);
    }
    unzClose(archive);
    return result;
}

int32_t rom_file_read_chunk(const char* name, uint8_t* destination, uint32_t offset, uint32_t size,
                            uint32_t keep_open) {
    return stream1.read(name, destination, offset, size, keep_open);
}

int32_t rom_file_read_chunk2(const char* name, uint8_t* destination, uint32_t offset, uint32_t size,
                             uint32_t keep_open) {
    return stream2.read(name, destination, offset, size, keep_open);
}

void rom_file_close_streams() {
    stream1.close();
    stream2.close();
}

void* board_detail::open_zip_archive(const char* host_path) {
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = open_regular_archive;
    return unzOpen2_64(host_path, &functions);
}
