#include "pass/sorting_pass.h"

#include "media/media_info.h"
#include "pass/process_vector.h"
#include "pass/progress_interface.h"
#include "platform/file_operations.h"
#include "util/encoding.h"
#include "util/file_path.h"
#include "util/path.h"

namespace {

/// A move-log line is old + "->" + new + CR LF, read back by splitting at "->" and line ends: a path holding any
/// of them would come back as a different path.
bool LogCanHold(const std::wstring& path) {
    return path.find(L"->") == std::wstring::npos && path.find_first_of(L"\r\n") == std::wstring::npos;
}

} // namespace

CSortingPass::CSortingPass(std::wstring root, const PassContext& context, CMediaInfoLibrary& library)
    : root_(std::move(root)), context_(context), library_(library), record_(root_, context.files) {}

PassResult CSortingPass::Run(const std::vector<std::wstring>& files) {
    outcomes_.clear();
    for (const std::wstring& file : files)
        outcomes_.push_back(FileOutcome{file, {}, Outcome::Stopped, 0});
    PassResult result;
    result.kind = PassKind::Sorting;
    result.root = root_;
    result.recordPath = record_.logPath();
    // Nothing below the folder is reached through a link planted in it, and nothing moves unless every move can be
    // recorded.
    const CConfinement confinement(context_.files, SystemForm(root_));
    result.recordError = confinement.error();
    if (result.recordError == 0)
        result.recordError = record_.OpenForSorting(context_.waitForLock);
    if (result.recordError != 0) {
        for (FileOutcome& outcome : outcomes_)
            outcome.outcome = Outcome::NotRecorded;
        result.files = std::move(outcomes_);
        return result;
    }

    if (context_.progress != nullptr)
        context_.progress->StartProgress();
    ProcessVector(
        files, files,
        [this](const std::wstring& path, const std::wstring& second, const std::uint64_t& number) {
            return SortOneFile(path, second, number);
        },
        context_.progress, context_.threads, context_.stop);
    if (context_.progress != nullptr)
        context_.progress->EndProgress();

    result.files = std::move(outcomes_);
    result.recordError = record_.Commit();
    // Moves that could not be recorded were not made; the record's trouble is the pass's, and is reported.
    if (result.recordError == 0)
        result.recordError = intentError_;
    return result;
}

int CSortingPass::Finish(std::uint64_t number, FileOutcome outcome, int result) {
    // Each worker writes only the slot of its own item, so no lock is needed.
    if (number < outcomes_.size())
        outcomes_[number] = std::move(outcome);
    return result;
}

int CSortingPass::SortOneFile(const std::wstring& path, const std::wstring& /*second*/, const std::uint64_t& number) {
    FileOutcome outcome{path, {}, Outcome::UnloggableName, 0};
    const std::optional<FilePath> source = FilePath::From(path);
    if (!source || !LogCanHold(path))
        return Finish(number, outcome, -1);

    VideoSize size;
    switch (library_.Measure(Utf8ToWide(context_.files.ContentPath(source->system)), size)) {
    case MeasureStatus::LibraryMissing:
        outcome.outcome = Outcome::LibraryMissing;
        return Finish(number, outcome, -1);
    case MeasureStatus::NoVideoSize:
        outcome.outcome = Outcome::NoVideoSize;
        return Finish(number, outcome, -1);
    case MeasureStatus::Measured:
        break;
    }

    CFileOperations& files = context_.files;
    const std::wstring root = AppendSeparator(root_);
    const std::wstring sizeFolder = root + size.width + L"_" + size.height;
    const std::string sizeFolderSystem = SystemForm(sizeFolder);
    if (!LogCanHold(sizeFolder) || sizeFolderSystem.empty() || WideToNarrow(sizeFolder).empty())
        return Finish(number, outcome, -1);
    // A file sorted before stays where it is: a second pass over a tidied folder changes nothing.
    if (ParentPath(path) == sizeFolder) {
        outcome.outcome = Outcome::InPlace;
        outcome.to = path;
        return Finish(number, outcome, 0);
    }
    // Another worker may create either folder between the test and the creation; CreateFolder counts that as made.
    // A size folder that exists stands in its root, so the root is looked at only when the size folder is missing.
    if (files.Lookup(sizeFolderSystem) != EntryKind::Folder) {
        const std::string rootSystem = SystemForm(root);
        int error = 0;
        if (!files.Exists(rootSystem))
            error = files.CreateFolder(rootSystem);
        if (error == 0)
            error = files.CreateFolder(sizeFolderSystem);
        if (error != 0) {
            outcome.outcome = Outcome::FolderFailed;
            outcome.error = error;
            return Finish(number, outcome, -1);
        }
    }

    std::lock_guard lock(moveLock_);
    const std::wstring targetPath = FreeName(AppendSeparator(sizeFolder), path);
    const std::optional<FilePath> target = FilePath::From(targetPath);
    if (!target)
        return Finish(number, outcome, 0);
    outcome.to = targetPath;
    // The record holds the move before it is made, so that a pass killed at any instant can be undone.
    if (int error = record_.Intend(path, outcome.to); error != 0) {
        outcome.outcome = Outcome::NotRecorded;
        outcome.error = error;
        if (intentError_ == 0)
            intentError_ = error;
        return Finish(number, outcome, 0);
    }
    int error = files.Move(source->system, target->system);
    if (error != 0)
        error = files.Move(source->system, target->system);
    if (error != 0) {
        outcome.outcome = Outcome::MoveFailed;
        outcome.error = error;
        return Finish(number, outcome, 0);
    }
    // Only a move that happened is recorded: a target left free may be taken by a later file.
    record_.Moved(path, outcome.to);
    outcome.outcome = Outcome::Moved;
    return Finish(number, outcome, 0);
}

std::wstring CSortingPass::FreeName(const std::wstring& folder, const std::wstring& path) {
    CFileOperations& files = context_.files;
    std::wstring target = folder + FileNamePart(path, true);
    // Anything at all under the name takes it: a folder, a link or an unreadable file would make the move fail,
    // leaving the file unsorted while a free name exists.
    if (files.Lookup(SystemForm(target)) == EntryKind::Missing)
        return target;
    const std::wstring stem = FileNamePart(path, false);
    const std::wstring extension = ExtensionPart(path);
    std::uint64_t& n = lastNumber_[folder + L'\0' + stem + L'\0' + extension];
    do {
        ++n;
        target = folder + stem + std::to_wstring(n) + extension;
    } while (files.Lookup(SystemForm(target)) != EntryKind::Missing);
    return target;
}
