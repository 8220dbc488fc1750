#include "cli/command.h"

#include "cli/before_run.h"
#include "cli/cli_settings.h"
#include "cli/exit_code.h"
#include "cli/messages.h"
#include "cli/terminal_text.h"
#include "cli/worker_count.h"
#include "pass/folder_name.h"
#include "platform/disk_operations.h"
#include "platform/system_error.h"
#include "run/intake.h"
#include "run/run_request.h"
#include "run/run_result.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <cerrno>
#include <fstream>
#include <ostream>
#include <unistd.h>

namespace {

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

/// Standard input that holds the list of paths has no answer left to give.
bool ListOnInput(const CliOptions& options) {
    return options.filesFrom && *options.filesFrom == "-";
}

/// The width the question and the progress bar fit.
int Columns(const CliEnvironment& environment) {
    return environment.columns > 0 ? environment.columns : TerminalColumns(STDERR_FILENO);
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

/// The settings file's settings, as the options change them; says on err when the file is too large to be one or
/// cannot be read, and returns false for an option's text that is not UTF-8.
bool ReadSettings(const CliEnvironment& environment, const CliOptions& options, SortSettings& settings) {
    std::ostream& err = *environment.err;
    int settingsError = 0;
    settings = LoadCliSettings(environment.settingsFile, &settingsError);
    if (settingsError == EFBIG)
        err << "quadrel-cli: "
            << Format(Tr("%s is larger than %s and is no settings file: the defaults are used"),
                      WideToUtf8(environment.settingsFile).c_str(), "1 MiB")
            << '\n';
    else if (settingsError != 0)
        err << "quadrel-cli: "
            << Format(Tr("%s could not be read (%s): the defaults are used"),
                      WideToUtf8(environment.settingsFile).c_str(), WideToUtf8(SystemErrorText(settingsError)).c_str())
            << '\n';
    if (options.suffixes) {
        std::wstring list;
        if (!Utf8ToWide(*options.suffixes, list)) {
            err << "quadrel-cli: " << Tr("--suffixes: the list is not valid UTF-8") << '\n';
            return false;
        }
        settings.suffixes = SplitString(list, L"|");
    }
    settings.hiddenFolders = settings.hiddenFolders || options.hidden;
    for (const std::string& glob : options.exclude) {
        std::wstring pattern;
        if (!Utf8ToWide(glob, pattern)) {
            err << "quadrel-cli: " << Tr("--exclude: the pattern is not valid UTF-8") << '\n';
            return false;
        }
        settings.exclude.push_back(pattern);
    }
    if (options.maxDepth)
        settings.maxDepth = *options.maxDepth;
    settings.displayedSize = settings.displayedSize || options.displayedSize;
    if (options.stream)
        settings.mainStream = *options.stream == "main";
    if (options.folderName && !Utf8ToWide(*options.folderName, settings.folderName)) {
        err << "quadrel-cli: " << Tr("--folder-name: the template is not valid UTF-8") << '\n';
        return false;
    }
    return true;
}

/// The paths of the arguments and the --files-from list, sorted into files and folders; says on err which are left
/// out. Returns -1 when there is something to work on; otherwise the exit code (see PrepareCommand).
int ReadPaths(const CliEnvironment& environment, const CliOptions& options, PathIntake& intake) {
    std::ostream& err = *environment.err;
    std::vector<std::string> arguments = options.paths;
    if (options.filesFrom && !ReadListedPaths(options, environment.input, arguments, err))
        return kExitUsage;
    intake = SortPaths(arguments);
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
    return -1;
}

} // namespace

int PrepareCommand(const CliEnvironment& environment, CommandInput& input) {
    if (!ReadSettings(environment, input.options, input.settings))
        return kExitUsage;
    input.discovery = DiscoveryFrom(input.settings);
    return ReadPaths(environment, input.options, input.intake);
}

CCommand::CCommand(const CommandInput& input, const CliEnvironment& environment)
    : input_(input), options_(input.options), environment_(environment), out_(*environment.out), err_(*environment.err),
      host_(ListOnInput(input.options) ? nullptr : environment.terminal,
            environment.errIsTerminal && !input.options.json && !input.options.quiet, *environment.err,
            [&environment] { return Columns(environment); }) {}

bool CCommand::FolderNameUsable() const {
    // A template that would put size folders outside the folder is refused before anything moves.
    const char* problem = FolderNameProblemText(CheckFolderName(input_.settings.folderName));
    if (problem == nullptr)
        return true;
    err_ << "quadrel-cli: "
         << Format(Tr("the folder name \"%s\" cannot be used: %s. Nothing was moved."),
                   WideToUtf8(input_.settings.folderName).c_str(), problem)
         << '\n';
    return false;
}

void CCommand::ReportUnmatchedSuffixes() const {
    // The suffixes choose the files of the folders a run sorts; a list that chooses none is most likely mistyped.
    for (const std::wstring& suffix :
         UnmatchedSuffixes(found_, input_.settings.suffixes, options_.suffixes.has_value()))
        err_ << "quadrel-cli: "
             << Format(Tr("no file matched \"%s\"; patterns are separated by \"|\""), WideToUtf8(suffix).c_str())
             << '\n';
}

int CCommand::ReadyToSort() {
    if (!FolderNameUsable())
        return kExitUsage;
    // Each folder is walked once: the check and the question read what was found, and the run sorts it.
    CDiskOperations disk;
    found_ = FindRunFiles(disk, Request());
    ReportUnmatchedSuffixes();
    return Confirm(true);
}

int CCommand::Confirm(bool asks) {
    const auto stopped = [this] { return environment_.stop != nullptr && environment_.stop->load(); };
    // A dry run moves nothing and asks nothing.
    if (asks && !options_.dryRun && !options_.yes) {
        if (ListOnInput(options_) || environment_.terminal == nullptr) {
            err_ << "quadrel-cli: "
                 << (ListOnInput(options_)
                         ? Tr("refusing to sort without confirmation: standard input holds the list of paths, so it "
                              "cannot answer; add --yes to go ahead. Nothing was moved.")
                         : Tr("refusing to sort without confirmation: there is no terminal to ask on; add --yes to go "
                              "ahead. Nothing was moved."))
                 << '\n';
            return ExitCode({}, {.refused = true});
        }
        const Answer answer = host_.Ask(WarningText(input_.intake, found_, options_.restore, options_.watch,
                                                    input_.settings.folderName, Columns(environment_)));
        if (answer != Answer::Yes && !stopped()) {
            err_ << "quadrel-cli: "
                 << (answer == Answer::None ? Tr("no answer: the input ended. Nothing was moved.")
                                            : Tr("not confirmed. Nothing was moved."))
                 << '\n';
            return ExitCode({}, {.refused = true});
        }
    }
    // A signal before the run began (at the question, say) stops it before anything moves.
    if (stopped()) {
        err_ << "quadrel-cli: " << Tr("interrupted. Nothing was moved.") << '\n';
        RunResult nothingMoved;
        nothingMoved.stopped = true;
        return ExitCode(nothingMoved, {.stopSignal = StopSignal()});
    }
    return -1;
}

RunRequest CCommand::Request() const {
    RunRequest request{input_.intake.files, input_.intake.folders, options_.restore, input_.settings.suffixes};
    request.lastRun = options_.last;
    request.discovery = input_.discovery;
    request.sorting = SortingFrom(input_.settings);
    return request;
}

int CCommand::Workers() const {
    return ChosenWorkers(options_.jobs, input_.settings.workers);
}

CMediaInfoLibrary& CCommand::Library() {
    if (environment_.library != nullptr)
        return *environment_.library;
    if (!ownLibrary_)
        ownLibrary_.emplace();
    return *ownLibrary_;
}

int CCommand::StopSignal() const {
    return environment_.stopSignal != nullptr ? environment_.stopSignal->load() : 0;
}
