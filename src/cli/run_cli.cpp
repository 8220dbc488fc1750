#include "cli/run_cli.h"

#include "cli/cli_options.h"
#include "cli/cli_settings.h"
#include "cli/path_intake.h"
#include "cli/run_summary.h"
#include "cli/terminal_host.h"
#include "platform/clock.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "progress/progress_interface.h"
#include "sort/media_info.h"
#include "sort/run_history.h"
#include "sort/sorting_run.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <memory>
#include <optional>
#include <ostream>

namespace {

std::wstring TimeSince(std::int64_t start) {
    return TimeTakenText(static_cast<std::int32_t>(MillisecondClock() - start));
}

} // namespace

int RunCli(int argc, const char* const* argv, const CliEnvironment& environment) {
    std::ostream& out = *environment.out;
    std::ostream& err = *environment.err;

    CliOptions options;
    if (int code = ParseCommandLine(argc, argv, options, out, err); code >= 0)
        return code;

    SortSettings settings = LoadCliSettings(environment.settingsFile);
    if (options.suffixes) {
        std::wstring list;
        if (!Utf8ToWide(*options.suffixes, list)) {
            err << "quadrel-cli: --suffixes: the list is not valid UTF-8\n";
            return kExitUsage;
        }
        settings.suffixes = SplitString(list, L"|");
    }

    PathIntake intake = SortPaths(options.paths);
    for (const auto& [path, reason] : intake.skipped)
        err << "quadrel-cli: skipped " << path << ": " << reason << '\n';
    if (intake.files.empty() && intake.folders.empty()) {
        err << "quadrel-cli: nothing to do: none of the paths can be used\n";
        return kExitUsage;
    }

    CTerminalHost host(environment.terminal, environment.errIsTerminal && !options.json, err);
    // A restore of folders alone asks nothing, as in the dialog; a dry run moves nothing and asks nothing either.
    const bool sorts = !options.restore || !intake.files.empty();
    if (sorts && !options.dryRun && !options.yes) {
        if (environment.terminal == nullptr) {
            err << "quadrel-cli: refusing to sort without confirmation: there is no terminal to ask on; add --yes "
                   "to go ahead. Nothing was moved.\n";
            return kExitUsage;
        }
        if (!host.AskYesNo(kWarningText, kWarningCaption)) {
            err << "quadrel-cli: not confirmed. Nothing was moved.\n";
            return kExitUsage;
        }
    }

    std::optional<CMediaInfoLibrary> ownLibrary;
    CMediaInfoLibrary* library = environment.library;
    if (library == nullptr)
        library = &ownLibrary.emplace();
    CDiskOperations disk;
    CDryOperations dry;
    CFileOperations& files = options.dryRun ? static_cast<CFileOperations&>(dry) : disk;

    const std::int64_t start = MillisecondClock();
    std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
    RunRequest request{intake.files, intake.folders, options.restore, settings.suffixes};
    const RunResult result = ExecuteRun(request, RunContext{host, files, *library, progress.get()});
    progress.reset();
    const std::wstring timeText = TimeSince(start);

    bool historyWritten = true;
    if (!options.dryRun)
        historyWritten =
            AppendRunHistory(timeText, result.lastRoot, host,
                             environment.historyFolder.empty() ? ExecutableFolder() : environment.historyFolder);
    if (options.json) {
        PrintJson(out, result, options.dryRun, timeText);
    } else {
        if (options.verbose || options.dryRun)
            PrintMoves(out, result);
        PrintSummary(out, result, options.restore, timeText, options.dryRun);
    }
    if (!historyWritten) {
        err << "quadrel-cli: the run ended early; the moves made stay, recorded in their move logs.\n";
        return kExitEndedEarly;
    }
    if (result.RecordFailed()) {
        err << "quadrel-cli: a move log could not be written; the moves it was to record stay.\n";
        return kExitEndedEarly;
    }
    return kExitCompleted;
}
