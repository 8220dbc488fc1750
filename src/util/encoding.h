#pragma once

#include <string>
#include <string_view>

/// Converts wide text (up to its first NUL) to code page 936 (GBK, 0x80 = euro sign).
/// Returns the empty string when any character has no code-page-936 form; never a partial text.
std::string WideToNarrow(std::wstring_view text);

/// Converts code-page-936 bytes (up to the first NUL) to wide text.
/// Returns the empty string when the bytes are not valid code page 936.
std::wstring NarrowToWide(std::string_view bytes);

/// The characters of a toolkit string up to its first NUL. The dialog adds an overload for its own string type.
std::wstring CStringToWString(std::wstring_view text);

/// Wide text to UTF-8 (the form of every Linux file name). Returns false when the text holds a character that
/// has no UTF-8 form (a lone surrogate, a value above U+10FFFF).
bool WideToUtf8(std::wstring_view text, std::string& out);
std::string WideToUtf8(std::wstring_view text);

/// UTF-8 bytes to wide text. Returns false when the bytes are not valid UTF-8.
bool Utf8ToWide(std::string_view bytes, std::wstring& out);
std::wstring Utf8ToWide(std::string_view bytes);
