#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The folder name a sorting pass gives a picture size when no other is chosen: "1920_1080".
inline constexpr const wchar_t* kDefaultFolderName = L"{width}_{height}";

/// Why a folder-name template cannot be used.
enum class FolderNameProblem {
    None,
    Empty,        ///< the template, or a piece of it between two '/', is empty
    Absolute,     ///< it starts with '/': the size folders would lie outside the folder
    DotPiece,     ///< a piece is "." or "..": the size folders would not lie below the folder
    UnknownField, ///< a '{' starts no {width}, {height} or {class}, or a '}' closes none
    RecordFolder, ///< its first piece is the record folder "merrowin", in a spelling a file system may take for it
    NotLoggable,  ///< it holds "->", a line break or another control character, or text the move log cannot hold
    TooLong,      ///< a piece can give a name longer than a file name may be
};

/// Checks a folder-name template: pieces joined by '/', each holding text and the fields {width}, {height} and
/// {class}, none of them empty, "." or "..", the first not the record folder, every one short enough for a file
/// name whatever the fields give, and nothing the move log could not hold.
FolderNameProblem CheckFolderName(std::wstring_view folderName);

/// The common name of a picture's size class, such as "1080p": with L the longer and S the shorter side and
/// v = max(S, L*9/16), the largest of 240, 360, 480, 576, 720, 1080, 1440, 2160 and 4320 that is at most 1.05 v;
/// below 240, v rounded down, then "p".
std::wstring SizeClass(std::uint64_t width, std::uint64_t height);

/// The folder (one or more pieces joined by '/') a checked template gives the picture size width x height, the
/// two texts as measured. Empty when the template holds {class} and a text is no number.
std::wstring FolderNameFor(std::wstring_view folderName, const std::wstring& width, const std::wstring& height);
