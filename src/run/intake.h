#pragma once

#include "platform/file_error.h"

#include <string>

// A path the user gives (typed, dropped, picked, listed) may be relative, hold "." and ".." pieces or doubled
// separators, or lead through links of the user's own. A run resolves it once, here, to the real, clean absolute
// path that its passes work beneath and its move logs record, so that any spelling of a folder restores what
// another spelling sorted.

/// The real path of the folder at given, or the system's error for the path given (ENOENT when nothing is there,
/// ENOTDIR when it is no folder, EILSEQ for a text without a system form, which names no path).
FileError ResolveFolder(const std::wstring& given, std::string& real);

/// What lies at a path given as a file, its name not followed.
enum class GivenKind { Missing, File, Folder, Link, Other };

/// The real path of the folder that given lies in, joined with given's own name, which is not followed: a link
/// named as a file stays that link. kind says what lies there; nothing there is no error. Errors as above.
FileError ResolveFile(const std::wstring& given, std::string& real, GivenKind& kind);
