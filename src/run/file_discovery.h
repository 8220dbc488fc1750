#pragma once

#include "pass/pass_result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CFileOperations;

/// What a walk passes by. The default skips hidden folders and nothing else.
struct DiscoveryOptions {
    bool hidden = false;                 ///< walk folders whose names start with "." too (trash folders among them)
    std::vector<std::wstring> exclude{}; ///< wildcard patterns: a folder or file whose name one matches is passed by
    int maxDepth = -1;                   ///< folder levels walked below the folder (0: the folder itself); -1: all
};

/// True when a walk passes by the entry named name: a hidden folder (unless options.hidden), or any entry whose
/// name an exclude pattern matches, compared as the suffix patterns are.
bool PassedBy(const std::string& name, bool isFolder, const DiscoveryOptions& options);

/// Appends to result the files of folder (and of its sub-folders when includeSubfolders is set) that match the
/// suffix list: one complete walk per pattern, each file once, where the first pattern that matches it puts it.
/// Paths are the system's bytes, names that are not valid UTF-8 included (they are matched with their bad bytes
/// as U+FFFD). Folders that cannot be listed are appended to unlisted (when given), each once. Returns the number
/// of entries in result.
std::size_t FindFilesBySuffix(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders,
                              const DiscoveryOptions& options = {}, std::vector<FolderError>* unlisted = nullptr);

/// True when a file of this name is one the suffix list selects.
bool MatchesSuffixes(std::string_view name, const std::vector<std::wstring>& suffixes);

/// The files a sorting pass over folder works on: those the suffix list finds, but for the folder's own record
/// ("merrowin"), which is no video and must stay where it is. Folders that cannot be listed go to unlisted.
std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder,
                                     const std::vector<std::wstring>& suffixes, const DiscoveryOptions& options = {},
                                     std::vector<FolderError>* unlisted = nullptr);

/// Appends the files of folder matching pattern, then walks its sub-folders when recurse is set: the files of a
/// folder before those of its sub-folders, names in byte order. What options pass by is neither listed nor walked;
/// depth is the folder's level below the folder the walk began at. A folder that cannot be listed is appended to
/// unlisted (when given) with the system's error. Returns the number of entries in result.
std::size_t WalkFolder(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                       const std::wstring& pattern, bool recurse, const DiscoveryOptions& options = {}, int depth = 0,
                       std::vector<FolderError>* unlisted = nullptr);
