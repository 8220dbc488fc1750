#pragma once

#include <string>
#include <utility>
#include <vector>

/// The command-line paths sorted into the dialog's two fields.
struct PathIntake {
    std::wstring fileText;   ///< files, each followed by '|'; trimmed when there is exactly one
    std::wstring folderText; ///< folders, each followed by '|'; trimmed when there is exactly one
    int fileCount = 0;
    int folderCount = 0;
    /// Paths left out, each with the reason, for the user.
    std::vector<std::pair<std::string, std::string>> skipped;
};

/// Sorts arguments (UTF-8 bytes, as typed) as the dialog's command line does: a path that exists (with a
/// code-page-936 form) is a file when it opens for reading as a file and a folder otherwise; a missing path is
/// left out. Paths that are not UTF-8, or hold '|' (which the field lists cannot carry), are left out too.
/// A relative path is taken relative to the current folder and kept as an absolute path.
PathIntake SortIntoFields(const std::vector<std::string>& arguments);

/// Removes every '|' at the start and at the end of text.
std::wstring TrimBars(const std::wstring& text);
