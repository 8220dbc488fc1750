#include "cli/worker_count.h"

#include "platform/storage_kind.h"
#include "util/encoding.h"

namespace {

// Files measured at a time when neither the command line nor the settings file says: on a local disk the library's
// work is what counts, and four threads keep it busy; where each read waits for a round trip, more reads in flight
// hide the wait (see docs/performance.md).
constexpr int kLocalWorkers = 4;
constexpr int kRemoteWorkers = 8;

} // namespace

int ChosenWorkers(const std::optional<int>& jobs, int settingsWorkers, const PathIntake& intake) {
    if (jobs)
        return *jobs;
    if (settingsWorkers > 0)
        return settingsWorkers;
    for (const auto* paths : {&intake.folders, &intake.files})
        for (const std::wstring& path : *paths)
            if (OnRemoteFileSystem(WideToUtf8(path)))
                return kRemoteWorkers;
    return kLocalWorkers;
}
