#pragma once

#include <string>
#include <unordered_map>
#include <vector>

/// What a watched tree reports.
struct TreeEvent {
    enum class Kind {
        File,     ///< a file was written and closed, or moved in, or found when its folder came: path names it
        Changed,  ///< a file was written to (it may still be open)
        Overflow, ///< the kernel dropped events: whatever happened since is unknown, and the tree must be looked at
        Unwatched ///< a folder could not be watched (the limit of watches was reached): path names it, error says why
    };
    Kind kind = Kind::File;
    std::string path;
    int error = 0; ///< Unwatched: the system's error (ENOSPC for the limit of watches)
};

/// True when someone has the regular file at path open for writing (a download or a copy in progress): a read
/// lease cannot be had then. False when it is closed, and when that cannot be told (a file of another owner).
bool OpenForWriting(const std::string& path);

/// A folder and every real sub-folder below it watched with inotify, sub-folders made or moved in later included.
/// Links are never followed, and the record folder "merrowin" is not watched. Not safe on several threads at once.
class CTreeWatch {
public:
    CTreeWatch();
    ~CTreeWatch();
    CTreeWatch(const CTreeWatch&) = delete;
    CTreeWatch& operator=(const CTreeWatch&) = delete;

    /// 0, or the error creating the inotify instance.
    int error() const { return error_; }

    /// Watches folder and every folder below it; the regular files found in them are reported as File events by
    /// the next Read, so that files that came before the watch are not missed. Folders watched already keep their
    /// watch, so after lost events this watches the folders that came meanwhile; reportFiles false then leaves the
    /// files to the caller, who looks at them anyway. Returns 0, or the first error (ENOSPC when the limit of
    /// watches was reached: the folders not watched are reported as Unwatched).
    int AddTree(const std::string& folder, bool reportFiles = true);

    /// Waits up to timeoutMs for something to happen and appends every event that is there.
    void Read(int timeoutMs, std::vector<TreeEvent>& events);

private:
    void AddFolder(const std::string& folder, bool reportFiles, int& firstError);

    int fd_ = -1;
    int error_ = 0;
    std::unordered_map<int, std::string> folders_;
    std::vector<TreeEvent> pending_;
};
