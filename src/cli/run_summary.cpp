/*
 * Turns a RunResult into what the user or a script reads: a summary, per-file lines, or JSON. The
 * text side is driven by two tables that pair outcomes with reasons, one for sorting passes and
 * one for restore passes; the same tables give the totals, the breakdown below them and the reason
 * beside a single file. The JSON side uses fixed outcome names instead and builds each pass with
 * one function, whether the pass is written alone or within the whole document. Nothing here
 * changes the result.
 */
#include "cli/run_summary.h"

#include "cli/messages.h"
#include "platform/system_error.h"
#include "run/run_result.h"
#include "util/encoding.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <span>
#include <utility>

namespace {

std::string Files(std::uint64_t count) {
    // The cast makes the argument match %llu on platforms where std::uint64_t is unsigned long
    // rather than unsigned long long.
    return Format(TrN("%llu file", "%llu files", count), static_cast<unsigned long long>(count));
}

/// A summary line such as "Moved: 3 files".
void Line(std::ostream& out, const char* format, std::uint64_t count) {
    // The count becomes text first, so the singular or plural is settled before it enters the
    // line; format must therefore hold one %s and no number.
    out << Format(format, Files(count).c_str()) << '\n';
}

// The text is kept in English because a constexpr table cannot hold a translation looked up at run
// time; Tr is applied where it is printed.
struct Reason {
    Outcome outcome;
    const char* text;
};

// The order here is the order of the printed breakdown. The "Left alone" total is the sum over
// this table, so an outcome without a row would be missing from both; Moved and InPlace have no
// row because the summary gives them lines of their own.
constexpr Reason kSortReasons[] = {
    {Outcome::NoVideoSize, TrNoop("no video size")},
    {Outcome::Unreadable, TrNoop("cannot be read")},
    {Outcome::UnloggableName, TrNoop("a name the move log cannot hold")},
    {Outcome::MoveFailed, TrNoop("the move failed")},
    {Outcome::FolderFailed, TrNoop("the size folder could not be made")},
    {Outcome::LibraryMissing, TrNoop("MediaInfo could not be loaded")},
    {Outcome::NotRecorded, TrNoop("the move could not be recorded first")},
    {Outcome::Link, TrNoop("a link: links are never moved")},
    {Outcome::NotRegular, TrNoop("not a regular file")},
    {Outcome::NoCommonFolder, TrNoop("the files named share no folder below /, where their size folders would go")},
    {Outcome::Stopped, TrNoop("not handled: the run was stopped")},
};

// Kept apart from the sorting table because the same outcome can need other words: FolderFailed is
// about the size folder there and the old folder here. Restored and Unchanged have no row, so
// neither adds to "Not restored".
constexpr Reason kRestoreReasons[] = {
    {Outcome::Missing, TrNoop("no longer where the log says")},
    {Outcome::PlaceTaken, TrNoop("the old place is taken")},
    {Outcome::FolderFailed, TrNoop("the old folder could not be made")},
    {Outcome::MoveFailed, TrNoop("the move failed")},
    {Outcome::Stopped, TrNoop("not handled: the run was stopped")},
    {Outcome::Refused, TrNoop("the log line names a place outside the folder, or is not a clean absolute path")},
};

/// The restore's reasons for refusing a log line, as the line check gives them, for the catalogue.
[[maybe_unused]] constexpr const char* kRefusals[] = {
    TrNoop("not two paths joined by one \"->\""),
    TrNoop("the folder is not an absolute, normalised path"),
    TrNoop("a path holds a NUL, CR or LF"),
    TrNoop("a path is not absolute"),
    TrNoop("a path has an empty, \".\" or \"..\" piece"),
    TrNoop("a path is not inside the folder"),
    TrNoop("a path is in the folder of the move log"),
    TrNoop("the line names another place than the rest of the log"),
};

/// Why a file was left alone or not restored, in the user's language: the outcome's reason, then the line
/// check's reason or the system's error when there is one.
std::string ReasonText(const FileOutcome& file, PassKind kind) {
    std::string text;
    // The tables differ in length and so in type; the spans give both branches of the conditional
    // one type to loop over.
    for (const Reason& reason :
         kind == PassKind::Sorting ? std::span<const Reason>(kSortReasons) : std::span<const Reason>(kRestoreReasons)) {
        if (reason.outcome == file.outcome)
            text = Tr(reason.text);
    }
    // The line check's reason replaces the table's text rather than following it, as it is the
    // more exact of the two.
    if (file.reason != nullptr)
        text = Tr(file.reason);
    // Gives "the move failed: " followed by the system's text, or the system's text alone when no
    // reason was found.
    if (file.error)
        text += (text.empty() ? "" : ": ") + WideToUtf8(SystemErrorText(file.error, file.from));
    return text;
}

// The kind must be matched as well as the outcome: a restore run can also sort files named with
// it, and MoveFailed, FolderFailed and Stopped occur in both kinds of pass.
std::uint64_t Count(const RunResult& result, PassKind kind, Outcome outcome) {
    std::uint64_t count = 0;
    for (const PassResult& pass : result.passes) {
        if (pass.kind != kind)
            continue;
        for (const FileOutcome& file : pass.files)
            count += file.outcome == outcome ? 1 : 0;
    }
    return count;
}

// Returns the total whether or not it prints, so a caller can ask silently for the number its
// heading needs and call again to print the rows below it. N is deduced, which lets tables of
// either length be passed.
template <std::size_t N>
std::uint64_t PrintReasons(std::ostream& out, const RunResult& result, PassKind kind, const Reason (&reasons)[N],
                           bool print) {
    std::uint64_t total = 0;
    for (const Reason& reason : reasons) {
        const std::uint64_t count = Count(result, kind, reason.outcome);
        total += count;
        // Reasons that no file had are left out of the breakdown.
        if (print && count != 0)
            out << "  " << Format(Tr("%s: %llu"), Tr(reason.text), static_cast<unsigned long long>(count)) << '\n';
    }
    return total;
}

} // namespace

