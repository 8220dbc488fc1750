#include "platform/dry_operations.h"

#include <algorithm>
#include <cerrno>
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

} // namespace

CDryOperations::CWrittenBytes::CWrittenBytes(std::string bytes) {
    if (!bytes.empty())
        blocks_.push_back(std::move(bytes));
}

void CDryOperations::CWrittenBytes::Append(std::string_view bytes) {
    if (blocks_.empty() || (!blocks_.back().empty() && blocks_.back().size() + bytes.size() > kBlockBytes))
        blocks_.emplace_back();
    blocks_.back().append(bytes);
}

std::string CDryOperations::CWrittenBytes::Joined() const {
    std::size_t size = 0;
    for (const std::string& block : blocks_)
        size += block.size();
    std::string joined;
    joined.reserve(size);
    for (const std::string& block : blocks_)
        joined += block;
    return joined;
}

int CDryOperations::RawExamine(const std::string& path, EntryKind& kind) {
    auto node = overlay_.find(path);
    if (node == overlay_.end())
        return disk_.Examine(path, kind);
    kind = node->second.kind;
    return 0;
}

int CDryOperations::ExamineLocked(const std::string& path, EntryKind& kind) {
    kind = EntryKind::Other;
    // The system refuses a name too long before it looks at the way there, made in the overlay or not.
    if (int error = CheckPathNames(path); error != 0)
        return error;
    // Below the confining root every piece on the way must be a real folder, as the disk operations require:
    // a link on the way makes the path a link, anything else makes it name nothing.
    if (!rootPrefix_.empty() && path.size() > rootPrefix_.size() && path.starts_with(rootPrefix_)) {
        for (std::size_t slash = path.find('/', rootPrefix_.size()); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            EntryKind way = EntryKind::Other;
            if (int error = RawExamine(path.substr(0, slash), way); error != 0)
                return error;
            if (way == EntryKind::Other)
                return 0;
            if (way != EntryKind::Folder) {
                kind = EntryKind::Missing;
                return 0;
            }
        }
    }
    return RawExamine(path, kind);
}

EntryKind CDryOperations::LookupLocked(const std::string& path) {
    EntryKind kind = EntryKind::Other;
    return ExamineLocked(path, kind) == 0 ? kind : EntryKind::Other;
}

int CDryOperations::Confine(const std::string& root) {
    std::lock_guard lock(lock_);
    rootPrefix_ = root.empty() ? std::string() : Key(root) + (Key(root) == "/" ? "" : "/");
    return 0;
}

int CDryOperations::Examine(const std::string& path, EntryKind& kind) {
    std::lock_guard lock(lock_);
    return ExamineLocked(Key(path), kind);
}

bool CDryOperations::Exists(const std::string& path) {
    std::lock_guard lock(lock_);
    const std::string key = Key(path);
    if (!rootPrefix_.empty() && key.starts_with(rootPrefix_))
        return LookupLocked(key) != EntryKind::Missing;
    auto node = overlay_.find(key);
    return node != overlay_.end() ? node->second.kind != EntryKind::Missing : disk_.Exists(path);
}

bool CDryOperations::IsReadableFile(const std::string& path) {
    std::lock_guard lock(lock_);
    const std::string key = Key(path);
    if (!rootPrefix_.empty() && key.starts_with(rootPrefix_) && LookupLocked(key) != EntryKind::File)
        return false;
    auto node = overlay_.find(key);
    return node != overlay_.end() ? node->second.kind == EntryKind::File : disk_.IsReadableFile(path);
}

std::string CDryOperations::ContentPath(const std::string& path) {
    std::lock_guard lock(lock_);
    auto node = overlay_.find(Key(path));
    if (node == overlay_.end())
        return path;
    // A file moved away in the overlay can no more be read there than on the disk.
    const Node& found = node->second;
    return found.kind == EntryKind::File && !found.written && found.origin != nullptr ? *found.origin : std::string();
}

int CDryOperations::CheckReadable(const std::string& path) {
    std::unique_lock lock(lock_);
    const std::string key = Key(path);
    std::string origin = key;
    if (auto node = overlay_.find(key); node != overlay_.end()) {
        // A folder opens for reading as a file does; a file written in the overlay reads from there, one moved
        // there from where it lies on the disk.
        if (node->second.kind == EntryKind::Missing)
            return ENOENT;
        if (node->second.kind != EntryKind::File || node->second.written)
            return 0;
        origin = *node->second.origin;
    }
    lock.unlock();
    return disk_.CheckReadable(origin);
}

