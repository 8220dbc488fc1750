/*
 * Turns a count of finished files and the elapsed seconds into an average rate, and the rate into
 * the time left.
 */
#include "pass/progress_estimate.h"

#include <cmath>

namespace {

// Before this much time the rate is mostly noise.
constexpr double kFirstRateSeconds = 0.5;

} // namespace

ProgressEstimate EstimateProgress(std::uint64_t completed, std::uint64_t total, double seconds) {
    ProgressEstimate estimate;
    if (seconds < kFirstRateSeconds || completed == 0)
        return estimate;
    estimate.filesPerSecond = static_cast<double>(completed) / seconds;
    // The unsigned subtraction would wrap if completed exceeded total. With 10 of 40 done in 2.5
    // seconds, 30 / 4 = 7.5 gives 8.
    if (completed < total)
        estimate.secondsLeft =
            static_cast<std::int64_t>(std::ceil(static_cast<double>(total - completed) / estimate.filesPerSecond));
    return estimate;
}
