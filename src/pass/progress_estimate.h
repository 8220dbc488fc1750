#pragma once

#include <cstdint>

/// What the progress of a pass so far says about the rest of it, at the rate of the files done since it started.
struct ProgressEstimate {
    double filesPerSecond = 0;     ///< 0: too early to tell
    std::int64_t secondsLeft = -1; ///< whole seconds, rounded up; -1: too early to tell, or nothing left
};

/// The estimate after completed of total files, seconds after the pass started. Before half a second, or before
/// the first file is done, the rate is mostly noise and nothing is estimated. Every front end shows this one.
ProgressEstimate EstimateProgress(std::uint64_t completed, std::uint64_t total, double seconds);
