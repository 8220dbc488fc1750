#pragma once

#include <map>
#include <string>

/// Orders wide strings by their UTF-16 code units (wchar_t holds UTF-32 here, so characters above U+FFFF sort
/// as their surrogates would: after U+D7FF and before U+E000). A prefix sorts first.
struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

/// The moves of one pass: old path -> new path (sorting), present path -> old path (restore). Insert with
/// try_emplace/emplace only: the first entry for a path wins.
using MoveMap = std::map<std::wstring, std::wstring, Utf16Less>;
