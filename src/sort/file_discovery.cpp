#include "sort/file_discovery.h"

#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/wildcard.h"
#include "util/encoding.h"
#include "util/path.h"

namespace {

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
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders) {
    for (const std::wstring& pattern : PatternsOf(suffixes)) {
        // The listing works on narrow names: a pattern without a code-page-936 form can match nothing.
        if (WideToNarrow(pattern).empty())
            continue;
        WalkFolder(files, folder, result, pattern, includeSubfolders);
    }
    return result.size();
}

std::size_t WalkFolder(CFileOperations& files, const std::wstring& folder, std::vector<std::wstring>& result,
                       const std::wstring& pattern, bool recurse) {
    const std::wstring base = AppendSeparator(folder);
    // One listing serves both the files of this pattern and the sub-folders, which are walked whatever the
    // pattern. Links and special files never appear in it, so the walk cannot run in circles.
    std::string system;
    if (!WideToUtf8(base, system))
        return result.size();
    std::vector<FolderEntry> entries;
    for (CFileOperations::Entry& entry : files.List(system)) {
        FolderEntry item;
        if (Utf8ToWide(entry.name, item.name)) {
            item.isFolder = entry.isFolder;
            entries.push_back(std::move(item));
        }
    }
    for (const FolderEntry& entry : entries) {
        if (entry.isFolder || !WildcardMatch(pattern, entry.name))
            continue;
        std::wstring path = base + entry.name;
        // Every later step moves files by their narrow names; a name without one could never be handled.
        if (!WideToNarrow(path).empty())
            result.push_back(std::move(path));
    }
    if (recurse) {
        for (const FolderEntry& entry : entries) {
            if (entry.isFolder)
                WalkFolder(files, base + entry.name, result, pattern, true);
        }
    }
    return result.size();
}
