#include "pass/process_vector.h"

#include "pass/progress_interface.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

/// A thread's clocks at one moment, in nanoseconds.
struct ThreadClocks {
    std::int64_t wall = 0;
    std::int64_t cpu = 0;
    std::int64_t queued = 0;
};

std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

/// The calling thread's scheduler statistics: its processor time and the time it waited for a processor, as the
/// kernel counts them. The file stays open for the thread's life, so a reading costs one system call.
class CSchedulerStatistics {
public:
    CSchedulerStatistics() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~CSchedulerStatistics() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CSchedulerStatistics(const CSchedulerStatistics&) = delete;
    CSchedulerStatistics& operator=(const CSchedulerStatistics&) = delete;

    bool Read(std::int64_t& cpu, std::int64_t& queued) const {
        char text[96];
        const ssize_t got = fd_ < 0 ? -1 : ::pread(fd_, text, sizeof text - 1, 0);
        if (got <= 0)
            return false;
        text[got] = '\0';
        char* end = nullptr;
        cpu = std::strtoll(text, &end, 10);
        char* rest = end;
        queued = std::strtoll(rest, &end, 10);
        return end != rest;
    }

private:
    const int fd_;
};

ThreadClocks ReadThreadClocks() {
    thread_local const CSchedulerStatistics statistics;
    ThreadClocks clocks;
    clocks.wall = Nanoseconds(CLOCK_MONOTONIC);
    // Where the kernel keeps no statistics, the processor time is the thread's clock and the wait for a
    // processor counts as waiting.
    if (!statistics.Read(clocks.cpu, clocks.queued)) {
        clocks.cpu = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
        clocks.queued = 0;
    }
    return clocks;
}

/// What the workers of one call share. Items are handed out through one atomic index; the count of finished
/// items is kept only when someone watches it.
class CItemRun {
public:
    CItemRun(const std::vector<std::string>& items, const std::vector<std::string>& second,
             const ItemCallback& callback, CProgressInterface* progress, std::size_t threads,
             const std::atomic<bool>* stop, CThreadGauge* gauge)
        : items_(items), second_(second), callback_(callback), progress_(progress), stop_(stop), gauge_(gauge),
          wanted_(threads) {}

    /// Starts the helpers of the first count and works on the calling thread, then joins every helper, those
    /// started later by the workers among them.
    void Run(std::size_t threads) {
        {
            std::lock_guard lock(threadLock_);
            running_ = 1;
            StartHelpers(threads);
        }
        Work();
        for (;;) {
            std::thread helper;
            {
                std::lock_guard lock(threadLock_);
                if (helpers_.empty())
                    break;
                helper = std::move(helpers_.back());
                helpers_.pop_back();
            }
            // A helper starts others only while it works, so they are listed before it is joined.
            helper.join();
        }
    }

