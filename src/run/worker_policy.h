#pragma once

#include "pass/pass_result.h"
#include "pass/process_vector.h"

#include <cstdint>
#include <optional>
#include <string>

/// The count of threads the user chose: the command line's, else the settings file's; 0 when neither says, and
/// each pass chooses its own (CPassWorkers).
int GivenWorkers(const std::optional<int>& jobs, int settingsWorkers);

/// The processors this process may run on (at least 1).
int UsableProcessors();

/// How many files a sorting pass measures at a time when nobody chose a count. On a local file system four: the
/// library's parsing is the work there, and more files at once only wait for its locks and the kernel's. Where each
/// read waits for a round trip (a network or FUSE file system) a file's measurement spends its time on the processor
/// or waiting for the storage; while the processors would otherwise idle, another file in flight hides part of the
/// wait. The first guess there is at least 8 (the processors' count when larger). Then, every time as many files as
/// are in flight have finished, the count becomes what keeps the processors busy through the waits seen: processors x
/// (processor time + waiting) / processor time, the time spent ready but without a processor not counted as waiting,
/// so that a busy machine does not pass for slow storage. It grows at most twofold at a time, to 64, and stays put
/// within a factor of 2 either way. A growth that did not raise the rate of files (in flight / time per file) by a
/// tenth is taken back, and the count stays there: the storage answers no more at once.
class CWorkerPolicy final : public CThreadGauge {
public:
    /// processors: those the run may use; remote: the folder lies on a file system whose reads wait on a peer.
    CWorkerPolicy(int processors, bool remote);

    /// The count to start with.
    int First() const { return first_; }
    int Observe(const ItemCost& cost) override;
    WorkerReport Report() const;

private:
    void Change(int count, bool grew, double rate);

    const int processors_;
    const bool remote_;
    const int first_;
    const int ceiling_; ///< the most it goes to
    int count_;
    int most_;
    bool settled_ = false;
    // The files of the present window: those finished since the count last changed, after the ones that were in
    // flight then. The first files of a pass are passed over too: they wait while the library is loaded.
    int skip_;
    std::uint64_t files_ = 0;
    std::int64_t wall_ = 0;
    std::int64_t cpu_ = 0;
    std::int64_t queued_ = 0;
    // The count before the last growth, and the rate of files seen with it.
    bool grew_ = false;
    int before_ = 0;
    double rateBefore_ = 0;
    // Every file seen, for the report.
    std::uint64_t measured_ = 0;
    std::int64_t totalWall_ = 0;
    std::int64_t totalWait_ = 0;
};

/// The threads of one sorting pass: the count the user chose, or a policy for the pass's folder.
class CPassWorkers {
public:
    /// given: a count from GivenWorkers, 0 for the pass's own choice from where root lies.
    CPassWorkers(int given, const std::string& root);

    /// Sets the context's thread count and gauge for the pass.
    void Apply(PassContext& context);
    WorkerReport Report() const;

private:
    const int given_;
    std::optional<CWorkerPolicy> policy_;
};
