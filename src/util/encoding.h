#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The narrow form of the program's texts (file names in the move log and the history file) is code page 936
// extended by GB18030: a character that code page 936 has keeps exactly its code-page-936 bytes (0x80 is the
// euro sign), any other character takes its GB18030 bytes, which code page 936 never uses (four bytes whose
// second is 0x30-0x39, or one of the two-byte sequences code page 936 leaves unassigned). So every text code
// page 936 can write keeps its bytes, and every character has a narrow form except the few private-use code
// points that the C library's GB18030 table maps no longer (U+E78D-U+E796 and fourteen more, all in
// U+E816-U+E864).

/// Converts wide text (up to its first NUL) to its narrow form. Returns the empty string when a character has
/// none (a lone surrogate, a value above U+10FFFF, one of the private-use points above); never a partial text.
std::string WideToNarrow(std::wstring_view text);

/// Converts narrow bytes (up to the first NUL) to wide text: code page 936, GB18030's four-byte sequences and the
/// two-byte sequences GB18030 added. Returns the empty string when the bytes are invalid or truncated, or are not
/// the form WideToNarrow gives (GB18030's A2 E3 for the euro sign, say); nothing is ever guessed.
std::wstring NarrowToWide(std::string_view bytes);

/// The narrow form of UTF-8 text (every path of a pass is UTF-8): WideToNarrow of its wide text, made without
/// it. Empty when the bytes are not valid UTF-8, hold a NUL, or a character has no narrow form.
std::string Utf8ToNarrow(std::string_view text);

/// The UTF-8 form of narrow bytes: NarrowToWide made without wide text. Empty when NarrowToWide gives nothing, or
/// the bytes hold a NUL.
std::string NarrowToUtf8(std::string_view bytes);

/// The conversions made so far by every thread: each time a converter is handed text (ASCII never is). For the
/// tests and benchmarks that count what a file costs.
std::uint64_t ConversionCount();

/// Wide text to UTF-8 (the form of every Linux file name). Returns false when the text holds a character that
/// has no UTF-8 form (a lone surrogate, a value above U+10FFFF).
bool WideToUtf8(std::wstring_view text, std::string& out);
std::string WideToUtf8(std::wstring_view text);

/// True when bytes are valid UTF-8.
bool IsUtf8(std::string_view bytes);

/// UTF-8 bytes to wide text. Returns false when the bytes are not valid UTF-8.
bool Utf8ToWide(std::string_view bytes, std::wstring& out);
std::wstring Utf8ToWide(std::string_view bytes);

/// UTF-8 bytes to wide text with every byte that starts no valid sequence shown as U+FFFD. Only for matching
/// or showing a name that is not valid UTF-8: the result never names the file.
std::wstring Utf8ToWideReplacing(std::string_view bytes);

/// The bytes of a file name as a person can read them: valid UTF-8 as it is, every other byte as \xNN (so
/// "bad\xff.mp4"). Only for showing: the result never names the file.
std::string EscapeInvalidUtf8(std::string_view bytes);

/// Wide text to UTF-16 (the settings library's characters), character by character: a character above U+FFFF
/// becomes a surrogate pair, one above U+10FFFF becomes U+FFFD, anything else (a lone surrogate too) stays.
std::u16string WideToUtf16(std::wstring_view text);

/// UTF-16 up to its first NUL to wide text: a surrogate pair becomes one character, a lone surrogate stays.
std::wstring Utf16ToWide(const char16_t* text);
