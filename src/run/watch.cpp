#include "run/watch.h"

#include "pass/sorting_pass.h"
#include "platform/tree_watch.h"
#include "run/file_discovery.h"
#include "run/worker_policy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>

namespace {

/// The rules a watch walks by: a run's, with the files still arriving passed by.
CWalkRules WatchRules(const WatchRequest& request) {
    return CWalkRules(request.suffixes, request.discovery, true);
}

bool AtOrBelow(const std::string& path, const std::string& folder) {
    return path.starts_with(folder) &&
           (path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/');
}

/// The deepest of roots that path lies at or below (roots may nest), or null.
const std::string* DeepestRoot(const std::vector<std::string>& roots, const std::string& path) {
    const std::string* best = nullptr;
    for (const std::string& root : roots) {
        if (AtOrBelow(path, root) && (best == nullptr || root.size() > best->size()))
            best = &root;
    }
    return best;
}

/// Calls act for every key of map below folder (not folder itself), in order; act may erase the entry it is given.
template <typename Map, typename Act> void ForEachBelow(Map& map, const std::string& folder, Act act) {
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    for (auto entry = map.lower_bound(prefix); entry != map.end() && entry->first.starts_with(prefix);) {
        auto next = std::next(entry);
        act(entry);
        entry = next;
    }
}

/// Removes from map every key that is path or lies below it.
template <typename Map> void EraseAtOrBelow(Map& map, const std::string& path) {
    map.erase(path);
    ForEachBelow(map, path, [&](auto entry) { map.erase(entry); });
}

/// Moves every entry of map at or below from to the same place below to.
template <typename Map> void RenameAtOrBelow(Map& map, const std::string& from, const std::string& to) {
    std::vector<typename Map::node_type> moved;
    if (auto node = map.extract(from))
        moved.push_back(std::move(node));
    ForEachBelow(map, from, [&](auto entry) { moved.push_back(map.extract(entry)); });
    for (auto& node : moved) {
        node.key() = to + node.key().substr(from.size());
        map.erase(node.key());
        map.insert(std::move(node));
    }
}

/// After a batch that failed for want of room or of the lock, a file is tried again after this long, twice as
/// long after each further failure, up to an hour.
constexpr std::chrono::seconds kFirstRetry{30};
constexpr std::chrono::seconds kLongestRetry{3600};

/// Outcomes that may come out otherwise when the batch is tried again: the disk full, the lock held, a stop.
bool WorthRetrying(Outcome outcome) {
    switch (outcome) {
    case Outcome::NotRecorded:
    case Outcome::FolderFailed:
    case Outcome::MoveFailed:
    case Outcome::Stopped:
    case Outcome::LibraryMissing:
        return true;
    default:
        return false;
    }
}

} // namespace

CWatch::CWatch(const WatchRequest& request, const WatchContext& context, CTreeEvents& events)
    : request_(request), context_(context), events_(events), rules_(WatchRules(request)) {}

bool CWatch::StateOf(const std::string& path, FileState& state) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    state = {info.st_dev, info.st_ino, info.st_size,
             static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    return true;
}

CWatch::Clock::time_point CWatch::Now() const {
    return context_.now ? context_.now() : Clock::now();
}

bool CWatch::Stopped() const {
    return context_.stop != nullptr && context_.stop->load();
}

const CWatch::Root* CWatch::RootOf(const std::string& path) const {
    const Root* best = nullptr;
    for (const Root& root : roots_) {
        if (path.size() > root.path.size() && AtOrBelow(path, root.path) &&
            (best == nullptr || root.path.size() > best->path.size()))
            best = &root;
    }
    return best;
}

CWatch::RootState CWatch::Check(const Root& root, dev_t& device, ino_t& inode) const {
    // The root must still be the real folder at its real path: a link in its place, or in the place of a folder
    // above it, would lead the moves outside.
    struct stat info {};
    if (::lstat(root.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return RootState::Lost;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.path.c_str(), nullptr), &std::free);
    if (!real || root.path != real.get())
        return RootState::Lost;
    device = info.st_dev;
    inode = info.st_ino;
    return device == root.device && inode == root.inode ? RootState::Same : RootState::Replaced;
}

FileError CWatch::CheckRoots() {
    for (Root& root : roots_) {
        dev_t device = 0;
        ino_t inode = 0;
        switch (Check(root, device, inode)) {
        case RootState::Same:
            break;
        case RootState::Lost:
            if (context_.rootChanged)
                context_.rootChanged(root.path, RootChange::Lost);
            return {ENOENT, root.path};
        case RootState::Replaced:
            // What was known of the folder that stood here is no longer in the tree; the new one is new.
            if (context_.rootChanged)
                context_.rootChanged(root.path, RootChange::Followed);
            root.device = device;
            root.inode = inode;
            EraseAtOrBelow(candidates_, root.path);
            EraseAtOrBelow(known_, root.path);
            events_.Forget(root.path);
            events_.AddTree(root.path, true);
            break;
        }
    }
    return {};
}

FileError CWatch::Start() {
    for (const std::string& path : request_.roots) {
        Root root{path};
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return {errno, path};
        if (!S_ISDIR(info.st_mode))
            return {ENOTDIR, path};
        root.device = info.st_dev;
        root.inode = info.st_ino;
        roots_.push_back(std::move(root));
    }
    // Watching starts before the first sort, so that nothing arriving meanwhile is missed.
    for (const Root& root : roots_)
        events_.AddTree(root.path, false);
    std::vector<TreeEvent> events;
    events_.Read(0, events);
    for (const TreeEvent& event : events)
        Take(event);
    for (const Root& root : roots_) {
        std::vector<std::string> files = FilesToSort(context_.files, root.path, rules_);
        // A file still being written waits, as any that arrives later would.
        std::erase_if(files, [&](const std::string& file) {
            FileState state;
            if (!OpenForWriting(file) || !StateOf(file, state))
                return false;
            candidates_[file] = Candidate{state, Now()};
            return true;
        });
        Sort(root.path, std::move(files), true);
        if (Stopped())
            return {};
    }
    lastLook_ = Now();
    if (context_.watching)
        context_.watching();
    return {};
}

FileError CWatch::Step(int waitMs) {
    std::vector<TreeEvent> events;
    events_.Read(waitMs, events);
    for (const TreeEvent& event : events)
        Take(event);
    if (FileError error = CheckRoots())
        return error;
    if (!blind_.empty() && Now() - lastLook_ >= request_.settle) {
        for (const std::string& root : blind_)
            Rescan(root, false);
        lastLook_ = Now();
    }
    SortSettled();
    return {};
}

std::map<std::string, CWatch::Clock::time_point> CWatch::HeldRoots(Clock::time_point now) const {
    // A folder whose files are still settling holds back those that have settled, for one settle time at most:
    // files dropped in together are sorted in one batch, at the rate of a run, rather than in one batch for each
    // moment at which some of them settled.
    std::map<std::string, Clock::time_point> earliest;
    std::set<std::string> settling;
    for (const auto& [path, candidate] : candidates_) {
        const Root* root = RootOf(path);
        if (root == nullptr || now < candidate.notBefore)
            continue;
        if (now - candidate.since < request_.settle) {
            settling.insert(root->path);
            continue;
        }
        const Clock::time_point due = std::max(candidate.since + request_.settle, candidate.notBefore);
        auto [entry, added] = earliest.try_emplace(root->path, due);
        if (!added)
            entry->second = std::min(entry->second, due);
    }
    std::map<std::string, Clock::time_point> held;
    for (const auto& [root, due] : earliest) {
        if (settling.contains(root) && now < due + request_.settle)
            held.emplace(root, due + request_.settle);
    }
    return held;
}

int CWatch::NextWaitMs() const {
    constexpr auto kLongest = std::chrono::milliseconds(1000);
    const Clock::time_point now = Now();
    const std::map<std::string, Clock::time_point> held = HeldRoots(now);
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kLongest);
    for (const auto& [path, candidate] : candidates_) {
        Clock::time_point due = std::max(candidate.since + request_.settle, candidate.notBefore);
        // A settled file that its folder holds back is looked at again when the hold ends, or when the files it
        // waits for have settled.
        if (due <= now && !held.empty()) {
            const Root* root = RootOf(path);
            if (auto hold = root != nullptr ? held.find(root->path) : held.end(); hold != held.end())
                due = hold->second;
        }
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
    }
    return static_cast<int>(std::max<std::int64_t>(wait.count(), 0));
}

