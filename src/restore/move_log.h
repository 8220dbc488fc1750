#pragma once

#include "restore/move_table.h"

#include <string>
#include <string_view>
#include <vector>

class CFileOperations;

/// folder + separator (unless there is one) + "merrowin/log.log".
std::wstring MoveLogPath(const std::wstring& folder);

/// Writes table as the move log of folder, creating its "merrowin" sub-folder when needed. One line per entry in
/// table order: old + "->" + new + CR LF, narrow; a line without a narrow form is left out. The new log replaces
/// the old one only once it is complete, so a failed write leaves the earlier log whole. Returns 0 or the
/// system's error number.
int WriteMoveLog(const std::wstring& folder, const MoveMap& table, CFileOperations& files);

/// Writes lines (each ending with its LF) in their narrow form with every LF stored as CR LF, replacing the file
/// at path whole. Returns 0 or the system's error number.
int WriteLines(CFileOperations& files, const std::wstring& path, const std::vector<std::wstring>& lines);

/// Empties lines and fills it with the lines of the file (CR LF or LF ends, no line end at the last line
/// allowed; lines that are not valid narrow text come back empty). Returns the number of lines; 0 when the file
/// cannot be read.
std::size_t ReadLines(CFileOperations& files, const std::wstring& path, std::vector<std::wstring>& lines);

/// The lines of content as ReadLines gives them.
std::vector<std::wstring> SplitLines(std::string_view content);
