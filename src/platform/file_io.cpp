/*
 * Reads a file whole, and replaces one by filling a new file beside it and renaming that over the
 * old. The replacing functions all end in the ReplaceFileContentAt that takes pieces, which gets
 * its file from CreateSiblingTemporary and fills it with WriteAll. IsReplacementOf recognises the
 * names CreateSiblingTemporary makes, so the two must change together. Callers learn the reason
 * for a failure from errno, which is therefore carried past the cleanup calls.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

/// Creates a new, empty file beside target (relative to folder) that no one else uses, named after it; -1 when none
/// can be made.
int CreateSiblingTemporary(int folder, const std::string& target, std::string& temporary) {
    std::random_device random;
    // O_EXCL refuses a name already in use, and only that refusal (EEXIST) is worth another random
    // number; any other error would come again and ends the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
        int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool IsReplacementOf(std::string_view name, std::string_view target) {
    if (!name.starts_with(target) || !name.substr(target.size()).starts_with(".tmp-"))
        return false;
    // 5 is the length of ".tmp-". For target "log", "log.tmp-12-345" leaves "12-345", digits on
    // both sides of the first dash; "log.tmp-12-" fails on its empty second half.
    const std::string_view tail = name.substr(target.size() + 5);
    const std::size_t dash = tail.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1));
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as failure, or the loop could spin forever.
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    char buffer[1 << 14];
    bool complete = false;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, a negative count an error; content then keeps what was read
        // so far.
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    const int readError = errno;
    ::close(fd);
    errno = readError;
    return complete;
}

bool GiveOwner(int fd, const struct stat& like) {
    if (::fchown(fd, like.st_uid, like.st_gid) == 0)
        return true;
    // EINVAL: an owner that this user namespace cannot name.
    const auto refused = [] { return errno == EPERM || errno == EINVAL; };
    if (!refused())
        return false;
    // An owner of -1 leaves the owner alone. A refused group is accepted too, and the file keeps
    // the one it has.
    return ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) == 0 || refused();
}

bool ReplaceFileContent(const std::string& path, std::string_view bytes) {
    return ReplaceFileContentAt(AT_FDCWD, path, bytes);
}

BytePieces OnePiece(std::string bytes) {
    return [bytes = std::move(bytes), given = false](std::string& piece) mutable {
        // The exchange returns the old flag: false on the first call, true afterwards.
        if (std::exchange(given, true))
            return false;
        piece = std::move(bytes);
        return true;
    };
}

bool ReplaceFileContentAt(int folder, const std::string& name, std::string_view bytes) {
    return ReplaceFileContentAt(folder, name, OnePiece(std::string(bytes)));
}

bool ReplaceFileContentAt(int folder, const std::string& name, const BytePieces& pieces) {
    std::string temporary;
    int fd = CreateSiblingTemporary(folder, name, temporary);
    if (fd < 0)
        return false;
    // The new file takes the place of the old one, so it keeps who may read it: a private log stays private.
    struct stat old {};
    const bool replacing = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    bool written = true;
    for (std::string piece; written && pieces(piece);)
        written = WriteAll(fd, piece);
    // The owner goes before the mode, since a change of owner can clear the set-user-ID bits. The
    // sync must precede the rename, or a crash could leave the name on incomplete content.
    written =
        written && (!replacing || (GiveOwner(fd, old) && ::fchmod(fd, old.st_mode & 07777) == 0)) && ::fsync(fd) == 0;
    const int writeError = errno;
    // The close stands first so that it runs even after a failed write.
    written = ::close(fd) == 0 && written;
    if (!written && writeError != 0)
        errno = writeError;
    if (!written || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        errno = error;
        return false;
    }
    return true;
}
