/*
 * Leaves the choice of a count to GivenWorkers, then words what a run's passes report, one line
 * for each sorting pass with files and a non-zero first count.
 */
#include "cli/worker_count.h"

#include "cli/messages.h"
#include "run/worker_policy.h"
#include "util/encoding.h"

int ChosenWorkers(const std::optional<int>& jobs, int settingsWorkers) {
    return GivenWorkers(jobs, settingsWorkers);
}

void PrintWorkers(std::ostream& out, const RunResult& result, const std::optional<int>& jobs) {
    for (const PassResult& pass : result.passes) {
        const WorkerReport& workers = pass.workers;
        if (pass.kind != PassKind::Sorting || pass.files.empty() || workers.first == 0)
            continue;
        const std::string root = EscapeInvalidUtf8(pass.root);
        // Tested before remote, so a given count is reported alike on local and network folders.
        // Here jobs only picks the source named, so it must be the value the run was started with.
        if (workers.given) {
            out << Format(jobs ? Tr("%s: %d files measured at a time (--jobs)")
                               : Tr("%s: %d files measured at a time (INI_WORKERS in the settings file)"),
                          root.c_str(), workers.first)
                << '\n';
            continue;
        }
        if (!workers.remote) {
            out << Format(Tr("%s: %d files measured at a time, as on every local file system"), root.c_str(),
                          workers.first)
                << '\n';
            continue;
        }
        // The counts are not passed in order of time: first 2, most 8, last 6 reads "up to 8", "6
        // at the end", "2 to start with".
        out << Format(Tr("%s: up to %d files measured at a time, %d at the end: %d to start with on a network or FUSE "
                         "file system, then chosen from how long %llu files waited for the storage (%d%% of their "
                         "time)"),
                      root.c_str(), workers.most, workers.last, workers.first,
                      static_cast<unsigned long long>(workers.measured), workers.waitPercent)
            << '\n';
    }
}
