#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

/// The command-line paths sorted into files and folders.
struct PathIntake {
    std::vector<std::wstring> files;   ///< absolute, in argument order
    std::vector<std::wstring> folders; ///< absolute, in argument order
    /// Paths left out, each with the reason (English; Tr gives it in the user's language).
    std::vector<std::pair<std::string, std::string>> skipped;
};

/// Sorts arguments (UTF-8 bytes, as typed) as the dialog's command line does: a path that exists is a file when
/// it opens for reading as a file and a folder otherwise; a missing path is left out, and so is one that is not
/// UTF-8. A relative path is taken relative to the current folder and kept as an absolute path.
PathIntake SortPaths(const std::vector<std::string>& arguments);

/// Appends the names of a path list to paths: one a line, or each ended by NUL when nulSeparated is set (as
/// find -print0 writes them). The last name needs no end; empty names are left out. Returns false when reading
/// failed; the names read until then are kept.
bool ReadPathList(std::istream& list, bool nulSeparated, std::vector<std::string>& paths);
