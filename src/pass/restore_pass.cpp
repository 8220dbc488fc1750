#include "pass/restore_pass.h"

#include "pass/process_vector.h"
#include "pass/progress_interface.h"
#include "platform/file_operations.h"
#include "record/move_record.h"
#include "record/restore_line.h"
#include "util/encoding.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>

namespace {

/// Why a line is refused when the rest of the log was written for the folder under another path.
constexpr const char* kAnotherPlace = "the line names another place than the rest of the log";

} // namespace

CRestorePass::CRestorePass(std::string folder, const PassContext& context, RestoreScope scope)
    : folder_(std::move(folder)), context_(context), scope_(scope) {}

void CRestorePass::ReturnWork(int threads, bool thenWaiting) {
    if (context_.progress != nullptr)
        context_.progress->StartProgress();
    // The runner hands out numbers; the paths are the pass's own, so its items carry no text.
    const std::vector<std::string> items(work_.size());
    ProcessVector(
        items, {},
        [this](const std::string& path, const std::string& second, const std::uint64_t& number) {
            return RestoreOneFile(path, second, number);
        },
        context_.progress, threads, context_.stop);
    if (thenWaiting && (context_.stop == nullptr || !context_.stop->load()))
        MoveBackWaitingFiles();
    if (context_.progress != nullptr)
        context_.progress->EndProgress();
}

bool CRestorePass::WaitsForAnother(std::size_t entry) const {
    // Files of a re-sorted folder move along such chains: they wait until the file in their way has been handled,
    // so that nothing is moved twice and every file whose old place has become free goes back.
    const RecordLine& line = LineOf(entry);
    return line.old != line.present && byPresent_.contains(line.old);
}

PassResult CRestorePass::Run() {
    PassResult result;
    result.kind = PassKind::Restore;
    result.root = folder_;
    CFileOperations& files = context_.files;
    // The log's lines are UTF-8, and are judged against the folder's path: a path that is not is no folder of theirs.
    if (!files.Exists(folder_) || !IsUtf8(folder_))
        return result;
    // Nothing below the folder is reached through a link planted in it: a log line that leads through one names
    // nothing.
    const CConfinement confinement(files, folder_);
    CMoveRecord record(folder_, files);
    FileError opened = confinement.error()
                           ? confinement.error()
                           : OpenWhenFree(context_, [&record](bool wait) { return record.OpenForRestore(wait); });
    if (opened.code == ENOENT)
        return result;
    result.recordPath = record.logPath();
    // A pass stopped while it waited for its folder did nothing, and nothing failed.
    if (opened.code == ECANCELED)
        return result;
    if (opened) {
        result.recordError = std::move(opened);
        return result;
    }
    result.writtenFor = record.writtenFor();

    // A log written from another spelling of the folder (with "..", "." or doubled separators) names the same
    // files: its paths are read in their plain form. The resolution beneath the folder still refuses any link.
    record.NormaliseLines();
    lines_ = &record.Lines();
    record_ = &record;
    if (scope_ == RestoreScope::LastRun)
        return RunLast(record, std::move(result));
    for (std::uint32_t index = 0; index < lines_->size(); ++index) {
        const RecordLine& line = (*lines_)[index];
        if (line.old.empty() && line.present.empty())
            continue;
        // A log is outside input: only a line whose two paths lie inside this folder is acted on. The others stay
        // in the log, untouched.
        // A line of more than two paths was not written by a sort: the line check refuses it as a whole.
        std::string old;
        std::string present;
        const RestoreLineVerdict verdict = line.raw.empty()
                                               ? CheckRestoreLine(folder_, line.old, line.present)
                                               : CheckRestoreLine(folder_, NarrowToUtf8(line.raw.str()), old, present);
        if (verdict != RestoreLineVerdict::Accepted) {
            const bool elsewhere = verdict == RestoreLineVerdict::OutsideFolder && !result.writtenFor.empty();
            refused_.emplace_back(index, elsewhere ? kAnotherPlace : RestoreLineReason(verdict));
            continue;
        }
        // The first line for a present path decides where it goes back to; the file is moved back once.
        if (byPresent_.try_emplace(line.present, static_cast<std::uint32_t>(entries_.size())).second)
            entries_.push_back(Entry{index});
    }
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
        if (!WaitsForAnother(entry))
            work_.push_back(entry);
    }

    ReturnWork(context_.threads, true);

    // The log keeps the lines of every file that did not go back, and goes only when every file did. The lines'
    // text then moves into the result.
    std::vector<RecordLine> lines;
    result.recordError = record.Retain(
        [this](const RecordLine& line) {
            auto entry = byPresent_.find(line.present);
            if (entry == byPresent_.end() || line.old.empty() || !line.raw.empty())
                return true; // unreadable or refused: the line stays as it stood
            const Outcome outcome = entries_[entry->second].outcome;
            return outcome != Outcome::Restored && outcome != Outcome::Unchanged;
        },
        &lines);
    if (!result.recordError) {
        // The folders the files went back from go when they are empty, unless a line kept still points into one;
        // with the last line the record goes as well.
        std::set<std::string> emptied;
        std::set<std::string> needed;
        for (const Entry& entry : entries_) {
            const std::string& present = lines[entry.line].present;
            const std::string folder = present.substr(0, present.rfind('/'));
            const bool back = entry.outcome == Outcome::Restored || entry.outcome == Outcome::Unchanged;
            (back ? emptied : needed).insert(folder);
        }
        std::vector<std::string> folders;
        std::set_difference(emptied.begin(), emptied.end(), needed.begin(), needed.end(), std::back_inserter(folders));
        record.RemoveEmptyFolders(folders, needed);
    }
    byPresent_.clear();
    lines_ = nullptr;
    record_ = nullptr;
    result.files.reserve(entries_.size() + refused_.size());
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        RecordLine& line = lines[entries_[index].line];
        result.files.push_back(
            FileOutcome{std::move(line.present), std::move(line.old), entries_[index].outcome, TakeError(index)});
    }
    for (const auto& [index, reason] : refused_) {
        RecordLine& line = lines[index];
        // A line that is no pair of paths is named by its own bytes.
        if (!line.raw.empty())
            result.files.push_back(FileOutcome{line.raw.Take(), {}, Outcome::Refused, {}, reason});
        else
            result.files.push_back(
                FileOutcome{std::move(line.present), std::move(line.old), Outcome::Refused, {}, reason});
    }
    return result;
}

