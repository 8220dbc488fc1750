/*
 * Prepares what is said before files are sorted: the question that asks for the go-ahead, and the
 * list of suffix entries that matched nothing. Both work from the result of the folder walk,
 * handed in as found, and neither keeps state between calls. The question is gathered as UTF-8
 * lines, most of them wrapped to the terminal width, then joined and turned into wide text at the
 * end. The suffix check tries the names of the found files against patterns built from the list,
 * and ticks off the patterns that have met a file.
 */
#include "cli/before_run.h"

#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "pass/folder_name.h"
#include "run/common_parent.h"
#include "run/suffix_patterns.h"
#include "settings/sort_settings.h"
#include "util/encoding.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

// found is matched to intake.folders by index, so both must keep the same order. A folder beyond
// the end of found is still named, with a count of 0.
std::wstring WarningText(const PathIntake& intake, const std::vector<FolderFiles>& found, bool restore, bool watch,
                         const std::wstring& folderName, int columns) {
    // Past this many, the folders are counted rather than named.
    constexpr std::size_t kFoldersNamed = 10;
    // A list line that does not fit goes on below its start.
    constexpr int kListHanging = 4;
    std::uint64_t total = 0;
    std::vector<std::string> places;
    std::vector<std::wstring> logFolders;
    // With restore the given folders are put back, not sorted, so they add nothing to the total or
    // to the undo command; only single files do.
    if (!restore) {
        for (std::size_t index = 0; index < intake.folders.size(); ++index) {
            const std::wstring& folder = intake.folders[index];
            const std::uint64_t count = index < found.size() ? found[index].files.size() : 0;
            total += count;
            places.push_back(
                Format(TrN("%llu file in %s and its sub-folders", "%llu files in %s and its sub-folders", count),
                       static_cast<unsigned long long>(count), WideToUtf8(folder).c_str()));
            logFolders.push_back(folder);
        }
    }
    if (!intake.files.empty()) {
        const auto count = static_cast<unsigned long long>(intake.files.size());
        const std::wstring parent = CommonParentFolder(intake.files);
        total += count;
        places.push_back(Format(TrN("%llu single file, sorted under %s", "%llu single files, sorted under %s", count),
                                count, WideToUtf8(parent).c_str()));
        // Single files are undone through their common parent, so that folder joins the list as if
        // it had been given itself.
        logFolders.push_back(parent);
    }
    // The same folder can arrive twice, for example /v given as a folder and again as the parent
    // of single files. It is kept once, at its first position, so the command names it once.
    std::vector<std::wstring> undo;
    for (const std::wstring& folder : logFolders) {
        if (std::find(undo.begin(), undo.end(), folder) == undo.end())
            undo.push_back(folder);
    }

    std::vector<std::string> lines;
    const auto paragraph = [&](const std::string& text) { lines.push_back(WrapLine(text, columns, 0)); };
    paragraph(Format(TrN("quadrel-cli is about to sort %llu file by picture size:",
                         "quadrel-cli is about to sort %llu files by picture size:", total),
                     static_cast<unsigned long long>(total)));
    for (std::size_t i = 0; i < places.size() && i < kFoldersNamed; ++i)
        lines.push_back(WrapLine("  " + places[i], columns, kListHanging));
    if (places.size() > kFoldersNamed) {
        // With 12 places, the first 10 are named and this line counts the other 2.
        const auto more = static_cast<unsigned long long>(places.size() - kFoldersNamed);
        lines.push_back(WrapLine("  " + Format(TrN("and %llu more folder", "and %llu more folders", more), more),
                                 columns, kListHanging));
    }
    if (watch)
        paragraph(Tr("Then it keeps watching these folders and sorts every video that arrives in them once it is "
                     "complete, until it is stopped (Ctrl-C, or SIGTERM)."));
    if (folderName == kDefaultFolderName)
        paragraph(Tr("Each video moves into a sub-folder named WIDTH_HEIGHT (such as 1920_1080) of the folder named "
                     "above; other files, links and videos already in their size folder stay where they are."));
    else
        paragraph(Format(Tr("Each video moves into a sub-folder named %s (a 1920x1080 video into %s) of the folder "
                            "named above; other files, links and videos already in their size folder stay where "
                            "they are."),
                         WideToUtf8(folderName).c_str(),
                         WideToUtf8(FolderNameFor(folderName, L"1920", L"1080")).c_str()));
    // This tests the list without duplicates, not places, so a long list above can still be
    // followed by a complete command.
    if (undo.size() > kFoldersNamed) {
        paragraph(Tr("Every move is written to that folder's merrowin/log.log; to undo the moves, run quadrel-cli "
                     "--restore with the same folders."));
    } else {
        paragraph(Tr("Every move is written to that folder's merrowin/log.log; to undo the moves, run:"));
        // The command stays on one line, whatever the width, so that it can be copied and pasted as it stands.
        std::string command = "  quadrel-cli --restore";
        // Each folder is passed through ShellWord on its own, so that the space added here is what
        // parts one argument from the next.
        for (const std::wstring& folder : undo)
            command += ' ' + ShellWord(WideToUtf8(folder));
        lines.push_back(command);
    }
    if (restore && !intake.folders.empty()) {
        const auto folders = static_cast<unsigned long long>(intake.folders.size());
        paragraph(Format(TrN("The %llu folder given is restored from its move log.",
                             "The %llu folders given are restored from their move logs.", folders),
                         folders));
    }
    paragraph(Tr("Go ahead?"));
    std::string text;
    // The line break goes before every line but the first, so the text ends with the question and
    // no empty line after it.
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return Utf8ToWideReplacing(text);
}

