#include "record/interrupted_move.h"

#include "platform/file_operations.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdint>

namespace {

/// What is at path when it is a regular file; false for anything else, and when it cannot be examined.
bool ExamineFile(CFileOperations& files, const std::string& path, EntryInfo& info) {
    return !files.Examine(path, info) && info.kind == EntryKind::File;
}

bool SameFile(const EntryInfo& a, const EntryInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

/// True when the files at part and whole are still the ones examined as they were: a file put in the place of
/// either while it was read is not the one compared.
bool Unchanged(CFileOperations& files, const std::string& path, const EntryInfo& before) {
    EntryInfo now;
    return ExamineFile(files, path, now) && SameFile(now, before) && now.size == before.size;
}

/// True when the first size bytes of part are the first size bytes of whole, both regular files.
bool SameStart(CFileOperations& files, const std::string& part, const std::string& whole, std::uint64_t size) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::string left;
    std::string right;
    // Both are read even when nothing is compared: a file that cannot be read proves nothing.
    std::uint64_t at = 0;
    do {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - at));
        if (files.ReadBytes(part, at, count, left) || files.ReadBytes(whole, at, count, right) ||
            left.size() != count || left != right)
            return false;
        at += count;
    } while (at < size);
    return true;
}

} // namespace

bool RemoveMoveLeftover(CFileOperations& files, const std::string& from, const std::string& to) {
    const std::string temporary = MoveTemporaryBeside(to);
    EntryInfo copy;
    if (!ExamineFile(files, temporary, copy))
        return false;
    // Linked into place, its temporary name not yet gone: the file has its own name already.
    EntryInfo placed;
    if (ExamineFile(files, to, placed) && SameFile(placed, copy))
        return !files.RemoveFile(temporary);
    // A copy cut short is a file of its own holding the start of the source, which is still whole. Anything else
    // under the name is not the copy of this move, whatever it is called, and stays.
    EntryInfo source;
    if (!ExamineFile(files, from, source) || copy.links != 1 || copy.size > source.size || SameFile(source, copy) ||
        !SameStart(files, temporary, from, copy.size) || !Unchanged(files, temporary, copy) ||
        !Unchanged(files, from, source))
        return false;
    return !files.RemoveFile(temporary);
}

bool RemoveCopyOfSource(CFileOperations& files, const std::string& from, const std::string& to) {
    EntryInfo source;
    EntryInfo copy;
    if (!ExamineFile(files, from, source) || !ExamineFile(files, to, copy))
        return false;
    // One file under two names, or one name given twice, is no copy: removing a name could remove the file.
    if (SameFile(source, copy) || source.size != copy.size || !SameStart(files, to, from, copy.size) ||
        !Unchanged(files, to, copy) || !Unchanged(files, from, source))
        return false;
    return !files.RemoveFile(to);
}
