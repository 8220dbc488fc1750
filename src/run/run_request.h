#pragma once

#include "pass/sorting_pass.h"
#include "run/file_discovery.h"
#include "settings/sort_settings.h"

#include <string>
#include <vector>

/// What a front end asks a run to do.
struct RunRequest {
    std::vector<std::wstring> files;    ///< single files, as given; those that are no readable files are dropped
    std::vector<std::wstring> folders;  ///< folders, as given, each one pass; missing ones are skipped
    bool restore = false;               ///< restore the folders from their move logs instead of sorting them
    std::vector<std::wstring> suffixes; ///< which files of a folder are sorted
    DiscoveryOptions discovery{};       ///< which folders and files of a folder are walked at all
    SortingChoices sorting{};           ///< how the size folders are named
    bool lastRun = false;               ///< with restore: put back only what the last run of each record moved
};

/// The walk the settings choose.
inline DiscoveryOptions DiscoveryFrom(const SortSettings& settings) {
    return DiscoveryOptions{settings.hiddenFolders, settings.exclude, settings.maxDepth};
}

/// How the settings have the size folders named.
inline SortingChoices SortingFrom(const SortSettings& settings) {
    return SortingChoices{settings.folderName, MeasureChoice{settings.displayedSize, settings.mainStream}};
}
