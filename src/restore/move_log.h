#pragma once

#include <string>
#include <vector>

/// folder + separator (unless there is one) + "merrowin/log.log".
std::wstring MoveLogPath(const std::wstring& folder);

/// Writes MoveTable as the move log of folder, creating its "merrowin" sub-folder when needed. One line per
/// entry in table order: old + "->" + new + CR LF, code page 936; a line without a code-page-936 form is left out.
/// The new log replaces the old one only once it is complete, so a failed write leaves the earlier log whole.
void WriteMoveLog(const std::wstring& folder);

/// Writes lines (each ending with its LF) as code page 936 with every LF stored as CR LF. Always returns 0.
int WriteLines(const std::wstring& path, const std::vector<std::wstring>& lines);

/// Empties lines and fills it with the lines of the file (CR LF or LF ends, no line end at the last line
/// allowed; invalid code-page-936 lines come back empty). Returns the number of lines; 0 when it cannot open.
std::size_t ReadLines(const std::wstring& path, std::vector<std::wstring>& lines);
