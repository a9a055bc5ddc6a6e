// The menu's event log: nine shown lines of up to 79 characters, newest at the bottom.
// Any subsystem reports to the player through log_add while the menu runs (loaders, ROM
// scan, options pages, first-run initialisation).
#pragma once

#include <cstdint>

struct MessageLog {
    char log_lines[10][80];   // nine shown lines, oldest first, and one spare line that stays empty
    int32_t log_count;        // lines in use, 0..9
    int32_t log_hold_frames;  // menu frames the pending action waits so each line is seen
};

extern MessageLog message_log;

// Appends a line (cut to 79 characters); scrolls once nine lines are in use.
void log_add(const char* text);

// printf-style convenience over log_add; the result is cut to 79 characters.
void log_addf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Empties the log (start-up and tests).
void log_clear();
