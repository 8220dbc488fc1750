/*
 * Walks a folder tree and collects the files whose names match a list of suffix patterns, leaving
 * out what the options exclude. The recursive walk asks one rules object which folders to enter
 * and which files to pass by, and tags each hit with the index of its first matching pattern. The
 * hits are then put in pattern order and merged into the caller's list without repeating a path it
 * already holds. The same rules can also judge a single path without listing anything, by cutting
 * it into pieces below the top and applying the folder and file checks to them.
 */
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

/// A file a walk found, with the place of the first pattern that matches it.
struct Found {
    std::size_t pattern;
    std::string path;
};

/// Appends the files of folder that rules take, then walks the sub-folders rules enter; counts in others (when given)
/// the files it passes by for their suffix alone. Links and special files never appear in a listing, so the walk
/// cannot run in circles.
void Walk(CFileOperations& files, const std::string& folder, std::vector<Found>& result, bool recurse,
          const CWalkRules& rules, int depth, std::vector<FileError>* unlisted, std::uint64_t* others) {
    // The base ends in a separator so that names can be appended, while the listing gets the
    // folder without it: "/v" gives "/v/" and "/v". The root stays "/" in both, and an empty
    // folder stays empty, so its paths come out relative.
    const std::string base = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    const std::string listed = base.size() > 1 && base.ends_with('/') ? base.substr(0, base.size() - 1) : base;
    std::vector<CFileOperations::Entry> entries;
    // A folder that cannot be listed does not end the walk: its error is noted when the caller
    // wants it, and the folders beside it are still visited.
    if (FileError error = files.List(listed, entries); error && unlisted != nullptr)
        unlisted->push_back(std::move(error));
    for (const CFileOperations::Entry& entry : entries) {
        if (entry.isFolder || rules.PassesByFile(entry.name))
            continue;
        const std::size_t pattern = rules.patterns().FirstMatch(std::string_view(entry.name));
        if (pattern == CSuffixPatterns::kNone) {
            // Excluded names, and partial ones when they are passed by, were skipped above and are
            // not counted here.
            if (others != nullptr)
                ++*others;
            continue;
        }
        // A pass holds every path it is handed until it ends: each gets just the room it needs.
        std::string path;
        path.reserve(base.size() + entry.name.size());
        result.push_back({pattern, std::move(path.append(base).append(entry.name))});
    }
    if (!recurse)
        return;
    // A second loop over the same entries puts the files of a folder ahead of anything found
    // deeper, which fixes the walk order.
    for (const CFileOperations::Entry& entry : entries) {
        if (entry.isFolder && rules.Enters(entry.name, depth + 1))
            Walk(files, base + entry.name, result, true, rules, depth + 1, unlisted, others);
    }
}

/// Every file below folder that rules take, in the order of one complete walk per pattern: the files of the first
/// pattern in walk order, then those of the second that the first did not take, and so on. One walk finds them all.
std::size_t FindFiles(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                      const CWalkRules& rules, bool recurse, std::vector<FileError>* unlisted,
                      std::uint64_t* others = nullptr) {
    std::vector<Found> found;
    Walk(files, folder, found, recurse, rules, 0, unlisted, others);
    // The sort must be stable to keep walk order within a pattern: with "*.mkv" before "*.mp4", a
    // walk giving a.mp4, b.mkv, c.mp4 ends as b.mkv, a.mp4, c.mp4.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.pattern < b.pattern; });
    // A file already in result is handed on once: a second attempt would find it gone.
    std::unordered_set<std::string> seen;
    if (!result.empty())
        seen.insert(result.begin(), result.end());
    result.reserve(result.size() + found.size());
    for (Found& file : found) {
        // An empty set means the caller's list began empty, and the check is skipped. Otherwise
        // insert copies the path before the next line moves it away.
        if (seen.empty() || seen.insert(file.path).second)
            result.push_back(std::move(file.path));
    }
    // The count includes the paths that were in result before the call.
    return result.size();
}

} // namespace

CWalkRules::CWalkRules(const std::vector<std::wstring>& suffixes, DiscoveryOptions options, bool arriving)
    : patterns_(suffixes), options_(std::move(options)), arriving_(arriving) {}

// Works on a copy, so the rules it is called on go on keeping out of the record folder.
CWalkRules CWalkRules::WithRecord() const {
    CWalkRules rules = *this;
    rules.record_ = true;
    return rules;
}

