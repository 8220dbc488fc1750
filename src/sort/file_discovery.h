#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CFileOperations;

/// Appends to result the files of folder (and of its sub-folders when includeSubfolders is set) that match the
/// suffix list: one complete walk per pattern. Returns the number of entries in result.
std::size_t FindFilesBySuffix(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders);

/// Appends the files of folder matching pattern, then walks its sub-folders when recurse is set.
/// Returns the number of entries in result.
std::size_t WalkFolder(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                       const std::wstring& pattern, bool recurse);
