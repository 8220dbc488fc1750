#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The paths of one intake sorted into the two fields' texts: every accepted path of a kind followed by one '|'.
struct CollectedPaths {
    std::wstring files;
    std::wstring folders;
    int fileCount = 0;
    int folderCount = 0;
};

/// Sorts paths, in order, into files (FileExists) and folders (every other path that exists); paths for which
/// exists is false are left out.
CollectedPaths CollectPaths(const std::vector<std::wstring>& paths, bool (*exists)(std::wstring_view));

/// The text without every '|' at its start and at its end.
std::wstring TrimBars(std::wstring_view text);

/// The two field texts after a drop: existence by the wide path, both trimmed.
CollectedPaths DroppedPaths(const std::vector<std::wstring>& paths);

/// The command-line paths (the program itself left out), existence by the narrow path. After a Yes, the field texts
/// are files and folders as returned: a kind with exactly one path is trimmed, a kind with several keeps its final
/// '|', a kind with none is empty.
CollectedPaths CommandLinePaths(const std::vector<std::wstring>& arguments);

/// The arguments of this process as it was started, the program first; an argument that is not valid UTF-8
/// becomes the empty text (which no file has).
std::vector<std::wstring> ProcessArguments();
