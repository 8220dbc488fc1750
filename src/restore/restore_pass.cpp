#include "restore/restore_pass.h"

#include "platform/file_operations.h"
#include "progress/process_vector.h"
#include "progress/progress_interface.h"
#include "restore/move_record.h"
#include "restore/restore_line.h"
#include "util/encoding.h"
#include "util/path.h"
#include "util/strings.h"

#include <cerrno>

namespace {

std::string SystemForm(const std::wstring& path) {
    std::string utf8;
    if (path.find(L'\0') != std::wstring::npos || !WideToUtf8(path, utf8))
        utf8.clear();
    return utf8;
}

} // namespace

CRestorePass::CRestorePass(std::wstring folder, const PassContext& context)
    : folder_(std::move(folder)), context_(context) {}

bool CRestorePass::WaitsForAnother(const MoveMap::value_type& entry) const {
    // Files of a re-sorted folder move along such chains: they wait until the file in their way has been handled,
    // so that nothing is moved twice and every file whose old place has become free goes back.
    return entry.first != entry.second && moveTable_.contains(entry.second);
}

FileOutcome& CRestorePass::Slot(const std::wstring& path) {
    return outcomes_[slots_.at(path)];
}

PassResult CRestorePass::Run() {
    PassResult result;
    result.kind = PassKind::Restore;
    result.root = folder_;
    CFileOperations& files = context_.files;
    if (!files.Exists(SystemForm(folder_)))
        return result;
    // Nothing below the folder is reached through a link planted in it: a log line that leads through one names
    // nothing.
    const CConfinement confinement(files, SystemForm(folder_));
    CMoveRecord record(folder_, files);
    const int opened = confinement.error() != 0 ? confinement.error() : record.OpenForRestore(context_.waitForLock);
    if (opened == ENOENT)
        return result;
    result.recordPath = record.logPath();
    if (opened != 0) {
        result.recordError = opened;
        return result;
    }

    std::vector<std::wstring> work;
    for (const RecordLine& line : record.Lines()) {
        if (line.old.empty() && line.present.empty())
            continue;
        // A log is outside input: only a line whose two paths lie inside this folder is acted on. The others stay
        // in the log, untouched.
        const RestoreLineVerdict verdict = CheckRestoreLine(folder_, line.old, line.present);
        if (verdict != RestoreLineVerdict::Accepted) {
            refused_.push_back(FileOutcome{line.present, line.old, Outcome::Refused, 0, RestoreLineReason(verdict)});
            continue;
        }
        // The first line for a present path decides where it goes back to; the file is moved back once.
        if (!moveTable_.try_emplace(line.present, line.old).second)
            continue;
        slots_.emplace(line.present, outcomes_.size());
        outcomes_.push_back(FileOutcome{line.present, line.old, Outcome::Stopped, 0});
        work.push_back(line.present);
    }
    std::erase_if(work, [this](const std::wstring& present) { return WaitsForAnother(*moveTable_.find(present)); });

    if (context_.progress != nullptr)
        context_.progress->StartProgress();
    ProcessVector(
        work, work,
        [this](const std::wstring& path, const std::wstring& second, const std::uint64_t& number) {
            return RestoreOneFile(path, second, number);
        },
        context_.progress, context_.threads, context_.stop);
    if (context_.stop == nullptr || !context_.stop->load())
        MoveBackWaitingFiles();
    if (context_.progress != nullptr)
        context_.progress->EndProgress();

    // The log keeps the lines of every file that did not go back, and goes only when every file did.
    result.recordError = record.Retain([this](const RecordLine& line) {
        auto slot = slots_.find(line.present);
        if (slot == slots_.end())
            return true; // unreadable or refused: the line stays as it stood
        const Outcome outcome = outcomes_[slot->second].outcome;
        return outcome != Outcome::Restored && outcome != Outcome::Unchanged;
    });
    result.files = std::move(outcomes_);
    result.files.insert(result.files.end(), refused_.begin(), refused_.end());
    return result;
}

void CRestorePass::MoveBackWaitingFiles() {
    // A place that stays taken (the file in the way could not move, or an unrelated file now lies there) keeps
    // the waiting file where it is, since a move never replaces anything. A circular log stops where it closes.
    enum class State { Waiting, OnChain, Done };
    std::map<std::wstring, State, Utf16Less> state;
    for (const auto& entry : moveTable_) {
        if (WaitsForAnother(entry))
            state.emplace(entry.first, State::Waiting);
    }
    std::vector<const MoveMap::value_type*> chain;
    for (const auto& start : moveTable_) {
        auto first = state.find(start.first);
        if (first == state.end() || first->second != State::Waiting)
            continue;
        first->second = State::OnChain;
        chain.push_back(&start);
        for (;;) {
            // The file now lying at this entry's old place, if it waits as well, goes first.
            auto blocker = state.find(chain.back()->second);
            if (blocker == state.end() || blocker->second != State::Waiting)
                break;
            blocker->second = State::OnChain;
            chain.push_back(&*moveTable_.find(blocker->first));
        }
        for (; !chain.empty(); chain.pop_back()) {
            const std::uint64_t unused = 0;
            RestoreOneFile(chain.back()->first, chain.back()->first, unused);
            state[chain.back()->first] = State::Done;
        }
    }
}

int CRestorePass::RestoreOneFile(const std::wstring& path, const std::wstring& /*second*/,
                                 const std::uint64_t& /*number*/) {
    const auto entry = moveTable_.find(path);
    if (entry == moveTable_.end())
        return -1;
    FileOutcome& outcome = Slot(path);
    const std::wstring& old = entry->second;
    if (path == old) {
        outcome.outcome = Outcome::Unchanged;
        return 0;
    }
    CFileOperations& files = context_.files;
    const std::string present = SystemForm(path);
    const std::string target = SystemForm(old);
    if (present.empty() || target.empty() || files.Lookup(present) != EntryKind::File) {
        outcome.outcome = Outcome::Missing;
        return 0;
    }
    if (files.Lookup(target) != EntryKind::Missing) {
        outcome.outcome = Outcome::PlaceTaken;
        return 0;
    }
    // The old folder is made only for a move that is about to happen.
    const std::wstring oldParent = ParentPath(old, kSeparator);
    const std::string oldFolder = oldParent == old ? std::string() : SystemForm(oldParent);
    if (!oldFolder.empty() && !files.Exists(oldFolder)) {
        if (int error = files.CreateDirectories(oldFolder); error != 0) {
            outcome.outcome = Outcome::FolderFailed;
            outcome.error = error;
            return -1;
        }
    }
    const int error = files.Move(present, target);
    if (error == 0)
        outcome.outcome = Outcome::Restored;
    else if (error == EEXIST)
        outcome.outcome = Outcome::PlaceTaken;
    else if (error == ENOENT && files.Lookup(present) != EntryKind::File)
        outcome.outcome = Outcome::Missing;
    else {
        outcome.outcome = Outcome::MoveFailed;
        outcome.error = error;
    }
    return 0;
}