FileError CWatch::Run() {
    if (FileError error = Start())
        return error;
    while (!Stopped()) {
        if (FileError error = Step(NextWaitMs()))
            return error;
    }
    return {};
}

bool CWatch::KnownAlready(const std::string& path, const FileState& state) const {
    auto known = known_.find(path);
    return known != known_.end() && known->second == state;
}

void CWatch::Arrived(const std::string& path) {
    const Root* root = RootOf(path);
    FileState state;
    if (root == nullptr || !rules_.TakesPath(root->path, path) || !StateOf(path, state))
        return;
    // A file handled before and touched without a change (its mode, its links) stays as it was left.
    if (KnownAlready(path, state))
        return;
    known_.erase(path);
    candidates_[path] = Candidate{state, Now()};
}

void CWatch::Forget(const std::string& path) {
    EraseAtOrBelow(candidates_, path);
    EraseAtOrBelow(known_, path);
}

void CWatch::Take(const TreeEvent& event) {
    switch (event.kind) {
    case TreeEvent::Kind::Overflow:
        // The events of folders made meanwhile are lost too: they are watched now, before their files are looked
        // at, so that what comes into them later is seen.
        for (const Root& root : roots_) {
            events_.AddTree(root.path, false);
            Rescan(root.path);
        }
        return;
    case TreeEvent::Kind::Unwatched: {
        // The folder's files are looked at again and again, as often as a file settles, instead. Once the limit
        // is reached every further folder fails as well: one message a root says it.
        const Root* root = RootOf(event.path + "/");
        if (blind_.insert(root != nullptr ? root->path : event.path).second && context_.unwatched)
            context_.unwatched({event.error, event.path});
        return;
    }
    case TreeEvent::Kind::Changed:
        // A change restarts the quiet time of a file already waiting; it alone does not make one wait.
        if (auto candidate = candidates_.find(event.path); candidate != candidates_.end())
            candidate->second.since = Now();
        return;
    case TreeEvent::Kind::File:
        Arrived(event.path);
        return;
    case TreeEvent::Kind::Left:
        Forget(event.path);
        return;
    case TreeEvent::Kind::Renamed: {
        // What moves within the tree keeps what was known of it: a file a restore puts back stays where it went.
        const bool known = known_.contains(event.from);
        RenameAtOrBelow(candidates_, event.from, event.path);
        RenameAtOrBelow(known_, event.from, event.path);
        // A file renamed to a name that is passed by (or out of the walk) waits no longer.
        const auto passedBy = [&](const std::string& path) {
            const Root* root = RootOf(path);
            return root == nullptr || !rules_.TakesPath(root->path, path);
        };
        if (candidates_.contains(event.path) && passedBy(event.path))
            candidates_.erase(event.path);
        ForEachBelow(candidates_, event.path, [&](auto candidate) {
            if (passedBy(candidate->first))
                candidates_.erase(candidate);
        });
        // A partial download renamed to its final name has arrived.
        if (!known)
            Arrived(event.path);
        return;
    }
    case TreeEvent::Kind::TopLost:
        // CheckRoots, next, says what became of it.
        return;
    }
}