// These names are the "outcome" values and the keys of "counts" in the JSON, so they are not
// translated, and changing one changes the output for its readers. Without a default label, a
// compiler that warns about switches can point out an enumerator that has no name yet.
const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Moved:
        return "moved";
    case Outcome::NoVideoSize:
        return "no-video-size";
    case Outcome::Unreadable:
        return "unreadable";
    case Outcome::UnloggableName:
        return "unloggable-name";
    case Outcome::LibraryMissing:
        return "library-missing";
    case Outcome::FolderFailed:
        return "folder-failed";
    case Outcome::MoveFailed:
        return "move-failed";
    case Outcome::Restored:
        return "restored";
    case Outcome::Unchanged:
        return "unchanged";
    case Outcome::Missing:
        return "missing";
    case Outcome::PlaceTaken:
        return "place-taken";
    case Outcome::InPlace:
        return "in-place";
    case Outcome::NotRecorded:
        return "not-recorded";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::Refused:
        return "refused";
    case Outcome::Link:
        return "link";
    case Outcome::NotRegular:
        return "not-regular";
    case Outcome::NoCommonFolder:
        return "no-common-folder";
    }
    return "unknown";
}

void PrintSummary(std::ostream& out, const RunResult& result, bool restore, const std::string& timeText, bool dryRun) {
    const std::uint64_t moved = Count(result, PassKind::Sorting, Outcome::Moved);
    const std::uint64_t leftAlone = PrintReasons(out, result, PassKind::Sorting, kSortReasons, false);
    // A restore sorts only the single files named with it; without any, the sorting lines say nothing.
    if (!restore || moved + leftAlone != 0) {
        Line(out, dryRun ? Tr("Would move: %s") : Tr("Moved: %s"), moved);
        if (const std::uint64_t inPlace = Count(result, PassKind::Sorting, Outcome::InPlace); inPlace != 0)
            Line(out, Tr("Already in their size folders: %s"), inPlace);
        Line(out, dryRun ? Tr("Would leave alone: %s") : Tr("Left alone: %s"), leftAlone);
        PrintReasons(out, result, PassKind::Sorting, kSortReasons, true);
    }
    // Counted apart from the files left alone, since how many files such a folder holds is not
    // known.
    std::uint64_t unlisted = 0;
    for (const PassResult& pass : result.passes)
        unlisted += pass.unlistedFolders.size();
    if (unlisted != 0)
        out << Format(Tr("Folders that could not be searched: %llu"), static_cast<unsigned long long>(unlisted))
            << '\n';
    if (restore) {
        const std::uint64_t restored = Count(result, PassKind::Restore, Outcome::Restored);
        // With five files restored, one missing and two whose old place is taken, stayed is 3: the
        // lines read "Restored: 5 files" and "Not restored: 3 files", then the two reasons with 1
        // and 2. With stayed at 0 only the first line appears.
        const std::uint64_t stayed = PrintReasons(out, result, PassKind::Restore, kRestoreReasons, false);
        Line(out, dryRun ? Tr("Would restore: %s") : Tr("Restored: %s"), restored);
        if (stayed != 0) {
            Line(out, dryRun ? Tr("Would not restore: %s") : Tr("Not restored: %s"), stayed);
            PrintReasons(out, result, PassKind::Restore, kRestoreReasons, true);
        }
    }
    // Flushed because the failure messages follow on another stream, and on a shared terminal they
    // should come after the summary.
    out << Format(Tr("Time taken: %s"), timeText.c_str()) << '\n' << std::flush;
}