// Entries are cleaned of blanks and repeats, matched against the file names, then reported in the
// order they were typed. The result is empty when there is nothing to report.
std::vector<std::wstring> UnmatchedSuffixes(const std::vector<FolderFiles>& found,
                                            const std::vector<std::wstring>& suffixes, bool typed) {
    std::vector<std::wstring> entries;
    std::unordered_set<std::wstring> seen;
    for (const std::wstring& suffix : suffixes) {
        // One entry that takes everything settles the whole list, wherever it stands: for "mp4"
        // and "*" nothing is reported, even if no mp4 exists.
        if (suffix == L"*" || suffix == L"*.*")
            return {};
        // An empty entry selects nothing, which is all it means between two separators.
        if (!suffix.empty() && seen.insert(suffix).second)
            entries.push_back(suffix);
    }
    // A file that an entry matches is one the run's walk found, since it takes every file some entry matches: the
    // entries are asked of the names of the files found, and the files passed by tell whether there was any file.
    const CSuffixPatterns patterns(entries);
    // The flags are indexed by pattern, not by entry, so an entry has to be turned into its
    // pattern before its flag can be read.
    std::vector<bool> matched(patterns.patterns().size(), false);
    std::size_t left = matched.size();
    bool anyFile = false;
    for (const FolderFiles& folder : found) {
        anyFile = anyFile || folder.others != 0 || !folder.files.empty();
        for (const std::string& file : folder.files) {
            // This leaves only the inner loop. Later folders are still visited, which costs little
            // and keeps anyFile right when there was no pattern to begin with.
            if (left == 0)
                break;
            // The pattern sees the bare name: "/v/a.mp4" gives "a.mp4". Without a slash, rfind
            // returns npos, and adding 1 wraps to 0, so the whole string is used.
            patterns.EveryMatch(Utf8ToWideReplacing(std::string_view(file).substr(file.rfind('/') + 1)),
                                [&](std::size_t at) {
                                    // Many files can match the same pattern, and left may fall
                                    // only for the first of them; otherwise it would reach 0 while
                                    // other patterns are still open.
                                    if (!matched[at]) {
                                        matched[at] = true;
                                        --left;
                                    }
                                    return left > 0;
                                });
        }
    }
    if (!anyFile)
        return {};
    // at() below throws for an unknown key, so PatternOf must give the same spelling that
    // patterns() holds.
    std::unordered_map<std::wstring, std::size_t> places;
    for (std::size_t at = 0; at < patterns.patterns().size(); ++at)
        places.emplace(patterns.patterns()[at], at);
    std::vector<std::wstring> unmatched;
    for (const std::wstring& entry : entries) {
        if (!matched[places.at(CSuffixPatterns::PatternOf(entry))])
            unmatched.push_back(entry);
    }
    // Without a usable entry the loop above adds nothing, so the list is put together again as one
    // text: two empty entries become "|", no entries an empty string. The first item is recognised
    // by its address, since its value may occur again later.
    if (entries.empty()) {
        std::wstring list;
        for (const std::wstring& suffix : suffixes)
            list += (&suffix == &suffixes.front() ? L"" : L"|") + suffix;
        unmatched.push_back(list);
    }
    // With 2 of 3 entries unmatched, a typed list reports both, while a list from the settings
    // reports nothing until all 3 fail. The rebuilt text passes either way, as 1 is not less than
    // 0.
    if (unmatched.empty() || (!typed && unmatched.size() < entries.size()))
        return {};
    return unmatched;
}
