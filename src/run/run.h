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

/// What the walk of one folder of a sorting run found. A run walks each folder once, before its question: the
/// question counts these files, the check for suffix patterns that choose nothing reads them, and the folder's pass
/// is handed them, so that the run sorts the files the question counted.
struct FolderFiles {
    std::string root;                ///< the folder's real path; empty when it is no folder
    std::vector<std::string> files;  ///< the files its pass is handed, in the pass's order
    std::uint64_t others = 0;        ///< the files the walk saw that the suffix list does not choose
    std::vector<FileError> unlisted; ///< the folders below it that could not be listed
};

/// The walk of each folder a sorting request gives, one entry per request.folders in order; none for a restore.
/// A folder given twice, in any spelling, is walked once: its second entry has no files. A file given by name, or one
/// that the walk of an earlier folder takes (one folder lies in the other), is left to the pass that takes it
/// first, and not found again.
std::vector<FolderFiles> FindRunFiles(CFileOperations& files, const RunRequest& request);

/// The passes of a confirmed run: the single-file pass under the files' common parent, then one sorting or
/// restore pass per folder. A record that cannot be written (or that another run holds) is reported through the
/// host as a file error and the run goes on with the next folder. Asks nothing.
/// The folders' passes sort the files of found (FindRunFiles for the same request, moved in), or without it, of a
/// walk made at the start of the run. A folder that another run held until this one could have it is walked
/// again once it is free, for that run may have moved the files found before.
RunResult ExecuteRun(const RunRequest& request, const RunContext& context, std::vector<FolderFiles> found = {});

/// The runs recorded for folder (its real, clean path), oldest first, read beneath it without following any link:
/// ENOENT (for folder) when it holds no record of runs, or the system's error.
FileError RecordedRuns(CFileOperations& files, const std::string& folder, std::vector<RecordRun>& runs);

/// "%d分%d秒" for a duration in milliseconds: the time taken as the history file records it.
std::wstring TimeTakenText(std::int32_t milliseconds);
