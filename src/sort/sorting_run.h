#pragma once

#include "sort/run_request.h"
#include "sort/run_result.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CDialogHost;
class CFileOperations;
class CMediaInfoLibrary;
class CProgressInterface;
class CRunHost;
struct SortSettings;

/// Where a run keeps the files it writes at its end. An empty member means beside the executable.
struct RunFiles {
    std::wstring settingsFile;  ///< the settings file; empty: SettingsFilePath()
    std::wstring historyFolder; ///< the folder of the day's history file; empty: the executable's folder
};

/// What the passes of a run work with.
struct RunContext {
    CRunHost& host;                          ///< flashed after each pass; told when a move log cannot be written
    CFileOperations& files;                  ///< the disk, or a dry overlay of it
    CMediaInfoLibrary& library;              ///< measures the files
    CProgressInterface* progress = nullptr;  ///< the run's progress object; may be null
    int threads = 4;                         ///< the runner's thread count
    const std::atomic<bool>* stop = nullptr; ///< once set, the run hands out no further file and starts no pass
    bool waitForLock = false;                ///< wait while another run works on a folder, instead of passing it by
};

/// The passes of a confirmed run: the single-file pass under the files' common parent, then one sorting or
/// restore pass per folder. A record that cannot be written (or that another run holds) is reported through the
/// host as a file error and the run goes on with the next folder. Asks nothing.
RunResult ExecuteRun(const RunRequest& request, const RunContext& context);

/// The run started by the OK button: reads the fields through host, asks, executes the run, then writes the
/// history line, saves settings and reports the time and what was left alone.
void OnOkButton(CDialogHost& host, SortSettings& settings, const RunFiles& files, CMediaInfoLibrary& library,
                const std::atomic<bool>* stop = nullptr);

/// The reason shown for a record that could not be opened or written.
std::wstring RecordErrorText(int error);

/// "%d分%d秒" for a duration in milliseconds.
std::wstring TimeTakenText(std::int32_t milliseconds);

/// The warning shown before a sorting run, and its caption.
extern const wchar_t* const kWarningText;
extern const wchar_t* const kWarningCaption;
