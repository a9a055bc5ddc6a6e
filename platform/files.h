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

#include <sys/types.h>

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
// are no error); true when it exists afterwards, else false with errno telling why the level
// that could not be made failed (EACCES, EROFS, ENOSPC, ENAMETOOLONG, ENOTDIR for a level that
// is a file, ENOENT for a path that names nothing).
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

// Keeps the bytes of the existing regular file `path` beside it, under path + suffix, or
// path + suffix + "2", "3", ... up to "100000" when that is taken (nothing is ever written over).
// Where such a name would pass the folder's limit on a name's length (the limit it reports, or
// a shorter one where a name is refused as too long whatever was reported), the file's name gives
// up the end of its stem (before its extension, on a character's boundary) to make room:
// "<cut stem>.brm.bad". The file itself is left as it is, except when it is longer than
// `largest_copy` bytes: then it is moved to the kept name (a file that large is never copied; a
// link of that size, or a file this process may not write, is not moved and counts as not kept).
// When a kept copy with the same bytes already stands under one of those names, no copy is made
// and the first such copy is named. A new copy takes the file's owner and group where this process
// may set them and its access list, with the permission bits (file | 0600) & ~umask: its owner's
// to read and write, otherwise no more than the file gave. nullopt, with the failure reported,
// when the bytes could not be kept.
struct KeptFile {
    enum class How { Copied, AlreadyKept, Moved };
    std::string host_path;
    How how = How::Copied;
};
std::optional<KeptFile> file_keep_copy(std::string_view path, std::string_view suffix, uint64_t largest_copy);

// A new numbered file: folder + stem + number + extension, for the first number from `first` on
// whose name nothing holds, in any spelling and of any kind (a file, a folder, a FIFO, a link,
// even one that names nothing). The name is claimed by creating the file exclusively and never
// through a link, so nothing but this new file is ever written; at most 100000 numbers are
// tried. `folder` is a folder setting's text, ending in its separator (or empty: the current
// directory); it is made first, every missing level, and when that fails its own reason is told.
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
// place of a good one. The first failure of a writer is reported (file_report_failure).
//
// What holds the name decides where the bytes go: a regular file is replaced; a link to a
// regular file (through any chain of links) is written through: the file it names is replaced,
// with the temporary beside that file, and the link stays; a folder is refused ("Is a
// directory"); anything else (a FIFO, a socket, a device, a link to one of them or to nothing)
// is left alone and reported as "not a regular file". The name is looked at again just before
// the rename. Failures are told under the name as given (a link's own name).
//
// A file is replaced only where a plain open for writing would be allowed (asked without opening
// it): a file this process may not write (read-only for its user, say) is kept as it is and the
// refusal is told. The new file takes what the old one carries: its owner and group where this
// process may set them (as root; a user may set a group it belongs to), its access list exactly
// (none where it had none), its permission bits; where the old group cannot be set, no other
// group gets its rights. A new name gets the bits an ordinary new file gets. The temporary's name
// is the target's with ".tmpXXXXXX" after it, or a short one of its own where that is too long
// for a name (by the folder's reported limit, or refused as too long whatever was reported).
class SafeFileWriter {
   public:
    SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();  // abandons an uncommitted file

    // `folder`, when not empty, is the folder setting that `path` lies in: it is made first (every
    // missing level), and when that fails its own reason is the one told.
    bool open(std::string_view path, bool text = false, std::string_view folder = {});
    // After open: when no file stands at the name at the commit (its old self was moved aside),
    // the new file takes what the regular file at host path `host_path` carries, as it would from
    // the file it replaces.
    void take_access_from(std::string host_path) { access_from_ = std::move(host_path); }
    FILE* stream() const { return file_; }
    bool write(const void* data, size_t bytes);
    bool commit();   // close, check, rename; false leaves the old file untouched
    void abandon();  // close and remove the temporary file

   private:
    bool fail(int error_number);  // reports the first failure; false

    FILE* file_ = nullptr;
    bool failed_ = false;
    bool reported_ = false;
    std::filesystem::path named_;   // the name as given (a link's own), for reports
    std::filesystem::path target_;  // the file replaced (at the end of a link's chain)
    std::filesystem::path temporary_;
    std::string access_from_;
};

// Test seam: the calls whose answers differ between file systems, so that tests on one file
// system can stand for others (a name limit reported larger than the names taken, no no-replace
// rename, no hard links, a file that grows while it is read). Each defaults to the system's call
// and, like it, returns -1 with errno set on failure.
struct FileSystemCalls {
    long (*name_max)(const char* dir);                          // pathconf(dir, _PC_NAME_MAX)
    int (*rename_noreplace)(const char* from, const char* to);  // renameat2(RENAME_NOREPLACE)
    int (*link)(const char* from, const char* to);
    ssize_t (*read)(int descriptor, void* buffer, size_t bytes);
};
extern FileSystemCalls file_system_calls;
extern const FileSystemCalls kSystemFileCalls;

// Reports of files that could not be written or were kept aside: one line
// "kolvanta: <before><path><after>" on standard error and, when an upper layer installed
// file_report_hook (the program: the menu's message log), the report itself, which that layer
// words for its own use. The path is the host path that was tried.
enum class FileFailure : uint8_t {
    None,   // a notice worded by its reporter, log form included
    Write,  // the file could not be written (or made, or replaced)
    Keep,   // the file to be kept aside could not be read
};
struct FileReport {
    std::string_view before, path, after;
    FileFailure failure = FileFailure::None;
    int error_number = 0;  // why a failure happened; ENXIO: the name holds no regular file
    // A notice's short form for a log, "<log_before><file name><log_after>" (both empty: the line).
    // A failure's log form is worded by the log's layer; its log_after, when given, says why in
    // place of the error number's reason.
    std::string_view log_before = {}, log_after = {};
};
using FileReportHook = void (*)(const FileReport& report);
extern FileReportHook file_report_hook;
void file_report(const FileReport& report);
// "could not write <path>: <reason>" or "could not keep <path>: <reason>": the system's text of
// the error number, or "not a regular file" for ENXIO.
void file_report_failure(FileFailure failure, std::string_view path, int error_number);
// The report's line "kolvanta: <before><path><after>" in at most `width` characters: the path
// gives up its beginning first (shown as "..."), so the file name and the reason stay.
std::string file_report_line(const FileReport& report, size_t width);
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
