#include "cli/run_plan.h"

#include "platform/file_system.h"
#include "restore/move_log.h"
#include "restore/move_table.h"
#include "sort/common_parent.h"
#include "sort/file_discovery.h"
#include "sort/sorting_run.h"
#include "util/encoding.h"
#include "util/path.h"
#include "util/strings.h"

#include <set>

namespace {

/// The moves back that the move log of folder records, in line order: the first line for a present path decides
/// where it goes, and a line whose two paths are equal needs no move. Nothing when the folder or its log is missing.
std::vector<PlannedMove> LoggedMoves(const std::wstring& folder) {
    std::vector<PlannedMove> moves;
    if (!PathExists(folder))
        return moves;
    const std::wstring logPath = MoveLogPath(folder);
    if (!FileExists(logPath))
        return moves;
    std::vector<std::wstring> lines;
    ReadLines(logPath, lines);
    MoveMap table;
    std::vector<std::wstring> order;
    for (const std::wstring& line : lines) {
        std::vector<std::wstring> pieces = SplitString(line, L"->");
        if (pieces.size() >= 2 && table.try_emplace(pieces[1], pieces[0]).second)
            order.push_back(pieces[1]);
    }
    for (const std::wstring& present : order) {
        const std::wstring& old = table.at(present);
        if (present != old)
            moves.push_back({present, old});
    }
    return moves;
}

class Planner {
public:
    Planner(RunPlan& plan, const MeasureFunction& measure) : plan_(plan), measure_(measure) {}

    void SortPass(const std::wstring& root, const std::vector<std::wstring>& files) {
        for (const std::wstring& file : files)
            SortFile(root, file);
    }

    void RestorePass(const std::wstring& folder) {
        // Files of a re-sorted folder go back along chains: one file's old place is where another file lies now,
        // and it goes back once that one has left. Rounds until nothing more can move give the same result.
        std::vector<PlannedMove> pending = LoggedMoves(folder);
        for (bool moved = true; moved;) {
            moved = false;
            // Those that cannot go yet wait for the next round, in their order; erasing from the middle of a large
            // log one move at a time would cost time quadratic in its length.
            std::vector<PlannedMove> waiting;
            for (PlannedMove& move : pending) {
                if (!CanRestore(move)) {
                    waiting.push_back(std::move(move));
                    continue;
                }
                vacated_.insert(move.from);
                planned_.erase(move.from);
                planned_.insert(move.to);
                plan_.moves.push_back(move);
                plan_.restores.push_back(move);
                ++plan_.restoring.restored;
                moved = true;
            }
            pending = std::move(waiting);
        }
        plan_.restoring.leftInPlace += pending.size();
    }

private:
    void SortFile(const std::wstring& root, const std::wstring& file) {
        // A file listed twice is moved once; the second attempt finds it gone.
        if (vacated_.contains(file))
            return;
        std::wstring width;
        std::wstring height;
        if (!measure_(file, width, height) || width.empty() || height.empty()) {
            ++plan_.sorting.noVideoSize;
            return;
        }
        std::wstring folder = AppendSeparator(AppendSeparator(root) + width + L"_" + height);
        std::wstring stem = FileNamePart(file, false);
        std::wstring extension = ExtensionPart(file);
        std::wstring target = folder + FileNamePart(file, true);
        for (unsigned long n = 1; Taken(target); ++n)
            target = folder + stem + std::to_wstring(n) + extension;
        if (!Loggable(file) || !Loggable(target)) {
            ++plan_.sorting.unloggableName;
            return;
        }
        planned_.insert(target);
        vacated_.insert(file);
        plan_.moves.push_back({file, target});
        ++plan_.sorting.moved;
    }

    bool CanRestore(const PlannedMove& move) const {
        bool there = planned_.contains(move.from) || (FileExists(move.from) && !vacated_.contains(move.from));
        bool free = !planned_.contains(move.to) && (!PathFileExistsW(move.to) || vacated_.contains(move.to));
        return there && free && !WideToNarrow(move.from).empty() && !WideToNarrow(move.to).empty();
    }

    bool Taken(const std::wstring& path) const {
        return planned_.contains(path) || (FileExists(path) && !vacated_.contains(path));
    }

    // The move needs a code-page-936 form of both paths, and the log line must read back as the same two paths.
    static bool Loggable(const std::wstring& path) {
        return !WideToNarrow(path).empty() && path.find(L"->") == std::wstring::npos &&
               path.find_first_of(L"\r\n") == std::wstring::npos;
    }

    RunPlan& plan_;
    const MeasureFunction& measure_;
    std::set<std::wstring> planned_;
    std::set<std::wstring> vacated_;
};

} // namespace

RunPlan PlanRun(const std::wstring& fileText, const std::wstring& folderText, bool restore,
                const std::vector<std::wstring>& suffixes, const MeasureFunction& measure) {
    RunPlan plan;
    Planner planner(plan, measure);

    std::vector<std::wstring> files;
    for (const std::wstring& piece : SplitString(fileText, L"|")) {
        if (PathFileExistsW(piece) && FileExists(piece))
            files.push_back(piece);
    }
    if (!files.empty())
        planner.SortPass(CommonParentFolder(files), files);

    for (const std::wstring& piece : SplitString(folderText, L"|")) {
        if (restore) {
            planner.RestorePass(piece);
            continue;
        }
        if (!PathExists(piece))
            continue;
        std::vector<std::wstring> found;
        FindFilesBySuffix(piece, found, suffixes, true);
        planner.SortPass(piece, found);
    }
    return plan;
}

std::vector<PlannedMove> PlanRestores(const std::wstring& folderText) {
    // Only what the logs say: whether each move can happen is seen on the disk afterwards, so nothing is tested
    // here (on a large log the tests would cost as much as the restore itself).
    std::vector<PlannedMove> restores;
    for (const std::wstring& piece : SplitString(folderText, L"|")) {
        std::vector<PlannedMove> moves = LoggedMoves(piece);
        restores.insert(restores.end(), moves.begin(), moves.end());
    }
    return restores;
}
