#pragma once

#include <string_view>

/// Windows file-name matching: case-insensitive, '*' any run (also none), '?' exactly one character,
/// and "*.*" matches every name, also one without a dot.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name);

/// A character as WildcardMatch compares it: two characters match when their folded forms are equal.
wchar_t WildcardFold(wchar_t c);
