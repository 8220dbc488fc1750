/*
 * Tallies a run's outcomes by walking its passes afresh on each call; no total is stored, so the
 * answers follow changes to passes.
 */
#include "run/run_result.h"

std::uint64_t RunResult::Count(Outcome outcome) const {
    std::uint64_t count = 0;
    for (const PassResult& pass : passes) {
        for (const FileOutcome& file : pass.files)
            count += file.outcome == outcome ? 1 : 0;
    }
    return count;
}

std::uint64_t RunResult::LeftAloneCount() const {
    std::uint64_t count = 0;
    for (const PassResult& pass : passes) {
        for (const FileOutcome& file : pass.files)
            count += LeftAlone(file.outcome) ? 1 : 0;
    }
    return count;
}

bool RunResult::RecordFailed() const {
    for (const PassResult& pass : passes) {
        // One failed record decides the answer for the whole run; without passes it is false.
        if (pass.recordError)
            return true;
    }
    return false;
}
