#pragma once

#include <string>

class CRunHost;

/// Appends "time\t\tdate time\t\tfolder" + CR LF in the narrow form (code page 936 extended by GB18030) to the
/// day's history file beside the executable. On failure reports the reason and the file's name through host and
/// returns false.
bool AppendRunHistory(const std::wstring& timeText, const std::wstring& folder, CRunHost& host);

/// The same with the day's file in historyFolder instead of beside the executable. A line without a narrow form
/// (text holding a lone surrogate, say: see util/encoding.h) is not written at all and is reported like a file that
/// cannot be opened.
bool AppendRunHistory(const std::wstring& timeText, const std::wstring& folder, CRunHost& host,
                      const std::wstring& historyFolder);

/// The folder of the running executable, where the history files and the settings file live; empty when unknown.
std::wstring ExecutableFolder();
