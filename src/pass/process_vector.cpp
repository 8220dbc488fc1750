#include "pass/process_vector.h"

#include "pass/progress_interface.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

namespace {

/// What the workers of one call share. Items are handed out through one atomic index; the count of finished
/// items is kept only when someone watches it.
class CItemRun {
public:
    CItemRun(const std::vector<std::string>& items, const std::vector<std::string>& second,
             const ItemCallback& callback, CProgressInterface* progress, std::size_t threads,
             const std::atomic<bool>* stop)
        : items_(items), second_(second), callback_(callback), progress_(progress), threads_(threads), stop_(stop) {}

    void Work() {
        const std::size_t total = items_.size();
        std::size_t succeeded = 0;
        for (;;) {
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
                if (Call(index) == 0)
                    ++succeeded;
                if (progress_ != nullptr)
                    Report(completed_.fetch_add(1, std::memory_order_acq_rel) + 1);
            }
        }
        succeeded_.fetch_add(succeeded, std::memory_order_relaxed);
    }

    /// Read only after every worker has been joined.
    int Succeeded() const { return static_cast<int>(succeeded_.load(std::memory_order_relaxed)); }

private:
    /// Items are handed out in shrinking batches: a batch is a small share of what is left, so that trivial items
    /// do not queue on the shared index, while the last items go out one at a time and no thread sits idle at the
    /// end of a pass while another still holds several slow files. One thread takes everything at once.
    std::size_t ChunkSize(std::size_t remaining) const {
        if (threads_ <= 1)
            return std::max<std::size_t>(remaining, 1);
        return std::clamp<std::size_t>(remaining / (threads_ * 16), 1, 64);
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
    const std::size_t threads_;
    const std::atomic<bool>* const stop_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> completed_{0};
    std::atomic<std::size_t> succeeded_{0};
    std::mutex reportLock_;
    std::size_t reported_ = 0;
};

} // namespace

int ProcessVector(const std::vector<std::string>& items, const std::vector<std::string>& second,
                  const ItemCallback& callback, CProgressInterface* progress, const int& threadCount,
                  const std::atomic<bool>* stop) {
    if (items.empty() || !callback)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::max(threadCount, 1));
    const std::size_t threads = std::min(wanted, items.size());

    CItemRun run(items, second, callback, progress, threads, stop);
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(&CItemRun::Work, &run);
        } catch (...) {
            // No more threads to be had: the ones already running, and this one, share the items.
            break;
        }
    }
    // The calling thread is one of the workers, so a single-thread call starts no thread at all.
    run.Work();
    for (std::thread& helper : helpers)
        helper.join();
    return run.Succeeded();
}
