// ROM file access: one interface over a zip archive (zip_path set) or plain files (zip_path
// empty). Zip members are looked up without regard to case; plain files through the file
// layer's path translation. Every read is bounded by its destination and checks the bytes it
// got: a member that cannot be inflated to its stated size is a failure, never a success.
//
// A zip's central directory is walked once (by the probe, or by the first call that needs it)
// and remembered with each member's position; later look-ups search that list and put minizip
// straight on the member. Walking it for every look-up cost as much as the directory's largest
// entry each time: a lying extra-field length made a 6 KB set take a million reads to load.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include "board/board_internal.h"
#include "board/rom_set.h"
#include "platform/files.h"

using namespace board_detail;

namespace {

// ---- minizip's file access, counted -----------------------------------------------------------

uint64_t zip_operations = 0;
zlib_filefunc64_def stdio_functions;

uLong ZCALLBACK counted_read(voidpf opaque, voidpf stream, void* buffer, uLong size) {
    ++zip_operations;
    return stdio_functions.zread_file(opaque, stream, buffer, size);
}

long ZCALLBACK counted_seek(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
    ++zip_operations;
    return stdio_functions.zseek64_file(opaque, stream, offset, origin);
}

// The archive is opened by the file layer: only a regular file, never waiting on a FIFO of
// that name.
voidpf ZCALLBACK open_regular_archive(voidpf, const void* filename, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return file_open_host_regular(static_cast<const char*>(filename), "rb");
}

// minizip's own stdio functions, opening through the file layer, with each read and seek counted.
zlib_filefunc64_def* zip_functions() {
    static zlib_filefunc64_def functions = [] {
        fill_fopen64_filefunc(&stdio_functions);
        zlib_filefunc64_def counted = stdio_functions;
        counted.zopen64_file = open_regular_archive;
        counted.zread_file = counted_read;
        counted.zseek64_file = counted_seek;
        return counted;
    }();
    return &functions;
}

unzFile open_host_archive(const std::string& host) { return unzOpen2_64(host.c_str(), zip_functions()); }

// ---- the remembered directory -----------------------------------------------------------------

// minizip compares at most this many bytes of a stored name (longer names never match).
constexpr size_t kZipNameLimit = 256;

struct FileIdentity {
    uintmax_t bytes = 0;
    std::filesystem::file_time_type written{};
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const std::string& host) {
    std::error_code error;
    FileIdentity identity;
    identity.bytes = std::filesystem::file_size(host, error);
    if (error) return std::nullopt;
    identity.written = std::filesystem::last_write_time(host, error);
    if (error) return std::nullopt;
    return identity;
}

// The directory of the archive last looked at: its host path and identity when it was read.
struct ZipDirectory {
    std::string host;
    FileIdentity identity;
    std::vector<ZipMember> members;
} remembered;

// Walks the directory from its first member as unzLocateFile does, so that the list holds
// exactly the members a look-up could find, in the same order.
bool read_directory(const std::string& host) {
    remembered = ZipDirectory{};
    const auto identity = identity_of(host);
    if (!identity) return false;
    unzFile archive = open_host_archive(host);
    if (archive == nullptr) return false;
    std::vector<ZipMember> members;
    for (int step = unzGoToFirstFile(archive); step == UNZ_OK; step = unzGoToNextFile(archive)) {
        char name[kZipNameLimit + 1] = {};
        unz_file_info64 info;
        unz64_file_pos position;
        if (unzGetCurrentFileInfo64(archive, &info, name, kZipNameLimit, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(archive, &position) != UNZ_OK)
            break;
        members.push_back(
            {name, position.pos_in_zip_directory, position.num_of_file, info.uncompressed_size});
    }
    unzClose(archive);
    remembered = {host, *identity, std::move(members)};
    return true;
}

// The remembered directory of the archive at host, read again when the file changed.
const ZipDirectory* directory_of(const std::string& host) {
    if (!remembered.host.empty() && remembered.host == host && identity_of(host) == remembered.identity)
        return &remembered;
    return read_directory(host) ? &remembered : nullptr;
}

// minizip's comparison without regard to case: ASCII letters only (the program keeps the "C"
// locale, where strcasecmp compares just so).
bool same_member_name(const char* stored, const char* wanted) { return strcasecmp(stored, wanted) == 0; }

// The first member of the list whose name matches; null for none (or a name too long to match).
const ZipMember* find_member(const ZipDirectory& directory, const char* name) {
    if (std::strlen(name) >= kZipNameLimit) return nullptr;
    for (const ZipMember& member : directory.members)
        if (same_member_name(member.name.c_str(), name)) return &member;
    return nullptr;
}

std::optional<std::string> host_path(const char* path) {
    auto resolved = path_resolve_existing(path);
    if (!resolved) return std::nullopt;
    return resolved->string();
}

// An archive opened on one member.
struct OpenMember {
    unzFile archive = nullptr;  // its current file is the member
    uint64_t size = 0;          // uncompressed
};

// Opens the archive at zip_path on the member called name, put there from its remembered
// position. The name found there is checked, so that an archive rewritten since its directory
// was read (with the same size and time) is read afresh rather than giving another member.
std::optional<OpenMember> open_member(const char* name) {
    const auto host = host_path(zip_path);
    if (!host) return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ZipDirectory* directory =
            attempt == 0 ? directory_of(*host) : (read_directory(*host) ? &remembered : nullptr);
        if (directory == nullptr) return std::nullopt;
        const ZipMember* member = find_member(*directory, name);
        if (member == nullptr) return std::nullopt;
        unzFile archive = open_host_archive(*host);
        if (archive == nullptr) return std::nullopt;
        const unz64_file_pos position{member->directory_offset, member->index};
        char found[kZipNameLimit + 1] = {};
        unz_file_info64 info;
        if (unzGoToFilePos64(archive, &position) == UNZ_OK &&
            unzGetCurrentFileInfo64(archive, &info, found, kZipNameLimit, nullptr, 0, nullptr, 0) == UNZ_OK &&
            same_member_name(found, name))
            return OpenMember{archive, info.uncompressed_size};
        unzClose(archive);
    }
    return std::nullopt;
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
            const auto found = open_member(name);
            if (!found) return -1;
            if (unzOpenCurrentFile(found->archive) != UNZ_OK) {
                unzClose(found->archive);
                return -1;
            }
            archive = found->archive;
            open = 1;
            std::snprintf(member, sizeof member, "%s", name);
            member_bytes = found->size;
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
    } else if (const auto host = host_path(zip_path)) {
        if (const ZipDirectory* directory = directory_of(*host))
            if (const ZipMember* member = find_member(*directory, name)) size = member->size;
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
    const auto found = open_member(name);
    if (!found) return 0;
    uint32_t result = 0;
    if (unzOpenCurrentFile(found->archive) == UNZ_OK) {
        const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(found->size, capacity));
        if (read_member(found->archive, destination, wanted) == wanted) result = wanted;
        close_member_reporting_crc(found->archive);
    }
    unzClose(found->archive);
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

uint64_t rom_file_zip_operations() { return zip_operations; }

namespace board_detail {

const std::vector<ZipMember>* zip_read_directory(const char* path) {
    const auto host = host_path(path);
    if (!host || !read_directory(*host)) return nullptr;
    return &remembered.members;
}

}  // namespace board_detail
