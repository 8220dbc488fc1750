#pragma once

#include "cli/run_summary.h"

#include <functional>
#include <string>
#include <vector>

struct PlannedMove {
    std::wstring from;
    std::wstring to;
};

/// What a run would do, worked out without moving or writing anything.
struct RunPlan {
    std::vector<PlannedMove> moves; ///< every move in the order of the run's passes
    SortOutcomes sorting;
    RestoreOutcomes restoring;
    std::vector<PlannedMove> restores; ///< the moves of the restore passes alone
};

/// Reads a file's picture size: true with the width and height texts, false when it has none.
using MeasureFunction = std::function<bool(const std::wstring& path, std::wstring& width, std::wstring& height)>;

/// Plans the run over the two field texts as the run would handle them: the single-file pass, then one sorting
/// pass per folder piece (or, when restore is set, the moves back that each piece's move log records). Names are
/// chosen by the run's free-name search, counting names planned earlier in the plan as taken and names planned
/// away as free.
RunPlan PlanRun(const std::wstring& fileText, const std::wstring& folderText, bool restore,
                const std::vector<std::wstring>& suffixes, const MeasureFunction& measure);

/// Every move back that the folders' move logs record (first line for a present path wins; lines whose two paths
/// are equal need no move), read before a restore run so that its outcome can be checked on the disk afterwards.
std::vector<PlannedMove> PlanRestores(const std::wstring& folderText);
