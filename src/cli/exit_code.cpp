/*
 * Reduces a run's result and the way it ended to one exit code; the causes are tested in order of
 * precedence and the first match decides.
 */
#include "cli/exit_code.h"

#include "run/run_result.h"

namespace {

/// True when a file or folder of a pass could not be handled; files left alone on purpose are no failure.
bool PassFailed(const PassResult& pass) {
    if (pass.recordError || pass.noRuns || !pass.unlistedFolders.empty())
        return true;
    for (const FileOutcome& file : pass.files) {
        // In a restore, any outcome LeftAlone accepts is a failure; other passes fail only on
        // these four, so a file skipped for another reason still allows 0.
        if (pass.kind == PassKind::Restore
                ? LeftAlone(file.outcome)
                : file.outcome == Outcome::MoveFailed || file.outcome == Outcome::FolderFailed ||
                      file.outcome == Outcome::LibraryMissing || file.outcome == Outcome::NoCommonFolder)
            return true;
    }
    return false;
}

} // namespace

int ExitCode(const RunResult& result, const RunEnding& ending) {
    // Comes before the failure checks, so SIGINT (2) gives 130 even if a pass failed too.
    if (result.stopped)
        return ending.stopSignal != 0 ? 128 + ending.stopSignal : kExitEndedEarly;
    if (ending.refused)
        return kExitUsage;
    if (ending.pathsSkipped || !ending.historyWritten || !result.missingFolders.empty() ||
        !result.foldersWithoutLog.empty())
        return kExitEndedEarly;
    for (const PassResult& pass : result.passes) {
        if (PassFailed(pass))
            return kExitEndedEarly;
    }
    return kExitCompleted;
}
