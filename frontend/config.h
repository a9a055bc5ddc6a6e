// The configuration file "kolvant.ini" in the current directory.
#pragma once

// 1 when the file was read, 0 when it could not be opened (nothing changed).
int ini_read();
// Rewrites the whole file (settings and the ROM cache); a file that cannot be written is skipped.
void ini_write_all();
