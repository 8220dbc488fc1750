#include "cli/run_summary.h"

#include "util/encoding.h"

#include <ostream>
#include <utility>

namespace {
std::string Files(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}
} // namespace

void PrintSummary(std::ostream& out, const SortOutcomes& sorting, const RestoreOutcomes* restoring,
                  const std::wstring& timeText, bool dryRun) {
    std::uint64_t leftAlone = sorting.noVideoSize + sorting.unloggableName + sorting.moveFailed + sorting.folderFailed +
                              sorting.libraryMissing;
    // A restore sorts only the single files named with it; without any, the sorting lines say nothing.
    bool sorted = restoring == nullptr || sorting.moved + leftAlone != 0;
    if (sorted) {
        out << (dryRun ? "Would move: " : "Moved: ") << Files(sorting.moved) << '\n';
        out << (dryRun ? "Would leave alone: " : "Left alone: ") << Files(leftAlone) << '\n';
    }
    const std::pair<const char*, std::uint64_t> reasons[] = {
        {"no video size", sorting.noVideoSize},
        {"name without a code-page-936 form, or that the move log cannot hold", sorting.unloggableName},
        {"the move failed", sorting.moveFailed},
        {"the size folder could not be made", sorting.folderFailed},
        {"MediaInfo could not be loaded", sorting.libraryMissing},
    };
    for (const auto& [reason, count] : reasons) {
        if (count != 0)
            out << "  " << reason << ": " << count << '\n';
    }
    if (restoring != nullptr) {
        out << (dryRun ? "Would restore: " : "Restored: ") << Files(restoring->restored) << '\n';
        if (restoring->leftInPlace != 0)
            out << (dryRun ? "Would not restore: " : "Not restored: ") << Files(restoring->leftInPlace)
                << " (no longer where the log says, or the old place is taken)\n";
    }
    out << "Time taken: " << WideToUtf8(timeText) << '\n' << std::flush;
}
