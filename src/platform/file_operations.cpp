#include "platform/file_operations.h"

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

int CFileOperations::ReplaceFile(const std::string& path, std::string content) {
    return ReplaceFileInPieces(path, OnePiece(std::move(content)));
}

int CFileOperations::Examine(const std::string& path, EntryKind& kind) {
    EntryInfo info;
    const int error = Examine(path, info);
    kind = info.kind;
    return error;
}

EntryKind CFileOperations::Lookup(const std::string& path) {
    EntryKind kind = EntryKind::Other;
    return Examine(path, kind) == 0 ? kind : EntryKind::Other;
}

int CFileOperations::CreateDirectories(const std::string& path) {
    if (path.empty())
        return 0;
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
            if (int error = CreateFolder(prefix); error != 0)
                return error;
            break;
        case EntryKind::File:
            return ENOTDIR;
        case EntryKind::Other:
            // A link above the folders to make is the user's own way to a folder; a dangling one leads nowhere.
            if (!Exists(prefix))
                return ENOTDIR;
            break;
        }
        if (end == std::string::npos || end + 1 >= path.size())
            return 0;
        end = path.find('/', end + 1);
    }
}
