#include "platform/dry_operations.h"

#include "platform/beneath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The one spelling of a path that the overlay keys on: doubled separators are one and a trailing one goes, as
/// the system reads them.
std::string Key(const std::string& path) {
    std::string key;
    key.reserve(path.size());
    for (char c : path) {
        if (c != '/' || key.empty() || key.back() != '/')
            key += c;
    }
    if (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

/// A key split at its last separator into the key of its folder and its name: "/a/b" into "/a" and "b", "/a" into
/// "/" and "a", "/" into "/" and "", and "a" into "" and "a". JoinKey puts the two together again.
std::pair<std::string_view, std::string_view> SplitKey(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    if (slash == std::string_view::npos)
        return {std::string_view(), key};
    return {key.substr(0, std::max<std::size_t>(slash, 1)), key.substr(slash + 1)};
}

std::string JoinKey(std::string_view folder, std::string_view name) {
    std::string key;
    key.reserve(folder.size() + 1 + name.size());
    key += folder;
    if (!folder.empty() && folder != "/")
        key += '/';
    key += name;
    return key;
}

} // namespace

CDryOperations::Node* CDryOperations::Find(std::string_view key) {
    const auto [folderKey, name] = SplitKey(key);
    const auto folder = overlay_.find(folderKey);
    if (folder == overlay_.end())
        return nullptr;
    const auto node = folder->second.find(name);
    return node == folder->second.end() ? nullptr : &node->second;
}

CDryOperations::Slot CDryOperations::Make(std::string_view key) {
    const auto [folderKey, name] = SplitKey(key);
    auto folder = overlay_.find(folderKey);
    if (folder == overlay_.end())
        folder = overlay_.emplace(std::string(folderKey), FolderNodes(&arena_)).first;
    auto node = folder->second.find(name);
    const bool added = node == folder->second.end();
    if (added) {
        char* kept = static_cast<char*>(arena_.allocate(std::max<std::size_t>(name.size(), 1), 1));
        std::copy(name.begin(), name.end(), kept);
        node = folder->second.emplace(std::string_view(kept, name.size()), Node()).first;
    }
    return {&folder->first, &node->first, &node->second, added};
}

std::string CDryOperations::OriginOf(const Node& node) {
    return JoinKey(*node.originFolder, *node.originName);
}

int CDryOperations::RawExamine(const std::string& path, EntryInfo& info) {
    const Node* node = Find(path);
    int error = 0;
    if (node == nullptr) {
        error = disk_.Examine(path, info).code;
    } else if (node->kind == EntryKind::File && !node->written && node->originFolder != nullptr) {
        // A file moved in the overlay is still the one on the disk at its origin.
        error = disk_.Examine(OriginOf(*node), info).code;
        info.kind = EntryKind::File;
    } else {
        info = EntryInfo{node->kind};
        if (node->written) {
            // A file written in the overlay is one of its own: a device no file of the disk has, its bytes'
            // address as its number.
            info.size = node->written->Size();
            info.links = 1;
            info.device = UINT64_MAX;
            info.inode = reinterpret_cast<std::uintptr_t>(node->written.get());
        }
    }
    if (error == 0 && info.kind == EntryKind::File && info.device != UINT64_MAX) {
        const auto gone = namesGone_.find({info.device, info.inode});
        if (gone != namesGone_.end())
            info.links -= std::min(info.links, gone->second);
    }
    return error;
}

int CDryOperations::ExamineLocked(const std::string& path, EntryInfo& info) {
    info = EntryInfo();
    // The system refuses a name too long before it looks at the way there, made in the overlay or not.
    if (int error = CheckPathNames(path); error != 0)
        return error;
    // Below the confining root every piece on the way must be a real folder, as the disk operations require:
    // a link on the way makes the path a link, anything else makes it name nothing.
    if (!rootPrefix_.empty() && path.size() > rootPrefix_.size() && path.starts_with(rootPrefix_) &&
        !WayIsRealFolders(path)) {
        for (std::size_t slash = path.find('/', rootPrefix_.size()); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            EntryInfo way;
            if (int error = RawExamine(path.substr(0, slash), way); error != 0)
                return error;
            if (way.kind == EntryKind::Other)
                return 0;
            if (way.kind != EntryKind::Folder) {
                info.kind = EntryKind::Missing;
                return 0;
            }
        }
    }
    return RawExamine(path, info);
}

bool CDryOperations::WayIsRealFolders(const std::string& path) {
    // The disk reaches the deepest folder on the way only through real folders, never a link: when the overlay
    // has no node anywhere on the way and that folder is a real one, so is every folder above it, and one look
    // answers for all of them. Any other way is looked at piece by piece.
    std::size_t deepest = std::string::npos;
    for (std::size_t slash = path.find('/', rootPrefix_.size()); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (Find(std::string_view(path).substr(0, slash)) != nullptr)
            return false;
        deepest = slash;
    }
    if (deepest == std::string::npos)
        return true;
    return beneath_ &&
           beneath_->Lookup(std::string_view(path).substr(rootPrefix_.size(), deepest - rootPrefix_.size())) ==
               BeneathKind::Folder;
}

EntryKind CDryOperations::LookupLocked(const std::string& path) {
    EntryInfo info;
    return ExamineLocked(path, info) == 0 ? info.kind : EntryKind::Other;
}

int CDryOperations::DoConfine(const std::string& root) {
    std::lock_guard lock(lock_);
    rootPrefix_ = root.empty() ? std::string() : Key(root) + (Key(root) == "/" ? "" : "/");
    beneath_.reset();
    // The folder the root leads to, as the disk operations hold it: the way below it is looked at there, never
    // following a link.
    if (!root.empty()) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(root.c_str(), nullptr), &std::free);
        if (real)
            beneath_ = std::make_unique<BeneathRoot>(real.get());
        if (beneath_ && !beneath_->valid())
            beneath_.reset();
    }
    return 0;
}

