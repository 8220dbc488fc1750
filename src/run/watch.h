#pragma once

#include "pass/pass_result.h"
#include "pass/sorting_pass.h"
#include "run/file_discovery.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CFileOperations;
class CMediaInfoLibrary;

/// What a watch is given.
struct WatchRequest {
    std::vector<std::string> roots;         ///< real, clean paths of the folders to watch
    std::vector<std::wstring> suffixes;     ///< which files are sorted
    DiscoveryOptions discovery;             ///< which folders and files are passed by
    SortingChoices sorting;                 ///< how size folders are named and pictures measured
    std::chrono::milliseconds settle{5000}; ///< how long a file must stay unchanged before it is sorted
    int threads = 4;
};

/// How a watch talks to its front end.
struct WatchContext {
    CFileOperations& files;
    CMediaInfoLibrary& library;
    const std::atomic<bool>* stop = nullptr;               ///< once set, the watch ends after the batch in flight
    std::function<void(const PassResult&)> batchDone;      ///< after every pass: the first sort and each batch
    std::function<void(const std::string& folder)> rescan; ///< before a whole folder is looked at again
    /// A folder could not be watched: error is ENOSPC for the limit of watches, else what the system said.
    std::function<void(const std::string& folder, int error)> unwatched;
    std::function<void()> watching; ///< once the first sort is over and the watch is on
};

/// The name of a file that is still arriving: a browser's or a download program's partial file ("*.part",
/// "*.crdownload", "*.!qB", ...) or a hidden temporary file (".name.XXXXXX", as rsync writes). Such a file is
/// sorted, if at all, under the name it finally gets.
bool IsPartialName(std::string_view name);

/// Sorts each root once, as a run does, then keeps watching it and sorts every file that arrives or changes once
/// it is complete: closed after writing (or moved in), no longer open for writing, and unchanged for the settle
/// time. Each batch is a pass of its own, journalled and logged like any other, holding the folder's lock only
/// while it moves. A file this watch has sorted is not sorted again until it changes: a file a restore puts back
/// stays where it went. When the kernel drops events, or a folder cannot be watched, the folder is looked at
/// whole again, so no file is missed. Returns 0 once stop is set, or the error that keeps it from watching.
int WatchFolders(const WatchRequest& request, const WatchContext& context);
