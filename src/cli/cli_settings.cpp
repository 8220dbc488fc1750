#include "cli/cli_settings.h"

#include "platform/file_system.h"
#include "util/path.h"

std::wstring FindDialogSettings(const std::wstring& executablePath) {
    std::wstring folder = AppendSeparator(ParentPath(executablePath));
    for (const std::wstring& candidate : {folder + L"quadrel.ini", folder + L"../app/quadrel.ini"}) {
        if (FileExists(candidate))
            return candidate;
    }
    return {};
}

SortSettings LoadCliSettings(const std::wstring& executablePath) {
    SortSettings settings;
    std::wstring path = FindDialogSettings(executablePath);
    // Loading writes a missing file, so it is only called for a file that is there.
    if (!path.empty())
        LoadSettings(path, settings);
    return settings;
}