int CDryOperations::DoExamine(const std::string& path, EntryInfo& info) {
    std::lock_guard lock(lock_);
    return ExamineLocked(Key(path), info);
}

bool CDryOperations::Exists(const std::string& path) {
    std::lock_guard lock(lock_);
    const std::string key = Key(path);
    if (!rootPrefix_.empty() && key.starts_with(rootPrefix_))
        return LookupLocked(key) != EntryKind::Missing;
    const Node* node = Find(key);
    return node != nullptr ? node->kind != EntryKind::Missing : disk_.Exists(path);
}

bool CDryOperations::IsReadableFile(const std::string& path) {
    std::lock_guard lock(lock_);
    const std::string key = Key(path);
    if (!rootPrefix_.empty() && key.starts_with(rootPrefix_) && LookupLocked(key) != EntryKind::File)
        return false;
    const Node* node = Find(key);
    return node != nullptr ? node->kind == EntryKind::File : disk_.IsReadableFile(path);
}

std::string CDryOperations::ContentPath(const std::string& path) {
    std::lock_guard lock(lock_);
    const Node* node = Find(Key(path));
    if (node == nullptr)
        return path;
    // A file moved away in the overlay can no more be read there than on the disk.
    return node->kind == EntryKind::File && !node->written && node->originFolder != nullptr ? OriginOf(*node)
                                                                                            : std::string();
}

int CDryOperations::DoCheckReadable(const std::string& path) {
    std::unique_lock lock(lock_);
    const std::string key = Key(path);
    std::string origin = key;
    if (const Node* node = Find(key); node != nullptr) {
        // A folder opens for reading as a file does; a file written in the overlay reads from there, one moved
        // there from where it lies on the disk.
        if (node->kind == EntryKind::Missing)
            return ENOENT;
        if (node->kind != EntryKind::File || node->written)
            return 0;
        origin = OriginOf(*node);
    }
    lock.unlock();
    return disk_.CheckReadable(origin).code;
}

