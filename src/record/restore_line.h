#pragma once

#include <string>
#include <string_view>

/// Whether a line of a move log may be acted on by a restore, or why not. Paths are UTF-8, as the record holds them:
/// the separators and "->" they are judged by are never part of a longer sequence.
enum class RestoreLineVerdict {
    Accepted,
    Malformed,         ///< the line is not two paths joined by exactly one "->"
    FolderUnusable,    ///< the folder being restored is not an absolute, normalised path
    UnusableCharacter, ///< a path holds a NUL, CR or LF
    NotAbsolute,       ///< a path does not begin at the root
    NotNormalised,     ///< a path has an empty, "." or ".." piece
    OutsideFolder,     ///< a path is not strictly inside the folder being restored
    InMoveLogFolder,   ///< a path is the folder's "merrowin" folder or lies in it
};

/// True when path is made of pieces that are neither empty, "." nor "..": no doubled or trailing separator. "/" is
/// normalised; the empty path is not. Only the text is examined.
bool IsNormalisedPath(std::string_view path);

/// The plain spelling of an absolute path, from its text alone: doubled separators are one, "." pieces go, and a
/// ".." piece takes away the piece before it (at the root it stays at the root); no trailing separator but for
/// "/". Any other path is returned as it stands.
std::string LexicallyNormal(std::string_view path);

/// True when path lies strictly inside folder, piece by piece; folder itself is not inside. Both are taken as they
/// stand (no normalising); a trailing separator of folder is allowed.
bool IsStrictlyInside(std::string_view path, std::string_view folder);

/// Judges a line of the move log of folder from its text alone: both paths absolute, normalised, strictly inside
/// folder and outside folder's "merrowin" folder, which holds the log itself. Equal paths are accepted. folder may
/// end in a separator. Whether the present path is a regular file is for the move to find out.
RestoreLineVerdict CheckRestoreLine(std::string_view folder, std::string_view old, std::string_view present);

/// Splits line at its only "->" into old and present and judges them as above. old and present are emptied when
/// the line is Malformed.
RestoreLineVerdict CheckRestoreLine(std::string_view folder, std::string_view line, std::string& old,
                                    std::string& present);

/// A short English description of a verdict, for run results.
const char* RestoreLineReason(RestoreLineVerdict verdict);