    /// Read only after every worker has been joined.
    int Succeeded() const { return static_cast<int>(succeeded_.load(std::memory_order_relaxed)); }

private:
    void Work() {
        const std::size_t total = items_.size();
        std::size_t succeeded = 0;
        bool retired = false;
        for (;;) {
            if (gauge_ != nullptr && Retire()) {
                retired = true;
                break;
            }
            const std::size_t chunk = ChunkSize(total - std::min(next_.load(std::memory_order_relaxed), total));
            const std::size_t first = next_.fetch_add(chunk, std::memory_order_relaxed);
            if (first >= total)
                break;
            const std::size_t last = std::min(first + chunk, total);
            for (std::size_t index = first; index < last; ++index) {
                if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) {
                    next_.store(total, std::memory_order_relaxed);
                    break;
                }
                if (CallAndObserve(index) == 0)
                    ++succeeded;
                if (progress_ != nullptr)
                    Report(completed_.fetch_add(1, std::memory_order_acq_rel) + 1);
            }
        }
        succeeded_.fetch_add(succeeded, std::memory_order_relaxed);
        if (!retired) {
            std::lock_guard lock(threadLock_);
            --running_;
        }
    }

    /// Items are handed out in shrinking batches: a batch is a small share of what is left, so that trivial items
    /// do not queue on the shared index, while the last items go out one at a time and no thread sits idle at the
    /// end of a pass while another still holds several slow files. One thread takes everything at once, unless a
    /// gauge may add others.
    std::size_t ChunkSize(std::size_t remaining) const {
        const std::size_t threads = wanted_.load(std::memory_order_relaxed);
        if (threads <= 1 && gauge_ == nullptr)
            return std::max<std::size_t>(remaining, 1);
        return std::clamp<std::size_t>(remaining / (std::max<std::size_t>(threads, 1) * 16), 1, 64);
    }

    int CallAndObserve(std::size_t index) {
        if (gauge_ == nullptr)
            return Call(index);
        const ThreadClocks before = ReadThreadClocks();
        const int result = Call(index);
        const ThreadClocks after = ReadThreadClocks();
        const ItemCost cost{after.wall - before.wall, after.cpu - before.cpu, after.queued - before.queued};
        std::size_t wanted = 1;
        {
            std::lock_guard lock(gaugeLock_);
            wanted = static_cast<std::size_t>(std::max(gauge_->Observe(cost), 1));
        }
        wanted_.store(wanted, std::memory_order_relaxed);
        std::lock_guard lock(threadLock_);
        if (running_ < wanted)
            StartHelpers(wanted);
        return result;
    }

    /// Starts helpers until threads are at work, never more than items are left. Called holding threadLock_.
    void StartHelpers(std::size_t threads) {
        const std::size_t total = items_.size();
        const std::size_t left = total - std::min(next_.load(std::memory_order_relaxed), total);
        for (std::size_t started = 0; running_ < threads && started < left; ++started) {
            try {
                helpers_.emplace_back(&CItemRun::Work, this);
            } catch (...) {
                // No more threads to be had: the ones already running share the items.
                wanted_.store(running_, std::memory_order_relaxed);
                return;
            }
            ++running_;
        }
    }

    /// Whether the calling worker stops because more are at work than wanted; the last one never does.
    bool Retire() {
        std::lock_guard lock(threadLock_);
        if (running_ <= std::max<std::size_t>(wanted_.load(std::memory_order_relaxed), 1))
            return false;
        --running_;
        return true;
    }

    int Call(std::size_t index) {
        static const std::string kNoSecond;
        const std::string& second = index < second_.size() ? second_[index] : kNoSecond;
        const std::uint64_t number = index;
        try {
            return callback_(items_[index], second, number);
        } catch (...) {
            // A worker that throws must not take the run down with it: the item counts as left alone.
            return -1;
        }
    }

    /// Reports under a lock and only ever a larger count, so the display never runs backwards when two workers
    /// finish at once, and the last report is always total of total.
    void Report(std::size_t completed) {
        std::lock_guard lock(reportLock_);
        completed = std::max(completed, completed_.load(std::memory_order_acquire));
        if (completed <= reported_)
            return;
        reported_ = completed;
        try {
            progress_->SetProgress(completed, items_.size());
        } catch (...) {
            // The display is a courtesy; a failing one must not stop the pass.
        }
    }

    const std::vector<std::string>& items_;
    const std::vector<std::string>& second_;
    const ItemCallback& callback_;
    CProgressInterface* const progress_;
    const std::atomic<bool>* const stop_;
    CThreadGauge* const gauge_;
    std::atomic<std::size_t> wanted_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> completed_{0};
    std::atomic<std::size_t> succeeded_{0};
    std::mutex reportLock_;
    std::size_t reported_ = 0;
    std::mutex gaugeLock_;
    /// Guards the helpers and the count of threads at work.
    std::mutex threadLock_;
    std::vector<std::thread> helpers_;
    std::size_t running_ = 0;
};

} // namespace

int ProcessVector(const std::vector<std::string>& items, const std::vector<std::string>& second,
                  const ItemCallback& callback, CProgressInterface* progress, const int& threadCount,
                  const std::atomic<bool>* stop, CThreadGauge* gauge) {
    if (items.empty() || !callback)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::max(threadCount, 1));
    const std::size_t threads = std::min(wanted, items.size());

    // The calling thread is one of the workers, so a single-thread call starts no thread at all.
    CItemRun run(items, second, callback, progress, threads, stop, gauge);
    run.Run(threads);
    return run.Succeeded();
}
