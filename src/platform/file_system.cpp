#include "platform/file_system.h"

#include "platform/file_io.h"
#include "platform/wildcard.h"
#include "util/encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

/// The UTF-8 form the system takes; false for a path that cannot name a file (empty, a NUL inside, or a
/// character without a UTF-8 form). A NUL would silently cut the path short at the system call.
bool SystemForm(std::wstring_view path, std::string& utf8) {
    return !path.empty() && path.find(L'\0') == std::wstring_view::npos && WideToUtf8(path, utf8);
}

/// The UTF-8 form of a path that also has a narrow form; false when it has none (only a few private-use
/// characters lack one now).
bool NarrowForm(std::wstring_view path, std::string& utf8) {
    return !WideToNarrow(path).empty() && SystemForm(path, utf8);
}

bool IsFolder(const std::string& utf8) {
    struct stat info {};
    return ::stat(utf8.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    /// Closes now and reports whether the close succeeded (late write errors show up here).
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool CopyContent(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(got))))
            return false;
    }
}

/// Errors that say the target may not hold an attribute, or not from this process: the move goes on without it.
bool NotPermittedHere(int error) {
    return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL;
}

/// The whole answer of a call that is first asked for its size (flistxattr, fgetxattr), asked again when it grew
/// in between. False, with errno set, when the call fails.
template <typename Call> bool ReadSized(Call call, std::string& out) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return false;
        out.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(out.data(), out.size());
        if (got >= 0 && static_cast<std::size_t>(got) <= out.size()) {
            out.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno != ERANGE)
            return false;
    }
}

/// Gives target the extended attributes of source that this process may set there. False only when reading them
/// fails or the target fails for another reason (out of room, an input/output error).
bool CopyExtendedAttributes(int source, int target) {
    std::string names;
    if (!ReadSized([source](char* list, std::size_t size) { return ::flistxattr(source, list, size); }, names))
        return errno == ENOTSUP || errno == EOPNOTSUPP;
    std::string value;
    for (std::size_t start = 0; start < names.size();) {
        const std::string name(names.c_str() + start);
        start += name.size() + 1;
        if (!ReadSized([&](char* data, std::size_t size) { return ::fgetxattr(source, name.c_str(), data, size); },
                       value)) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        if (::fsetxattr(target, name.c_str(), value.data(), value.size(), 0) != 0 && !NotPermittedHere(errno))
            return false;
    }
    return true;
}

/// Gives target what the file source had besides its bytes, as far as this process may set it: owner and group,
/// extended attributes, mode, and last the access and modification times. The order matters: a change of owner
/// clears the set-user-ID bits and file capabilities, and the times must come after every other change.
bool CopyFileAttributes(int source, int target, const struct stat& info) {
    const timespec times[2] = {info.st_atim, info.st_mtim};
    return GiveOwner(target, info) && CopyExtendedAttributes(source, target) &&
           ::fchmod(target, info.st_mode & 07777) == 0 && ::futimens(target, times) == 0;
}

constexpr std::string_view kMoveTemporaryPrefix = ".quadrel-move-";

