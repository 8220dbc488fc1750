#pragma once

#include <functional>
#include <string>

/// Where a program keeps the files it writes between runs: its settings file and the folder of its history files.
struct ProgramFiles {
    bool portable = false;      ///< a ".portable" file lies beside the executable
    std::wstring settingsFile;  ///< the dialog's settings file; empty when no place could be found
    std::wstring historyFolder; ///< the folder of the day's history files; empty when no place could be found
};

/// Looks up one environment variable; null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

/// The places for the program at executablePath. Portable (a file named ".portable" beside the executable):
/// both beside the executable, the settings file named after it as SettingsPathFor does. Installed:
/// "$XDG_CONFIG_HOME/quadrel/quadrel.ini" and "$XDG_STATE_HOME/quadrel", each variable taken only when it holds an
/// absolute path, else "$HOME/.config" and "$HOME/.local/state" (the home folder from the user database when HOME
/// is unset). Writes nothing; members are empty when no home folder can be found.
ProgramFiles LocateProgramFiles(const std::wstring& executablePath, const EnvironmentLookup& lookup);

/// The same, reading the process's environment.
ProgramFiles LocateProgramFiles(const std::wstring& executablePath);

/// Creates the folder of the settings file and the history folder when they are missing. False when either is
/// not in place afterwards.
bool CreateProgramFolders(const ProgramFiles& files);
