#pragma once

#include <cstdint>
#include <string>

class CProgressInterface;
class CRunHost;

/// Restores folder from its move log: fills MoveTable (present path -> old path), moves every file back on
/// four threads, flashes the window and deletes the log. A file whose old place is the present place of another
/// logged file goes back after that file, so chains of renames unwind in order. progress may be null.
void RestoreFolder(const std::wstring& folder, CProgressInterface* progress, CRunHost& host);

/// Moves one file back to the old path that MoveTable records for it, never overwriting anything.
/// Returns -1 when the old folder was missing and could not be created, or when MoveTable does not know path.
int RestoreOneFile(const std::wstring& path, const std::wstring& second, const std::uint64_t& number);
