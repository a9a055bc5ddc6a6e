// The menu log's short Spanish form of a file report: the file's own name (not its folders) and
// what happened, cut to the events panel. Failures are worded here from what the file layer
// reports (what failed and its error number); a notice carries its reporter's own short form.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

// "No se pudo grabar <name>: <motivo>" for a write that failed, "No se pudo copiar <name>:
// <motivo>" for a file that could not be read to keep it aside (a failure that carries its own
// log ending ends with that instead of the reason), a notice's own form, or (a notice without
// one) the report's line. At most `width` characters: the file's name gives up
// its beginning first (shown as "...", down to 10 characters), then the line its end.
std::string file_report_log_line(const FileReport& report, size_t width);

// Why a file operation failed, in a few Spanish words ("solo lectura", "disco lleno", ...); the
// system's own text for the rarer errors.
std::string file_failure_reason(int error_number);
