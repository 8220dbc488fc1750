#pragma once

#include "platform/file_operations.h"

#include <memory>
#include <sys/types.h>

class BeneathRoot;

/// The file operations that act on the disk.
class CDiskOperations final : public CFileOperations {
public:
    CDiskOperations();
    ~CDiskOperations() override;

    bool Exists(const std::string& path) override;
    bool IsReadableFile(const std::string& path) override;
    std::string ContentPath(const std::string& path) override { return path; }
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

    /// True when path lies strictly below the confining root; relative is then its part below it.
    bool Beneath(std::string_view path, std::string_view& relative) const;
    /// A descriptor of path, opened beneath the root when it lies below it; -1 with errno set on failure.
    int Open(const std::string& path, int flags, mode_t mode = 0666) const;
    /// Opens the regular file at path for reading, never a link or anything else (EINVAL): 0 with its descriptor
    /// and size, or the system's error.
    int OpenRegularFile(const std::string& path, int& fd, std::uint64_t& size) const;

    std::unique_ptr<BeneathRoot> root_;
    std::string rootPrefix_;
};
