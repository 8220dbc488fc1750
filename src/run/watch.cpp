#include "run/watch.h"

#include "pass/sorting_pass.h"
#include "platform/tree_watch.h"
#include "platform/wildcard.h"
#include "run/file_discovery.h"
#include "util/encoding.h"

#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

/// A file's identity and state as the watch last saw it.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0; ///< nanoseconds
    bool operator==(const FileState&) const = default;
};

bool StateOf(const std::string& path, FileState& state) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    state = {info.st_dev, info.st_ino, info.st_size,
             static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    return true;
}

/// A file waiting for its quiet time to pass.
struct Candidate {
    FileState state;
    Clock::time_point since;
};

class CWatch {
public:
    CWatch(const WatchRequest& request, const WatchContext& context) : request_(request), context_(context) {}

    int Run() {
        if (tree_.error() != 0)
            return tree_.error();
        // Watching starts before the first sort, so that nothing arriving meanwhile is missed.
        for (const std::string& root : request_.roots)
            tree_.AddTree(root);
        std::vector<TreeEvent> events;
        tree_.Read(0, events);
        // The files already there are the first sort's; a folder that could not be watched is looked at from now on.
        for (const TreeEvent& event : events) {
            if (event.kind == TreeEvent::Kind::Unwatched)
                Take(event);
        }
        for (const std::string& root : request_.roots)
            Sort(root, FilesToSort(context_.files, root, request_.suffixes, request_.discovery));
        if (context_.watching)
            context_.watching();
        Clock::time_point lastLook = Clock::now();
        while (!Stopped()) {
            events.clear();
            tree_.Read(250, events);
            for (const TreeEvent& event : events)
                Take(event);
            if (!blind_.empty() && Clock::now() - lastLook >= request_.settle) {
                for (const std::string& root : blind_)
                    Rescan(root, false);
                lastLook = Clock::now();
            }
            SortSettled();
        }
        return 0;
    }

private:
    bool Stopped() const { return context_.stop != nullptr && context_.stop->load(); }

    /// The watched root a path lies in: the deepest one, since roots may nest.
    const std::string* RootOf(const std::string& path) const {
        const std::string* best = nullptr;
        for (const std::string& root : request_.roots) {
            if (path.size() > root.size() && path.starts_with(root) &&
                (root.ends_with('/') || path[root.size()] == '/') && (best == nullptr || root.size() > best->size()))
                best = &root;
        }
        return best;
    }

