/*
 * Keeps start and end calls in one list and the reported values in another, with a single mutex
 * guarding both. Order is therefore known within each list, but not between them.
 */
#pragma once

#include "pass/progress_interface.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// Records every progress call; safe to call from the runner's worker threads.
class RecordingProgress final : public CProgressInterface {
public:
    int StartProgress() override {
        std::lock_guard lock(mutex_);
        events_.push_back("start");
        return 0;
    }
    int SetProgress(std::uint64_t completed, std::uint64_t total) override {
        std::lock_guard lock(mutex_);
        values_.emplace_back(completed, total);
        return 0;
    }
    int EndProgress() override {
        std::lock_guard lock(mutex_);
        events_.push_back("end");
        return 0;
    }

    // Returns a copy made under the lock; a reference would let the caller read while a worker is
    // still adding.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> values_;
};