int CDryOperations::CanMakeEntry(const std::string& path) {
    if (int error = CheckPathNames(path); error != 0)
        return error;
    const std::string folder = FolderOf(path);
    EntryInfo info;
    if (int error = ExamineLocked(folder, info); error != 0)
        return error;
    if (info.kind == EntryKind::Missing)
        return ENOENT;
    if (info.kind == EntryKind::File)
        return ENOTDIR;
    // A folder made in the overlay is the run's own, and so writable; a folder on the disk says for itself. One on
    // a read-only file system (a read-only mount, a snapshot, a camera card) is shown as a writable copy of it would
    // be: a preview writes nothing, so it needs nothing writable.
    if (Find(folder) == nullptr && ::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        if (error != EROFS)
            return error;
        if (::access(folder.c_str(), X_OK) != 0)
            return errno;
    }
    return 0;
}

int CDryOperations::DoCreateFolder(const std::string& given) {
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    EntryInfo info;
    if (int error = ExamineLocked(path, info); error != 0)
        return error;
    switch (info.kind) {
    case EntryKind::Folder:
        return 0;
    case EntryKind::Missing:
        break;
    default:
        return EEXIST;
    }
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    *Make(path).node = Node{EntryKind::Folder, nullptr, nullptr, nullptr};
    return 0;
}

int CDryOperations::DoMove(const std::string& givenFrom, const std::string& givenTo) {
    const std::string from = Key(givenFrom);
    const std::string to = Key(givenTo);
    std::lock_guard lock(lock_);
    EntryInfo info;
    if (int error = ExamineLocked(from, info); error != 0)
        return error;
    const EntryKind kind = info.kind;
    if (kind == EntryKind::Missing)
        return ENOENT;
    EntryInfo there;
    if (int error = ExamineLocked(to, there); error != 0)
        return error;
    if (there.kind != EntryKind::Missing)
        return EEXIST;
    // Only regular files move, as on the disk.
    if (kind != EntryKind::File)
        return kind == EntryKind::Folder ? EISDIR : EINVAL;
    if (int error = CanMakeEntry(from); error != 0)
        return error;
    if (int error = CanMakeEntry(to); error != 0)
        return error;
    const Slot source = Make(from);
    Node moved = source.added ? Node{kind, source.folder, source.name, nullptr} : std::move(*source.node);
    *source.node = Node{};
    *Make(to).node = std::move(moved);
    return 0;
}

int CDryOperations::DoRemoveFile(const std::string& given) {
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    EntryInfo info;
    if (int error = ExamineLocked(path, info); error != 0)
        return error;
    if (info.kind == EntryKind::Missing)
        return ENOENT;
    if (info.kind == EntryKind::Folder)
        return EISDIR;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    if (info.kind == EntryKind::File && info.device != UINT64_MAX)
        ++namesGone_[{info.device, info.inode}];
    *Make(path).node = Node{};
    return 0;
}

int CDryOperations::DoRemoveFolder(const std::string& given) {
    const std::string path = Key(given);
    {
        std::lock_guard lock(lock_);
        const EntryKind kind = LookupLocked(path);
        if (kind == EntryKind::Missing)
            return ENOENT;
        if (kind != EntryKind::Folder)
            return ENOTDIR;
        if (int error = CanMakeEntry(path); error != 0)
            return error;
    }
    if (!List(path).empty())
        return ENOTEMPTY;
    std::lock_guard lock(lock_);
    *Make(path).node = Node{};
    return 0;
}

