#pragma once

#include "platform/file_operations.h"

/// File operations that hand every call to another set: a test derives from it and changes the one call it needs
/// to watch or hold back.
class ForwardingOperations : public CFileOperations {
public:
    explicit ForwardingOperations(CFileOperations& inner) : inner_(inner) {}

    using CFileOperations::Examine;
    int Examine(const std::string& path, EntryInfo& info) override { return inner_.Examine(path, info); }
    bool Exists(const std::string& path) override { return inner_.Exists(path); }
    bool IsReadableFile(const std::string& path) override { return inner_.IsReadableFile(path); }
    std::string ContentPath(const std::string& path) override { return inner_.ContentPath(path); }
    int CheckReadable(const std::string& path) override { return inner_.CheckReadable(path); }
    int CreateFolder(const std::string& path) override { return inner_.CreateFolder(path); }
    int Move(const std::string& from, const std::string& to) override { return inner_.Move(from, to); }
    int RemoveFile(const std::string& path) override { return inner_.RemoveFile(path); }
    int RemoveFolder(const std::string& path) override { return inner_.RemoveFolder(path); }
    using CFileOperations::List;
    int List(const std::string& folder, std::vector<Entry>& entries) override { return inner_.List(folder, entries); }
    int ReadFile(const std::string& path, std::string& content) override { return inner_.ReadFile(path, content); }
    int ReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) override {
        return inner_.ReadBytes(path, offset, count, bytes);
    }
    int ReplaceFileInPieces(const std::string& path, const BytePieces& pieces) override {
        return inner_.ReplaceFileInPieces(path, pieces);
    }
    int Append(const std::string& path, std::string_view bytes) override { return inner_.Append(path, bytes); }
    int Lock(const std::string& path, bool wait, int& descriptor) override {
        return inner_.Lock(path, wait, descriptor);
    }
    void Unlock(int descriptor) override { inner_.Unlock(descriptor); }
    int Confine(const std::string& root) override { return inner_.Confine(root); }

private:
    CFileOperations& inner_;
};
