#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CProgressInterface;

/// The worker callback: the item, a second text and a number (the last two are the runner's own).
/// Returns 0 when the item reached its move step, -1 when it was left alone. The number is the item's index.
using ItemCallback =
    std::function<int(const std::string& item, const std::string& second, const std::uint64_t& number)>;

/// What one item cost the thread that handled it, in nanoseconds.
struct ItemCost {
    std::int64_t wall = 0;   ///< from the call to its return
    std::int64_t cpu = 0;    ///< the processor time the thread used meanwhile
    std::int64_t queued = 0; ///< the time it was ready to run but waited for a processor; 0 when the system hides it
};

/// Chooses how many threads a runner keeps at work from what its items cost. The runner tells it the cost of every
/// item as the item finishes, one call at a time, and follows the count it answers from then on.
class CThreadGauge {
public:
    virtual ~CThreadGauge() = default;
    /// Takes the cost of a finished item; returns the threads wanted from now on (at least 1).
    virtual int Observe(const ItemCost& cost) = 0;
};

/// Hands every item of items to callback exactly once on up to threadCount threads (never more threads than
/// items) and returns only after every call has returned. Reports completed/total to progress (may be null) as
/// items finish, from the worker threads. A callback that throws counts as -1. Returns the number of items whose
/// callback returned 0. Once stop is set, no further item is handed out; the items in flight finish.
/// With a gauge, threadCount is the count the runner starts with: threads are started while the gauge wants more
/// (and items are left to hand out), and a thread that finishes an item while more are at work than the gauge
/// wants stops there.
int ProcessVector(const std::vector<std::string>& items, const std::vector<std::string>& second,
                  const ItemCallback& callback, CProgressInterface* progress, const int& threadCount,
                  const std::atomic<bool>* stop = nullptr, CThreadGauge* gauge = nullptr);
