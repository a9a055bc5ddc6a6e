/*
 * Keeps the menu log as a nine-line window. log_add writes after the last line in use and, once
 * all nine are full, first shifts every line up one.
 */
#include "common/message_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

MessageLog message_log;

void log_add(const char* text) {
    message_log.log_count += 1;
    message_log.log_hold_frames = 2;
    if (message_log.log_count > 9) {
        message_log.log_count = 9;
        for (int k = 0; k < 9; ++k) std::memcpy(message_log.log_lines[k], message_log.log_lines[k + 1], 80);
    }
    char* line = message_log.log_lines[message_log.log_count - 1];
    std::snprintf(line, 80, "%s", text ? text : "");
}

void log_addf(const char* format, ...) {
    char line[80];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_add(line);
}

void log_clear() { std::memset(&message_log, 0, sizeof message_log); }