PassResult CRestorePass::RunLast(CMoveRecord& record, PassResult result) {
    const std::vector<RecordRun> runs = record.Runs();
    if (runs.empty()) {
        result.noRuns = !lines_->empty();
        lines_ = nullptr;
        record_ = nullptr;
        return result;
    }
    // The files the run moved, found through the lines that record them where it put them; the last move first,
    // so that a file moved onto a place another one had just left goes back before that one returns.
    std::unordered_map<std::string_view, std::uint32_t> lineOf;
    for (std::uint32_t index = 0; index < lines_->size(); ++index) {
        const RecordLine& line = (*lines_)[index];
        if (line.raw.empty() && !line.old.empty())
            lineOf.try_emplace(line.present, index);
    }
    const std::string base = folder_ == "/" ? std::string() : folder_;
    std::vector<std::pair<std::string, const char*>> refused;
    const RecordRun& run = runs.back();
    for (auto move = run.moves.rbegin(); move != run.moves.rend(); ++move) {
        const std::string present = base + "/" + move->second;
        const std::string back = base + "/" + move->first;
        auto line = lineOf.find(present);
        if (line == lineOf.end())
            continue; // no longer recorded there: put back or moved on since
        const RecordLine& recorded = (*lines_)[line->second];
        RestoreLineVerdict verdict = CheckRestoreLine(folder_, recorded.old, recorded.present);
        // The runs' record is bytes: a place there that is no UTF-8 is none the log could have named.
        if (verdict == RestoreLineVerdict::Accepted)
            verdict = IsUtf8(back) ? CheckRestoreLine(folder_, back, present) : RestoreLineVerdict::NotAbsolute;
        if (verdict != RestoreLineVerdict::Accepted) {
            refused.emplace_back(present, RestoreLineReason(verdict));
            continue;
        }
        if (!byPresent_.try_emplace(recorded.present, static_cast<std::uint32_t>(entries_.size())).second)
            continue;
        entries_.push_back(Entry{line->second});
        targets_.push_back(back);
        work_.push_back(static_cast<std::uint32_t>(entries_.size() - 1));
    }

    // One at a time and in order: the moves are undone in the reverse of the order they were made.
    ReturnWork(1, false);

    // A file that went back is recorded where the run found it, and its line goes when that is where it was
    // first. The run leaves the record once none of its files can be put back any more.
    std::unordered_map<std::uint32_t, std::size_t> wentBack;
    bool finished = true;
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
        const Outcome outcome = entries_[entry].outcome;
        if (outcome == Outcome::Restored)
            wentBack.emplace(entries_[entry].line, entry);
        else if (outcome != Outcome::Missing)
            finished = false;
    }
    std::vector<FileOutcome> outcomes;
    outcomes.reserve(entries_.size() + refused.size());
    for (std::size_t entry = 0; entry < entries_.size(); ++entry)
        outcomes.push_back(
            FileOutcome{LineOf(entry).present, targets_[entry], entries_[entry].outcome, TakeError(entry)});
    byPresent_.clear();
    lines_ = nullptr;
    record_ = nullptr;
    std::uint32_t index = 0;
    result.recordError = record.Rewrite([&](RecordLine& line) {
        auto back = wentBack.find(index++);
        if (back == wentBack.end())
            return true;
        line.present = targets_[back->second];
        return line.present != line.old;
    });
    // The run leaves the record last, once the folders it emptied are gone: an undo stopped at any point before is
    // finished by the next one, and one stopped after it has nothing left to do, so that neither is taken for the
    // undo of the run before.
    if (!result.recordError)
        record.RemoveMadeFolders();
    if (!result.recordError && finished)
        result.recordError = record.DropLastRun();
    if (!result.recordError)
        record.RemoveEmptyRecord();
    result.files = std::move(outcomes);
    for (auto& [present, reason] : refused)
        result.files.push_back(FileOutcome{std::move(present), {}, Outcome::Refused, {}, reason});
    return result;
}

