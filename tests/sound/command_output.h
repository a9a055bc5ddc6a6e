// Runs a shell command (Python's wave module, soxi) and returns what it printed.
#pragma once

#include <cstdio>
#include <string>

inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}
