#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CFileOperations;

/// What a walk passed over because the names are not valid UTF-8: no wide text can name them, so no later step
/// could move them.
struct InvalidNames {
    std::size_t files = 0;   ///< files that match the pattern
    std::size_t folders = 0; ///< sub-folders the walk could not enter (counted only when it recurses)
};

/// Appends to result the files of folder (and of its sub-folders when includeSubfolders is set) that match the
/// suffix list: one complete walk per pattern. Returns the number of entries in result. When invalid is given,
/// adds what the walks passed over: files summed over the walks, as result holds a file once per pattern it
/// matches; each folder once.
std::size_t FindFilesBySuffix(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders,
                              InvalidNames* invalid = nullptr);

/// Appends the files of folder matching pattern, then walks its sub-folders when recurse is set.
/// Returns the number of entries in result. When invalid is given, adds what the walk passed over.
std::size_t WalkFolder(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                       const std::wstring& pattern, bool recurse, InvalidNames* invalid = nullptr);
