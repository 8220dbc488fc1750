#include "platform/disk_operations.h"

#include "platform/beneath.h"
#include "platform/file_io.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// errno after a failed call, or EIO when the call left none.
int LastError() {
    return errno != 0 ? errno : EIO;
}

} // namespace

CDiskOperations::CDiskOperations() = default;
CDiskOperations::~CDiskOperations() = default;

int CDiskOperations::DoConfine(const std::string& root) {
    root_.reset();
    rootPrefix_.clear();
    if (root.empty())
        return 0;
    // The root is the user's own choice and may itself be a link: the folder it leads to is the one held.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
    if (!real)
        return LastError();
    auto beneath = std::make_unique<BeneathRoot>(real.get());
    if (!beneath->valid())
        return LastError();
    root_ = std::move(beneath);
    rootPrefix_ = root.ends_with('/') ? root : root + "/";
    return 0;
}

bool CDiskOperations::Beneath(std::string_view path, std::string_view& relative) const {
    if (!root_ || path.size() <= rootPrefix_.size() || !path.starts_with(rootPrefix_))
        return false;
    relative = path.substr(rootPrefix_.size());
    return true;
}

int CDiskOperations::Open(const std::string& path, int flags, mode_t mode) const {
    std::string_view relative;
    if (Beneath(path, relative))
        return root_->OpenFile(relative, flags, mode);
    return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, mode);
}

int CDiskOperations::DoExamine(const std::string& path, EntryInfo& info) {
    info = EntryInfo();
    if (int error = CheckPathNames(path); error != 0)
        return error;
    // The entry itself is held while it is looked at, a link as a link (O_PATH opens nothing for reading).
    struct stat found {};
    errno = 0;
    const int fd = Open(path, O_PATH);
    if (fd < 0 || ::fstat(fd, &found) != 0) {
        const int error = LastError();
        if (fd >= 0)
            ::close(fd);
        // Below the root a link on the way names something beyond it, which is no entry of the folder.
        std::string_view relative;
        if (error == ELOOP && Beneath(path, relative))
            return 0;
        if (error != ENOENT && error != ENOTDIR)
            return error;
        info.kind = EntryKind::Missing;
        return 0;
    }
    ::close(fd);
    if (S_ISREG(found.st_mode))
        info.kind = EntryKind::File;
    else if (S_ISDIR(found.st_mode))
        info.kind = EntryKind::Folder;
    info.size = static_cast<std::uint64_t>(found.st_size);
    info.links = found.st_nlink;
    info.device = found.st_dev;
    info.inode = found.st_ino;
    return 0;
}

