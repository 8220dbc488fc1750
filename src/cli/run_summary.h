#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

/// What became of the files handed to the sort worker.
struct SortOutcomes {
    std::uint64_t moved = 0;
    std::uint64_t noVideoSize = 0;
    std::uint64_t unloggableName = 0; ///< no code-page-936 form, or a name the move log cannot hold
    std::uint64_t moveFailed = 0;
    std::uint64_t folderFailed = 0;   ///< the size folder could not be made
    std::uint64_t libraryMissing = 0; ///< MediaInfo could not be loaded
};

/// What became of the files named in the move logs of a restore.
struct RestoreOutcomes {
    std::uint64_t restored = 0;
    std::uint64_t leftInPlace = 0; ///< gone from where the log says, or its old place is taken
};

/// Prints the closing summary; dryRun words it as what the run would do.
void PrintSummary(std::ostream& out, const SortOutcomes& sorting, const RestoreOutcomes* restoring,
                  const std::wstring& timeText, bool dryRun);
