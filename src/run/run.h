#pragma once

#include "run/run_request.h"
#include "run/run_result.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CFileOperations;
struct RecordRun;
class CMediaInfoLibrary;
class CMoveGate;
class CProgressInterface;
class CRunHost;

/// What the passes of a run work with.
struct RunContext {
    CRunHost& host;                         ///< flashed after each pass; told when a move record fails
    CFileOperations& files;                 ///< the disk, or a dry overlay of it
    CMediaInfoLibrary& library;             ///< measures the files
    CProgressInterface* progress = nullptr; ///< the run's progress object; may be null
    int threads = 0; ///< files measured at a time, as the user chose; 0: each pass chooses (CPassWorkers)
    const std::atomic<bool>* stop = nullptr; ///< once set, the run hands out no further file and starts no pass
    bool waitForLock = false;                ///< wait while another run works on a folder, instead of passing it by
    const CMoveGate* gate = nullptr;         ///< while held, no file starts to move; with it, a stop starts no new move
};

/// The passes of a confirmed run: the single-file pass under the files' common parent, then one sorting or
/// restore pass per folder. A record that cannot be written (or that another run holds) is reported through the
/// host as a file error and the run goes on with the next folder. Asks nothing.
RunResult ExecuteRun(const RunRequest& request, const RunContext& context);

/// The runs recorded for folder (its real, clean path), oldest first, read beneath it without following any link:
/// ENOENT (for folder) when it holds no record of runs, or the system's error.
FileError RecordedRuns(CFileOperations& files, const std::string& folder, std::vector<RecordRun>& runs);

/// "%d分%d秒" for a duration in milliseconds: the time taken as the history file records it.
std::wstring TimeTakenText(std::int32_t milliseconds);
