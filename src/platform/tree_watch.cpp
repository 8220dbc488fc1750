#include "platform/tree_watch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file counts once it was closed after writing, moved, linked or made in, or touched; a change after that starts
// its quiet time again.
constexpr std::uint32_t kCameEvents = IN_CLOSE_WRITE | IN_CREATE | IN_ATTRIB;
constexpr std::uint32_t kWatchedEvents =
    kCameEvents | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_MOVE_SELF | IN_DELETE_SELF;

std::string Below(const std::string& folder, const std::string& name) {
    return folder + (folder.ends_with('/') ? "" : "/") + name;
}

bool AtOrBelow(const std::string& path, const std::string& folder) {
    return path.starts_with(folder) &&
           (path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/');
}

} // namespace

bool OpenForWriting(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // Whoever opens the file for writing while the lease is held breaks it, and the kernel tells the holder with a
    // signal: SIGIO unless another is chosen, and SIGIO ends a process. The notice goes to SIGURG instead, which
    // is ignored unless caught; the lease is let go at once anyway.
    ::fcntl(fd, F_SETSIG, SIGURG);
    const bool writing = ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
    if (!writing)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return writing;
}

CTreeWatch::CTreeWatch(std::function<bool(const std::string& folder)> enters) : enters_(std::move(enters)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        error_ = errno;
}

CTreeWatch::~CTreeWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

int CTreeWatch::AddTree(const std::string& folder, bool reportFiles) {
    int firstError = error_;
    if (fd_ >= 0) {
        if (const int wd = AddFolder(folder, reportFiles, firstError); wd >= 0)
            tops_.insert(wd);
    }
    return firstError;
}

void CTreeWatch::Forget(const std::string& folder) {
    for (auto watched = folders_.begin(); watched != folders_.end();) {
        if (AtOrBelow(watched->second, folder)) {
            ::inotify_rm_watch(fd_, watched->first);
            tops_.erase(watched->first);
            watched = folders_.erase(watched);
        } else {
            ++watched;
        }
    }
}

int CTreeWatch::WatchOf(const std::string& path) const {
    for (const auto& [wd, folder] : folders_) {
        if (folder == path)
            return wd;
    }
    return -1;
}

int CTreeWatch::AddFolder(const std::string& folder, bool reportFiles, int& firstError) {
    const int wd =
        ::inotify_add_watch(fd_, folder.c_str(), kWatchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
    if (wd < 0) {
        if (firstError == 0)
            firstError = errno;
        // A folder that vanished meanwhile needs no watch; any other failure leaves files unseen.
        if (errno != ENOENT && errno != ENOTDIR)
            pending_.push_back({TreeEvent::Kind::Unwatched, folder, {}, errno});
        return -1;
    }
    folders_[wd] = folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return wd;
    std::vector<std::string> subfolders;
    while (dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = Below(folder, name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode) && enters_(path))
            subfolders.push_back(path);
        else if (S_ISREG(info.st_mode) && reportFiles)
            pending_.push_back({TreeEvent::Kind::File, path});
    }
    dir.reset();
    for (const std::string& subfolder : subfolders)
        AddFolder(subfolder, reportFiles, firstError);
    return wd;
}

void CTreeWatch::Read(int timeoutMs, std::vector<TreeEvent>& events) {
    if (pending_.empty() && fd_ >= 0) {
        pollfd poll{fd_, POLLIN, 0};
        ::poll(&poll, 1, timeoutMs);
    }
    // A move within what is watched comes as two events with one cookie, queued together: a move from whose
    // other half is not there once the queue is empty went where nothing is watched.
    struct MovedFrom {
        std::uint32_t cookie;
        std::string path;
        bool folder;
    };
    std::vector<MovedFrom> movedFrom;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                events.push_back({TreeEvent::Kind::Overflow, {}});
                movedFrom.clear();
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end())
                continue;
            if ((event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
                // A folder below a top is followed through its parent's events; a top has no watched parent.
                if (tops_.contains(event->wd)) {
                    const std::string top = folder->second;
                    Forget(top);
                    events.push_back({TreeEvent::Kind::TopLost, top});
                } else if (event->mask & IN_IGNORED) {
                    folders_.erase(folder);
                }
                continue;
            }
            if (event->len == 0)
                continue;
            const std::string path = Below(folder->second, event->name);
            const bool isFolder = (event->mask & IN_ISDIR) != 0;
            if (event->mask & IN_MOVED_FROM) {
                movedFrom.push_back({event->cookie, path, isFolder});
            } else if (event->mask & IN_MOVED_TO) {
                auto from = std::find_if(movedFrom.begin(), movedFrom.end(),
                                         [&](const MovedFrom& moved) { return moved.cookie == event->cookie; });
                std::string old;
                if (from != movedFrom.end()) {
                    old = std::move(from->path);
                    movedFrom.erase(from);
                }
                if (!isFolder) {
                    events.push_back(old.empty() ? TreeEvent{TreeEvent::Kind::File, path}
                                                 : TreeEvent{TreeEvent::Kind::Renamed, path, old});
                } else if (!old.empty() && WatchOf(old) >= 0 && enters_(path)) {
                    // The watches go with the folders they watch: only their paths change.
                    for (auto& [wd, watched] : folders_) {
                        if (AtOrBelow(watched, old))
                            watched = path + watched.substr(old.size());
                    }
                    events.push_back({TreeEvent::Kind::Renamed, path, old});
                } else {
                    if (!old.empty()) {
                        Forget(old);
                        events.push_back({TreeEvent::Kind::Left, old});
                    }
                    if (enters_(path)) {
                        int ignored = 0;
                        AddFolder(path, true, ignored);
                    }
                }
            } else if (event->mask & IN_DELETE) {
                if (isFolder)
                    Forget(path);
                events.push_back({TreeEvent::Kind::Left, path});
            } else if (isFolder) {
                // A folder made: it and what came into it before the watch are looked at now.
                if ((event->mask & IN_CREATE) != 0 && enters_(path)) {
                    int ignored = 0;
                    AddFolder(path, true, ignored);
                }
            } else if ((event->mask & kCameEvents) != 0) {
                events.push_back({TreeEvent::Kind::File, path});
            } else if ((event->mask & IN_MODIFY) != 0) {
                events.push_back({TreeEvent::Kind::Changed, path});
            }
        }
    }
    for (MovedFrom& moved : movedFrom) {
        if (moved.folder)
            Forget(moved.path);
        events.push_back({TreeEvent::Kind::Left, std::move(moved.path)});
    }
    events.insert(events.end(), pending_.begin(), pending_.end());
    pending_.clear();
}
