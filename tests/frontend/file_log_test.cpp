// The menu log's short Spanish form of the file layer's reports: what failed and why in a few
// words, the file's own name, within the events panel's width.
#include "frontend/file_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Every error with words of its own, and one without, which keeps the system's text.
TEST(FileFailureReason, EveryErrorWithWordsOfItsOwn) {
    struct Case {
        int error_number;
        const char* reason;
    } cases[] = {
        {EROFS, "solo lectura"},     {ENOSPC, "disco lleno"},     {EDQUOT, "cuota llena"},
        {EFBIG, "muy grande"},       {EACCES, "sin permiso"},     {EPERM, "sin permiso"},
        {ENOTDIR, "no es carpeta"},  {EISDIR, "es carpeta"},      {ENOENT, "no existe"},
        {EEXIST, "ya existe"},       {EIO, "error de disco"},     {ENAMETOOLONG, "nombre largo"},
        {EMFILE, "muchos archivos"}, {ENFILE, "muchos archivos"}, {EBUSY, "en uso"},
        {ETXTBSY, "en uso"},         {ENXIO, "no es archivo"},    {ELOOP, std::strerror(ELOOP)},
    };
    for (const auto& c : cases) EXPECT_EQ(file_failure_reason(c.error_number), c.reason) << c.error_number;
}

// A failure is worded from what failed and its error number; a notice keeps its reporter's short
// form, and one without any shows its line. The file's own name is shown (never its folders); a
// long name gives up its beginning first, down to 10 characters, then the line its end.
TEST(FileReportLogLine, NamesTheFileAndWhyWithinTheWidth) {
    const std::string long_name = "FOTOS/A/B/a_very_long_picture_name_01.bmp";
    const FileFailure write = FileFailure::Write;
    struct Case {
        FileReport report;
        size_t width;
        const char* line;
    } cases[] = {
        {{"could not write ", "ESTADOS/sub/deeper/kvtest.dat1", ": No space left on device", write, ENOSPC},
         48,
         "No se pudo grabar kvtest.dat1: disco lleno"},
        {{"could not write ", "ESTADOS\\kvtest.dat1", ": x", write, ENOSPC},
         40,
         "No se pudo grabar ...st.dat1: disco llen"},
        {{"could not write ", long_name, ": Read-only file system", write, EROFS},
         200,
         "No se pudo grabar a_very_long_picture_name_01.bmp: solo lectura"},
        {{"could not write ", long_name, ": Read-only file system", write, EROFS},
         48,
         "No se pudo grabar ...e_name_01.bmp: solo lectura"},
        {{"could not write ", long_name, ": Read-only file system", write, EROFS},
         30,
         "No se pudo grabar ..._01.bmp: "},
        {{"could not write ", "SAVES/kvtest.brm", ": not a regular file", write, ENXIO},
         48,
         "No se pudo grabar kvtest.brm: no es archivo"},
        {{"could not keep ", "RECORDS/kvtest.brm", ": Permission denied", FileFailure::Keep, EACCES},
         48,
         "No se pudo copiar kvtest.brm: sin permiso"},
        {{"backup RAM file refused, kept as ", "RECORDS/kvtest.brm.bad", "", FileFailure::None, 0,
          "RAM rechazada, copia ", ""},
         48,
         "RAM rechazada, copia kvtest.brm.bad"},
        // A notice without a short form: the line itself, cut as on standard error.
        {{"could not keep ", "RECORDS/kvtest.brm", ": Permission denied"},
         48,
         "kolvanta: could not keep ...m: Permission denied"},
    };
    for (const auto& c : cases) {
        const std::string line = file_report_log_line(c.report, c.width);
        EXPECT_EQ(line, c.line) << c.width;
        EXPECT_LE(line.size(), c.width);
    }
}

}  // namespace