void CWatch::Rescan(const std::string& root, bool tell) {
    if (tell && context_.rescan)
        context_.rescan(root);
    // What is known below the root is made anew from what is there: files that left are forgotten, files that
    // moved meanwhile are known by their identity.
    struct Identity {
        dev_t device;
        ino_t inode;
        bool operator==(const Identity&) const = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& identity) const {
            return std::hash<ino_t>()(identity.inode) ^ (std::hash<dev_t>()(identity.device) << 1);
        }
    };
    std::unordered_map<Identity, FileState, IdentityHash> before;
    ForEachBelow(known_, root, [&](auto known) {
        before.emplace(Identity{known->second.device, known->second.inode}, known->second);
        known_.erase(known);
    });
    for (const std::string& file : FilesToSort(context_.files, root, rules_)) {
        FileState state;
        if (!StateOf(file, state))
            continue;
        auto known = before.find(Identity{state.device, state.inode});
        if (known != before.end() && known->second == state)
            known_[file] = state;
        else if (!candidates_.contains(file))
            candidates_[file] = Candidate{state, Now()};
    }
}

void CWatch::SortSettled() {
    const Clock::time_point now = Now();
    const std::map<std::string, Clock::time_point> held = HeldRoots(now);
    std::map<std::string, std::vector<std::string>> batches;
    for (auto candidate = candidates_.begin(); candidate != candidates_.end();) {
        // Only a file whose quiet time has passed is looked at: many may be waiting, and a change of one while it
        // waits has restarted its time already, or shows in its state now.
        if (now < candidate->second.notBefore || now - candidate->second.since < request_.settle) {
            ++candidate;
            continue;
        }
        if (const Root* root = RootOf(candidate->first); root != nullptr && held.contains(root->path)) {
            ++candidate;
            continue;
        }
        FileState state;
        if (!StateOf(candidate->first, state)) {
            candidate = candidates_.erase(candidate); // gone, or no regular file any more
            continue;
        }
        if (!(state == candidate->second.state) || OpenForWriting(candidate->first)) {
            candidate->second.state = state;
            candidate->second.since = now;
            ++candidate;
            continue;
        }
        const Root* root = RootOf(candidate->first);
        if (root == nullptr || KnownAlready(candidate->first, state)) {
            candidate = candidates_.erase(candidate);
            continue;
        }
        // It stays a candidate until its batch says what became of it.
        batches[root->path].push_back(candidate->first);
        ++candidate;
    }
    for (auto& [root, files] : batches)
        Sort(root, std::move(files));
}

