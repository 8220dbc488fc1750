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

/// Hands every item of items to callback exactly once on up to threadCount threads (never more threads than
/// items) and returns only after every call has returned. Reports completed/total to progress (may be null) as
/// items finish, from the worker threads. A callback that throws counts as -1. Returns the number of items whose
/// callback returned 0. Once stop is set, no further item is handed out; the items in flight finish.
int ProcessVector(const std::vector<std::string>& items, const std::vector<std::string>& second,
                  const ItemCallback& callback, CProgressInterface* progress, const int& threadCount,
                  const std::atomic<bool>* stop = nullptr);
