#include "pass/sorting_pass.h"

#include "pass/process_vector.h"
#include "pass/progress_interface.h"
#include "platform/file_operations.h"
#include "platform/storage_kind.h"
#include "util/encoding.h"

#include <cerrno>
#include <cstdint>
#include <malloc.h>

namespace {

/// A move-log line is old + "->" + new + CR LF, read back by splitting at "->" and line ends: a path holding any
/// of them would come back as a different path.
bool LogHoldsSeparators(std::string_view path) {
    return path.find("->") == std::string_view::npos && path.find_first_of("\r\n") == std::string_view::npos;
}

/// The narrow form of path, in which the log stores it; empty when no line of the log can hold the path.
std::string NarrowForLog(std::string_view path) {
    return LogHoldsSeparators(path) ? Utf8ToNarrow(path) : std::string();
}

/// The last piece of a path.
std::string_view NamePart(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

/// folder/name, with number (unless 0) added to the stem of name: "a.mp4" 2 gives "a2.mp4". For the system's
/// bytes and for the narrow form alike.
std::string NumberedName(std::string_view folder, std::string_view name, std::uint64_t number) {
    std::string path;
    path.reserve(folder.size() + name.size() + 22);
    path.append(folder).append(1, '/');
    if (number == 0)
        return path.append(name);
    const std::size_t dot = name.rfind('.');
    path.append(name.substr(0, dot)).append(std::to_string(number));
    if (dot != std::string_view::npos)
        path.append(name.substr(dot));
    return path;
}

/// The folder part of a path below the root: everything before its last separator.
std::string_view FolderPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

/// A side of a measured size as a number; 0 when the text is no number of at most nine digits.
std::uint32_t MeasuredSide(const std::wstring& text) {
    if (text.empty() || text.size() > 9)
        return 0;
    std::uint32_t side = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        side = side * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return side;
}

} // namespace

CSortingPass::CSortingPass(std::string root, const PassContext& context, CMediaInfoLibrary& library,
                           SortingChoices choices)
    : root_(std::move(root)), context_(context), library_(library), choices_(std::move(choices)),
      record_(root_, context.files) {}

PassResult CSortingPass::Run(std::vector<std::string> files,
                             const std::function<std::vector<std::string>()>& listAgain) {
    PassResult result;
    result.kind = PassKind::Sorting;
    result.root = root_;
    result.recordPath = record_.logPath();
    // Nothing below the folder is reached through a link planted in it, and nothing moves unless every move can be
    // recorded.
    const CConfinement confinement(context_.files, root_);
    result.recordError = confinement.error();
    bool waited = false;
    if (!result.recordError)
        result.recordError = OpenWhenFree(context_, [this, &waited](bool wait) {
            FileError error = record_.OpenForSorting(wait);
            waited = waited || error.code == EWOULDBLOCK;
            return error;
        });
    // A pass that waited for the folder sees what the run before it left: the list made before is let go first.
    if (waited && !result.recordError && listAgain) {
        std::vector<std::string>().swap(files);
        files = listAgain();
    }
    files_ = std::move(files);
    // Each path is held once while the pass works, in files_; it goes to its outcome when the pass is over.
    outcomes_.assign(files_.size(), FileOutcome{{}, {}, Outcome::Stopped, {}});
    // The list and the items go before the record is written, which is when a pass holds most.
    const auto takePaths = [this] {
        for (std::size_t index = 0; index < files_.size(); ++index)
            outcomes_[index].from = std::move(files_[index]);
        std::vector<std::string>().swap(files_);
        std::vector<Item>().swap(items_);
    };
    result.writtenFor = record_.writtenFor();
    if (result.recordError) {
        // A pass stopped while it waited for its folder did nothing, and nothing failed.
        const bool stopped = result.recordError.code == ECANCELED;
        for (FileOutcome& outcome : outcomes_)
            outcome.outcome = stopped ? Outcome::Stopped : Outcome::NotRecorded;
        if (stopped)
            result.recordError = {};
        takePaths();
        result.files = std::move(outcomes_);
        return result;
    }

    record_.Reserve(files_.size());
    roundTrips_ = OnRemoteFileSystem(root_);
    items_.assign(files_.size(), Item{});
    sizeFolders_.clear();
    sizeFolderNumbers_.clear();
    readyNarrow_.clear();
    next_ = 0;
    if (context_.progress != nullptr)
        context_.progress->StartProgress();
    ProcessVector(
        files_, {},
        [this](const std::string& path, const std::string& second, const std::uint64_t& number) {
            return SortOneFile(path, second, number);
        },
        context_.progress, context_.threads, context_.stop, context_.gauge);
    {
        // A stopped run leaves files that were never handed out: the files measured after them are placed still,
        // unless the run's gate says that a stop ends the moves.
        std::unique_lock lock(stateLock_);
        PlaceReady(lock, true);
    }
    RecordMoves();
    if (context_.progress != nullptr)
        context_.progress->EndProgress();

    takePaths();
    result.files = std::move(outcomes_);
    result.recordError = record_.Commit(choices_.folderName);
    // Moves that could not be recorded were not made; the record's trouble is the pass's, and is reported.
    if (!result.recordError)
        result.recordError = intentError_ ? intentError_ : folderError_;
    return result;
}

int CSortingPass::SortOneFile(const std::string& path, const std::string& /*second*/, const std::uint64_t& number) {
    FileOutcome outcome{{}, {}, Outcome::UnloggableName, {}};
    // The narrow form of the path is made once: it is the check that the log can hold the path, and the journal's
    // line for the move is made of it and of the size folder's.
    std::string narrow = NarrowForLog(path);
    if (narrow.empty())
        return Finish(number, std::move(outcome), Item::State::Done);

    VideoSize size;
    switch (library_.Measure(context_.files.ContentPath(path), size, choices_.measure, roundTrips_)) {
    case MeasureStatus::LibraryMissing:
        outcome.outcome = Outcome::LibraryMissing;
        return Finish(number, std::move(outcome), Item::State::Done);
    case MeasureStatus::NoVideoSize:
        // A file that cannot even be opened says why, rather than that it holds no picture.
        outcome.error = context_.files.CheckReadable(path);
        outcome.outcome = outcome.error ? Outcome::Unreadable : Outcome::NoVideoSize;
        return Finish(number, std::move(outcome), Item::State::Done);
    case MeasureStatus::Measured:
        break;
    }

    outcome.width = MeasuredSide(size.width);
    outcome.height = MeasuredSide(size.height);
    const std::wstring folderName = FolderNameFor(choices_.folderName, size.width, size.height);
    if (folderName.empty()) {
        outcome.outcome = Outcome::NoVideoSize;
        return Finish(number, std::move(outcome), Item::State::Done);
    }
    const std::uint32_t folderNumber = SizeFolderFor(folderName);
    std::string sizeFolder;
    {
        std::lock_guard lock(stateLock_);
        const SizeFolder& folder = sizeFolders_[folderNumber];
        // The front ends refuse such a template before a run; the pass never makes a folder outside its root.
        if (folder.problem != FolderNameProblem::None) {
            outcome.outcome = Outcome::FolderFailed;
            outcome.error = {EINVAL, root_ + (root_.ends_with('/') ? "" : "/") + WideToUtf8(folderName)};
        } else if (!folder.narrow.empty()) {
            sizeFolder = folder.path;
        }
    }
    if (sizeFolder.empty())
        return Finish(number, std::move(outcome), Item::State::Done);
    // A file sorted before stays where it is: a second pass over a tidied folder changes nothing.
    if (FolderPart(path) == sizeFolder) {
        outcome.outcome = Outcome::InPlace;
        outcome.to = path;
        return Finish(number, std::move(outcome), Item::State::Done, 0, {}, 0);
    }
    return Finish(number, std::move(outcome), Item::State::Ready, folderNumber, std::move(narrow), 0);
}

FileError CSortingPass::MakeSizeFolder(SizeFolder& folder, Outcome& failure) {
    failure = Outcome::FolderFailed;
    if (folder.present)
        return {};
    CFileOperations& files = context_.files;
    // A size folder that exists stands in its root, so the root is looked at only when the size folder is missing.
    if (files.Lookup(folder.path) != EntryKind::Folder) {
        FileError error;
        if (!files.Exists(root_))
            error = files.CreateFolder(root_);
        // A nested size folder is made one piece at a time, each below the one before, confined to the root. Each
        // piece that is missing is recorded before it is made, so that a restore removes exactly the folders the
        // passes made, whenever the pass is stopped. Only the placing worker makes folders, in the order of the
        // list, so the record names each once and in the same order for the same tree.
        const auto make = [&](const std::string& piece) {
            if (files.Lookup(piece) == EntryKind::Missing) {
                if (FileError recorded = record_.WillMakeFolder(piece)) {
                    failure = Outcome::NotRecorded;
                    if (!folderError_)
                        folderError_ = recorded;
                    return recorded;
                }
            }
            return files.CreateFolder(piece);
        };
        for (std::size_t slash = folder.path.find('/', root_.size() + 1); !error && slash != std::string::npos;
             slash = folder.path.find('/', slash + 1))
            error = make(folder.path.substr(0, slash));
        if (!error)
            error = make(folder.path);
        if (error)
            return error;
    }
    // Found or made once, the folder is not looked at again in this pass: a share answers each look in a round
    // trip, and the placing worker makes them one at a time.
    folder.present = true;
    return {};
}

std::uint32_t CSortingPass::SizeFolderFor(const std::wstring& folderName) {
    // Made under the lock, once for each size: a few conversions, and the workers that wait for it would need the
    // same folder.
    std::lock_guard lock(stateLock_);
    const auto [known, added] =
        sizeFolderNumbers_.try_emplace(folderName, static_cast<std::uint32_t>(sizeFolders_.size()));
    if (added) {
        SizeFolder& folder = sizeFolders_.emplace_back();
        folder.problem = CheckFolderName(folderName);
        if (folder.problem == FolderNameProblem::None) {
            folder.path = root_ + (root_.ends_with('/') ? "" : "/") + WideToUtf8(folderName);
            folder.narrow = NarrowForLog(folder.path);
        }
    }
    return known->second;
}

int CSortingPass::Finish(std::uint64_t number, FileOutcome outcome, Item::State state, std::uint32_t sizeFolder,
                         std::string narrow, int result) {
    std::unique_lock lock(stateLock_);
    if (number < items_.size()) {
        outcomes_[number] = std::move(outcome);
        items_[number].state = state;
        if (state == Item::State::Ready) {
            items_[number].sizeFolder = sizeFolder;
            readyNarrow_[number] = std::move(narrow);
        }
    }
    // One worker places at a time; the others go back to measuring, and the placing worker takes up the files they
    // mark ready meanwhile. It looks for them under the lock, so none is left behind when it stops.
    if (!placing_) {
        placing_ = true;
        PlaceReady(lock, false);
        placing_ = false;
    }
    return result;
}

void CSortingPass::PlaceReady(std::unique_lock<std::mutex>& lock, bool untilEnd) {
    for (; next_ < items_.size(); ++next_) {
        Item& item = items_[next_];
        if (item.state == Item::State::Waiting && !untilEnd)
            return;
        if (item.state == Item::State::Ready) {
            SizeFolder& folder = sizeFolders_[item.sizeFolder];
            const std::size_t index = next_;
            const auto ready = readyNarrow_.find(index);
            const std::string narrow = std::move(ready->second);
            readyNarrow_.erase(ready);
            lock.unlock();
            Place(index, folder, narrow);
            lock.lock();
        }
        item.state = Item::State::Done;
    }
}

void CSortingPass::Place(std::size_t index, SizeFolder& folder, const std::string& narrow) {
    FileOutcome& outcome = outcomes_[index];
    if (!MayStartMove(context_)) {
        outcome.outcome = Outcome::Stopped;
        return;
    }
    Outcome failure = Outcome::FolderFailed;
    if (FileError error = MakeSizeFolder(folder, failure)) {
        outcome.outcome = failure;
        outcome.error = std::move(error);
        return;
    }
    const std::string& path = files_[index];
    std::string target;
    std::uint64_t number = 0;
    if (FileError error = FreeName(folder.path, path, target, number)) {
        // No name can be examined there (too long a name, a folder that may not be searched): the file stays.
        outcome.outcome = Outcome::MoveFailed;
        outcome.error = error;
        return;
    }
    // The target is the size folder joined with the file's name, a number perhaps added to its stem: its narrow
    // form is made of theirs, since '/', '.' and digits are never part of a longer sequence of it.
    const std::string narrowTarget = NumberedName(folder.narrow, NamePart(narrow), number);
    if (!LogHoldsSeparators(target)) {
        outcome.to = std::move(target);
        outcome.outcome = Outcome::UnloggableName;
        return;
    }
    // The record holds the move before it is made, so that a pass killed at any instant can be undone.
    if (FileError error = record_.Intend(narrow, narrowTarget)) {
        outcome.to = std::move(target);
        outcome.outcome = Outcome::NotRecorded;
        if (!intentError_)
            intentError_ = error;
        outcome.error = std::move(error);
        return;
    }
    CFileOperations& files = context_.files;
    FileError error = files.Move(path, target);
    if (error)
        error = files.Move(path, target);
    if (error) {
        outcome.to = std::move(target);
        outcome.outcome = Outcome::MoveFailed;
        outcome.error = std::move(error);
        return;
    }
    // Only a move that happened is recorded (a target left free may be taken by a later file), once the files are
    // measured: the file's number is all it needs until then.
    items_[index].number = number;
    outcome.outcome = Outcome::Moved;
}

void CSortingPass::RecordMoves() {
    // Each move keeps a few strings until the pass is over: the record's line and the outcome's target. Made while
    // files are measured, they would lie among the many short-lived blocks the library takes for each file, and
    // the holes those leave between them would make every later search of the heap longer as the pass goes on.
    // Made here, one after the other, in the order of the moves, they give the record the same lines. The blocks
    // the workers let go of are given back to the system first: the strings are made on this thread, which would
    // not reuse them.
    ::malloc_trim(0);
    for (std::size_t index = 0; index < items_.size(); ++index) {
        FileOutcome& outcome = outcomes_[index];
        if (outcome.outcome != Outcome::Moved)
            continue;
        const Item& item = items_[index];
        std::string target = NumberedName(sizeFolders_[item.sizeFolder].path, NamePart(files_[index]), item.number);
        record_.Moved(files_[index], target);
        outcome.to = std::move(target);
    }
}

FileError CSortingPass::FreeName(const std::string& folder, const std::string& path, std::string& target,
                                 std::uint64_t& number) {
    CFileOperations& files = context_.files;
    const std::string_view name = NamePart(path);
    number = 0;
    target = NumberedName(folder, name, 0);
    // Anything at all under the name takes it: a folder, a link or an unreadable file would make the move fail,
    // leaving the file unsorted while a free name exists. A name that cannot be examined ends the search.
    EntryKind kind = EntryKind::Other;
    if (FileError error = files.Examine(target, kind); error || kind == EntryKind::Missing)
        return error;
    const std::size_t dot = name.rfind('.');
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    std::string key;
    key.append(folder).append(1, '\0').append(stem).append(1, '\0').append(extension);
    std::uint64_t& n = lastNumber_[key];
    do {
        ++n;
        target = NumberedName(folder, name, n);
        if (FileError error = files.Examine(target, kind))
            return error;
    } while (kind != EntryKind::Missing);
    number = n;
    return {};
}
