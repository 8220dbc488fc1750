#include "record/restore_line.h"

namespace {

/// The folder of the move log, as MoveLogPath names it.
constexpr std::string_view kMoveLogFolder = "merrowin";
constexpr std::string_view kArrow = "->";

/// folder without trailing separators; the root stays "/".
std::string_view WithoutTrailingSeparators(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return folder;
}

bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

bool HasUnusableCharacter(std::string_view path) {
    // A NUL would cut the path short at the system call; CR and LF cannot be written back to the log.
    return path.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

/// folder (without trailing separators) is path or lies above it.
bool IsAtOrBelow(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder))
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

RestoreLineVerdict CheckPath(std::string_view path, std::string_view folder, std::string_view logFolder) {
    if (HasUnusableCharacter(path))
        return RestoreLineVerdict::UnusableCharacter;
    if (!IsAbsolute(path))
        return RestoreLineVerdict::NotAbsolute;
    if (!IsNormalisedPath(path))
        return RestoreLineVerdict::NotNormalised;
    if (!IsStrictlyInside(path, folder))
        return RestoreLineVerdict::OutsideFolder;
    // Moving a file into or out of the log's own folder would let a log replace or carry off its own record.
    if (IsAtOrBelow(path, logFolder))
        return RestoreLineVerdict::InMoveLogFolder;
    return RestoreLineVerdict::Accepted;
}

} // namespace

bool IsNormalisedPath(std::string_view path) {
    if (path.empty())
        return false;
    if (path == "/")
        return true;
    std::string_view rest = IsAbsolute(path) ? path.substr(1) : path;
    for (;;) {
        std::size_t end = rest.find('/');
        std::string_view piece = rest.substr(0, end);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        rest = rest.substr(end + 1);
    }
}

bool IsStrictlyInside(std::string_view path, std::string_view folder) {
    folder = WithoutTrailingSeparators(folder);
    if (folder.empty() || path.size() <= folder.size() || !IsAtOrBelow(path, folder))
        return false;
    // "/v/" is not strictly inside "/v": nothing follows the separator.
    return !(path.size() == folder.size() + 1 && path.back() == '/');
}

RestoreLineVerdict CheckRestoreLine(std::string_view folder, std::string_view old, std::string_view present) {
    folder = WithoutTrailingSeparators(folder);
    if (HasUnusableCharacter(folder) || !IsAbsolute(folder) || !IsNormalisedPath(folder))
        return RestoreLineVerdict::FolderUnusable;
    const std::string logFolder = std::string(folder) + (folder == "/" ? "" : "/") + std::string(kMoveLogFolder);
    RestoreLineVerdict verdict = CheckPath(old, folder, logFolder);
    if (verdict != RestoreLineVerdict::Accepted)
        return verdict;
    return CheckPath(present, folder, logFolder);
}

RestoreLineVerdict CheckRestoreLine(std::string_view folder, std::string_view line, std::string& old,
                                    std::string& present) {
    old.clear();
    present.clear();
    // The sort never logs a path holding "->", so a line with a second arrow was not written by it.
    std::size_t arrow = line.find(kArrow);
    if (arrow == std::string_view::npos || line.find(kArrow, arrow + kArrow.size()) != std::string_view::npos)
        return RestoreLineVerdict::Malformed;
    old = line.substr(0, arrow);
    present = line.substr(arrow + kArrow.size());
    return CheckRestoreLine(folder, old, present);
}

const char* RestoreLineReason(RestoreLineVerdict verdict) {
    switch (verdict) {
    case RestoreLineVerdict::Accepted:
        return "accepted";
    case RestoreLineVerdict::Malformed:
        return "not two paths joined by one \"->\"";
    case RestoreLineVerdict::FolderUnusable:
        return "the folder is not an absolute, normalised path";
    case RestoreLineVerdict::UnusableCharacter:
        return "a path holds a NUL, CR or LF";
    case RestoreLineVerdict::NotAbsolute:
        return "a path is not absolute";
    case RestoreLineVerdict::NotNormalised:
        return "a path has an empty, \".\" or \"..\" piece";
    case RestoreLineVerdict::OutsideFolder:
        return "a path is not inside the folder";
    case RestoreLineVerdict::InMoveLogFolder:
        return "a path is in the folder of the move log";
    }
    return "unknown";
}

std::string LexicallyNormal(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return std::string(path);
    std::string normal;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view piece = path.substr(start, end - start);
        if (piece == "..") {
            const std::size_t slash = normal.rfind('/');
            normal.erase(slash == std::string::npos ? 0 : slash);
        } else if (!piece.empty() && piece != ".")
            normal.append("/").append(piece);
        start = end + 1;
    }
    return normal.empty() ? std::string("/") : normal;
}