bool CWalkRules::Enters(std::string_view name, int depth) const {
    // Depth 1 is a folder right below the top. A limit of 0 therefore enters no sub-folder, and a
    // negative one sets no limit.
    if (options_.maxDepth >= 0 && depth > options_.maxDepth)
        return false;
    // Only the folder right below the top is held back; one of the same name deeper down is judged
    // like any other.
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
    return patterns_.FirstMatch(name) != CSuffixPatterns::kNone;
}

// Cuts path into the folders between top and its last piece: top "/v/" and path "/v/a/b.mp4" give
// "a" and "b.mp4". The pieces are views into path, so its text must outlive them. A path ending in
// a separator gives false, with folders already overwritten.
bool CWalkRules::Split(std::string_view top, std::string_view path, std::vector<std::string_view>& folders,
                       std::string_view& last) {
    while (top.size() > 1 && top.ends_with('/'))
        top.remove_suffix(1);
    const std::size_t skip = top == "/" ? 1 : top.size() + 1;
    // The size test comes first because it makes the index valid; the separator test keeps "/v1/x"
    // from counting as below "/v".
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
    // The top is entered whatever its own name, even a hidden or excluded one.
    if (folder == plainTop)
        return true;
    std::vector<std::string_view> folders;
    std::string_view last;
    if (!Split(top, folder, folders, last))
        return false;
    // The last piece is a folder here as well, so it is judged with those above it; one refused
    // level is enough to refuse the path.
    folders.push_back(last);
    for (std::size_t level = 0; level < folders.size(); ++level) {
        if (!Enters(folders[level], static_cast<int>(level) + 1))
            return false;
    }
    return true;
}

// A file directly in the top has no folders to judge, so its name alone decides.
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
    static const CSuffixPatterns kPartial({L"*.part", L"*.crdownload", L"*.!qB", L"*.partial", L"*.download", L"*.tmp",
                                           L"*.!ut", L"*.opdownload", L"*.filepart"});
    return name.starts_with('.') || kPartial.FirstMatch(name) != CSuffixPatterns::kNone;
}

bool PassedBy(const std::string& name, bool isFolder, const DiscoveryOptions& options) {
    // The leading dot counts only for folders; a file with such a name is held back here only by
    // an exclude pattern.
    if (isFolder && !options.hidden && name.starts_with('.'))
        return true;
    if (options.exclude.empty())
        return false;
    const std::wstring wide = Utf8ToWideReplacing(name);
    // Empty exclude patterns are skipped and exclude nothing.
    return std::any_of(options.exclude.begin(), options.exclude.end(),
                       [&](const std::wstring& pattern) { return !pattern.empty() && WildcardMatch(pattern, wide); });
}

std::size_t FindFilesBySuffix(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders,
                              const DiscoveryOptions& options, std::vector<FileError>* unlisted) {
    return FindFiles(files, folder, result, CWalkRules(suffixes, options).WithRecord(), includeSubfolders, unlisted);
}

// Looks at the suffixes alone: a name the options would exclude still matches.
bool MatchesSuffixes(std::string_view name, const std::vector<std::wstring>& suffixes) {
    return CSuffixPatterns(suffixes).FirstMatch(name) != CSuffixPatterns::kNone;
}

std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder,
                                     const std::vector<std::wstring>& suffixes, const DiscoveryOptions& options,
                                     std::vector<FileError>* unlisted) {
    return FilesToSort(files, folder, CWalkRules(suffixes, options), unlisted);
}

std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder, const CWalkRules& rules,
                                     std::vector<FileError>* unlisted, std::uint64_t* others) {
    std::vector<std::string> found;
    FindFiles(files, folder, found, rules, true, unlisted, others);
    found.shrink_to_fit();
    return found;
}

std::size_t WalkFolder(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                       const std::wstring& pattern, bool recurse, const DiscoveryOptions& options, int depth,
                       std::vector<FileError>* unlisted) {
    std::vector<Found> found;
    // The given depth is that of folder itself, so its sub-folders are judged at depth + 1:
    // starting at 2 with a limit of 3 allows one more level. Unlike FindFiles, this appends
    // without checking for paths already in result.
    Walk(files, folder, found, recurse, CWalkRules({pattern}, options).WithRecord(), depth, unlisted, nullptr);
    for (Found& file : found)
        result.push_back(std::move(file.path));
    return result.size();
}