    /// Whether a file is one the watch sorts: below a root, not in its record, not passed by as a walk would pass
    /// it by (hidden or excluded folders on the way, too deep), not partial, and selected by the suffix list.
    bool Wanted(const std::string& path) const {
        const std::string* root = RootOf(path);
        if (root == nullptr)
            return false;
        std::string_view rest = std::string_view(path).substr(root->size() + (root->ends_with('/') ? 0 : 1));
        int depth = 0;
        for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
            const std::string folder(rest.substr(0, slash));
            if ((depth == 0 && folder == "merrowin") || PassedBy(folder, true, request_.discovery))
                return false;
            ++depth;
        }
        if (request_.discovery.maxDepth >= 0 && depth > request_.discovery.maxDepth)
            return false;
        const std::string name(rest);
        return !IsPartialName(name) && !PassedBy(name, false, request_.discovery) &&
               MatchesSuffixes(name, request_.suffixes);
    }

    void Take(const TreeEvent& event) {
        switch (event.kind) {
        case TreeEvent::Kind::Overflow:
            // The events of folders made meanwhile are lost too: they are watched now, before their files are
            // looked at, so that what comes into them later is seen.
            for (const std::string& root : request_.roots) {
                tree_.AddTree(root, false);
                Rescan(root);
            }
            return;
        case TreeEvent::Kind::Unwatched: {
            // The folder's files are looked at again and again, as often as a file settles, instead. Once the limit
            // is reached every further folder fails as well: one message a root says it.
            const std::string* root = RootOf(event.path + "/");
            if (blind_.insert(root != nullptr ? *root : event.path).second)
                context_.unwatched(event.path, event.error);
            return;
        }
        case TreeEvent::Kind::Changed:
            // A change restarts the quiet time of a file already waiting; it alone does not make one wait.
            if (auto candidate = candidates_.find(event.path); candidate != candidates_.end())
                candidate->second.since = Clock::now();
            return;
        case TreeEvent::Kind::File:
            if (Wanted(event.path)) {
                FileState state;
                if (StateOf(event.path, state))
                    candidates_[event.path] = Candidate{state, Clock::now()};
            }
            return;
        }
    }

    /// Every file of root waits again, as if it had just arrived; those this watch sorted and that have not
    /// changed since are passed over when their time comes.
    void Rescan(const std::string& root, bool tell = true) {
        if (tell)
            context_.rescan(root);
        for (const std::string& file : FilesToSort(context_.files, root, request_.suffixes, request_.discovery)) {
            FileState state;
            if (Wanted(file) && StateOf(file, state) && !candidates_.contains(file) && !SortedAlready(state))
                candidates_[file] = Candidate{state, Clock::now()};
        }
    }

    bool SortedAlready(const FileState& state) const {
        auto sorted = sorted_.find({state.device, state.inode});
        return sorted != sorted_.end() && sorted->second == state;
    }

    void SortSettled() {
        const Clock::time_point now = Clock::now();
        std::map<std::string, std::vector<std::string>> batches;
        for (auto candidate = candidates_.begin(); candidate != candidates_.end();) {
            FileState state;
            if (!StateOf(candidate->first, state)) {
                candidate = candidates_.erase(candidate); // gone, or no regular file any more
                continue;
            }
            if (!(state == candidate->second.state) || OpenForWriting(candidate->first)) {
                candidate->second = Candidate{state, now};
                ++candidate;
                continue;
            }
            if (now - candidate->second.since < request_.settle) {
                ++candidate;
                continue;
            }
            if (!SortedAlready(state))
                batches[*RootOf(candidate->first)].push_back(candidate->first);
            candidate = candidates_.erase(candidate);
        }
        for (auto& [root, files] : batches)
            Sort(root, std::move(files));
    }

    void Sort(const std::string& root, std::vector<std::string> files) {
        if (files.empty())
            return;
        // The batch in flight is finished even when a stop comes: its files are few, and the record is whole.
        const PassContext passContext{context_.files, nullptr, request_.threads, nullptr, true};
        CSortingPass pass(root, passContext, context_.library, request_.sorting);
        const PassResult result = pass.Run(std::move(files));
        for (const FileOutcome& file : result.files) {
            FileState state;
            if ((file.outcome == Outcome::Moved || file.outcome == Outcome::InPlace) && StateOf(file.to, state))
                sorted_[{state.device, state.inode}] = state;
        }
        context_.batchDone(result);
    }

    const WatchRequest& request_;
    const WatchContext& context_;
    CTreeWatch tree_;
    std::map<std::string, Candidate> candidates_;
    std::map<std::pair<dev_t, ino_t>, FileState> sorted_;
    std::set<std::string> blind_; ///< roots with a folder that could not be watched
};

} // namespace

bool IsPartialName(std::string_view name) {
    static const wchar_t* const kPartial[] = {L"*.part", L"*.crdownload", L"*.!qB",        L"*.partial", L"*.download",
                                              L"*.tmp",  L"*.!ut",        L"*.opdownload", L"*.filepart"};
    if (name.starts_with('.'))
        return true;
    const std::wstring wide = Utf8ToWideReplacing(name);
    for (const wchar_t* pattern : kPartial) {
        if (WildcardMatch(pattern, wide))
            return true;
    }
    return false;
}

int WatchFolders(const WatchRequest& request, const WatchContext& context) {
    CWatch watch(request, context);
    return watch.Run();
}