void PrintMoves(std::ostream& out, const RunResult& result) {
    for (const PassResult& pass : result.passes) {
        for (const FileOutcome& file : pass.files) {
            if (file.outcome == Outcome::Moved || file.outcome == Outcome::Restored)
                out << EscapeInvalidUtf8(file.from) << " -> " << EscapeInvalidUtf8(file.to) << '\n';
        }
    }
    out << std::flush;
}

void PrintLeftAlone(std::ostream& out, const RunResult& result) {
    for (const PassResult& pass : result.passes) {
        for (const FileOutcome& file : pass.files) {
            if (!LeftAlone(file.outcome))
                continue;
            // Both formats take the path first and the reason second; a translation has to keep
            // two %s.
            const char* format = pass.kind == PassKind::Sorting ? Tr("left alone: %s: %s") : Tr("not restored: %s: %s");
            out << Format(format, EscapeInvalidUtf8(file.from).c_str(), ReasonText(file, pass.kind).c_str()) << '\n';
        }
        for (const FileError& folder : pass.unlistedFolders)
            out << Format(Tr("not searched: %s: %s"), EscapeInvalidUtf8(folder.path).c_str(),
                          WideToUtf8(SystemErrorText(folder.code)).c_str())
                << '\n';
    }
    out << std::flush;
}

namespace {

/// One pass: its kind, folder and log, every file with its outcome, and the folders that could not be listed.
nlohmann::json PassJson(const PassResult& pass) {
    using nlohmann::json;
    // Made an array explicitly, because a default json value is null and a pass without files
    // should still give an empty list.
    json files = json::array();
    for (const FileOutcome& file : pass.files) {
        // Only "from" and "outcome" are there for every file. The other keys are left out when
        // they have no value, so a reader must test for them.
        json item = {{"from", EscapeInvalidUtf8(file.from)}, {"outcome", OutcomeName(file.outcome)}};
        if (!file.to.empty())
            item["to"] = EscapeInvalidUtf8(file.to);
        if (file.error)
            item["error"] = WideToUtf8(SystemErrorText(file.error, file.from));
        // Stays in English, unlike the text output, so that scripts see the same words in every
        // language.
        if (file.reason != nullptr)
            item["reason"] = file.reason;
        // Both sides must be non-zero, so a reader never gets a width without a height.
        if (file.width != 0 && file.height != 0) {
            item["width"] = file.width;
            item["height"] = file.height;
        }
        files.push_back(std::move(item));
    }
    json item = {{"kind", pass.kind == PassKind::Sorting ? "sort" : "restore"},
                 {"folder", EscapeInvalidUtf8(pass.root)},
                 {"log", EscapeInvalidUtf8(pass.recordPath)},
                 {"files", std::move(files)}};
    if (pass.recordError)
        item["logError"] = WideToUtf8(SystemErrorText(pass.recordError, pass.recordPath));
    if (!pass.writtenFor.empty())
        item["writtenFor"] = EscapeInvalidUtf8(pass.writtenFor);
    if (pass.noRuns)
        item["noRuns"] = true;
    json unlisted = json::array();
    for (const FileError& folder : pass.unlistedFolders)
        unlisted.push_back(
            {{"folder", EscapeInvalidUtf8(folder.path)}, {"error", WideToUtf8(SystemErrorText(folder.code))}});
    item["unlistedFolders"] = std::move(unlisted);
    return item;
}

} // namespace

// An indent of -1 puts the pass on one line, and JSON escapes line breaks inside strings, so it
// stays one line; the caller adds the ending. Bytes that are not UTF-8 are replaced, where the
// default handler would throw.
std::string PassJsonLine(const PassResult& pass) {
    return PassJson(pass).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PrintJson(std::ostream& out, const RunResult& result, bool dryRun, std::int64_t milliseconds) {
    using nlohmann::json;
    json passes = json::array();
    // Must start as an object: value() throws on a null json, and a run without files should still
    // show an empty object.
    json counts = json::object();
    for (const PassResult& pass : result.passes) {
        // Counts over both kinds of pass under one name, with 0 as the start for a name not seen
        // yet. Outcomes moved, missing, moved give "moved" 2 and "missing" 1; an outcome that did
        // not occur has no key.
        for (const FileOutcome& file : pass.files)
            counts[OutcomeName(file.outcome)] = counts.value(OutcomeName(file.outcome), 0) + 1;
        passes.push_back(PassJson(pass));
    }
    // The document's layout, as docs/json.md describes it; it grows only by new names while it stays 1.
    json document = {{"format", kJsonFormat},
                     {"dryRun", dryRun},
                     {"passes", std::move(passes)},
                     {"counts", std::move(counts)},
                     {"leftAlone", result.LeftAloneCount()},
                     {"logFailed", result.RecordFailed()},
                     {"seconds", static_cast<double>(milliseconds) / 1000.0}};
    // Paths are UTF-8 with any other byte escaped, so every file can be named.
    out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}
