#pragma once

#include "platform/file_io.h"

#include <string>
#include <string_view>
#include <sys/types.h>

/// What a path names, found without following a link at any of its pieces.
enum class BeneathKind {
    None,        ///< nothing there, or a piece on the way is not a folder
    File,        ///< a regular file
    Folder,      ///< a real folder
    Link,        ///< a symbolic link, at the last piece or on the way
    Other,       ///< a FIFO, socket or device
    Unreachable, ///< the path could not be examined (a name too long, a folder that may not be searched): errno
                 ///< says why
};

/// How paths below the root are resolved.
enum class BeneathResolution {
    Automatic, ///< openat2 refusing links and escapes where the kernel has it, else Walk
    Walk,      ///< one piece at a time with O_NOFOLLOW, each checked to be a real folder
};

/// An exclusive flock held on an open file until destruction.
class FileLock {
public:
    FileLock() = default;
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock();
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// True while the lock is held.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

/// A folder held open by descriptor, and file operations on paths below it that never follow a symbolic link and
/// never leave it, whatever is planted in the tree meanwhile.
///
/// Paths are the system's bytes. A relative path is pieces joined by single separators, none of them empty, "." or
/// "..", and no NUL: any other path, an absolute one included, is refused (false, BeneathKind::Other or -1, with
/// errno EINVAL).
class BeneathRoot {
public:
    /// Opens the folder at root. Links above its last piece are followed, since the user chose that path; a link
    /// as its last piece is refused. valid() tells whether it opened.
    explicit BeneathRoot(std::string_view root, BeneathResolution resolution = BeneathResolution::Automatic);
    ~BeneathRoot();
    BeneathRoot(BeneathRoot&& other) noexcept;
    BeneathRoot& operator=(BeneathRoot&&) = delete;
    BeneathRoot(const BeneathRoot&) = delete;
    BeneathRoot& operator=(const BeneathRoot&) = delete;

    bool valid() const { return fd_ >= 0; }
    /// The root as given, without trailing separators.
    const std::string& path() const { return path_; }

    /// The part of absolute that lies below the root, compared as text piece by piece; false when absolute is not
    /// strictly inside the root's path.
    bool RelativePath(std::string_view absolute, std::string& relative) const;

    /// What relative names; a link on the way gives Link.
    BeneathKind Lookup(std::string_view relative) const;

    /// Creates the folder relative. True when it was created or is a real folder already (made meanwhile by
    /// another thread, say); false when its parent cannot be reached or something else is in its place.
    bool CreateFolder(std::string_view relative) const;

    /// Creates every missing folder of relative, one piece at a time. True when the whole chain is real folders;
    /// false at the first piece that is a link, a file or cannot be made (folders made before it stay).
    bool CreateFolders(std::string_view relative) const;

    /// Moves the regular file from to to, never replacing anything at to; across file systems as
    /// MoveFileNoReplace does. The folder of to must exist. False when the file did not move, or when from is not
    /// a regular file.
    bool MoveFileNoReplace(std::string_view from, std::string_view to) const;

    /// Opens relative with flags (O_NOFOLLOW, O_CLOEXEC and O_NOCTTY are added) and mode for a created file. The
    /// descriptor, or -1 with errno set (ELOOP when the last piece is a link).
    int OpenFile(std::string_view relative, int flags, mode_t mode = 0666) const;

    /// Opens relative for writing, creating it when missing: appending to it, or else emptied. -1 on failure.
    int OpenForWriting(std::string_view relative, bool append) const;

    /// Replaces the file relative with bytes through a temporary file beside it, as ReplaceFileContent does. A
    /// link in its place is replaced itself, never followed. False when anything fails.
    bool ReplaceFileContent(std::string_view relative, std::string_view bytes) const;
    bool ReplaceFileContent(std::string_view relative, const BytePieces& pieces) const;

    /// Removes the file (or link) relative. False when it could not be removed.
    bool Unlink(std::string_view relative) const;

    /// Removes the folder relative when it is empty. False when it could not be removed (errno ENOTEMPTY when
    /// anything is in it).
    bool RemoveFolder(std::string_view relative) const;

    /// Opens relative (creating it when missing) and takes an exclusive flock on it, waiting for it when wait is
    /// true. The lock is not held when the file could not be opened or, without wait, is locked elsewhere.
    FileLock Lock(std::string_view relative, bool wait) const;

private:
    /// A descriptor (O_PATH) of the folder that holds the last piece of relative, and that piece's name; -1 when
    /// it cannot be reached. The root's own descriptor is never returned, so the caller closes what it gets.
    int OpenParent(std::string_view relative, std::string& name) const;
    /// A descriptor (O_PATH) of the real folder at the relative path, reached without following links.
    int OpenFolder(const std::string& relative) const;
    int OpenFolderByWalk(std::string_view relative) const;

    std::string path_;
    int fd_ = -1;
    BeneathResolution resolution_;
};
