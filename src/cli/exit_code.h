#pragma once

struct RunResult;

/// Exit codes of quadrel-cli.
inline constexpr int kExitCompleted = 0;
inline constexpr int kExitEndedEarly = 1; ///< some file could not be handled; the rest was done
inline constexpr int kExitUsage = 2;      ///< usage error, refused or not confirmed: nothing was moved

/// What decides a run's exit code besides what its passes did.
struct RunEnding {
    bool refused = false;       ///< the run never began: it was refused or not confirmed
    bool pathsSkipped = false;  ///< a path given was left out (missing, say)
    bool historyWritten = true; ///< the day's history line was written, or none was due (a dry run)
    int stopSignal = 0;         ///< the signal that asked the run to stop; 0: none came
};

/// The exit code of a run from its result: when it was stopped, 128 + the signal (as a shell reports a process the
/// signal ended), or 1 without one; else 2 when it was refused; else 1 when a path was skipped or something could
/// not be handled (a move, a size folder or a folder's listing failed, the library is missing, the files share no
/// folder, a file was not restored, a move log or the history line was not written, a folder is missing, holds no
/// move log or keeps no runs to tell the last one by); else 0.
int ExitCode(const RunResult& result, const RunEnding& ending);
