#pragma once

#include <string>
#include <string_view>

/// The path separator of this platform.
inline constexpr wchar_t kSeparator = L'/';

/// The empty path stays empty; a path ending in the separator is returned unchanged; otherwise one is appended.
std::wstring AppendSeparator(std::wstring_view path, wchar_t separator = kSeparator);

/// The folder part of path after TrimTrailing (with '/', a name of blanks is a name like any other); a path without
/// a separator is its own parent.
std::wstring ParentPath(std::wstring_view path, wchar_t separator = kSeparator);

/// The last component of path, with or without its extension (the part from the last dot of the name).
std::wstring FileNamePart(std::wstring_view path, bool keepExtension, wchar_t separator = kSeparator);

/// The extension of the last component, dot included, or the empty string.
std::wstring ExtensionPart(std::wstring_view path, wchar_t separator = kSeparator);
