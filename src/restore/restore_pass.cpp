#include "restore/restore_pass.h"

#include "host/run_host.h"
#include "platform/file_system.h"
#include "progress/process_vector.h"
#include "progress/progress_interface.h"
#include "restore/move_log.h"
#include "restore/move_table.h"
#include "util/path.h"
#include "util/strings.h"

#include <map>
#include <vector>

namespace {

/// True when entry's file goes back to a place that the log records as the present place of another file:
/// files of a re-sorted folder move along such chains. These wait until the file in their way has been handled,
/// so that nothing is moved twice and every file whose old place has become free goes back.
bool WaitsForAnother(const MoveMap::value_type& entry) {
    return entry.first != entry.second && MoveTable.contains(entry.second);
}

/// Moves the waiting files back, each only after the file that held its old place, the whole chain in order.
/// A place that stays taken (the file in the way could not move, or an unrelated file now lies there) keeps the
/// waiting file where it is, since a move never replaces anything. A circular log stops where it closes.
void MoveBackWaitingFiles() {
    enum class State { Waiting, OnChain, Done };
    std::map<std::wstring, State, Utf16Less> state;
    for (const auto& entry : MoveTable) {
        if (WaitsForAnother(entry))
            state.emplace(entry.first, State::Waiting);
    }
    std::vector<const MoveMap::value_type*> chain;
    for (const auto& start : MoveTable) {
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
            chain.push_back(&*MoveTable.find(blocker->first));
        }
        for (; !chain.empty(); chain.pop_back()) {
            const std::uint64_t unused = 0;
            RestoreOneFile(chain.back()->first, chain.back()->first, unused);
            state[chain.back()->first] = State::Done;
        }
    }
}

} // namespace

void RestoreFolder(const std::wstring& folder, CProgressInterface* progress, CRunHost& host) {
    currentRoot = folder;
    MoveTable.clear();
    if (!PathExists(folder))
        return;
    const std::wstring logPath = MoveLogPath(folder);
    if (!FileExists(logPath))
        return;

    std::vector<std::wstring> lines;
    ReadLines(logPath, lines);
    std::vector<std::wstring> work;
    for (const std::wstring& line : lines) {
        std::vector<std::wstring> pieces = SplitString(line, L"->");
        if (pieces.size() < 2)
            continue;
        // The first line for a present path decides where it goes back to.
        MoveTable.try_emplace(pieces[1], pieces[0]);
        work.push_back(std::move(pieces[1]));
    }
    std::erase_if(work, [](const std::wstring& present) { return WaitsForAnother(*MoveTable.find(present)); });

    if (progress != nullptr)
        progress->StartProgress();
    ProcessVector(work, work, RestoreOneFile, progress, 4);
    MoveBackWaitingFiles();
    if (progress != nullptr)
        progress->EndProgress();
    host.Flash();
    DeleteFileW(logPath);
}

int RestoreOneFile(const std::wstring& path, const std::wstring& /*second*/, const std::uint64_t& /*number*/) {
    const auto entry = MoveTable.find(path);
    if (entry == MoveTable.end())
        return -1;
    const std::wstring& old = entry->second;
    const std::wstring oldFolder = ParentPath(old, kSeparator);
    if (!PathExists(oldFolder) && !CreateDirectories(oldFolder, kSeparator))
        return -1;
    if (path == old)
        return 0;
    MoveFileNoReplace(path, old);
    return 0;
}
