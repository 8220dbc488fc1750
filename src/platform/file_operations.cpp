#include "platform/file_operations.h"

#include "platform/file_system.h"

#include <cerrno>
#include <climits>

int CheckPathNames(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return EINVAL;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end - start > NAME_MAX)
            return ENAMETOOLONG;
        start = end + 1;
    }
    return 0;
}

std::vector<CFileOperations::Entry> CFileOperations::List(const std::string& folder) {
    std::vector<Entry> entries;
    List(folder, entries);
    return entries;
}

FileError CFileOperations::Move(const std::string& from, const std::string& to) {
    const int code = DoMove(from, to);
    // A move across file systems copies through a temporary name beside to: when to is free, that name was taken.
    if (code == EEXIST && Lookup(to) == EntryKind::Missing)
        return {code, MoveTemporaryBeside(to)};
    // Nothing missing at from, the way to to is what is missing.
    const bool atTarget = code == EEXIST || ((code == ENOENT || code == ENOTDIR) && Lookup(from) == EntryKind::File);
    return {code, atTarget ? to : from};
}

FileError CFileOperations::ReplaceFile(const std::string& path, std::string content) {
    return ReplaceFileInPieces(path, OnePiece(std::move(content)));
}

FileError CFileOperations::Examine(const std::string& path, EntryKind& kind) {
    EntryInfo info;
    FileError error = Examine(path, info);
    kind = info.kind;
    return error;
}

EntryKind CFileOperations::Lookup(const std::string& path) {
    EntryKind kind = EntryKind::Other;
    return Examine(path, kind) ? EntryKind::Other : kind;
}

FileError CFileOperations::CreateDirectories(const std::string& path) {
    if (path.empty())
        return {};
    // An absolute path is walked from the root, which is always there; a relative one from the current folder.
    std::size_t end = path.front() == '/' ? 0 : std::string::npos;
    if (end == std::string::npos)
        end = path.find('/');
    for (;;) {
        if (end == 0) {
            end = path.find('/', 1);
            continue;
        }
        const std::string prefix = path.substr(0, end);
        switch (Lookup(prefix)) {
        case EntryKind::Folder:
            break;
        case EntryKind::Missing:
            if (FileError error = CreateFolder(prefix))
                return error;
            break;
        case EntryKind::File:
            return {ENOTDIR, prefix};
        case EntryKind::Other:
            // A link above the folders to make is the user's own way to a folder; a dangling one leads nowhere.
            if (!Exists(prefix))
                return {ENOTDIR, prefix};
            break;
        }
        if (end == std::string::npos || end + 1 >= path.size())
            return {};
        end = path.find('/', end + 1);
    }
}
