/*
 * Builds the events panel's one-line account of a file report: a failure gets a fixed Spanish
 * opening and, unless the report brings its own ending, a reason from its error number; only the
 * last part of the path is shown, trimmed from its start so the line fits.
 */
#include "frontend/file_log.h"

#include <cerrno>
#include <cstring>
#include <string_view>

std::string file_failure_reason(int error_number) {
    switch (error_number) {
        case EROFS: return "solo lectura";
        case ENOSPC: return "disco lleno";
        case EDQUOT: return "cuota llena";
        case EFBIG: return "muy grande";
        case EACCES:
        case EPERM: return "sin permiso";
        case ENOTDIR: return "no es carpeta";
        case EISDIR: return "es carpeta";
        case ENOENT: return "no existe";
        case EEXIST: return "ya existe";
        case EIO: return "error de disco";
        case ENAMETOOLONG: return "nombre largo";
        case EMFILE:
        case ENFILE: return "muchos archivos";
        case EBUSY:
        case ETXTBSY: return "en uso";
        case ENXIO: return "no es archivo";
        // Errors without a wording of their own fall back to the C library's text for that number.
        default: return std::strerror(error_number);
    }
}

std::string file_report_log_line(const FileReport& report, size_t width) {
    std::string_view before = report.log_before;
    std::string after(report.log_after);
    if (report.failure != FileFailure::None) {
        before = report.failure == FileFailure::Keep ? "No se pudo copiar " : "No se pudo grabar ";
        if (after.empty()) after = ": " + file_failure_reason(report.error_number);
    } else if (before.empty() && after.empty()) {
        return file_report_line(report, width);
    }
    const std::string_view ellipsis = "...";
    constexpr size_t kShortestName = 10;
    std::string_view name = report.path;
    // Both slash and backslash end a folder name here.
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    const size_t fixed = before.size() + after.size();
    std::string line(before);
    if (fixed + name.size() > width && name.size() > kShortestName) {
        // With width 40, 18 characters before and 13 after, a 20-character name gets room 10:
        // "..." plus its last 7 characters, 41 in all, which the final resize cuts to 40.
        const size_t room = width > fixed + kShortestName ? width - fixed : kShortestName;
        line.append(ellipsis).append(name.substr(name.size() - (room - ellipsis.size())));
    } else {
        line.append(name);
    }
    line.append(after);
    if (line.size() > width) line.resize(width);
    return line;
}
