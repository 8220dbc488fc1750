#pragma once

#include "pass/pass_result.h"
#include "run/suffix_patterns.h"

#include <cstddef>
#include <cstdint>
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

/// What a walk below a folder (its top) enters and which files it takes: the one set of rules that a run's
/// discovery, the watch's first sort and batches, and its tree watcher all ask.
class CWalkRules {
public:
    /// The rules of a sorting pass: the files the suffix list selects, in the folders options let through, never
    /// the top's own record ("merrowin" right below it; one further down is an ordinary folder). With arriving,
    /// the files still arriving under the name of a partial download (IsPartialName) are passed by as well.
    CWalkRules(const std::vector<std::wstring>& suffixes, DiscoveryOptions options, bool arriving = false);

    /// Whether the folder named name, depth levels below the top (1: right below it), is entered.
    bool Enters(std::string_view name, int depth) const;
    /// Whether a file named name, in a folder the walk entered, is taken.
    bool Takes(std::string_view name) const;
    /// Whether folder is the top or a folder below it that the walk enters, every folder on the way included.
    bool EntersPath(std::string_view top, std::string_view folder) const;
    /// Whether file lies below top in a folder the walk enters and is taken.
    bool TakesPath(std::string_view top, std::string_view file) const;

    /// The wildcard patterns of the suffix list, in order, each once.
    const CSuffixPatterns& patterns() const { return patterns_; }
    /// The same rules without the record rule: a walk that lists the record folder like any other.
    CWalkRules WithRecord() const;
    /// Whether a file named name is passed by whatever its suffix: excluded, or (arriving) a partial download.
    bool PassesByFile(std::string_view name) const;

private:
    /// The folders of path below top, in order, and its last name; false when path does not lie below top.
    static bool Split(std::string_view top, std::string_view path, std::vector<std::string_view>& folders,
                      std::string_view& last);

    CSuffixPatterns patterns_;
    DiscoveryOptions options_;
    bool arriving_ = false;
    bool record_ = false; ///< the record folder is walked like any other
};

/// The name of a file that is still arriving: a browser's or a download program's partial file ("*.part",
/// "*.crdownload", "*.!qB", ...) or a hidden temporary file (".name.XXXXXX", as rsync writes). Such a file is
/// sorted, if at all, under the name it finally gets.
bool IsPartialName(std::string_view name);

/// True when a walk passes by the entry named name: a hidden folder (unless options.hidden), or any entry whose
/// name an exclude pattern matches, compared as the suffix patterns are.
bool PassedBy(const std::string& name, bool isFolder, const DiscoveryOptions& options);

/// Appends to result the files of folder (and of its sub-folders when includeSubfolders is set) that match the
/// suffix list, in the order of one complete walk per pattern: each file once, where the first pattern that matches
/// it puts it. The folder is walked once, whatever the number of patterns.
/// Paths are the system's bytes, names that are not valid UTF-8 included (they are matched with their bad bytes
/// as U+FFFD). Folders that cannot be listed are appended to unlisted (when given), each once. Returns the number
/// of entries in result.
std::size_t FindFilesBySuffix(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                              const std::vector<std::wstring>& suffixes, bool includeSubfolders,
                              const DiscoveryOptions& options = {}, std::vector<FileError>* unlisted = nullptr);

/// True when a file of this name is one the suffix list selects.
bool MatchesSuffixes(std::string_view name, const std::vector<std::wstring>& suffixes);

/// The files a sorting pass over folder works on: those the suffix list finds, but for the folder's own record
/// ("merrowin"), which is no video and must stay where it is. Folders that cannot be listed go to unlisted.
std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder,
                                     const std::vector<std::wstring>& suffixes, const DiscoveryOptions& options = {},
                                     std::vector<FileError>* unlisted = nullptr);
/// The same, for rules made beforehand; counts in others (when given) the files the walk saw that the rules pass by
/// for their suffix alone.
std::vector<std::string> FilesToSort(CFileOperations& files, const std::string& folder, const CWalkRules& rules,
                                     std::vector<FileError>* unlisted = nullptr, std::uint64_t* others = nullptr);

/// Appends the files of folder matching pattern, then walks its sub-folders when recurse is set: the files of a
/// folder before those of its sub-folders, names in byte order. What options pass by is neither listed nor walked;
/// depth is the folder's level below the folder the walk began at. A folder that cannot be listed is appended to
/// unlisted (when given) with the system's error. Returns the number of entries in result.
std::size_t WalkFolder(CFileOperations& files, const std::string& folder, std::vector<std::string>& result,
                       const std::wstring& pattern, bool recurse, const DiscoveryOptions& options = {}, int depth = 0,
                       std::vector<FileError>* unlisted = nullptr);