bool CDiskOperations::Exists(const std::string& path) {
    std::string_view relative;
    if (Beneath(path, relative))
        return Lookup(path) != EntryKind::Missing;
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

bool CDiskOperations::IsReadableFile(const std::string& path) {
    std::string_view relative;
    if (!Beneath(path, relative))
        return IsReadableRegularFile(path);
    if (Lookup(path) != EntryKind::File)
        return false;
    const int fd = Open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

int CDiskOperations::DoCreateFolder(const std::string& path) {
    std::string_view relative;
    if (Beneath(path, relative)) {
        errno = 0;
        return root_->CreateFolder(relative) ? 0 : LastError();
    }
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    const int error = errno;
    // Another thread may have made it between the caller's test and this call.
    return error == EEXIST && Lookup(path) == EntryKind::Folder ? 0 : error;
}

int CDiskOperations::DoMove(const std::string& from, const std::string& to) {
    std::string_view relativeFrom;
    std::string_view relativeTo;
    const bool fromBeneath = Beneath(from, relativeFrom);
    const bool toBeneath = Beneath(to, relativeTo);
    if (fromBeneath && toBeneath) {
        errno = 0;
        return root_->MoveFileNoReplace(relativeFrom, relativeTo) ? 0 : LastError();
    }
    // A confined pass moves only within its folder.
    if (fromBeneath || toBeneath)
        return EXDEV;
    return MoveWithoutReplacing(from, to);
}

int CDiskOperations::DoRemoveFile(const std::string& path) {
    std::string_view relative;
    if (Beneath(path, relative)) {
        errno = 0;
        return root_->Unlink(relative) ? 0 : LastError();
    }
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int CDiskOperations::DoRemoveFolder(const std::string& path) {
    std::string_view relative;
    if (Beneath(path, relative)) {
        errno = 0;
        return root_->RemoveFolder(relative) ? 0 : LastError();
    }
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int CDiskOperations::DoCheckReadable(const std::string& path) {
    std::string_view relative;
    const int fd = Beneath(path, relative) ? Open(path, O_RDONLY | O_NONBLOCK)
                                           : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return LastError();
    ::close(fd);
    return 0;
}

int CDiskOperations::DoList(const std::string& folder, std::vector<Entry>& entries) {
    entries.clear();
    std::string_view relative;
    DIR* opened = nullptr;
    if (Beneath(folder, relative) || (root_ && folder + "/" == rootPrefix_)) {
        // The folder itself is opened without following a link at its last piece.
        const int fd = relative.empty() ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                                        : Open(folder, O_RDONLY | O_DIRECTORY);
        if (fd >= 0 && (opened = ::fdopendir(fd)) == nullptr)
            ::close(fd);
    } else {
        opened = ::opendir(folder.empty() ? "." : folder.c_str());
    }
    const int openError = opened == nullptr ? LastError() : 0;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
    if (!dir)
        return openError;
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
    return 0;
}

int CDiskOperations::OpenRegularFile(const std::string& path, int& fd, std::uint64_t& size) const {
    errno = 0;
    fd = Open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return LastError();
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : LastError();
    if (error == 0 && !S_ISREG(info.st_mode))
        error = EINVAL;
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return error;
}

int CDiskOperations::DoReadFile(const std::string& path, std::string& content) {
    content.clear();
    int fd = -1;
    std::uint64_t size = 0;
    if (int error = OpenRegularFile(path, fd, size); error != 0)
        return error;
    int error = size > static_cast<std::uint64_t>(kMaxReadBytes) ? EFBIG : 0;
    char buffer[1 << 16];
    while (error == 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = LastError();
        if (got <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        // A file that grows while it is read is cut off at the limit as well.
        if (content.size() > static_cast<std::size_t>(kMaxReadBytes))
            error = EFBIG;
    }
    ::close(fd);
    return error;
}

int CDiskOperations::DoReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    std::uint64_t size = 0;
    if (int error = OpenRegularFile(path, fd, size); error != 0)
        return error;
    bytes.resize(count);
    std::size_t got = 0;
    int error = 0;
    while (got < count) {
        const ssize_t part = ::pread(fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0)
            error = LastError();
        if (part <= 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    bytes.resize(error == 0 ? got : 0);
    ::close(fd);
    return error;
}

int CDiskOperations::DoReplaceFileInPieces(const std::string& path, const BytePieces& pieces) {
    std::string_view relative;
    errno = 0;
    if (Beneath(path, relative))
        return root_->ReplaceFileContent(relative, pieces) ? 0 : LastError();
    return ReplaceFileContentAt(AT_FDCWD, path, pieces) ? 0 : LastError();
}

int CDiskOperations::DoAppend(const std::string& path, std::string_view bytes) {
    const int fd = Open(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return LastError();
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(info.st_mode))
        error = EINVAL;
    if (error == 0 && info.st_nlink > 1) {
        // A second name of the file may lie anywhere, planted to have a record written into someone else's file:
        // the record gets a file of its own instead, and the other file keeps every byte.
        ::close(fd);
        std::string content;
        if (int readError = DoReadFile(path, content); readError != 0)
            return readError;
        content += bytes;
        return DoReplaceFileInPieces(path, OnePiece(std::move(content)));
    }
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

int CDiskOperations::DoLock(const std::string& path, bool wait, int& descriptor) {
    // The run that holds the lock may remove its file before it lets go (a restore that leaves nothing behind). A
    // lock on a file no longer in place guards nothing: the file in place is locked instead, and when its folder
    // is gone too, the open says so (ENOENT).
    for (int attempt = 0; attempt < 1000; ++attempt) {
        descriptor = Open(path, O_RDWR | O_CREAT);
        if (descriptor < 0)
            return LastError();
        int result;
        do
            result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            ::close(descriptor);
            descriptor = -1;
            return error;
        }
        struct stat held {};
        struct stat inPlace {};
        const int now = Open(path, O_PATH);
        const bool same = now >= 0 && ::fstat(descriptor, &held) == 0 && ::fstat(now, &inPlace) == 0 &&
                          held.st_dev == inPlace.st_dev && held.st_ino == inPlace.st_ino;
        if (now >= 0)
            ::close(now);
        if (same)
            return 0;
        ::close(descriptor);
        descriptor = -1;
    }
    return EAGAIN;
}

void CDiskOperations::Unlock(int descriptor) {
    if (descriptor >= 0)
        ::close(descriptor);
}
