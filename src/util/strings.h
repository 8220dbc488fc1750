#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Splits text at every occurrence of separator, left to right. Empty pieces are kept; an empty text gives one
/// empty piece, so the result always has one piece more than the text has separators. An empty separator gives
/// the text as its only piece.
std::vector<std::wstring> SplitString(std::wstring_view text, std::wstring_view separator);

/// Drops trailing separators; the first character is never removed. With a separator other than '/' (a Windows
/// path) trailing blanks, tabs, CR and LF go too; on a POSIX path they are characters of the last name.
std::wstring TrimTrailing(std::wstring_view text, wchar_t separator);
