#include "platform/beneath.h"

#include "platform/file_io.h"
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

/// Set once openat2 has been found missing (an old kernel, or a sandbox that refuses the call), so that later
/// lookups go straight to the walk.
std::atomic<bool> openat2Missing{false};

/// Closes a descriptor at the end of a scope, keeping errno as it was, so the reason of a failure survives.
class ScopedFd {
public:
    explicit ScopedFd(int fd) : fd_(fd) {}
    ~ScopedFd() {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    /// Closes the descriptor held and holds fd instead.
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

/// True when relative is a path below a folder: pieces that are neither empty, "." nor "..", and no NUL; false
/// (errno EINVAL) for any other path, an absolute one included.
bool IsPlainRelative(std::string_view relative) {
    errno = EINVAL;
    if (relative.empty() || relative.find('\0') != std::string_view::npos)
        return false;
    for (;;) {
        std::size_t end = relative.find('/');
        std::string_view piece = relative.substr(0, end);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        relative.remove_prefix(end + 1);
    }
}

/// openat2 resolving beneath folder without following any link; -1 with errno ENOSYS where the kernel lacks it.
int OpenBeneath(int folder, const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (;;) {
        long fd = ::syscall(SYS_openat2, folder, path, &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks for another try.
        if (fd < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return static_cast<int>(fd);
    }
}

/// One piece below folder, which must be a real folder: never a link (ELOOP) nor anything else (ENOTDIR).
int OpenPiece(int folder, const std::string& piece) {
    ScopedFd next(::openat(folder, piece.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid())
        return -1;
    struct stat info {};
    if (::fstat(next.get(), &info) != 0)
        return -1;
    if (S_ISLNK(info.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return next.release();
}

BeneathKind KindOf(mode_t mode) {
    if (S_ISREG(mode))
        return BeneathKind::File;
    if (S_ISDIR(mode))
        return BeneathKind::Folder;
    if (S_ISLNK(mode))
        return BeneathKind::Link;
    return BeneathKind::Other;
}

} // namespace

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

BeneathRoot::BeneathRoot(std::string_view root, BeneathResolution resolution) : resolution_(resolution) {
    // A trailing separator would make the system follow a link at the last piece.
    while (root.size() > 1 && root.back() == '/')
        root.remove_suffix(1);
    path_ = root;
    if (root.empty() || root.find('\0') != std::string_view::npos)
        return;
    fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

BeneathRoot::~BeneathRoot() {
    if (fd_ >= 0)
        ::close(fd_);
}

BeneathRoot::BeneathRoot(BeneathRoot&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), resolution_(other.resolution_) {
    other.fd_ = -1;
}

bool BeneathRoot::RelativePath(std::string_view absolute, std::string& relative) const {
    relative.clear();
    std::size_t start = path_ == "/" ? 1 : path_.size() + 1;
    if (path_.empty() || absolute.size() <= start || !absolute.starts_with(path_) || absolute[start - 1] != '/')
        return false;
    relative = absolute.substr(start);
    return true;
}

int BeneathRoot::OpenFolder(const std::string& relative) const {
    if (relative.empty())
        return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (resolution_ == BeneathResolution::Automatic && !openat2Missing.load(std::memory_order_relaxed)) {
        int fd = OpenBeneath(fd_, relative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // A sandbox may refuse a system call it does not know with EPERM rather than ENOSYS.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    return OpenFolderByWalk(relative);
}

int BeneathRoot::OpenFolderByWalk(std::string_view relative) const {
    // Every piece is opened on its own without following a link and checked to be a folder; "." and ".." were
    // refused before, so the walk cannot climb out of the root.
    ScopedFd current(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    std::string_view rest = relative;
    while (current.valid()) {
        std::size_t end = rest.find('/');
        ScopedFd next(OpenPiece(current.get(), std::string(rest.substr(0, end))));
        if (!next.valid())
            return -1;
        if (end == std::string_view::npos)
            return next.release();
        rest = rest.substr(end + 1);
        current.reset(next.release());
    }
    return -1;
}

int BeneathRoot::OpenParent(std::string_view relative, std::string& name) const {
    if (!valid()) {
        errno = EBADF;
        return -1;
    }
    if (!IsPlainRelative(relative))
        return -1;
    std::size_t slash = relative.rfind('/');
    name = relative.substr(slash == std::string_view::npos ? 0 : slash + 1);
    return OpenFolder(std::string(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash)));
}

BeneathKind BeneathRoot::Lookup(std::string_view relative) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    if (!parent.valid()) {
        if (errno == ELOOP)
            return BeneathKind::Link;
        return errno == ENOENT || errno == ENOTDIR ? BeneathKind::None : BeneathKind::Unreachable;
    }
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? BeneathKind::None : BeneathKind::Unreachable;
    return KindOf(info.st_mode);
}

bool BeneathRoot::CreateFolder(std::string_view relative) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    if (!parent.valid())
        return false;
    if (::mkdirat(parent.get(), name.c_str(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // Another thread may have made it meanwhile; a link or a file in its place is no folder.
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    errno = EEXIST;
    return S_ISDIR(info.st_mode);
}

bool BeneathRoot::CreateFolders(std::string_view relative) const {
    if (!valid()) {
        errno = EBADF;
        return false;
    }
    if (!IsPlainRelative(relative))
        return false;
    ScopedFd current(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    std::string_view rest = relative;
    while (current.valid()) {
        std::size_t end = rest.find('/');
        const std::string piece(rest.substr(0, end));
        // EEXIST: made already, perhaps by another thread this instant; OpenPiece checks it is a real folder.
        if (::mkdirat(current.get(), piece.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        ScopedFd next(OpenPiece(current.get(), piece));
        if (!next.valid())
            return false;
        if (end == std::string_view::npos)
            return true;
        rest = rest.substr(end + 1);
        current.reset(next.release());
    }
    return false;
}

bool BeneathRoot::MoveFileNoReplace(std::string_view from, std::string_view to) const {
    std::string fromName;
    std::string toName;
    ScopedFd fromParent(OpenParent(from, fromName));
    if (!fromParent.valid())
        return false;
    ScopedFd toParent(OpenParent(to, toName));
    if (!toParent.valid())
        return false;
    // Only files move: a folder or a link named in a move log stays where it is.
    struct stat info {};
    if (::fstatat(fromParent.get(), fromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (const int error = MoveFileAtNoReplace(fromParent.get(), fromName, toParent.get(), toName); error != 0) {
        errno = error;
        return false;
    }
    return true;
}

int BeneathRoot::OpenFile(std::string_view relative, int flags, mode_t mode) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    if (!parent.valid())
        return -1;
    return ::openat(parent.get(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

int BeneathRoot::OpenForWriting(std::string_view relative, bool append) const {
    return OpenFile(relative, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
}

bool BeneathRoot::ReplaceFileContent(std::string_view relative, std::string_view bytes) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    return parent.valid() && ReplaceFileContentAt(parent.get(), name, bytes);
}

bool BeneathRoot::ReplaceFileContent(std::string_view relative, const BytePieces& pieces) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    return parent.valid() && ReplaceFileContentAt(parent.get(), name, pieces);
}

bool BeneathRoot::Unlink(std::string_view relative) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    return parent.valid() && ::unlinkat(parent.get(), name.c_str(), 0) == 0;
}

bool BeneathRoot::RemoveFolder(std::string_view relative) const {
    std::string name;
    ScopedFd parent(OpenParent(relative, name));
    return parent.valid() && ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

FileLock BeneathRoot::Lock(std::string_view relative, bool wait) const {
    ScopedFd file(OpenFile(relative, O_RDWR | O_CREAT));
    if (!file.valid())
        return FileLock();
    while (::flock(file.get(), LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR)
            return FileLock();
    }
    return FileLock(file.release());
}
