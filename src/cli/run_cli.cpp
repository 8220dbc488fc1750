#include "cli/run_cli.h"

#include "cli/cli_options.h"
#include "cli/cli_settings.h"
#include "cli/path_intake.h"
#include "cli/run_plan.h"
#include "cli/run_summary.h"
#include "cli/terminal_host.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "sort/sort_worker.h"
#include "sort/sorting_run.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <optional>
#include <ostream>
#include <set>

namespace {

RestoreOutcomes CheckRestores(const std::vector<PlannedMove>& restores) {
    RestoreOutcomes outcomes;
    std::set<std::wstring> targets;
    for (const PlannedMove& move : restores)
        targets.insert(move.to);
    for (const PlannedMove& move : restores) {
        // Along a chain, the place a file left may hold the next file by now. Existence tests are enough: a file that
        // could not go back still lies at its present place.
        if (PathFileExistsW(move.to) && (!PathFileExistsW(move.from) || targets.contains(move.from)))
            ++outcomes.restored;
        else
            ++outcomes.leftInPlace;
    }
    return outcomes;
}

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

    PathIntake intake = SortIntoFields(options.paths);
    for (const auto& [path, reason] : intake.skipped)
        err << "quadrel-cli: skipped " << path << ": " << reason << '\n';
    if (intake.fileCount == 0 && intake.folderCount == 0) {
        err << "quadrel-cli: nothing to do: none of the paths can be used\n";
        return kExitUsage;
    }

    std::int64_t start = MillisecondClock();
    if (options.dryRun) {
        RunPlan plan = PlanRun(intake.fileText, intake.folderText, options.restore, settings.suffixes,
                               [](const std::wstring& path, std::wstring& width, std::wstring& height) {
                                   std::optional<VideoSize> size = MeasureVideo(path);
                                   if (!size)
                                       return false;
                                   width = size->width;
                                   height = size->height;
                                   return true;
                               });
        for (const PlannedMove& move : plan.moves)
            out << WideToUtf8(move.from) << " -> " << WideToUtf8(move.to) << '\n';
        PrintSummary(out, plan.sorting, options.restore ? &plan.restoring : nullptr, TimeSince(start), true);
        return kExitCompleted;
    }

    // The logs are gone after the restore passes, so what they promise is read beforehand.
    std::vector<PlannedMove> restores;
    if (options.restore)
        restores = PlanRestores(intake.folderText);

    CTerminalHost::Options hostOptions;
    hostOptions.restore = options.restore;
    hostOptions.yes = options.yes;
    hostOptions.answers = environment.terminal;
    hostOptions.progressBar = environment.errIsTerminal;
    CTerminalHost host(intake.fileText, intake.folderText, hostOptions, err);

    ResetSortTally();
    RunFiles files;
    files.historyFolder = environment.historyFolder;
    OnOkButton(host, settings, files);

    if (host.refused()) {
        err << "quadrel-cli: refusing to sort without confirmation: there is no terminal to ask on; add --yes to "
               "go ahead. Nothing was moved.\n";
        return kExitUsage;
    }
    if (host.declined()) {
        err << "quadrel-cli: not confirmed. Nothing was moved.\n";
        return kExitUsage;
    }

    SortOutcomes sorting;
    sorting.moved = SortTallyCount(SortOutcome::Moved);
    sorting.noVideoSize = SortTallyCount(SortOutcome::NoVideoSize);
    sorting.unloggableName = SortTallyCount(SortOutcome::UnloggableName);
    sorting.moveFailed = SortTallyCount(SortOutcome::MoveFailed);
    sorting.folderFailed = SortTallyCount(SortOutcome::FolderFailed);
    sorting.libraryMissing = SortTallyCount(SortOutcome::LibraryMissing);
    RestoreOutcomes restoring = CheckRestores(restores);
    PrintSummary(out, sorting, options.restore ? &restoring : nullptr, TimeSince(start), false);
    if (host.failed()) {
        err << "quadrel-cli: the run ended early; the moves made so far stay, recorded in their move logs.\n";
        return kExitEndedEarly;
    }
    return kExitCompleted;
}