void CRestorePass::MoveBackWaitingFiles() {
    // A place that stays taken (the file in the way could not move, or an unrelated file now lies there) keeps
    // the waiting file where it is, since a move never replaces anything. A circular log stops where it closes.
    enum class State : std::uint8_t { Free, Waiting, OnChain, Done };
    std::vector<State> state(entries_.size(), State::Free);
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
        if (WaitsForAnother(entry))
            state[entry] = State::Waiting;
    }
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < entries_.size(); ++start) {
        if (state[start] != State::Waiting)
            continue;
        state[start] = State::OnChain;
        chain.push_back(start);
        for (;;) {
            // The file now lying at this entry's old place, if it waits as well, goes first.
            auto blocker = byPresent_.find(LineOf(chain.back()).old);
            if (blocker == byPresent_.end() || state[blocker->second] != State::Waiting)
                break;
            state[blocker->second] = State::OnChain;
            chain.push_back(blocker->second);
        }
        for (; !chain.empty(); chain.pop_back()) {
            Restore(chain.back());
            state[chain.back()] = State::Done;
        }
    }
}

int CRestorePass::RestoreOneFile(const std::string& /*path*/, const std::string& /*second*/,
                                 const std::uint64_t& number) {
    return number < work_.size() ? Restore(work_[number]) : -1;
}

int CRestorePass::Restore(std::size_t index) {
    Entry& entry = entries_[index];
    const RecordLine& line = LineOf(index);
    const std::string& present = line.present;
    const std::string& target = targets_.empty() ? line.old : targets_[index];
    if (!MayStartMove(context_))
        return -1;
    if (present == target) {
        entry.outcome = Outcome::Unchanged;
        return 0;
    }
    CFileOperations& files = context_.files;
    if (present.empty() || target.empty() || files.Lookup(present) != EntryKind::File) {
        entry.outcome = Outcome::Missing;
        return 0;
    }
    if (files.Lookup(target) != EntryKind::Missing) {
        entry.outcome = Outcome::PlaceTaken;
        return 0;
    }
    // The old folder is made only for a move that is about to happen.
    std::string_view trimmed = target;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const std::size_t slash = trimmed.rfind('/');
    const std::string oldFolder(slash == std::string_view::npos ? std::string_view() : trimmed.substr(0, slash));
    if (!oldFolder.empty() && !files.Exists(oldFolder)) {
        if (FileError error = files.CreateDirectories(oldFolder)) {
            entry.outcome = Outcome::FolderFailed;
            Failed(index, std::move(error));
            return -1;
        }
    }
    if (FileError error = record_->IntendReturn(present, target)) {
        entry.outcome = Outcome::MoveFailed;
        Failed(index, std::move(error));
        return 0;
    }
    FileError error = files.Move(present, target);
    if (!error)
        entry.outcome = Outcome::Restored;
    else if (error.code == EEXIST)
        entry.outcome = Outcome::PlaceTaken;
    else if (error.code == ENOENT && files.Lookup(present) != EntryKind::File)
        entry.outcome = Outcome::Missing;
    else {
        entry.outcome = Outcome::MoveFailed;
        Failed(index, std::move(error));
    }
    return 0;
}

void CRestorePass::Failed(std::size_t entry, FileError error) {
    std::lock_guard lock(errorsLock_);
    errors_[entry] = std::move(error);
}

FileError CRestorePass::TakeError(std::size_t entry) {
    const auto found = errors_.find(entry);
    if (found == errors_.end())
        return {};
    FileError error = std::move(found->second);
    errors_.erase(found);
    return error;
}
