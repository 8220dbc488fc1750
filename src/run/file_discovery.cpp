#include "run/file_discovery.h"

#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/wildcard.h"
#include "util/encoding.h"
#include "util/path.h"

#include <algorithm>

namespace {

struct FolderEntry {
    std::wstring name;
    bool isFolder = false;
};

/// The wildcard patterns of a suffix list: "*" or "*.*" anywhere means every file; otherwise one pattern per
/// non-empty entry, kept in order and as written (duplicates too).
std::vector<std::wstring> PatternsOf(const std::vector<std::wstring>& suffixes) {
    for (const std::wstring& suffix : suffixes) {
        if (suffix == L"*.*" || suffix == L"*")
            return {L"*.*"};
    }
    std::vector<std::wstring> patterns;
    for (const std::wstring& suffix : suffixes) {
        if (suffix.find(L'*') != std::wstring::npos)
            patterns.push_back(suffix);
        else if (suffix.empty())
            continue;
        else if (suffix.front() == L'.')
            patterns.push_back(L"*" + suffix);
        else
            patterns.push_back(L"*." + suffix);
    }
    return patterns;
}

} // namespace

std::size_t FindFilesBySuffix(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders,
                              InvalidNames* invalid) {
    std::size_t folders = 0;
    for (const std::wstring& pattern : PatternsOf(suffixes)) {
        InvalidNames walk;
        WalkFolder(files, folder, result, pattern, includeSubfolders, &walk);
        if (invalid != nullptr)
            invalid->files += walk.files;
        // Every walk meets the same folders.
        folders = std::max(folders, walk.folders);
    }
    if (invalid != nullptr)
        invalid->folders += folders;
    return result.size();
}

std::size_t WalkFolder(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                       const std::wstring& pattern, bool recurse, InvalidNames* invalid) {
    const std::wstring base = AppendSeparator(folder);
    // One listing serves both the files of this pattern and the sub-folders, which are walked whatever the
    // pattern. Links and special files never appear in it, so the walk cannot run in circles.
    std::string system;
    if (!WideToUtf8(base, system))
        return result.size();
    std::vector<FolderEntry> entries;
    for (CFileOperations::Entry& listed : files.List(system)) {
        FolderEntry entry;
        entry.isFolder = listed.isFolder;
        if (Utf8ToWide(listed.name, entry.name)) {
            entries.push_back(std::move(entry));
            continue;
        }
        if (invalid != nullptr && (entry.isFolder ? recurse : WildcardMatch(pattern, Utf8ToWideReplacing(listed.name))))
            ++(entry.isFolder ? invalid->folders : invalid->files);
    }
    for (const FolderEntry& entry : entries) {
        // Every name that lists has a narrow form but for a few private-use characters; a file with one of those
        // is still handed on, so that it is left alone and reported rather than never seen.
        if (!entry.isFolder && WildcardMatch(pattern, entry.name))
            result.push_back(base + entry.name);
    }
    if (recurse) {
        for (const FolderEntry& entry : entries) {
            if (entry.isFolder)
                WalkFolder(files, base + entry.name, result, pattern, true, invalid);
        }
    }
    return result.size();
}
