#pragma once

#include <string>

class CRunHost;

/// Appends "time\t\tdate time\t\tfolder" + CR LF (code page 936) to the day's history file beside the
/// executable. On failure reports the reason and the file's name through host and returns false.
bool AppendRunHistory(const std::wstring& timeText, const std::wstring& folder, CRunHost& host);
