#pragma once

#include "settings/program_files.h"
#include "settings/sort_settings.h"

#include <string>

/// The dialog's settings file as a portable command line finds it: "quadrel.ini" beside the executable, else beside
/// the dialog in a build tree ("../app/quadrel.ini"). Empty when neither exists.
std::wstring FindDialogSettings(const std::wstring& executablePath);

/// Where quadrel-cli at executablePath reads settings and writes history: the places LocateProgramFiles gives,
/// except that a portable command line reads the settings file FindDialogSettings finds (empty when none).
ProgramFiles LocateCliFiles(const std::wstring& executablePath);

/// The settings for a command-line run: read from the settings file at path when it exists, else the defaults.
/// Never writes any file. error is set to what LoadSettings returned (EFBIG for a file too large to be one: the
/// defaults are used).
SortSettings LoadCliSettings(const std::wstring& path, int* error = nullptr);
