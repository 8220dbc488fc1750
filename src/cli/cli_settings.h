#pragma once

#include "settings/sort_settings.h"

#include <string>

/// The dialog's settings file as the command line finds it: "quadrel.ini" beside the executable, else beside the
/// dialog in a build tree ("../app/quadrel.ini"). Empty when neither exists.
std::wstring FindDialogSettings(const std::wstring& executablePath);

/// The settings for a command-line run: read from the dialog's settings file when there is one, else the
/// defaults. Never writes any file.
SortSettings LoadCliSettings(const std::wstring& executablePath);
