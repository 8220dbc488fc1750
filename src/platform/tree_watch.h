#pragma once

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

/// What a watched tree reports.
struct TreeEvent {
    enum class Kind {
        File,      ///< a file came or was touched: closed after writing, moved or linked in, made, its time or
                   ///< attributes changed, or found when its folder came: path names it
        Changed,   ///< a file was written to (it may still be open)
        Left,      ///< a file or folder left: removed, or moved where nothing is watched; path names where it was
        Renamed,   ///< a file or folder moved from from to path, both places watched
        Overflow,  ///< the kernel dropped events: whatever happened since is unknown, and the tree must be looked at
        Unwatched, ///< a folder could not be watched (the limit of watches was reached): path names it, error says why
        TopLost    ///< a folder given to AddTree was itself moved, removed or unmounted: path names it; it and every
                   ///< folder below it are no longer watched
    };
    TreeEvent() = default;
    TreeEvent(Kind kind_, std::string path_, std::string from_ = {}, int error_ = 0)
        : kind(kind_), path(std::move(path_)), from(std::move(from_)), error(error_) {}

    Kind kind = Kind::File;
    std::string path;
    std::string from; ///< Renamed: where it was
    int error = 0;    ///< Unwatched: the system's error (ENOSPC for the limit of watches)
};

/// True when someone has the regular file at path open for writing (a download or a copy in progress): a read
/// lease cannot be had then. False when it is closed, and when that cannot be told (a file of another owner).
bool OpenForWriting(const std::string& path);

/// Where a watch's events come from: the tree watcher below, or a test's own script.
class CTreeEvents {
public:
    virtual ~CTreeEvents() = default;
    /// Watches folder and the folders below it that the walk enters; with reportFiles, the regular files found in
    /// them are reported as File events by the next Read. Returns 0, or the first error.
    virtual int AddTree(const std::string& folder, bool reportFiles) = 0;
    /// Stops watching folder and every folder below it.
    virtual void Forget(const std::string& folder) = 0;
    /// Waits up to timeoutMs for something to happen and appends every event that is there.
    virtual void Read(int timeoutMs, std::vector<TreeEvent>& events) = 0;
};

/// A folder and the sub-folders below it that enters lets through watched with inotify, sub-folders made or moved
/// in later included; folders moved out or removed are forgotten, so what it holds stays as large as the tree.
/// Links are never followed. Not safe on several threads at once.
class CTreeWatch final : public CTreeEvents {
public:
    /// enters: given the path of a folder below a folder given to AddTree, whether the walk enters it.
    explicit CTreeWatch(std::function<bool(const std::string& folder)> enters);
    ~CTreeWatch() override;
    CTreeWatch(const CTreeWatch&) = delete;
    CTreeWatch& operator=(const CTreeWatch&) = delete;

    /// 0, or the error creating the inotify instance.
    int error() const { return error_; }

    /// Watches folder and every folder below it that the walk enters. Folders watched already keep their watch,
    /// so after lost events this watches the folders that came meanwhile; reportFiles false then leaves the files
    /// to the caller, who looks at them anyway. Returns 0, or the first error (ENOSPC when the limit of watches
    /// was reached: the folders not watched are reported as Unwatched).
    int AddTree(const std::string& folder, bool reportFiles = true) override;
    void Forget(const std::string& folder) override;
    void Read(int timeoutMs, std::vector<TreeEvent>& events) override;

    /// How many folders are watched.
    std::size_t watched() const { return folders_.size(); }

private:
    int AddFolder(const std::string& folder, bool reportFiles, int& firstError);
    /// The watch of the folder at path, or -1.
    int WatchOf(const std::string& path) const;

    int fd_ = -1;
    int error_ = 0;
    std::function<bool(const std::string&)> enters_;
    std::unordered_map<int, std::string> folders_;
    std::set<int> tops_;
    std::vector<TreeEvent> pending_;
};
