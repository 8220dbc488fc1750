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

    using CFileOperations::Examine;
    int Examine(const std::string& path, EntryInfo& info) override;
    bool Exists(const std::string& path) override;
    bool IsReadableFile(const std::string& path) override;
    std::string ContentPath(const std::string& path) override { return path; }
    int CheckReadable(const std::string& path) override;
    int CreateFolder(const std::string& path) override;
    int Move(const std::string& from, const std::string& to) override;
    int RemoveFile(const std::string& path) override;
    int RemoveFolder(const std::string& path) override;
    using CFileOperations::List;
    int List(const std::string& folder, std::vector<Entry>& entries) override;
    int ReadFile(const std::string& path, std::string& content) override;
    int ReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) override;
    int ReplaceFileInPieces(const std::string& path, const BytePieces& pieces) override;
    int Append(const std::string& path, std::string_view bytes) override;
    int Lock(const std::string& path, bool wait, int& descriptor) override;
    void Unlock(int descriptor) override;
    int Confine(const std::string& root) override;

private:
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