int CDryOperations::CanMakeEntry(const std::string& path) {
    if (int error = CheckPathNames(path); error != 0)
        return error;
    const std::string folder = FolderOf(path);
    EntryKind kind = EntryKind::Other;
    if (int error = ExamineLocked(folder, kind); error != 0)
        return error;
    if (kind == EntryKind::Missing)
        return ENOENT;
    if (kind == EntryKind::File)
        return ENOTDIR;
    // A folder made in the overlay is the run's own, and so writable; a folder on the disk says for itself.
    if (overlay_.find(folder) == overlay_.end() && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

int CDryOperations::CreateFolder(const std::string& given) {
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    EntryKind kind = EntryKind::Other;
    if (int error = ExamineLocked(path, kind); error != 0)
        return error;
    switch (kind) {
    case EntryKind::Folder:
        return 0;
    case EntryKind::Missing:
        break;
    default:
        return EEXIST;
    }
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    overlay_[path] = Node{EntryKind::Folder, false, nullptr, {}};
    return 0;
}

int CDryOperations::Move(const std::string& givenFrom, const std::string& givenTo) {
    const std::string from = Key(givenFrom);
    const std::string to = Key(givenTo);
    std::lock_guard lock(lock_);
    EntryKind kind = EntryKind::Other;
    if (int error = ExamineLocked(from, kind); error != 0)
        return error;
    if (kind == EntryKind::Missing)
        return ENOENT;
    EntryKind there = EntryKind::Other;
    if (int error = ExamineLocked(to, there); error != 0)
        return error;
    if (there != EntryKind::Missing)
        return EEXIST;
    // Only regular files move, as on the disk.
    if (kind != EntryKind::File)
        return kind == EntryKind::Folder ? EISDIR : EINVAL;
    if (int error = CanMakeEntry(from); error != 0)
        return error;
    if (int error = CanMakeEntry(to); error != 0)
        return error;
    const auto [source, added] = overlay_.try_emplace(from);
    Node moved = added ? Node{kind, false, &source->first, {}} : std::move(source->second);
    source->second = Node{};
    overlay_[to] = std::move(moved);
    return 0;
}

int CDryOperations::RemoveFile(const std::string& given) {
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    const EntryKind kind = LookupLocked(path);
    if (kind == EntryKind::Missing)
        return ENOENT;
    if (kind == EntryKind::Folder)
        return EISDIR;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    overlay_[path] = Node{};
    return 0;
}

int CDryOperations::RemoveFolder(const std::string& given) {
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
    overlay_[path] = Node{};
    return 0;
}

int CDryOperations::RemoveMoveLeftovers(const std::string& /*folder*/) {
    // The temporary files of a killed move are no part of what a preview shows.
    return 0;
}

bool CDryOperations::RemoveCopyOfSource(const std::string& /*from*/, const std::string& /*to*/) {
    return false;
}

int CDryOperations::List(const std::string& given, std::vector<Entry>& entries) {
    const std::string folder = Key(given);
    std::lock_guard lock(lock_);
    entries.clear();
    if (auto node = overlay_.find(folder); node == overlay_.end()) {
        if (int error = disk_.List(folder, entries); error != 0)
            return error;
    } else if (node->second.kind != EntryKind::Folder)
        return node->second.kind == EntryKind::Missing ? ENOENT : ENOTDIR;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    std::erase_if(entries, [&](const Entry& entry) { return overlay_.contains(prefix + entry.name); });
    for (auto node = overlay_.lower_bound(prefix); node != overlay_.end() && node->first.starts_with(prefix); ++node) {
        const std::string name = node->first.substr(prefix.size());
        const EntryKind kind = node->second.kind;
        if (name.find('/') == std::string::npos && (kind == EntryKind::File || kind == EntryKind::Folder))
            entries.push_back({name, kind == EntryKind::Folder});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return 0;
}

int CDryOperations::ReadFile(const std::string& given, std::string& content) {
    const std::string path = Key(given);
    std::unique_lock lock(lock_);
    auto node = overlay_.find(path);
    if (node == overlay_.end()) {
        lock.unlock();
        return disk_.ReadFile(path, content);
    }
    if (node->second.kind != EntryKind::File)
        return node->second.kind == EntryKind::Missing ? ENOENT : EINVAL;
    if (node->second.written) {
        content = node->second.content.Joined();
        return 0;
    }
    const std::string origin = *node->second.origin;
    lock.unlock();
    return disk_.ReadFile(origin, content);
}

int CDryOperations::ReplaceFile(const std::string& given, std::string content) {
    const std::string path = Key(given);
    std::lock_guard lock(lock_);
    const EntryKind kind = LookupLocked(path);
    if (kind == EntryKind::Folder)
        return EISDIR;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    overlay_[path] = Node{EntryKind::File, true, nullptr, CWrittenBytes(std::move(content))};
    return 0;
}

int CDryOperations::Append(const std::string& given, std::string_view bytes) {
    const std::string path = Key(given);
    std::unique_lock lock(lock_);
    const EntryKind kind = LookupLocked(path);
    if (kind == EntryKind::Folder || kind == EntryKind::Other)
        return kind == EntryKind::Folder ? EISDIR : ELOOP;
    if (int error = CanMakeEntry(path); error != 0)
        return error;
    auto node = overlay_.find(path);
    if (node == overlay_.end() || !node->second.written) {
        std::string content;
        if (kind == EntryKind::File) {
            const std::string origin = node == overlay_.end() ? path : *node->second.origin;
            lock.unlock();
            if (int error = disk_.ReadFile(origin, content); error != 0)
                return error;
            lock.lock();
        }
        overlay_[path] = Node{EntryKind::File, true, nullptr, CWrittenBytes(std::move(content))};
        node = overlay_.find(path);
    }
    node->second.content.Append(bytes);
    return 0;
}

int CDryOperations::Lock(const std::string& given, bool /*wait*/, int& descriptor) {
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
    overlay_[path] = Node{EntryKind::File, true, nullptr, {}};
    return 0;
}

void CDryOperations::Unlock(int /*descriptor*/) {}
