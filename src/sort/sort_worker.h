#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sort/media_info.h"

/// Measures the file with MediaInfo and moves it into currentRoot/WIDTH_HEIGHT under a free name, recording the
/// move in MoveTable under moveLock. Returns 0 when the move step ran, -1 when the file was left alone.
int SortOneFile(const std::wstring& path, const std::wstring& second, const std::uint64_t& number);

/// Measures a file without touching it. Nothing when the library is missing, the file cannot be opened or
/// either text is empty.
std::optional<VideoSize> MeasureVideo(const std::wstring& path);

/// The library the sort worker measures with.
CMediaInfoLibrary& SharedLibrary();

/// What became of a file handed to SortOneFile.
enum class SortOutcome {
    Moved,          ///< moved into its size folder (0)
    MoveFailed,     ///< the move step ran but the file stayed (0)
    UnloggableName, ///< old or new path holds "->", CR or LF, or has no code-page-936 form; the file stayed
    NoVideoSize,    ///< the library could not open the file or found no width/height (-1)
    FolderFailed,   ///< the root or the size folder could not be created (-1)
    LibraryMissing, ///< MediaInfo could not be loaded (-1)
};
inline constexpr int kSortOutcomeCount = 6;

/// Process-wide count of outcomes since the last ResetSortTally; safe to read while workers run.
std::uint64_t SortTallyCount(SortOutcome outcome);
/// Sets every outcome count to 0. Call between runs.
void ResetSortTally();
