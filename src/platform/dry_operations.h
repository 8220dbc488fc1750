#pragma once

#include "platform/beneath.h"
#include "platform/disk_operations.h"
#include "util/packed_bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

/// File operations that change nothing on the disk: each change is kept in an overlay of the disk, and every
/// later look sees the disk as the change would have left it. A dry run is the real run with these operations,
/// so what it shows is what the run would do; on a read-only file system, what the run would do on a writable
/// copy of it. Safe on several threads at once.
class CDryOperations final : public CFileOperations {
public:
    bool Exists(const std::string& path) override;
    bool IsReadableFile(const std::string& path) override;
    std::string ContentPath(const std::string& path) override;
    void Unlock(int descriptor) override;

private:
    int DoExamine(const std::string& path, EntryInfo& info) override;
    int DoCheckReadable(const std::string& path) override;
    int DoCreateFolder(const std::string& path) override;
    int DoMove(const std::string& from, const std::string& to) override;
    int DoRemoveFile(const std::string& path) override;
    int DoRemoveFolder(const std::string& path) override;
    int DoList(const std::string& folder, std::vector<Entry>& entries) override;
    int DoReadFile(const std::string& path, std::string& content) override;
    int DoReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) override;
    int DoReplaceFileInPieces(const std::string& path, const BytePieces& pieces) override;
    int DoAppend(const std::string& path, std::string_view bytes) override;
    int DoLock(const std::string& path, bool wait, int& descriptor) override;
    int DoConfine(const std::string& root) override;

    /// What the overlay says lies at a path.
    struct Node {
        EntryKind kind = EntryKind::Missing;
        /// For a file moved here: where its content lies on the disk, the folder and name of the node the move left
        /// behind at its source (nodes are never taken out of the overlay), so that a run's moves keep each path
        /// once.
        const std::string* originFolder = nullptr;
        const std::string_view* originName = nullptr;
        /// For a file written here: its bytes. A preview's record grows by a line for every move it would make, and
        /// is held until the preview ends: it is packed as it comes.
        std::unique_ptr<CPackedBytes> written;
    };
    /// The overlay's nodes in one folder, by name: the paths of a run's moves share a few folders, and their names
    /// are short. Nodes and names are never taken out: both are kept in the overlay's arena.
    using FolderNodes = std::pmr::map<std::string_view, Node, std::less<>>;
    /// A node of the overlay with the keys it is found by, which stay in place as long as the overlay.
    struct Slot {
        const std::string* folder;
        const std::string_view* name;
        Node* node;
        bool added; ///< made by this call, as Missing
    };

    /// The node at a key, or nullptr when the overlay has none.
    Node* Find(std::string_view key);
    /// The node at a key, made when the overlay has none.
    Slot Make(std::string_view key);
    /// The path on the disk that a moved file's node takes its content from.
    static std::string OriginOf(const Node& node);

    int ExamineLocked(const std::string& path, EntryInfo& info);
    /// True when every folder on the way to path below the confining root is known to be a real folder of the
    /// disk, reached without a link and found in one look; false when the way must be looked at piece by piece.
    bool WayIsRealFolders(const std::string& path);
    EntryKind LookupLocked(const std::string& path);
    /// The error the system would give for making an entry at path: its folder must be there and writable.
    int CanMakeEntry(const std::string& path);

    /// What lies at path as the overlay shows it, the way to it not examined.
    int RawExamine(const std::string& path, EntryInfo& info);

    /// Which file of the disk a name of it stands for, to count the names it lost in the overlay.
    using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

    std::mutex lock_;
    std::string rootPrefix_;
    /// The confining root held open, when it opened: the way to a path below it is looked at there.
    std::unique_ptr<BeneathRoot> beneath_;
    CDiskOperations disk_;
    /// Holds the nodes and their names, one after the other, without a heap block each: a preview of many files
    /// has two nodes for every move, held until it ends.
    std::pmr::monotonic_buffer_resource arena_;
    std::map<std::string, FolderNodes, std::less<>> overlay_;
    /// For each file of the disk that the overlay removed a name of, how many: its other names have fewer links.
    std::map<FileIdentity, std::uint64_t> namesGone_;
};
