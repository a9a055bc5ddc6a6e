// The file layer: Windows-style paths from settings and the program's texts ("ROMS\",
// "D:\", "kolvant.ini") translated once, here, into host paths.
//
// Rules: '\' becomes '/'; a drive-letter path ("D:\...") names nothing; each component is
// matched case-insensitively when no exact match exists; only regular files count as
// existing files, and only regular files are opened (a FIFO of a file's name is never waited
// on). The path that is opened is never rewritten beyond these rules. A file that cannot be
// written is reported (file_report), never silently lost.
//
// Files are written in two ways only, so the rules for what holds a name live here: a file
// that replaces its old self goes through SafeFileWriter, a new numbered file through
// file_create_numbered (or file_write_numbered, which writes it whole).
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

// fopen() for reading over the rules above: the file is looked up and only a regular file is
// opened (a FIFO or device is refused without waiting on it). Null on failure, and for a write
// or append mode: writers use SafeFileWriter or file_create_numbered.
FILE* file_open(std::string_view path, const char* mode);
// The read-only open of a host path (no translation), regular files only, never waiting on a
// FIFO. Null on failure. For libraries that open files themselves (zip archives).
FILE* file_open_host_regular(const char* host_path, const char* mode);

// True only for an existing regular file.
bool file_exists(std::string_view path);
// Creates the directory and every missing directory above it (existing ones, matched as above,
// are no error); true when it exists afterwards.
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

// Keeps the bytes of the existing regular file `path` in a new file beside it, named
// path + suffix, or path + suffix + "2", "3", ... when that is taken (an existing file is never
// written over); the file itself is left as it is. Returns the kept file's host path, or
// nullopt, with the failure reported, when no copy could be made.
std::optional<std::string> file_keep_copy(std::string_view path, std::string_view suffix);

// A new numbered file: folder + stem + number + extension, for the first number from `first` on
// whose name nothing holds, in any spelling and of any kind (a file, a folder, a FIFO, a link,
// even one that names nothing). The name is claimed by creating the file exclusively and never
// through a link, so nothing but this new file is ever written; at most 100000 numbers are
// tried. `folder` is a folder setting's text, ending in its separator (or empty).
struct NumberedFile {
    FILE* file = nullptr;  // open for binary writing
    uint32_t number = 0;
    std::string host_path;
};
// nullopt, with the failure reported, when no file could be made.
std::optional<NumberedFile> file_create_numbered(std::string_view folder, std::string_view stem,
                                                 std::string_view extension, uint32_t first);
// Closes a numbered file that could not be written and removes it: no empty or cut file is left
// under its name.
void file_discard_numbered(NumberedFile& made);
// A new numbered file (as above) holding `bytes` bytes of `data`, written whole or not at all;
// its number, or nullopt with the failure reported.
std::optional<uint32_t> file_write_numbered(std::string_view folder, std::string_view stem,
                                            std::string_view extension, uint32_t first, const void* data,
                                            size_t bytes);

// Writes a file through a temporary name in the target's own directory, renamed over the target
// only when every write and the close succeeded, so a failure never leaves a truncated file in
// place of a good one. The first failure of a writer is reported (file_report_write_failure).
//
// What holds the name decides where the bytes go: a regular file is replaced; a link to a
// regular file (through any chain of links) is written through: the file it names is replaced,
// with the temporary beside that file, and the link stays; a folder is refused ("Is a
// directory"); anything else (a FIFO, a socket, a device, a link to one of them or to nothing)
// is left alone and reported as "not a regular file". The temporary's name is the target's with
// ".tmpXXXXXX" after it, or a short one of its own where that would be too long for a name.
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
    bool fail(int error_number);  // reports the first failure; false
    bool refuse();                // reports that the name holds no regular file; false

    FILE* file_ = nullptr;
    bool failed_ = false;
    bool reported_ = false;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
};

// Reports of files that could not be written or were kept aside: one line
// "kolvanta: <before><path><after>" on standard error and, when an upper layer installed
// file_report_hook (the program: the menu's message log), the same report to it. The path is
// the host path that was tried. The log shows the report's short Spanish form
// "<log_before><file name><log_after>", which names the file alone, not its folders.
struct FileReport {
    std::string_view before, path, after;
    std::string_view log_before = {}, log_after = {};  // both empty: the log shows the line itself
};
using FileReportHook = void (*)(const FileReport& report);
extern FileReportHook file_report_hook;
void file_report(const FileReport& report);
// "could not write <path>: <reason>" ("No se pudo grabar <name>: <motivo>"), the reason from
// the error number.
void file_report_write_failure(std::string_view path, int error_number);
// "could not keep <path>: <reason>" ("No se pudo copiar <name>: <motivo>"): the file to be kept
// aside could not be read.
void file_report_keep_failure(std::string_view path, int error_number);
// The report's line "kolvanta: <before><path><after>" in at most `width` characters: the path
// gives up its beginning first (shown as "..."), so the file name and the reason stay.
std::string file_report_line(const FileReport& report, size_t width);
// The report's short form for the menu's log in at most `width` characters: the file's name
// gives up its beginning first (shown as "...", down to 10 characters), then the line its end.
std::string file_report_log_line(const FileReport& report, size_t width);
// Why a file operation failed, in a few Spanish words for the menu's log ("solo lectura",
// "disco lleno", ...); the system's own text for the rarer errors.
std::string file_failure_reason(int error_number);
// While one lives, reports are not made: a retry whose failure was told already stays quiet.
class FileReportsQuiet {
   public:
    FileReportsQuiet();
    ~FileReportsQuiet();
    FileReportsQuiet(const FileReportsQuiet&) = delete;
    FileReportsQuiet& operator=(const FileReportsQuiet&) = delete;
};

// A game name taken from a zip or file name: one file-name component. Splits on both
// separators (the last part counts) and refuses "", ".", "..", and control characters.
std::optional<std::string> file_name_component(std::string_view name);
