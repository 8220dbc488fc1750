#include "run/worker_policy.h"

#include "platform/storage_kind.h"
#include "settings/sort_settings.h"

#include <algorithm>
#include <cmath>
#include <sched.h>
#include <thread>

namespace {

// The first guess where each read waits on a peer: enough files in flight to hide a few milliseconds of round trip
// behind the parsing (see docs/performance.md); the observed waits take it from there.
constexpr int kRemoteFirst = 8;
// Four on a local disk, whatever the processors: one worker at a time places the measured files (their moves'
// system calls), and more files at once mostly wait for the library's own locks and for the kernel's, which look
// like waits for the storage. On two processors four kept them busier than two (a dry run of 2,000 small files on a
// loaded machine: 0.56-0.59 s against 0.59-0.78 s); on fifteen, four went fastest (100,000 small files on a quiet
// machine: 19.0 s and 65 s of processor time at 4, 25 s at 8, 26.5 s and 350 s at 15).
constexpr int kLocal = 4;
// The count changes only when what the files cost asks for twice as many, or half as many: a file's waits for the
// library's own locks and the first touches of its memory, a few tenths of its processor time, are no reason.
constexpr double kHysteresis = 2.0;
// A growth is kept when the rate of files rose by a tenth.
constexpr double kGain = 1.1;
constexpr int kMostGrowth = 2;
// The fewest files a decision is made from.
constexpr int kLeastWindow = 4;

} // namespace

int GivenWorkers(const std::optional<int>& jobs, int settingsWorkers) {
    if (jobs && *jobs > 0)
        return std::min(*jobs, kMostWorkers);
    return settingsWorkers > 0 ? std::min(settingsWorkers, kMostWorkers) : 0;
}

int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

CWorkerPolicy::CWorkerPolicy(int processors, bool remote)
    : processors_(std::max(processors, 1)), remote_(remote),
      first_(remote ? std::min(std::max(kRemoteFirst, processors_), kMostWorkers) : kLocal),
      ceiling_(remote ? kMostWorkers : kLocal), count_(first_), most_(first_), settled_(!remote), skip_(first_) {}

int CWorkerPolicy::Observe(const ItemCost& cost) {
    const std::int64_t wall = std::max<std::int64_t>(cost.wall, 0);
    const std::int64_t cpu = std::clamp<std::int64_t>(cost.cpu, 0, wall);
    const std::int64_t queued = std::clamp<std::int64_t>(cost.queued, 0, wall - cpu);
    ++measured_;
    totalWall_ += wall;
    totalWait_ += wall - cpu - queued;
    if (settled_)
        return count_;
    if (skip_ > 0) {
        --skip_;
        return count_;
    }
    ++files_;
    wall_ += wall;
    cpu_ += cpu;
    queued_ += queued;
    if (files_ < static_cast<std::uint64_t>(std::max(count_, kLeastWindow)))
        return count_;

    const double files = static_cast<double>(files_);
    const double meanWall = std::max(static_cast<double>(wall_) / files, 1.0);
    // A file that took no processor time at all still took some: a microsecond keeps the ratio finite.
    const double meanCpu = std::max(static_cast<double>(cpu_) / files, 1000.0);
    const double meanWait = std::max(static_cast<double>(wall_ - cpu_ - queued_) / files, 0.0);
    // Files finished per nanosecond, by Little's law: count_ files in flight, each taking meanWall.
    const double rate = count_ / meanWall;
    if (grew_ && rate < rateBefore_ * kGain) {
        // More files at a time did not go faster: the storage (or what lies before it) serves no more at once.
        Change(before_, false, rate);
        settled_ = true;
        return count_;
    }
    const double wanted = std::ceil(processors_ * (meanCpu + meanWait) / meanCpu);
    const int target = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(ceiling_)));
    if (target >= count_ * kHysteresis)
        Change(std::min(target, count_ * kMostGrowth), true, rate);
    else if (target * kHysteresis <= count_)
        Change(std::max(target, std::min(kLocal, first_)), false, rate);
    else
        Change(count_, false, rate);
    return count_;
}

void CWorkerPolicy::Change(int count, bool grew, double rate) {
    skip_ = count != count_ ? count_ : 0;
    grew_ = grew;
    before_ = count_;
    rateBefore_ = rate;
    count_ = std::clamp(count, 1, ceiling_);
    most_ = std::max(most_, count_);
    files_ = 0;
    wall_ = 0;
    cpu_ = 0;
    queued_ = 0;
}

WorkerReport CWorkerPolicy::Report() const {
    WorkerReport report;
    report.given = false;
    report.remote = remote_;
    report.first = first_;
    report.most = most_;
    report.last = count_;
    report.measured = measured_;
    if (totalWall_ > 0)
        report.waitPercent = static_cast<int>(std::lround(100.0 * static_cast<double>(totalWait_) / totalWall_));
    return report;
}

CPassWorkers::CPassWorkers(int given, const std::string& root) : given_(given) {
    if (given_ <= 0)
        policy_.emplace(UsableProcessors(), OnRemoteFileSystem(root));
}

void CPassWorkers::Apply(PassContext& context) {
    context.threads = policy_ ? policy_->First() : given_;
    context.gauge = policy_ ? &*policy_ : nullptr;
}

WorkerReport CPassWorkers::Report() const {
    if (policy_)
        return policy_->Report();
    WorkerReport report;
    report.first = report.most = report.last = given_;
    return report;
}
