#pragma once

#include <string>
#include <string_view>

/// Orders wide strings by their UTF-16 code units (wchar_t holds UTF-32 here, so characters above U+FFFF sort
/// as their surrogates would: after U+D7FF and before U+E000). A prefix sorts first.
struct Utf16Less {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
    /// The same order for valid UTF-8 text, without converting it.
    bool operator()(std::string_view a, std::string_view b) const;
};