int CDryOperations::DoList(const std::string& given, std::vector<Entry>& entries) {
    const std::string folder = Key(given);
    std::lock_guard lock(lock_);
    entries.clear();
    if (const Node* node = Find(folder); node == nullptr) {
        if (int error = disk_.List(folder, entries).code; error != 0)
            return error;
    } else if (node->kind != EntryKind::Folder)
        return node->kind == EntryKind::Missing ? ENOENT : ENOTDIR;
    if (const auto nodes = overlay_.find(folder); nodes != overlay_.end()) {
        std::erase_if(entries, [&](const Entry& entry) { return nodes->second.contains(entry.name); });
        for (const auto& [name, node] : nodes->second) {
            if (!name.empty() && (node.kind == EntryKind::File || node.kind == EntryKind::Folder))
                entries.push_back({std::string(name), node.kind == EntryKind::Folder});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return 0;
}

int CDryOperations::DoReadFile(const std::string& given, std::string& content) {
    const std::string path = Key(given);
    std::unique_lock lock(lock_);
    const Node* node = Find(path);
    if (node == nullptr) {
        lock.unlock();
        return disk_.ReadFile(path, content).code;
    }
    if (node->kind != EntryKind::File)
        return node->kind == EntryKind::Missing ? ENOENT : EINVAL;
    if (node->written)
        return node->written->Read(content);
    const std::string origin = OriginOf(*node);
    lock.unlock();
    return disk_.ReadFile(origin, content).code;
}

int CDryOperations::DoReadBytes(const std::string& given, std::uint64_t offset, std::size_t count, std::string& bytes) {
    const std::string path = Key(given);
    std::unique_lock lock(lock_);
    bytes.clear();
    EntryInfo info;
    if (int error = ExamineLocked(path, info); error != 0)
        return error;
    if (info.kind != EntryKind::File)
        return info.kind == EntryKind::Missing ? ENOENT : EINVAL;
    const Node* node = Find(path);
    if (node != nullptr && node->written) {
        std::string content;
        if (int error = node->written->Read(content); error != 0)
            return error;
        if (offset < content.size())
            bytes = content.substr(static_cast<std::size_t>(offset), count);
        return 0;
    }
    const std::string origin = node == nullptr ? path : OriginOf(*node);
    lock.unlock();
    return disk_.ReadBytes(origin, offset, count, bytes).code;
}

int CDryOperations::DoReplaceFileInPieces(const std::string& given, const BytePieces& pieces) {
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    const EntryKind kind = LookupLocked(path);
    if (kind == EntryKind::Folder)
        return EISDIR;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    auto written = std::make_unique<CPackedBytes>();
    for (std::string piece; pieces(piece);)
        written->Append(std::move(piece));
    *Make(path).node = Node{EntryKind::File, nullptr, nullptr, std::move(written)};
    return 0;
}

int CDryOperations::DoAppend(const std::string& given, std::string_view bytes) {
    const std::string path = Key(given);
    std::unique_lock lock(lock_);
    const EntryKind kind = LookupLocked(path);
    if (kind == EntryKind::Folder || kind == EntryKind::Other)
        return kind == EntryKind::Folder ? EISDIR : ELOOP;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    Node* node = Find(path);
    if (node == nullptr || !node->written) {
        std::string content;
        if (kind == EntryKind::File) {
            const std::string origin = node == nullptr ? path : OriginOf(*node);
            lock.unlock();
            if (int error = disk_.ReadFile(origin, content).code; error != 0)
                return error;
            lock.lock();
        }
        node = Make(path).node;
        *node = Node{EntryKind::File, nullptr, nullptr, std::make_unique<CPackedBytes>()};
        node->written->Append(std::move(content));
    }
    node->written->Append(bytes);
    return 0;
}

int CDryOperations::DoLock(const std::string& given, bool /*wait*/, int& descriptor) {
    // A preview takes no lock: it changes nothing that another run could trip over. The lock file it would make
    // joins the overlay, as it would join the folder.
    descriptor = -1;
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    const EntryKind kind = LookupLocked(path);
    if (kind == EntryKind::Folder || kind == EntryKind::Other)
        return kind == EntryKind::Folder ? EISDIR : ELOOP;
    if (kind == EntryKind::File)
        return 0;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    *Make(path).node = Node{EntryKind::File, nullptr, nullptr, std::make_unique<CPackedBytes>()};
    return 0;
}

void CDryOperations::Unlock(int /*descriptor*/) {}
