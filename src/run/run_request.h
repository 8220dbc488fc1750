#pragma once

#include <string>
#include <vector>

/// What a front end asks a run to do.
struct RunRequest {
    std::vector<std::wstring> files;    ///< single files, as given; those that are no readable files are dropped
    std::vector<std::wstring> folders;  ///< folders, as given, each one pass; missing ones are skipped
    bool restore = false;               ///< restore the folders from their move logs instead of sorting them
    std::vector<std::wstring> suffixes; ///< which files of a folder are sorted
};
