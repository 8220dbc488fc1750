#include "run/file_discovery.h"

#include "platform/file_operations.h"
#include "platform/wildcard.h"
#include "util/encoding.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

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

bool PassedBy(const std::string& name, bool isFolder, const DiscoveryOptions& options) {
    if (isFolder && !options.hidden && name.starts_with('.'))
        return true;
    if (options.exclude.empty())
        return false;
    const std::wstring wide = Utf8ToWideReplacing(name);
    return std::any_of(options.exclude.begin(), options.exclude.end(),
                       [&](const std::wstring& pattern) { return !pattern.empty() && WildcardMatch(pattern, wide); });
}

std::size_t FindFilesBySuffix(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders,
                              const DiscoveryOptions& options, std::vector<FolderError>* unlisted) {
    // A file that several patterns match is handed on once: a second attempt would find it gone.
    std::unordered_set<std::string> seen(result.begin(), result.end());
    // Every walk meets the same folders: the first one reports those that cannot be listed.
    for (const std::wstring& pattern : PatternsOf(suffixes)) {
        std::vector<std::string> found;
        WalkFolder(files, folder, found, pattern, includeSubfolders, options, 0, std::exchange(unlisted, nullptr));
        for (std::string& file : found) {
            if (seen.insert(file).second)
                result.push_back(std::move(file));
        }
    }
    return result.size();
}

bool MatchesSuffixes(std::string_view name, const std::vector<std::wstring>& suffixes) {
    const std::wstring wide = Utf8ToWideReplacing(name);
    for (const std::wstring& pattern : PatternsOf(suffixes)) {
        if (WildcardMatch(pattern, wide))
            return true;
    }
    return false;
}

std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder,
                                     const std::vector<std::wstring>& suffixes, const DiscoveryOptions& options,
                                     std::vector<FolderError>* unlisted) {
    std::vector<std::string> found;
    FindFilesBySuffix(files, folder, found, suffixes, true, options, unlisted);
    const std::string recordFolder = folder + (folder.ends_with('/') ? "" : "/") + "merrowin/";
    std::erase_if(found, [&](const std::string& file) { return file.starts_with(recordFolder); });
    found.shrink_to_fit();
    return found;
}

std::size_t WalkFolder(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                       const std::wstring& pattern, bool recurse, const DiscoveryOptions& options, int depth,
                       std::vector<FolderError>* unlisted) {
    const std::string base = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    // One listing serves both the files of this pattern and the sub-folders, which are walked whatever the
    // pattern. Links and special files never appear in it, so the walk cannot run in circles.
    const std::string listed = base.size() > 1 && base.ends_with('/') ? base.substr(0, base.size() - 1) : base;
    std::vector<CFileOperations::Entry> entries;
    if (int error = files.List(listed, entries); error != 0 && unlisted != nullptr)
        unlisted->push_back(FolderError{listed, error});
    for (const CFileOperations::Entry& entry : entries) {
        if (!entry.isFolder && WildcardMatch(pattern, Utf8ToWideReplacing(entry.name)) &&
            !PassedBy(entry.name, false, options)) {
            // A pass holds every path it is handed until it ends: each gets just the room it needs.
            std::string path;
            path.reserve(base.size() + entry.name.size());
            result.push_back(std::move(path.append(base).append(entry.name)));
        }
    }
    if (recurse && (options.maxDepth < 0 || depth < options.maxDepth)) {
        for (const CFileOperations::Entry& entry : entries) {
            if (entry.isFolder && !PassedBy(entry.name, true, options))
                WalkFolder(files, base + entry.name, result, pattern, true, options, depth + 1, unlisted);
        }
    }
    return result.size();
}
