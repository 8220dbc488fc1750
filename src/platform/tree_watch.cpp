#include "platform/tree_watch.h"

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

// A file counts once it was closed after writing or moved in; a change after that starts its quiet time again.
constexpr std::uint32_t kDoneEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr std::uint32_t kFileEvents = kDoneEvents | IN_MODIFY;
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO;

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

CTreeWatch::CTreeWatch() {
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
    if (fd_ >= 0)
        AddFolder(folder, reportFiles, firstError);
    return firstError;
}

void CTreeWatch::AddFolder(const std::string& folder, bool reportFiles, int& firstError) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(),
                                       kFileEvents | kFolderEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
    if (wd < 0) {
        if (firstError == 0)
            firstError = errno;
        // A folder that vanished meanwhile needs no watch; any other failure leaves files unseen.
        if (errno != ENOENT && errno != ENOTDIR)
            pending_.push_back({TreeEvent::Kind::Unwatched, folder, errno});
        return;
    }
    folders_[wd] = folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    std::vector<std::string> subfolders;
    while (dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode) && name != "merrowin")
            subfolders.push_back(path);
        else if (S_ISREG(info.st_mode) && reportFiles)
            pending_.push_back({TreeEvent::Kind::File, path});
    }
    dir.reset();
    for (const std::string& subfolder : subfolders)
        AddFolder(subfolder, reportFiles, firstError);
}

void CTreeWatch::Read(int timeoutMs, std::vector<TreeEvent>& events) {
    if (pending_.empty() && fd_ >= 0) {
        pollfd poll{fd_, POLLIN, 0};
        ::poll(&poll, 1, timeoutMs);
    }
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
                continue;
            }
            if (event->mask & IN_IGNORED) {
                folders_.erase(event->wd);
                continue;
            }
            auto folder = folders_.find(event->wd);
            if (folder == folders_.end() || event->len == 0)
                continue;
            const std::string name = event->name;
            const std::string path = folder->second + (folder->second.ends_with('/') ? "" : "/") + name;
            if (event->mask & IN_ISDIR) {
                // A folder made or moved in: it and what came into it before the watch are looked at now.
                if ((event->mask & kFolderEvents) != 0 && name != "merrowin") {
                    int ignored = 0;
                    AddFolder(path, true, ignored);
                }
            } else if ((event->mask & kFileEvents) != 0) {
                events.push_back(
                    {(event->mask & kDoneEvents) != 0 ? TreeEvent::Kind::File : TreeEvent::Kind::Changed, path});
            }
        }
    }
    events.insert(events.end(), pending_.begin(), pending_.end());
    pending_.clear();
}