/// The part of name up to and including its last separator ("" for a single piece): the folder the name lies in,
/// relative to the same descriptor.
std::string FolderPartOf(const std::string& name) {
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

/// Creates the new, empty temporary file of a move to target (relative to folder); -1 when it cannot be made,
/// EEXIST when its name is taken.
int CreateTemporaryBeside(int folder, const std::string& target, std::string& temporary) {
    temporary = MoveTemporaryBeside(target);
    return ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

/// Puts a complete temporary file at its final name without replacing anything there. A hard link is the
/// usual way; a file system without hard links may still offer a rename that refuses to replace.
bool PlaceWithoutReplacing(int folder, const std::string& temporary, const std::string& to) {
    if (::linkat(folder, temporary.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return ::renameat2(folder, temporary.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0;
}

/// The move across file systems: a complete, flushed copy is put in place (never replacing anything) before
/// the source goes away. On any failure nothing new is left behind and the source stays.
bool CopyThenRemove(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    struct stat existing {};
    if (::fstatat(toFolder, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST; // taken already: no need to copy anything to find that out
        return false;
    }
    if (errno != ENOENT)
        return false;
    // A link is never copied in its target's stead: the rename would have moved the link itself.
    FileHandle source(::openat(fromFolder, from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    struct stat info {};
    if (!source.valid() || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::string temporary;
    FileHandle target(CreateTemporaryBeside(toFolder, to, temporary));
    if (!target.valid())
        return false;
    bool copied = CopyContent(source.get(), target.get()) && CopyFileAttributes(source.get(), target.get(), info) &&
                  ::fsync(target.get()) == 0;
    copied = target.Close() && copied;
    if (!copied || !PlaceWithoutReplacing(toFolder, temporary, to)) {
        ::unlinkat(toFolder, temporary.c_str(), 0);
        return false;
    }
    // The new name must survive a crash before the only other copy goes away. Some file systems cannot sync a
    // folder; the file itself is synced already, so that is no reason to give up.
    const std::string folderPart = FolderPartOf(to);
    FileHandle folderHandle(
        ::openat(toFolder, folderPart.empty() ? "." : folderPart.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderHandle.valid())
        ::fsync(folderHandle.get());
    if (::unlinkat(fromFolder, from.c_str(), 0) != 0) {
        // The source cannot go: take the copy back so the file exists exactly once.
        ::unlinkat(toFolder, to.c_str(), 0);
        return false;
    }
    return true;
}

} // namespace

bool IsReadableRegularFile(const std::string& path) {
    struct stat info {};
    // Only a regular file is opened at all: opening a device can have effects of its own.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Non-blocking, so a FIFO put in the file's place meanwhile cannot hang the caller.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    return file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileExists(std::wstring_view path) {
    std::string utf8;
    return SystemForm(path, utf8) && IsReadableRegularFile(utf8);
}

bool PathExists(std::wstring_view path) {
    std::string utf8;
    return NarrowForm(path, utf8) && ::access(utf8.c_str(), F_OK) == 0;
}

bool PathFileExistsW(std::wstring_view path) {
    std::string utf8;
    return SystemForm(path, utf8) && ::access(utf8.c_str(), F_OK) == 0;
}

bool IsFileSystemRoot(std::wstring_view path) {
    std::string utf8;
    struct stat folder {};
    struct stat parent {};
    if (!SystemForm(path, utf8) || ::stat(utf8.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        ::stat((utf8 + "/..").c_str(), &parent) != 0)
        return false;
    // Above a mount point lies another file system; "/" is its own parent.
    return folder.st_dev != parent.st_dev || folder.st_ino == parent.st_ino;
}

bool IsHomeFolder(std::wstring_view path) {
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0') {
        home = variable;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
            home = found->pw_dir;
    }
    std::string utf8;
    struct stat folder {};
    struct stat homeFolder {};
    return !home.empty() && SystemForm(path, utf8) && ::stat(utf8.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           ::stat(home.c_str(), &homeFolder) == 0 && folder.st_dev == homeFolder.st_dev &&
           folder.st_ino == homeFolder.st_ino;
}

bool CreateFolder(std::wstring_view path) {
    std::string utf8;
    if (!NarrowForm(path, utf8))
        return false;
    if (::mkdir(utf8.c_str(), 0777) == 0)
        return true;
    // Another thread may have made it between the caller's test and this call.
    return errno == EEXIST && IsFolder(utf8);
}

bool CreateDirectories(std::wstring_view path, wchar_t separator) {
    if (path.empty())
        return true;
    std::wstring prefix;
    std::wstring_view rest;
    bool relative = false;
    if (path.front() == separator) {
        // An absolute path: the walk starts at the root, which is always there.
        rest = path.substr(1);
        if (rest.empty())
            return true;
    } else {
        // A relative path: its first component is made in the current folder.
        rest = path;
        relative = true;
    }
    for (;;) {
        std::size_t end = rest.find(separator);
        if (!relative)
            prefix += separator;
        relative = false;
        prefix += rest.substr(0, end);
        // Another thread may make the same folder at any moment; CreateFolder counts that as success.
        if (!PathExists(prefix) && !CreateFolder(prefix))
            return false;
        if (end == std::wstring_view::npos)
            return true;
        rest = rest.substr(end + 1);
    }
}

bool MoveFileNoReplace(std::wstring_view from, std::wstring_view to) {
    std::string source;
    std::string target;
    return NarrowForm(from, source) && NarrowForm(to, target) && MoveWithoutReplacing(source, target) == 0;
}

int MoveWithoutReplacing(const std::string& from, const std::string& to) {
    return MoveFileAtNoReplace(AT_FDCWD, from, AT_FDCWD, to);
}

int MoveFileAtNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error == EXDEV)
        return CopyThenRemove(fromFolder, from, toFolder, to) ? 0 : (errno != 0 ? errno : EIO);
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without RENAME_NOREPLACE: a hard link also refuses to replace.
    struct stat info {};
    if (::fstatat(fromFolder, from.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return error;
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) {
        if (errno == EXDEV)
            return CopyThenRemove(fromFolder, from, toFolder, to) ? 0 : (errno != 0 ? errno : EIO);
        return errno;
    }
    if (::unlinkat(fromFolder, from.c_str(), 0) != 0) {
        const int unlinkError = errno;
        ::unlinkat(toFolder, to.c_str(), 0);
        return unlinkError;
    }
    return 0;
}

std::string MoveTemporaryBeside(const std::string& target) {
    return FolderPartOf(target) + MoveTemporaryName(std::string_view(target).substr(target.rfind('/') + 1));
}

std::string MoveTemporaryName(std::string_view target) {
    // FNV-1a: the name follows from the target alone, which the record holds before the file is made.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : target) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kMoveTemporaryPrefix) + hex;
}

std::wstring ExecutablePath() {
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(length));
    return Utf8ToWide(buffer);
}
