#pragma once

#include "platform/file_error.h"
#include "platform/file_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// What lies at a path, its last piece not followed when it is a link.
enum class EntryKind { Missing, File, Folder, Other };

/// What lies at a path and, for a file, which file it is.
struct EntryInfo {
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;  ///< a file's length in bytes
    std::uint64_t links = 0; ///< a file's number of names
    /// With inode, which file it is: two names of one file give the same pair, two files never do.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// The file operations of a pass. The disk implementation acts; the dry one only records what would happen, so a
/// preview runs the very same pass code as the run. Paths are in the system's UTF-8 form. An operation that can fail
/// returns its error, which names the path it concerns; an implementation gives the system's error number (or 0)
/// and the error is made here.
class CFileOperations {
public:
    virtual ~CFileOperations() = default;

    /// What lies at path (lstat: a link is Other, whatever it points to): info set, Missing when nothing is there
    /// or a piece on the way is no folder; or the system's error when the path cannot be examined (a name longer
    /// than the system allows, a folder that may not be searched), with kind Other.
    FileError Examine(const std::string& path, EntryInfo& info) { return {DoExamine(path, info), path}; }
    /// The same for the kind alone.
    FileError Examine(const std::string& path, EntryKind& kind);
    /// Examine without its error: a path that cannot be examined is Other, which takes a name like anything else.
    EntryKind Lookup(const std::string& path);
    /// True when path exists, following links (a root or folder given by the user may be a link).
    virtual bool Exists(const std::string& path) = 0;
    /// True when path is (or links to) a regular file that opens for reading.
    virtual bool IsReadableFile(const std::string& path) = 0;
    /// Where the content of the file now known as path can be read; empty when nothing can be read there.
    virtual std::string ContentPath(const std::string& path) = 0;
    /// Opens the file at path for reading (not following a link at its last piece) and closes it again: the
    /// system's error, such as EACCES for a file that may not be read or lies in a folder that may not be searched.
    FileError CheckReadable(const std::string& path) { return {DoCheckReadable(path), path}; }

    /// Creates one folder; a folder that exists afterwards (made by another thread meanwhile) counts as made.
    FileError CreateFolder(const std::string& path) { return {DoCreateFolder(path), path}; }
    /// Moves a file, never replacing anything at to. The error names to when something lies there (EEXIST) or the
    /// way to it is missing while the file is at from, else from.
    FileError Move(const std::string& from, const std::string& to);
    /// Removes a file.
    FileError RemoveFile(const std::string& path) { return {DoRemoveFile(path), path}; }
    /// Removes a folder that is empty (never its content): ENOTEMPTY or EEXIST when anything is in it.
    FileError RemoveFolder(const std::string& path) { return {DoRemoveFolder(path), path}; }

    /// The names in folder of regular files and real folders, in name order; a folder that cannot be listed gives
    /// none.
    struct Entry {
        std::string name;
        bool isFolder = false;
    };
    std::vector<Entry> List(const std::string& folder);
    /// The same, with the system's error when the folder cannot be listed.
    FileError List(const std::string& folder, std::vector<Entry>& entries) { return {DoList(folder, entries), folder}; }

    /// The whole content of a regular file; EFBIG for one larger than kMaxReadBytes. Only the program's own
    /// records are read this way, and a larger one is no record it wrote.
    FileError ReadFile(const std::string& path, std::string& content) { return {DoReadFile(path, content), path}; }
    static constexpr long long kMaxReadBytes = 1LL << 30;
    /// Up to count bytes of the regular file at path from offset on, fewer only at its end (its last piece not
    /// followed when it is a link); EINVAL for anything but a regular file.
    FileError ReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) {
        return {DoReadBytes(path, offset, count, bytes), path};
    }
    /// Replaces the file at path with content so that a crash leaves the old or the new file whole. The bytes are
    /// handed over: a caller that is done with them moves them in, and an overlay that keeps them needs no copy.
    FileError ReplaceFile(const std::string& path, std::string content);
    /// The same, with the new content given in pieces, each asked for once, in order: a large file is never held
    /// whole.
    FileError ReplaceFileInPieces(const std::string& path, const BytePieces& pieces) {
        return {DoReplaceFileInPieces(path, pieces), path};
    }

    /// Appends bytes to the file at path, creating it when missing (never through a symbolic link; a file with a
    /// second name is replaced by one of its own holding its bytes and the new ones, so the other name keeps its
    /// content). On failure the file keeps the length it had, so a record never ends in half a line.
    FileError Append(const std::string& path, std::string_view bytes) { return {DoAppend(path, bytes), path}; }

    /// Takes an exclusive lock on the file at path (created when missing, never through a link), waiting for it
    /// when wait is set; EWOULDBLOCK when another process holds it. The lock lasts until Unlock(descriptor) or the
    /// process ends.
    FileError Lock(const std::string& path, bool wait, int& descriptor) {
        return {DoLock(path, wait, descriptor), path};
    }
    virtual void Unlock(int descriptor) = 0;

    /// Confines every operation on a path strictly below root to what lies beneath root, reached without following
    /// any link and never leaving it, whatever is planted in the tree; an empty root lifts that. A pass confines
    /// its operations to its folder while it works. The error opening root.
    FileError Confine(const std::string& root) { return {DoConfine(root), root}; }

    /// Creates every missing folder of the chain, from the root (or the current folder for a relative path). The
    /// error names the folder that could not be made, or the piece in its way.
    FileError CreateDirectories(const std::string& path);

private:
    // What the implementations do, each as the operation of the same name says: 0, or the system's error number.
    virtual int DoExamine(const std::string& path, EntryInfo& info) = 0;
    virtual int DoCheckReadable(const std::string& path) = 0;
    virtual int DoCreateFolder(const std::string& path) = 0;
    virtual int DoMove(const std::string& from, const std::string& to) = 0;
    virtual int DoRemoveFile(const std::string& path) = 0;
    virtual int DoRemoveFolder(const std::string& path) = 0;
    virtual int DoList(const std::string& folder, std::vector<Entry>& entries) = 0;
    virtual int DoReadFile(const std::string& path, std::string& content) = 0;
    virtual int DoReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) = 0;
    virtual int DoReplaceFileInPieces(const std::string& path, const BytePieces& pieces) = 0;
    virtual int DoAppend(const std::string& path, std::string_view bytes) = 0;
    virtual int DoLock(const std::string& path, bool wait, int& descriptor) = 0;
    virtual int DoConfine(const std::string& root) = 0;
};

/// The error the system gives for a path before it looks at the disk: ENAMETOOLONG when a piece is longer than a
/// name may be, EINVAL for an empty path or one holding a NUL; 0 otherwise. The disk and the dry overlay both ask
/// it first, so that they answer alike.
int CheckPathNames(std::string_view path);

/// Confines a set of file operations to a folder for its own lifetime.
class CConfinement {
public:
    CConfinement(CFileOperations& files, const std::string& root) : files_(files), error_(files.Confine(root)) {}
    ~CConfinement() { files_.Confine({}); }
    CConfinement(const CConfinement&) = delete;
    CConfinement& operator=(const CConfinement&) = delete;
    /// The error opening the folder.
    const FileError& error() const { return error_; }

private:
    CFileOperations& files_;
    const FileError error_;
};
