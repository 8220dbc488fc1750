/*
 * Passes file operations on to another CFileOperations object, so that a derived class can replace
 * one and leave the others working. The Do overrides call the inner object's public method of the
 * matching name and return just the code of its result, while data comes back through the
 * reference parameters.
 */
#pragma once

#include "platform/file_operations.h"

/// File operations that hand every call to another set: a test derives from it and changes the one call it needs
/// to watch or hold back.
class ForwardingOperations : public CFileOperations {
public:
    explicit ForwardingOperations(CFileOperations& inner) : inner_(inner) {}

    bool Exists(const std::string& path) override { return inner_.Exists(path); }
    bool IsReadableFile(const std::string& path) override { return inner_.IsReadableFile(path); }
    std::string ContentPath(const std::string& path) override { return inner_.ContentPath(path); }
    void Unlock(int descriptor) override { inner_.Unlock(descriptor); }

protected:
    // Going through the public Examine keeps whatever the inner object does around its own hook in
    // effect.
    int DoExamine(const std::string& path, EntryInfo& info) override { return inner_.Examine(path, info).code; }
    int DoCheckReadable(const std::string& path) override { return inner_.CheckReadable(path).code; }
    int DoCreateFolder(const std::string& path) override { return inner_.CreateFolder(path).code; }
    // An override in a test can wait or count first and then call ForwardingOperations::DoMove to
    // let the move happen.
    int DoMove(const std::string& from, const std::string& to) override { return inner_.Move(from, to).code; }
    int DoRemoveFile(const std::string& path) override { return inner_.RemoveFile(path).code; }
    int DoRemoveFolder(const std::string& path) override { return inner_.RemoveFolder(path).code; }
    int DoList(const std::string& folder, std::vector<Entry>& entries) override {
        return inner_.List(folder, entries).code;
    }
    int DoReadFile(const std::string& path, std::string& content) override {
        return inner_.ReadFile(path, content).code;
    }
    int DoReadBytes(const std::string& path, std::uint64_t offset, std::size_t count, std::string& bytes) override {
        return inner_.ReadBytes(path, offset, count, bytes).code;
    }
    int DoReplaceFileInPieces(const std::string& path, const BytePieces& pieces) override {
        return inner_.ReplaceFileInPieces(path, pieces).code;
    }
    int DoAppend(const std::string& path, std::string_view bytes) override { return inner_.Append(path, bytes).code; }
    // The descriptor comes from the inner object, so it has to be given back through Unlock to
    // that same object.
    int DoLock(const std::string& path, bool wait, int& descriptor) override {
        return inner_.Lock(path, wait, descriptor).code;
    }
    int DoConfine(const std::string& root) override { return inner_.Confine(root).code; }

private:
    // Held by reference and not owned: the inner object must outlive this one.
    CFileOperations& inner_;
};
