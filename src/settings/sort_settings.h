#pragma once

#include <string>
#include <vector>

/// What the program remembers between starts.
struct SortSettings {
    bool rememberPaths = true;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> files;
    std::vector<std::wstring> suffixes{L"*"};
    bool hiddenFolders = false;          ///< walk folders whose names start with "." too
    std::vector<std::wstring> exclude{}; ///< names (wildcard patterns) of folders and files never walked or sorted
    int maxDepth = -1;                   ///< folder levels walked below a folder; -1: all
    bool displayedSize = false;          ///< measure the size as shown (rotation, pixel aspect ratio)
    bool mainStream = false;             ///< measure the main picture instead of the first video stream
    std::wstring folderName = L"{width}_{height}"; ///< how size folders are named: {width}, {height}, {class}, '/'
    int workers = 0; ///< threads that measure files, 1 to kMostWorkers; 0: the program's own choice
};

/// The most threads a run measures files on.
inline constexpr int kMostWorkers = 64;

/// The executable's path with the extension of its file name replaced by ".ini" (appended when it has none).
std::wstring SettingsFilePath();

/// The settings path that belongs to the executable at executable: the extension of its file name (not of a
/// folder) replaced by ".ini", or ".ini" appended when the name has none. Empty for an empty path.
std::wstring SettingsPathFor(const std::wstring& executable);

/// The largest settings file read: a few lines of choices and remembered paths take far less.
inline constexpr long long kMostSettingsBytes = 1LL << 20;

/// Fills settings from the INI file at path (writes the file from settings when nothing is at path). Returns 0, or
/// the error of ReadSettings: settings stay as they were.
int LoadSettings(const std::wstring& path, SortSettings& settings);
/// The same without ever writing: ENOENT when nothing is at path, EFBIG for a file larger than kMostSettingsBytes,
/// or the system's error for one that cannot be read (a file that may not be read, a folder in its place, EINVAL for
/// no regular file); settings stay as they were then.
int ReadSettings(const std::wstring& path, SortSettings& settings);

/// Writes settings to path (UTF-8 with signature, five CR LF lines, then one line for each choice that differs from
/// its default), replacing the file only once the new one is complete. Returns 0.
int SaveSettings(const std::wstring& path, const SortSettings& settings);

/// The entries joined by '|'; an empty list gives the empty string.
std::wstring JoinList(const std::vector<std::wstring>& list);
