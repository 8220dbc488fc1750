#include "run/file_discovery.h"

#include "platform/file_operations.h"
#include "platform/wildcard.h"
#include "util/encoding.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

/// The folder right below the top that holds the top's record.
constexpr std::string_view kRecordFolder = "merrowin";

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

/// Appends the files of folder that pattern matches and rules take, then walks the sub-folders rules enter.
void Walk(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
          const std::wstring& pattern, bool recurse, const CWalkRules& rules, int depth,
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
            !rules.PassesByFile(entry.name)) {
            // A pass holds every path it is handed until it ends: each gets just the room it needs.
            std::string path;
            path.reserve(base.size() + entry.name.size());
            result.push_back(std::move(path.append(base).append(entry.name)));
        }
    }
    if (!recurse)
        return;
    for (const CFileOperations::Entry& entry : entries) {
        if (entry.isFolder && rules.Enters(entry.name, depth + 1))
            Walk(files, base + entry.name, result, pattern, true, rules, depth + 1, unlisted);
    }
}

/// Every file below folder that rules take: one complete walk per pattern, each file once, where the first pattern
/// that matches it puts it.
std::size_t FindFiles(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                      const CWalkRules& rules, bool recurse, std::vector<FolderError>* unlisted) {
    // A file that several patterns match is handed on once: a second attempt would find it gone.
    std::unordered_set<std::string> seen(result.begin(), result.end());
    // Every walk meets the same folders: the first one reports those that cannot be listed.
    for (const std::wstring& pattern : rules.patterns()) {
        std::vector<std::string> found;
        Walk(files, folder, found, pattern, recurse, rules, 0, std::exchange(unlisted, nullptr));
        for (std::string& file : found) {
            if (seen.insert(file).second)
                result.push_back(std::move(file));
        }
    }
    return result.size();
}

} // namespace

CWalkRules::CWalkRules(const std::vector<std::wstring>& suffixes, DiscoveryOptions options, bool arriving)
    : patterns_(PatternsOf(suffixes)), options_(std::move(options)), arriving_(arriving) {}

CWalkRules CWalkRules::WithRecord() const {
    CWalkRules rules = *this;
    rules.record_ = true;
    return rules;
}

bool CWalkRules::Enters(std::string_view name, int depth) const {
    if (options_.maxDepth >= 0 && depth > options_.maxDepth)
        return false;
    if (!record_ && depth == 1 && name == kRecordFolder)
        return false;
    return !PassedBy(std::string(name), true, options_);
}

bool CWalkRules::PassesByFile(std::string_view name) const {
    return PassedBy(std::string(name), false, options_) || (arriving_ && IsPartialName(name));
}

bool CWalkRules::Takes(std::string_view name) const {
    if (PassesByFile(name))
        return false;
    const std::wstring wide = Utf8ToWideReplacing(name);
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [&](const std::wstring& pattern) { return WildcardMatch(pattern, wide); });
}

bool CWalkRules::Split(std::string_view top, std::string_view path, std::vector<std::string_view>& folders,
                       std::string_view& last) {
    while (top.size() > 1 && top.ends_with('/'))
        top.remove_suffix(1);
    const std::size_t skip = top == "/" ? 1 : top.size() + 1;
    if (path.size() <= skip || !path.starts_with(top) || path[skip - 1] != '/')
        return false;
    std::string_view rest = path.substr(skip);
    folders.clear();
    for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1))
        folders.push_back(rest.substr(0, slash));
    last = rest;
    return !last.empty();
}

bool CWalkRules::EntersPath(std::string_view top, std::string_view folder) const {
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    std::string_view plainTop = top;
    while (plainTop.size() > 1 && plainTop.ends_with('/'))
        plainTop.remove_suffix(1);
    if (folder == plainTop)
        return true;
    std::vector<std::string_view> folders;
    std::string_view last;
    if (!Split(top, folder, folders, last))
        return false;
    folders.push_back(last);
    for (std::size_t level = 0; level < folders.size(); ++level) {
        if (!Enters(folders[level], static_cast<int>(level) + 1))
            return false;
    }
    return true;
}

bool CWalkRules::TakesPath(std::string_view top, std::string_view file) const {
    std::vector<std::string_view> folders;
    std::string_view name;
    if (!Split(top, file, folders, name))
        return false;
    for (std::size_t level = 0; level < folders.size(); ++level) {
        if (!Enters(folders[level], static_cast<int>(level) + 1))
            return false;
    }
    return Takes(name);
}

bool IsPartialName(std::string_view name) {
    static const wchar_t* const kPartial[] = {L"*.part", L"*.crdownload", L"*.!qB",        L"*.partial", L"*.download",
                                              L"*.tmp",  L"*.!ut",        L"*.opdownload", L"*.filepart"};
    if (name.starts_with('.'))
        return true;
    const std::wstring wide = Utf8ToWideReplacing(name);
    for (const wchar_t* pattern : kPartial) {
        if (WildcardMatch(pattern, wide))
            return true;
    }
    return false;
}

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
    return FindFiles(files, folder, result, CWalkRules(suffixes, options).WithRecord(), includeSubfolders, unlisted);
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
    return FilesToSort(files, folder, CWalkRules(suffixes, options), unlisted);
}

std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder, const CWalkRules& rules,
                                     std::vector<FolderError>* unlisted) {
    std::vector<std::string> found;
    FindFiles(files, folder, found, rules, true, unlisted);
    found.shrink_to_fit();
    return found;
}

std::size_t WalkFolder(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                       const std::wstring& pattern, bool recurse, const DiscoveryOptions& options, int depth,
                       std::vector<FolderError>* unlisted) {
    Walk(files, folder, result, pattern, recurse, CWalkRules({}, options).WithRecord(), depth, unlisted);
    return result.size();
}
