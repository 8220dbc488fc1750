#pragma once

#include "pass/pass_result.h"

#include <cstdint>
#include <string>
#include <vector>

/// What a run did: every pass with every file's outcome.
struct RunResult {
    std::vector<PassResult> passes;
    /// The folder of the run's last pass (possibly an empty piece), which the history line names.
    std::wstring lastRoot;
    /// The run was stopped before it handled every file.
    bool stopped = false;
    /// Folders of the request that do not exist (empty pieces are not listed): nothing was done there.
    std::vector<std::wstring> missingFolders;
    /// Folders a restore was asked for that hold no move log: nothing was restored there.
    std::vector<std::wstring> foldersWithoutLog;
    /// Folders of the request that a stopped run never came to (empty pieces are not listed).
    std::vector<std::wstring> foldersNotReached;

    /// How many files of the run had this outcome.
    std::uint64_t Count(Outcome outcome) const;
    /// How many files were left where they were although a move was asked for .
    std::uint64_t LeftAloneCount() const;
    /// True when a move log could not be written: the moves it was to record are then recorded nowhere.
    bool RecordFailed() const;
};
