#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CRunHost;
struct SortSettings;

/// Where a run keeps the files it writes at its end. An empty member means beside the executable.
struct RunFiles {
    std::wstring settingsFile;  ///< the settings file; empty: SettingsFilePath()
    std::wstring historyFolder; ///< the folder of the day's history file; empty: the executable's folder
};

/// The run started by the OK button: reads the fields through host, asks, runs the single-file pass and one
/// sorting or restore pass per folder, then writes the history line, saves settings and reports the time.
void OnOkButton(CRunHost& host, SortSettings& settings);

/// The same run, writing its settings and history where files says.
void OnOkButton(CRunHost& host, SortSettings& settings, const RunFiles& files);

/// "%d分%d秒" for a duration in milliseconds.
std::wstring TimeTakenText(std::int32_t milliseconds);
