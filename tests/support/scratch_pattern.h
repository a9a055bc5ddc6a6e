// Where a test makes its scratch folder or file: in the temporary folder the environment names
// (TMPDIR, else /tmp), as every other test does.
#pragma once

#include <filesystem>
#include <string>

// "<temporary folder>/<prefix>XXXXXX", the pattern mkdtemp or mkstemp fills in.
inline std::string scratch_pattern(const std::string& prefix) {
    return (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
}
