// The file layer: Windows-style paths from settings and the program's texts ("ROMS\",
// "D:\", "kolvant.ini") translated once, here, into host paths.
//
// Rules: '\' becomes '/'; a drive-letter path ("D:\...") names nothing; each component is
// matched case-insensitively when no exact match exists; only regular files count as
// existing files. The path that is opened is never rewritten beyond these rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// '\' to '/'; nullopt for a drive-letter path (it names nothing on this host).
std::optional<std::string> path_from_windows(std::string_view path);

// The host path of an existing entry named by `path` (each component matched exactly first,
// then without regard to case). nullopt when nothing matches.
std::optional<std::filesystem::path> path_resolve_existing(std::string_view path);

// The host path to create `path` at: existing directories are matched as above, and the last
// component keeps an existing entry's spelling or, when none matches, the given one.
// nullopt when a parent directory does not exist or the path names nothing.
std::optional<std::filesystem::path> path_resolve_for_create(std::string_view path);

// fopen() over the rules above: read modes look the file up; write and append modes create it
// beside the matching directories. Null on failure.
FILE* file_open(std::string_view path, const char* mode);

// True only for an existing regular file.
bool file_exists(std::string_view path);
// Creates the directory (an existing directory is no error); true when it exists afterwards.
bool dir_create(std::string_view path);
// Removes a regular file; true when removed.
bool file_delete(std::string_view path);
// Modification time of a regular file in seconds since 1970, or nullopt.
std::optional<int64_t> file_time(std::string_view path);

// The regular files in directory `dir` (Windows-style, "" = current directory) whose names
// match `pattern`: "*" or "*.ext" (extension without regard to case) or an exact name (without
// regard to case). Names only, sorted.
std::vector<std::string> dir_find(std::string_view dir, std::string_view pattern);

// Whole-file read, bounded by max_bytes (files above it fail). nullopt on failure.
std::optional<std::vector<uint8_t>> file_read_all(std::string_view path, size_t max_bytes);

// Writes a file through a temporary name in the same directory, renamed over the target only
// when every write and the close succeeded, so a failure never leaves a truncated file in
// place of a good one.
class SafeFileWriter {
   public:
    SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();  // abandons an uncommitted file

    bool open(std::string_view path, bool text = false);
    FILE* stream() const { return file_; }
    bool write(const void* data, size_t bytes);
    bool commit();   // close, check, rename; false leaves the old file untouched
    void abandon();  // close and remove the temporary file

   private:
    FILE* file_ = nullptr;
    bool failed_ = false;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
};

// A game name taken from a zip or file name: one file-name component. Splits on both
// separators (the last part counts) and refuses "", ".", "..", and control characters.
std::optional<std::string> file_name_component(std::string_view name);
