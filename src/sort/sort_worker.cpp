#include "sort/sort_worker.h"

#include "platform/file_system.h"
#include "restore/move_table.h"
#include "sort/media_info.h"
#include "util/encoding.h"
#include "util/path.h"

#include <array>
#include <atomic>
#include <mutex>
#include <sys/stat.h>

namespace {

std::array<std::atomic<std::uint64_t>, kSortOutcomeCount> tally{};

int Count(SortOutcome outcome, int result) {
    tally[static_cast<std::size_t>(outcome)].fetch_add(1, std::memory_order_relaxed);
    return result;
}

/// A move-log line is old + "->" + new + CR LF, read back by splitting at "->" and line ends: a path holding any
/// of them would come back as a different path.
bool LogCanHold(const std::wstring& path) {
    return path.find(L"->") == std::wstring::npos && path.find_first_of(L"\r\n") == std::wstring::npos;
}

/// Whether anything at all lies at path. Not only readable files count: a folder, a link or an unreadable file
/// under the name would make the no-replace move fail, leaving the file unsorted while a free name exists.
bool NameTaken(const std::wstring& path) {
    // Every file that opens for reading also exists for lstat, so one system call answers both questions; it runs
    // under the move lock, where every call counts.
    std::string utf8;
    struct stat info {};
    return WideToUtf8(path, utf8) && ::lstat(utf8.c_str(), &info) == 0;
}

bool HasNarrowForm(const std::wstring& path) {
    return !WideToNarrow(path).empty();
}

} // namespace

CMediaInfoLibrary& SharedLibrary() {
    static CMediaInfoLibrary library;
    return library;
}

std::optional<VideoSize> MeasureVideo(const std::wstring& path) {
    VideoSize size;
    if (SharedLibrary().Measure(path, size) != MeasureStatus::Measured)
        return std::nullopt;
    return size;
}

int SortOneFile(const std::wstring& path, const std::wstring& /*second*/, const std::uint64_t& /*number*/) {
    if (!LogCanHold(path))
        return Count(SortOutcome::UnloggableName, -1);

    VideoSize size;
    switch (SharedLibrary().Measure(path, size)) {
    case MeasureStatus::LibraryMissing:
        return Count(SortOutcome::LibraryMissing, -1);
    case MeasureStatus::NoVideoSize:
        return Count(SortOutcome::NoVideoSize, -1);
    case MeasureStatus::Measured:
        break;
    }
    const std::wstring& width = size.width;
    const std::wstring& height = size.height;

    std::wstring root = AppendSeparator(currentRoot);
    std::wstring sizeFolder = root + width + L"_" + height;
    if (!LogCanHold(sizeFolder))
        return Count(SortOutcome::UnloggableName, -1);
    // Another worker may create either folder between the test and the creation; CreateFolder counts that as made.
    // A size folder that exists stands in its root, so the root is looked at only when the size folder is missing:
    // one system call less for nearly every file.
    if (!PathExists(sizeFolder)) {
        if (!PathExists(root) && !CreateFolder(root))
            return Count(SortOutcome::FolderFailed, -1);
        if (!CreateFolder(sizeFolder))
            return Count(SortOutcome::FolderFailed, -1);
    }

    const std::wstring folder = AppendSeparator(sizeFolder);
    std::wstring target = folder + FileNamePart(path, true);

    std::lock_guard lock(moveLock);
    const std::wstring stem = FileNamePart(path, false);
    const std::wstring extension = ExtensionPart(path);
    for (std::uint64_t n = 1; NameTaken(target); ++n)
        target = folder + stem + std::to_wstring(n) + extension;
    bool moved = MoveFileNoReplace(path, target);
    if (!moved)
        moved = MoveFileNoReplace(path, target);
    MoveTable.try_emplace(path, target);

    if (moved)
        return Count(SortOutcome::Moved, 0);
    if (!HasNarrowForm(path) || !HasNarrowForm(target))
        return Count(SortOutcome::UnloggableName, 0);
    return Count(SortOutcome::MoveFailed, 0);
}

std::uint64_t SortTallyCount(SortOutcome outcome) {
    auto index = static_cast<std::size_t>(outcome);
    return index < tally.size() ? tally[index].load(std::memory_order_relaxed) : 0;
}

void ResetSortTally() {
    for (auto& count : tally)
        count.store(0, std::memory_order_relaxed);
}
