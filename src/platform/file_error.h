#pragma once

#include <string>
#include <string_view>

/// What went wrong with a file: the system's error number and the path it concerns (system bytes), made where the
/// call failed. No code is success, and names no path. The front ends word it.
struct FileError {
    int code = 0;
    std::string path;

    FileError() = default;
    FileError(int error, std::string_view concerned) : code(error), path(error != 0 ? concerned : std::string_view()) {}
    explicit operator bool() const { return code != 0; }
    bool operator==(const FileError&) const = default;
};
