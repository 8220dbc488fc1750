#include "platform/disk_operations.h"

#include "platform/file_io.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

EntryKind CDiskOperations::Lookup(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

bool CDiskOperations::Exists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool CDiskOperations::IsReadableFile(const std::string& path) {
    return IsReadableRegularFile(path);
}

int CDiskOperations::CreateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    const int error = errno;
    // Another thread may have made it between the caller's test and this call.
    return error == EEXIST && Lookup(path) == EntryKind::Folder ? 0 : error;
}

int CDiskOperations::Move(const std::string& from, const std::string& to) {
    return MoveWithoutReplacing(from, to);
}

int CDiskOperations::RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::vector<CFileOperations::Entry> CDiskOperations::List(const std::string& folder) {
    std::vector<Entry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir)
        return entries;
    const int dirFd = ::dirfd(dir.get());
    while (dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool isFolder;
        if (entry->d_type == DT_REG || entry->d_type == DT_DIR) {
            isFolder = entry->d_type == DT_DIR;
        } else if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
                continue;
            isFolder = S_ISDIR(info.st_mode);
        } else {
            continue; // links, FIFOs, sockets, devices
        }
        entries.push_back({std::string(name), isFolder});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

int CDiskOperations::ReadFile(const std::string& path, std::string& content) {
    if (!IsReadableRegularFile(path))
        return Lookup(path) == EntryKind::Missing ? ENOENT : EINVAL;
    return ReadWholeFile(path, content) ? 0 : (errno != 0 ? errno : EIO);
}

int CDiskOperations::ReplaceFile(const std::string& path, std::string_view content) {
    return ReplaceFileContent(path, content) ? 0 : (errno != 0 ? errno : EIO);
}

int CDiskOperations::Append(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0)
        return errno;
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(info.st_mode))
        error = EINVAL;
    if (error == 0 && !WriteAll(fd, bytes)) {
        error = errno != 0 ? errno : EIO;
        // Half a line would run into the next one: the file goes back to its earlier length.
        if (::ftruncate(fd, info.st_size) != 0)
            error = errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int CDiskOperations::Lock(const std::string& path, bool wait, int& descriptor) {
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (descriptor < 0)
        return errno;
    int result;
    do
        result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return 0;
    const int error = errno;
    ::close(descriptor);
    descriptor = -1;
    return error;
}

void CDiskOperations::Unlock(int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
}
