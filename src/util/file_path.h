#pragma once

#include <optional>
#include <string>
#include <string_view>

/// A path in the three forms the program needs, made once when the path is found: the wide text that results
/// show and the move table orders, the UTF-8 bytes the system takes, and the narrow bytes the move log stores.
struct FilePath {
    std::wstring wide;
    std::string system;
    std::string narrow;

    /// Nothing when the path is empty, holds a NUL, or has no UTF-8 or no narrow form.
    static std::optional<FilePath> From(std::wstring wide);
};

/// The UTF-8 form the system takes for path; empty when the path holds a NUL or has no UTF-8 form.
std::string SystemForm(std::wstring_view path);