void CWatch::Sort(const std::string& root, std::vector<std::string> files, bool first) {
    if (files.empty())
        return;
    // Nothing moves in a folder that is not the one watched: CheckRoots deals with it first.
    const Root* watched = RootOf(root + "/");
    for (const Root& each : roots_) {
        if (each.path == root)
            watched = &each;
    }
    dev_t device = 0;
    ino_t inode = 0;
    if (watched == nullptr || Check(*watched, device, inode) != RootState::Same)
        return;
    // The first sort is a run of the whole folder and stops as a run does, between files. A later batch in flight
    // is finished even when a stop comes: its files are few, and the record is whole. Either ends a wait for the
    // folder's lock at a stop.
    PassContext passContext{context_.files, nullptr, request_.threads, first ? context_.stop : nullptr, true};
    passContext.stopWaiting = context_.stop;
    CPassWorkers workers(request_.threads, root);
    workers.Apply(passContext);
    CSortingPass pass(root, passContext, context_.library, request_.sorting);
    const PassResult result = pass.Run(std::move(files));
    const Clock::time_point now = Now();
    for (const FileOutcome& file : result.files) {
        FileState state;
        auto candidate = candidates_.find(file.from);
        const int failures = candidate != candidates_.end() ? candidate->second.failures : 0;
        if (candidate != candidates_.end())
            candidates_.erase(candidate);
        if (file.outcome == Outcome::Moved || file.outcome == Outcome::InPlace) {
            known_.erase(file.from);
            if (StateOf(file.to, state))
                known_[file.to] = state;
        } else if (WorthRetrying(file.outcome)) {
            if (StateOf(file.from, state)) {
                const auto delay =
                    std::min<std::chrono::seconds>(kFirstRetry * (1LL << std::min(failures, 7)), kLongestRetry);
                candidates_[file.from] = Candidate{state, now, now + delay, failures + 1};
            }
        } else if (StateOf(file.from, state)) {
            known_[file.from] = state;
        }
    }
    if (context_.batchDone)
        context_.batchDone(result);
}

FileError WatchFolders(const WatchRequest& request, const WatchContext& context) {
    const CWalkRules rules = WatchRules(request);
    CTreeWatch tree([&](const std::string& folder) {
        const std::string* root = DeepestRoot(request.roots, folder);
        return root != nullptr && rules.EntersPath(*root, folder);
    });
    if (tree.error() != 0)
        return {tree.error(), {}};
    CWatch watch(request, context, tree);
    return watch.Run();
}
