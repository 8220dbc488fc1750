#pragma once

#include "pass/pass_result.h"
#include "pass/sorting_pass.h"
#include "platform/file_error.h"
#include "run/file_discovery.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class CFileOperations;
class CMediaInfoLibrary;
class CTreeEvents;
struct TreeEvent;

/// What a watch is given.
struct WatchRequest {
    std::vector<std::string> roots;         ///< real, clean paths of the folders to watch
    std::vector<std::wstring> suffixes;     ///< which files are sorted
    DiscoveryOptions discovery;             ///< which folders and files are passed by
    SortingChoices sorting;                 ///< how size folders are named and pictures measured
    std::chrono::milliseconds settle{5000}; ///< how long a file must stay unchanged before it is sorted
    int threads = 0; ///< files measured at a time, as the user chose; 0: each pass chooses (CPassWorkers)
};

/// What became of a watched folder that is no longer the folder the watch began with.
enum class RootChange {
    Followed, ///< another real folder stands at its path now: that one is watched, its files sorted as they settle
    Lost,     ///< it was moved away or removed, or a link or a file stands at its path: the watch ends
};

/// How a watch talks to its front end.
struct WatchContext {
    CFileOperations& files;
    CMediaInfoLibrary& library;
    const std::atomic<bool>* stop = nullptr;               ///< once set, the watch ends after the batch in flight
    std::function<void(const PassResult&)> batchDone;      ///< after every pass: the first sort and each batch
    std::function<void(const std::string& folder)> rescan; ///< before a whole folder is looked at again
    /// A folder could not be watched: the error names it, ENOSPC for the limit of watches, else what the system
    /// said.
    std::function<void(const FileError& error)> unwatched;
    std::function<void()> watching; ///< once the first sort is over and the watch is on
    std::function<void(const std::string& root, RootChange change)> rootChanged;
    /// The clock the quiet time is measured with; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
};

/// Sorts each root once, as a run does but for the files still arriving, then keeps watching it and sorts every
/// file that arrives or changes once it is complete: closed after writing (or moved or linked in), no longer open
/// for writing, and unchanged for the settle time. What is watched and sorted follows the walk rules of a run
/// (CWalkRules), with the files still arriving passed by. Files of a root that have settled wait, for one settle
/// time at most, while others of it are still settling, so that files dropped in together are sorted as one batch.
/// Each batch is a pass of its own, measured by the workers as a run is, journalled and logged like any other, holding
/// the folder's lock only while it moves; one that could not be made (a full disk) is tried again later. A file this
/// watch has sorted or left alone is not looked at again until it changes: a file a restore puts back stays where it
/// went. When the kernel drops events, or a folder cannot be watched, the folder is looked at whole again, so no file
/// is missed. Nothing is done outside the roots: a root that is moved, removed or replaced is noticed before anything
/// more is moved in it.
class CWatch {
public:
    CWatch(const WatchRequest& request, const WatchContext& context, CTreeEvents& events);

    /// Starts watching the roots and sorts what is in them, but for the files still open for writing, which wait.
    /// A stop ends this sort between files, as it ends a run. The error that keeps it from watching names the root
    /// (missing, or no folder).
    FileError Start();
    /// Waits up to waitMs for events, takes them, and sorts every file that has settled. The error that ends the
    /// watch (ENOENT: a root was lost, which it names).
    FileError Step(int waitMs);
    /// How long Step may wait for events: until the next file may have settled, and at most a second.
    int NextWaitMs() const;
    /// Start, then Step until the context's stop is set. No error once stopped, or the error that ended it.
    FileError Run();

    /// How many files the watch remembers: those waiting and those it has handled that are still in the tree.
    std::size_t remembered() const { return candidates_.size() + known_.size(); }

private:
    using Clock = std::chrono::steady_clock;

    /// A file's identity and state as the watch last saw it.
    struct FileState {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0; ///< nanoseconds
        bool operator==(const FileState&) const = default;
    };
    /// A file waiting for its quiet time to pass.
    struct Candidate {
        FileState state;
        Clock::time_point since;
        Clock::time_point notBefore{}; ///< after a failed batch: when to try again
        int failures = 0;
    };
    struct Root {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    enum class RootState { Same, Replaced, Lost };

    static bool StateOf(const std::string& path, FileState& state);
    Clock::time_point Now() const;
    bool Stopped() const;
    const Root* RootOf(const std::string& path) const;
    RootState Check(const Root& root, dev_t& device, ino_t& inode) const;
    /// Checks every root; follows one replaced by another folder. ENOENT, naming it, when one is lost.
    FileError CheckRoots();
    void Take(const TreeEvent& event);
    void Arrived(const std::string& path);
    void Rescan(const std::string& root, bool tell = true);
    void Forget(const std::string& path);
    bool KnownAlready(const std::string& path, const FileState& state) const;
    /// The roots whose settled files wait for others still settling, each with the time the wait ends.
    std::map<std::string, Clock::time_point> HeldRoots(Clock::time_point now) const;
    void SortSettled();
    /// Sorts files of root as one pass; first: the first sort, which a stop ends between files.
    void Sort(const std::string& root, std::vector<std::string> files, bool first = false);

    const WatchRequest& request_;
    const WatchContext& context_;
    CTreeEvents& events_;
    const CWalkRules rules_;
    std::vector<Root> roots_;
    std::map<std::string, Candidate> candidates_;
    std::map<std::string, FileState> known_; ///< files handled and still where they were left
    std::set<std::string> blind_;            ///< roots with a folder that could not be watched
    Clock::time_point lastLook_{};
};

/// Runs a CWatch of the roots on inotify. No error once stop is set, or the error that keeps it from watching or
/// ended it (with no path when inotify itself cannot be had).
FileError WatchFolders(const WatchRequest& request, const WatchContext& context);
