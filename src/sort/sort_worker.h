#pragma once

#include <cstdint>
#include <string>

/// Measures the file with MediaInfo and moves it into currentRoot/WIDTH_HEIGHT under a free name, recording the
/// move in MoveTable under moveLock. Returns 0 when the move step ran, -1 when the file was left alone.
int SortOneFile(const std::wstring& path, const std::wstring& second, const std::uint64_t& number);
