#include "cli/run_cli.h"

#include "cli/cli_options.h"
#include "cli/cli_settings.h"
#include "cli/exit_code.h"
#include "cli/messages.h"
#include "cli/path_intake.h"
#include "cli/run_summary.h"
#include "cli/terminal_host.h"
#include "cli/terminal_text.h"
#include "cli/watch_cli.h"
#include "media/media_info.h"
#include "pass/folder_name.h"
#include "pass/progress_interface.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/storage_kind.h"
#include "platform/system_error.h"
#include "record/move_record.h"
#include "run/common_parent.h"
#include "run/file_discovery.h"
#include "run/intake.h"
#include "run/run.h"
#include "run/run_history.h"
#include "run/suffix_patterns.h"
#include "util/encoding.h"
#include "util/path.h"
#include "util/strings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace {

/// For tests of a stopped or killed run: hands every call on and, once the given number of files is done, holds
/// the worker that got there (and so, through the runner's report lock, every worker) until the run is stopped.
class CPausingProgress final : public CProgressInterface {
public:
    CPausingProgress(std::unique_ptr<CProgressInterface> inner, std::uint64_t after, const std::atomic<bool>* stop,
                     std::ostream& err)
        : inner_(std::move(inner)), after_(after), stop_(stop), err_(err) {}
    int StartProgress() override { return inner_->StartProgress(); }
    int SetProgress(std::uint64_t completed, std::uint64_t total) override {
        inner_->SetProgress(completed, total);
        if (completed >= after_ && !paused_) {
            paused_ = true;
            err_ << "quadrel-cli: paused after " << completed << " files\n" << std::flush;
            while (stop_ == nullptr || !stop_->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    int EndProgress() override { return inner_->EndProgress(); }

private:
    std::unique_ptr<CProgressInterface> inner_;
    const std::uint64_t after_;
    const std::atomic<bool>* stop_;
    std::ostream& err_;
    bool paused_ = false;
};

/// True once a signal asked the program to stop.
bool Stopped(const CliEnvironment& environment) {
    return environment.stop != nullptr && environment.stop->load();
}

/// The signal that asked the program to stop; 0 when none came.
int StopSignal(const CliEnvironment& environment) {
    return environment.stopSignal != nullptr ? environment.stopSignal->load() : 0;
}

std::uint64_t NotRestored(const RunResult& result) {
    std::uint64_t count = 0;
    for (const PassResult& pass : result.passes) {
        if (pass.kind != PassKind::Restore)
            continue;
        for (const FileOutcome& file : pass.files)
            count += LeftAlone(file.outcome) ? 1 : 0;
    }
    return count;
}

/// The files below folder that its sorting pass is handed, as the run finds them; none when it is no folder.
std::vector<std::string> FilesToSort(CFileOperations& disk, const std::wstring& folder,
                                     const std::vector<std::wstring>& suffixes, const DiscoveryOptions& discovery) {
    std::string root;
    if (ResolveFolder(folder, root) != 0)
        return {};
    return FilesToSort(disk, root, suffixes, discovery);
}

/// The entries of the suffix list that match no file below the folders, each once; an empty list, or one of empty
/// entries alone, as the one text it was typed as. A list given on the command line is checked entry by entry, the
/// settings file's only as a whole, since it serves many folders. Empty when the folders hold no file at all, or
/// when the list takes every file.
std::vector<std::wstring> UnmatchedSuffixes(const std::vector<std::wstring>& folders,
                                            const std::vector<std::wstring>& suffixes, bool typed,
                                            const DiscoveryOptions& discovery) {
    std::vector<std::wstring> entries;
    std::unordered_set<std::wstring> seen;
    for (const std::wstring& suffix : suffixes) {
        if (suffix == L"*" || suffix == L"*.*")
            return {};
        // An empty entry selects nothing, which is all it means between two separators.
        if (!suffix.empty() && seen.insert(suffix).second)
            entries.push_back(suffix);
    }
    // One walk of each folder finds every file there is; each entry is then asked of the files' names.
    CDiskOperations disk;
    const CSuffixPatterns patterns(entries);
    std::vector<bool> matched(patterns.patterns().size(), false);
    std::size_t left = matched.size();
    bool anyFile = false;
    for (const std::wstring& folder : folders) {
        if (anyFile && left == 0)
            break;
        for (const std::string& file : FilesToSort(disk, folder, {L"*"}, discovery)) {
            anyFile = true;
            if (left == 0)
                break;
            patterns.EveryMatch(Utf8ToWideReplacing(std::string_view(file).substr(file.rfind('/') + 1)),
                                [&](std::size_t at) {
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
    std::unordered_map<std::wstring, std::size_t> places;
    for (std::size_t at = 0; at < patterns.patterns().size(); ++at)
        places.emplace(patterns.patterns()[at], at);
    std::vector<std::wstring> unmatched;
    for (const std::wstring& entry : entries) {
        if (!matched[places.at(CSuffixPatterns::PatternOf(entry))])
            unmatched.push_back(entry);
    }
    if (entries.empty()) {
        std::wstring list;
        for (const std::wstring& suffix : suffixes)
            list += (&suffix == &suffixes.front() ? L"" : L"|") + suffix;
        unmatched.push_back(list);
    }
    if (unmatched.empty() || (!typed && unmatched.size() < entries.size()))
        return {};
    return unmatched;
}

/// The question before a run that sorts, in lines of at most columns terminal columns: how many files of which
/// folders, where they go, and the command that undoes it.
std::wstring WarningText(const PathIntake& intake, bool restore, bool watch, const std::vector<std::wstring>& suffixes,
                         const DiscoveryOptions& discovery, const std::wstring& folderName, int columns) {
    // Past this many, the folders are counted rather than named.
    constexpr std::size_t kFoldersNamed = 10;
    // A list line that does not fit goes on below its start.
    constexpr int kListHanging = 4;
    CDiskOperations disk;
    std::uint64_t total = 0;
    std::vector<std::string> places;
    std::vector<std::wstring> logFolders;
    if (!restore) {
        for (const std::wstring& folder : intake.folders) {
            const std::uint64_t count = FilesToSort(disk, folder, suffixes, discovery).size();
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
        logFolders.push_back(parent);
    }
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
    if (undo.size() > kFoldersNamed) {
        paragraph(Tr("Every move is written to that folder's merrowin/log.log; to undo the moves, run quadrel-cli "
                     "--restore with the same folders."));
    } else {
        paragraph(Tr("Every move is written to that folder's merrowin/log.log; to undo the moves, run:"));
        // The command stays on one line, whatever the width, so that it can be copied and pasted as it stands.
        std::string command = "  quadrel-cli --restore";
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
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return Utf8ToWideReplacing(text);
}

/// Reads the list of --files-from into paths; on failure says why on err.
bool ReadListedPaths(const CliOptions& options, std::istream* input, std::vector<std::string>& paths,
                     std::ostream& err) {
    const std::string& name = *options.filesFrom;
    if (name == "-") {
        if (input != nullptr && ReadPathList(*input, options.nulSeparated, paths))
            return true;
        err << "quadrel-cli: " << Tr("--files-from: standard input could not be read") << '\n';
        return false;
    }
    std::ifstream list(name, std::ios::binary);
    if (list && ReadPathList(list, options.nulSeparated, paths))
        return true;
    const int error = errno;
    err << "quadrel-cli: "
        << Format(Tr("--files-from %s: %s"), name.c_str(), WideToUtf8(SystemErrorText(error)).c_str()) << '\n';
    return false;
}

/// Why a folder-name template is refused, in the user's language; null when it can be used.
const char* FolderNameProblemText(FolderNameProblem problem) {
    switch (problem) {
    case FolderNameProblem::None:
        return nullptr;
    case FolderNameProblem::Empty:
        return Tr("it is empty, or has an empty piece between two \"/\"");
    case FolderNameProblem::Absolute:
        return Tr("it starts with \"/\", but the size folders must lie inside the folder sorted");
    case FolderNameProblem::DotPiece:
        return Tr("a piece of it is \".\" or \"..\", but the size folders must lie inside the folder sorted");
    case FolderNameProblem::UnknownField:
        return Tr("it holds a brace that starts none of {width}, {height} and {class}");
    case FolderNameProblem::RecordFolder:
        return Tr("\"merrowin\" holds the move log and is no place for size folders");
    case FolderNameProblem::NotLoggable:
        return Tr("it holds \"->\", a control character or text the move log cannot hold");
    case FolderNameProblem::TooLong:
        return Tr("a piece of it can be longer than a file name may be");
    }
    return nullptr;
}

/// Says on err which files of the run's sorting passes could not be handled, and which folders could not be
/// listed.
void ReportSortFailures(const RunResult& result, std::ostream& err) {
    bool libraryMissing = false;
    bool noCommonFolder = false;
    for (const PassResult& pass : result.passes) {
        if (pass.kind != PassKind::Sorting)
            continue;
        for (const FileOutcome& file : pass.files) {
            if (file.outcome == Outcome::LibraryMissing || file.outcome == Outcome::NoCommonFolder) {
                (file.outcome == Outcome::LibraryMissing ? libraryMissing : noCommonFolder) = true;
                continue;
            }
            if (file.outcome != Outcome::MoveFailed && file.outcome != Outcome::FolderFailed)
                continue;
            err << "quadrel-cli: " << EscapeInvalidUtf8(file.from) << ": "
                << (file.outcome == Outcome::MoveFailed ? Tr("the move failed")
                                                        : Tr("the size folder could not be made"));
            if (file.error != 0)
                err << ": " << WideToUtf8(SystemErrorText(file.error));
            err << '\n';
        }
        // A folder that could not be listed hid its files from the run: named as find and rsync name one.
        for (const FolderError& folder : pass.unlistedFolders) {
            err << "quadrel-cli: " << EscapeInvalidUtf8(folder.folder) << ": "
                << WideToUtf8(SystemErrorText(folder.error)) << '\n';
        }
    }
    if (noCommonFolder)
        err << "quadrel-cli: "
            << Tr("the files named share no folder below /, where their size folders and move log would go; they "
                  "were left alone. Name files of one folder tree, or sort their folders instead.")
            << '\n';
    if (libraryMissing)
        err << "quadrel-cli: "
            << Tr("the MediaInfo library (libmediainfo.so.0) could not be loaded, so no file was measured; install "
                  "libmediainfo0v5")
            << '\n';
}

// Files measured at a time when neither the command line nor the settings file says: on a local disk the library's
// work is what counts, and four threads keep it busy; where each read waits for a round trip, more reads in flight
// hide the wait (see docs/performance.md).
constexpr int kLocalWorkers = 4;
constexpr int kRemoteWorkers = 8;

/// The threads a run measures files on: the command line's count, else the settings file's, else our choice for
/// where the paths lie.
int ChosenWorkers(const std::optional<int>& jobs, int settingsWorkers, const PathIntake& intake) {
    if (jobs)
        return *jobs;
    if (settingsWorkers > 0)
        return settingsWorkers;
    for (const auto* paths : {&intake.folders, &intake.files})
        for (const std::wstring& path : *paths)
            if (OnRemoteFileSystem(WideToUtf8(path)))
                return kRemoteWorkers;
    return kLocalWorkers;
}

/// The local time of a run, such as "2026-12-15 06:01:02".
std::string RunTimeText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = {};
    if (::localtime_r(&time, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

/// --runs: the runs each folder's record keeps, newest first, as text or as one JSON document. Files named are no
/// folders, and have no record of their own.
int PrintRuns(const PathIntake& intake, bool json, std::ostream& out, std::ostream& err) {
    int code = intake.skipped.empty() && intake.files.empty() ? kExitCompleted : kExitEndedEarly;
    for (const std::wstring& file : intake.files)
        err << "quadrel-cli: " << Format(Tr("skipped %s: %s"), WideToUtf8(file).c_str(), Tr("not a folder")) << '\n';
    CDiskOperations disk;
    nlohmann::json folders = nlohmann::json::array();
    for (const std::wstring& folder : intake.folders) {
        std::string root;
        if (ResolveFolder(folder, root) != 0) {
            err << "quadrel-cli: " << Format(Tr("skipped %s: %s"), WideToUtf8(folder).c_str(), Tr("it does not exist"))
                << '\n';
            code = kExitEndedEarly;
            continue;
        }
        std::vector<RecordRun> runs;
        const int error = RecordedRuns(disk, root, runs);
        if (error != 0 && error != ENOENT) {
            err << "quadrel-cli: " << EscapeInvalidUtf8(root) << ": " << WideToUtf8(SystemErrorText(error)) << '\n';
            code = kExitEndedEarly;
            continue;
        }
        if (json) {
            nlohmann::json list = nlohmann::json::array();
            for (auto run = runs.rbegin(); run != runs.rend(); ++run)
                list.push_back({{"time", run->time}, {"files", run->count}, {"folderName", run->folderName}});
            folders.push_back({{"folder", EscapeInvalidUtf8(root)}, {"runs", std::move(list)}});
            continue;
        }
        if (runs.empty()) {
            out << Format(Tr("%s: no runs recorded"), EscapeInvalidUtf8(root).c_str()) << '\n';
            continue;
        }
        out << EscapeInvalidUtf8(root) << ":\n";
        for (auto run = runs.rbegin(); run != runs.rend(); ++run)
            out << "  " << RunTimeText(run->time) << "  "
                << Format(TrN("%llu file", "%llu files", run->count), static_cast<unsigned long long>(run->count))
                << "  " << run->folderName << '\n';
    }
    if (json)
        out << nlohmann::json{{"format", kJsonFormat}, {"folders", std::move(folders)}}.dump(
                   -1, ' ', false, nlohmann::json::error_handler_t::replace)
            << '\n';
    out << std::flush;
    return code;
}

} // namespace

int RunCli(int argc, const char* const* argv, const CliEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;

    CliOptions options;
    if (int code = ParseCommandLine(argc, argv, options, out, err); code >= 0)
        return code;

    int settingsError = 0;
    SortSettings settings = LoadCliSettings(environment.settingsFile, &settingsError);
    if (settingsError != 0)
        err << "quadrel-cli: "
            << Format(Tr("%s is larger than %s and is no settings file: the defaults are used"),
                      WideToUtf8(environment.settingsFile).c_str(), "1 MiB")
            << '\n';
    if (options.suffixes) {
        std::wstring list;
        if (!Utf8ToWide(*options.suffixes, list)) {
            err << "quadrel-cli: " << Tr("--suffixes: the list is not valid UTF-8") << '\n';
            return kExitUsage;
        }
        settings.suffixes = SplitString(list, L"|");
    }
    settings.hiddenFolders = settings.hiddenFolders || options.hidden;
    for (const std::string& glob : options.exclude) {
        std::wstring pattern;
        if (!Utf8ToWide(glob, pattern)) {
            err << "quadrel-cli: " << Tr("--exclude: the pattern is not valid UTF-8") << '\n';
            return kExitUsage;
        }
        settings.exclude.push_back(pattern);
    }
    if (options.maxDepth)
        settings.maxDepth = *options.maxDepth;
    settings.displayedSize = settings.displayedSize || options.displayedSize;
    if (options.stream)
        settings.mainStream = *options.stream == "main";
    const DiscoveryOptions discovery = DiscoveryFrom(settings);
    if (options.folderName && !Utf8ToWide(*options.folderName, settings.folderName)) {
        err << "quadrel-cli: " << Tr("--folder-name: the template is not valid UTF-8") << '\n';
        return kExitUsage;
    }

    std::vector<std::string> arguments = options.paths;
    if (options.filesFrom && !ReadListedPaths(options, environment.input, arguments, err))
        return kExitUsage;
    PathIntake intake = SortPaths(arguments);
    for (const auto& [path, reason] : intake.skipped)
        err << "quadrel-cli: " << Format(Tr("skipped %s: %s"), path.c_str(), Tr(reason.c_str())) << '\n';
    if (intake.files.empty() && intake.folders.empty()) {
        // An empty list, as from a find that found nothing, is nothing to do rather than a fault.
        if (arguments.empty()) {
            if (!options.quiet)
                err << "quadrel-cli: " << Tr("nothing to do: no path was given") << '\n';
            return kExitCompleted;
        }
        err << "quadrel-cli: " << Tr("nothing to do: none of the paths can be used") << '\n';
        return kExitEndedEarly;
    }

    // A watch runs on for long: a folder given to it that cannot be used is an error now, not a silent gap.
    if (options.watch && !intake.skipped.empty()) {
        err << "quadrel-cli: " << Tr("--watch: a path given cannot be watched (see above); nothing was watched")
            << '\n';
        return kExitEndedEarly;
    }

    if (options.runs)
        return PrintRuns(intake, options.json, out, err);

    // A template that would put size folders outside the folder is refused before anything moves; a restore of
    // folders alone names no size folder.
    if (const char* problem = FolderNameProblemText(CheckFolderName(settings.folderName));
        problem != nullptr && (!options.restore || !intake.files.empty())) {
        err << "quadrel-cli: "
            << Format(Tr("the folder name \"%s\" cannot be used: %s. Nothing was moved."),
                      WideToUtf8(settings.folderName).c_str(), problem)
            << '\n';
        return kExitUsage;
    }

    // The suffixes choose the files of the folders a run sorts; a list that chooses none is most likely mistyped.
    if (!options.restore) {
        for (const std::wstring& suffix :
             UnmatchedSuffixes(intake.folders, settings.suffixes, options.suffixes.has_value(), discovery))
            err << "quadrel-cli: "
                << Format(Tr("no file matched \"%s\"; patterns are separated by \"|\""), WideToUtf8(suffix).c_str())
                << '\n';
    }

    // Standard input that holds the list of paths has no answer left to give.
    const bool listOnInput = options.filesFrom && *options.filesFrom == "-";
    std::istream* terminal = listOnInput ? nullptr : environment.terminal;
    const auto columns = [&environment] {
        return environment.columns > 0 ? environment.columns : TerminalColumns(STDERR_FILENO);
    };
    CTerminalHost host(terminal, environment.errIsTerminal && !options.json && !options.quiet, err, columns);
    host.DescribeRun(options.restore, !intake.files.empty(), options.dryRun);
    // A restore of folders alone asks nothing, as in the dialog; a dry run moves nothing and asks nothing either.
    const bool sorts = !options.restore || !intake.files.empty();
    if (sorts && !options.dryRun && !options.yes) {
        if (terminal == nullptr) {
            err << "quadrel-cli: "
                << (listOnInput ? Tr("refusing to sort without confirmation: standard input holds the list of paths, "
                                     "so it cannot answer; add --yes to go ahead. Nothing was moved.")
                                : Tr("refusing to sort without confirmation: there is no terminal to ask on; add --yes "
                                     "to go ahead. Nothing was moved."))
                << '\n';
            return ExitCode({}, {.refused = true});
        }
        const Answer answer = host.Ask(WarningText(intake, options.restore, options.watch, settings.suffixes, discovery,
                                                   settings.folderName, columns()));
        if (answer != Answer::Yes && !Stopped(environment)) {
            err << "quadrel-cli: "
                << (answer == Answer::None ? Tr("no answer: the input ended. Nothing was moved.")
                                           : Tr("not confirmed. Nothing was moved."))
                << '\n';
            return ExitCode({}, {.refused = true});
        }
    }
    // A signal before the run began (at the question, say) stops it before anything moves.
    if (Stopped(environment)) {
        err << "quadrel-cli: " << Tr("interrupted. Nothing was moved.") << '\n';
        RunResult nothingMoved;
        nothingMoved.stopped = true;
        return ExitCode(nothingMoved, {.stopSignal = StopSignal(environment)});
    }

    const int workers = ChosenWorkers(options.jobs, settings.workers, intake);
    std::optional<CMediaInfoLibrary> ownLibrary;
    CMediaInfoLibrary* library = environment.library;
    if (library == nullptr)
        library = &ownLibrary.emplace();
    if (options.watch)
        return WatchFromCli(options, intake, settings.suffixes, discovery, SortingFrom(settings), workers, *library,
                            environment);
    CDiskOperations disk;
    CDryOperations dry;
    CFileOperations& files = options.dryRun ? static_cast<CFileOperations&>(dry) : disk;

    // The time taken starts once the question is answered.
    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    if (environment.pauseAfter != 0)
        progress =
            std::make_unique<CPausingProgress>(std::move(progress), environment.pauseAfter, environment.stop, err);
    RunRequest request{intake.files, intake.folders, options.restore, settings.suffixes};
    request.lastRun = options.last;
    request.discovery = discovery;
    request.sorting = SortingFrom(settings);
    const RunResult result =
        ExecuteRun(request, RunContext{host, files, *library, progress.get(), workers, environment.stop, options.wait});
    progress.reset();
    const std::int64_t elapsed = MillisecondClock() - start;

    bool historyWritten = true;
    // The history line keeps the dialog's wording whatever the language of the messages.
    if (!options.dryRun)
        historyWritten =
            AppendRunHistory(TimeTakenText(static_cast<std::int32_t>(elapsed)), result.lastRoot, host,
                             environment.historyFolder.empty() ? ExecutableFolder() : environment.historyFolder);
    if (options.json) {
        PrintJson(out, result, options.dryRun, elapsed);
    } else {
        if (options.verbose || options.dryRun)
            PrintMoves(out, result);
        if (options.verbose)
            PrintLeftAlone(out, result);
        if (!options.quiet)
            PrintSummary(out, result, options.restore, DurationText(elapsed), options.dryRun);
    }

    ReportSortFailures(result, err);
    if (!historyWritten)
        err << "quadrel-cli: "
            << Tr("the history line could not be written; the moves made are recorded in their move logs.") << '\n';
    if (result.RecordFailed())
        err << "quadrel-cli: "
            << Tr("a folder's move log could not be written, or another run held the folder; see above.") << '\n';
    if (std::uint64_t stayed = NotRestored(result); stayed != 0)
        err << "quadrel-cli: "
            << Format(TrN("%llu file was not restored; the move log keeps its line for another try.",
                          "%llu files were not restored; the move log keeps their lines for another try.", stayed),
                      static_cast<unsigned long long>(stayed))
            << '\n';
    // Folders that vanished since they were given, or that hold no move log to restore from, had nothing done.
    for (const std::wstring& folder : result.missingFolders)
        err << "quadrel-cli: " << Format(Tr("skipped %s: %s"), WideToUtf8(folder).c_str(), Tr("it does not exist"))
            << '\n';
    for (const std::wstring& folder : result.foldersWithoutLog)
        err << "quadrel-cli: " << Format(Tr("no move log in %s"), WideToUtf8(folder).c_str()) << '\n';
    for (const PassResult& pass : result.passes) {
        // A folder renamed, moved or mounted elsewhere since its log was written: said, for it is no fault.
        if (!pass.writtenFor.empty() && !options.quiet)
            err << "quadrel-cli: "
                << Format(Tr("%s: the move log was written when this folder was %s"),
                          EscapeInvalidUtf8(pass.root).c_str(), EscapeInvalidUtf8(pass.writtenFor).c_str())
                << '\n';
        if (pass.noRuns)
            err << "quadrel-cli: "
                << Format(Tr("%s: the move log keeps no runs, so the last one cannot be told apart; --restore "
                             "without --last puts every file back"),
                          EscapeInvalidUtf8(pass.root).c_str())
                << '\n';
    }
    if (result.stopped)
        err << "quadrel-cli: "
            << Tr("stopped; the files already handled stay where they went, recorded in their move logs.") << '\n';
    return ExitCode(result, {.pathsSkipped = !intake.skipped.empty(),
                             .historyWritten = historyWritten,
                             .stopSignal = StopSignal(environment)});
}
