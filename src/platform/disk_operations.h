#pragma once

#include "platform/file_operations.h"

/// The file operations that act on the disk.
class CDiskOperations final : public CFileOperations {
public:
    EntryKind Lookup(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool IsReadableFile(const std::string& path) override;
    std::string ContentPath(const std::string& path) override { return path; }
    int CreateFolder(const std::string& path) override;
    int Move(const std::string& from, const std::string& to) override;
    int RemoveFile(const std::string& path) override;
    std::vector<Entry> List(const std::string& folder) override;
    int ReadFile(const std::string& path, std::string& content) override;
    int ReplaceFile(const std::string& path, std::string_view content) override;
    int Append(const std::string& path, std::string_view bytes) override;
    int Lock(const std::string& path, bool wait, int& descriptor) override;
    void Unlock(int descriptor) override;
};
