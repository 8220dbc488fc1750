#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CFileOperations;

/// Appends to result the files of folder (and of its sub-folders when includeSubfolders is set) that match the
/// suffix list: one complete walk per pattern, each file once, where the first pattern that matches it puts it.
/// Paths are the system's bytes, names that are not valid UTF-8 included (they are matched with their bad bytes
/// as U+FFFD). Returns the number of entries in result.
std::size_t FindFilesBySuffix(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders);

/// True when a file of this name is one the suffix list selects.
bool MatchesSuffixes(std::string_view name, const std::vector<std::wstring>& suffixes);

/// The files a sorting pass over folder works on: those the suffix list finds, but for the folder's own record
/// ("merrowin"), which is no video and must stay where it is.
std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder,
                                     const std::vector<std::wstring>& suffixes);

/// Appends the files of folder matching pattern, then walks its sub-folders when recurse is set: the files of a
/// folder before those of its sub-folders, names in byte order. Returns the number of entries in result.
std::size_t WalkFolder(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                       const std::wstring& pattern, bool recurse);
