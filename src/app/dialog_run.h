#pragma once

#include "app/dialog_host.h"
#include "run/run_request.h"

#include <atomic>
#include <string>
#include <vector>

class CMediaInfoLibrary;
class CMoveGate;
struct SortSettings;

/// Where a run keeps the files it writes at its end. An empty member means beside the executable.
struct RunFiles {
    std::wstring settingsFile;  ///< the settings file; empty: SettingsFilePath()
    std::wstring historyFolder; ///< the folder of the day's history file; empty: the executable's folder
    /// The settings file could not be read: the run leaves it as it is rather than replace what it holds.
    bool keepSettingsFile = false;
};

/// The request of the dialog's two fields: each text split at '|' (an empty text gives one empty piece, which
/// names no file and no folder but still ends the run's list of folders).
RunRequest RequestFromFields(const std::wstring& fileText, const std::wstring& folderText, bool restore,
                             const std::vector<std::wstring>& suffixes);

/// The run started by the OK button: reads the fields through host, asks (naming the folders with the number of
/// files found in each, and saying so when one is the home folder or the top of a file system), executes the run,
/// then writes the history line, saves settings (unless files keeps the settings file) and reports the time and what
/// the run did: files sorted or put back, folders missing or without a log, a stop, files that could not be moved and
/// why. A stop asked for while the files are counted ends the run before the question. While gate is held, no file
/// starts to move.
void OnOkButton(CDialogHost& host, SortSettings& settings, const RunFiles& files, CMediaInfoLibrary& library,
                const std::atomic<bool>* stop = nullptr, const CMoveGate* gate = nullptr);

/// The reason shown for a move record that could not be opened or written.
std::wstring RecordErrorText(int error);

/// The warning shown before a sorting run, and its caption.
extern const wchar_t* const kWarningText;
extern const wchar_t* const kWarningCaption;
