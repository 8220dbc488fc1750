#include "cli/cli_settings.h"

#include "platform/file_system.h"
#include "util/path.h"

#include <cerrno>

std::wstring FindDialogSettings(const std::wstring& executablePath) {
    std::wstring folder = AppendSeparator(ParentPath(executablePath));
    for (const std::wstring& candidate : {folder + L"quadrel.ini", folder + L"../app/quadrel.ini"}) {
        if (FileExists(candidate))
            return candidate;
    }
    return {};
}

ProgramFiles LocateCliFiles(const std::wstring& executablePath) {
    ProgramFiles files = LocateProgramFiles(executablePath);
    // Portable, the settings file belongs to the dialog, which is named differently and may live in a sibling folder.
    if (files.portable)
        files.settingsFile = FindDialogSettings(executablePath);
    return files;
}

SortSettings LoadCliSettings(const std::wstring& path, int* error) {
    SortSettings settings;
    // The command line never writes the settings file: a missing one means the defaults.
    const int read = path.empty() ? ENOENT : ReadSettings(path, settings);
    const int loaded = read == ENOENT ? 0 : read;
    if (error != nullptr)
        *error = loaded;
    return settings;
}
