#include "pass/process_vector.h"

#include "support/recording_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The callback is a plain function, so what it records lives here; each test starts with Reset().
std::mutex recordLock;
// Indexed by the number an item's text spells; Reset must size it before a run, or at() in Record
// throws.
std::vector<int> callsPerItem;
std::set<std::thread::id> threadIds;
std::atomic<int> running{0};
std::atomic<int> mostRunning{0};
std::atomic<int> finished{0};

// Call it only between runs. assign() also zeroes the counts left by an earlier test, which
// resize() would keep.
void Reset(std::size_t items) {
    std::lock_guard lock(recordLock);
    callsPerItem.assign(items, 0);
    threadIds.clear();
    running = 0;
    mostRunning = 0;
    finished = 0;
}

std::vector<std::string> Items(std::size_t count) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(std::to_string(i));
    return items;
}

int Record(const std::string& item, const std::string&, const std::uint64_t&) {
    int now = ++running;
    // Raises the maximum without a lock. A failed exchange reloads most, so the loop tries again
    // until the value is stored or another thread has recorded one at least as high; a plain store
    // could overwrite a larger one.
    for (int most = mostRunning; now > most && !mostRunning.compare_exchange_weak(most, now);) {
    }
    {
        // The lock ends with this block, before the sleep below; held longer, it would keep the
        // calls from overlapping.
        std::lock_guard lock(recordLock);
        ++callsPerItem.at(std::stoul(item));
        threadIds.insert(std::this_thread::get_id());
    }
    // Odd items take a moment, so that calls overlap and a runner that returns early would be caught.
    if (std::stoul(item) % 2 == 1)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    --running;
    ++finished;
    // Items 0, 3, 6 and so on report failure, so the returned count can be told apart from the
    // number of calls.
    return std::stoul(item) % 3 == 0 ? -1 : 0;
}

struct RunCase {
    std::size_t items;
    int threads;
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.items << " items on " << c.threads << " threads";
}

class ProcessVectorRun : public testing::TestWithParam<RunCase> {};

TEST_P(ProcessVectorRun, CallsEveryItemOnceAndReturnsWhenAllAreDone) {
    const RunCase c = GetParam();
    Reset(c.items);
    const std::vector<std::string> items = Items(c.items);
    RecordingProgress progress;

    const int succeeded = ProcessVector(items, items, Record, &progress, c.threads);

    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(finished.load(), static_cast<int>(c.items));
    // Counts the items Record accepts: of 3 items, 1 and 2; of 10000, 6666, since 3334 are
    // multiples of three.
    std::size_t expectedSucceeded = 0;
    for (std::size_t i = 0; i < c.items; ++i) {
        EXPECT_EQ(callsPerItem[i], 1) << "item " << i;
        expectedSucceeded += i % 3 == 0 ? 0 : 1;
    }
    EXPECT_EQ(succeeded, static_cast<int>(expectedSucceeded));
    // One item on four threads may use one thread at most. These are upper bounds only, as a quick
    // worker may take several items before another starts.
    const std::size_t threadLimit = std::min<std::size_t>(static_cast<std::size_t>(c.threads), c.items);
    EXPECT_LE(threadIds.size(), threadLimit);
    EXPECT_LE(static_cast<std::size_t>(mostRunning.load()), threadLimit);

    // Progress only ever grows, never passes the total, and ends at total of total.
    const auto values = progress.values();
    if (c.items == 0) {
        EXPECT_TRUE(values.empty());
        return;
    }
    // Stops the test here if nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].second, c.items);
        EXPECT_GE(values[i].first, 1u);
        if (i > 0) {
            EXPECT_GT(values[i].first, values[i - 1].first);
        }
    }
    EXPECT_EQ(values.back().first, c.items);
    // Only a single worker must report after each item; with more, the number of reports is left
    // open.
    if (c.threads == 1) {
        EXPECT_EQ(values.size(), c.items);
    }
    EXPECT_TRUE(progress.events().empty()) << "start and end belong to the caller";
}

INSTANTIATE_TEST_SUITE_P(Counts, ProcessVectorRun,
                         testing::Values(RunCase{0, 1}, RunCase{0, 4}, RunCase{1, 1}, RunCase{1, 4}, RunCase{3, 1},
                                         RunCase{3, 4}, RunCase{10000, 1}, RunCase{10000, 4}),
                         [](const testing::TestParamInfo<RunCase>& param) {
                             return std::to_string(param.param.items) + "Items" + std::to_string(param.param.threads) +
                                    "Threads";
                         });

// The given number of workers really run side by side: each of the first calls waits until all have arrived.
std::mutex gateLock;
std::condition_variable gate;
int arrived = 0;
bool allArrived = false;

// Waiting releases the lock, so the other calls can get in. The fourth finds the condition already
// true and does not block.
int WaitForOthers(const std::string&, const std::string&, const std::uint64_t&) {
    std::unique_lock lock(gateLock);
    if (++arrived == 4)
        gate.notify_all();
    // A generous limit only keeps a faulty runner from hanging the suite.
    gate.wait_for(lock, std::chrono::seconds(30), [] { return arrived >= 4; });
    allArrived = allArrived || arrived >= 4;
    return 0;
}

TEST(ProcessVector, RunsTheGivenNumberOfThreadsAtOnce) {
    arrived = 0;
    allArrived = false;
    // Four items, four threads and the 4 in WaitForOthers belong together: with fewer items, each
    // call would wait out the full time limit.
    const std::vector<std::string> items = Items(4);
    EXPECT_EQ(ProcessVector(items, items, WaitForOthers, nullptr, 4), 4);
    EXPECT_TRUE(allArrived);
}

// Throws one standard exception and one plain int, so catching std::exception alone is not enough.
// The call is counted before it throws.
int ThrowSome(const std::string& item, const std::string&, const std::uint64_t&) {
    ++finished;
    if (item == "1")
        throw std::runtime_error("worker failed");
    if (item == "2")
        throw 42;
    return 0;
}

TEST(ProcessVector, ContainsAThrowingCallbackAndCountsItAsLeftAlone) {
    Reset(0);
    const std::vector<std::string> items = Items(5);
    RecordingProgress progress;
    // Items 1 and 2 throw, which leaves 0, 3 and 4 as successes; progress still reaches 5 of 5.
    EXPECT_EQ(ProcessVector(items, items, ThrowSome, &progress, 2), 3);
    EXPECT_EQ(finished.load(), 5);
    ASSERT_FALSE(progress.values().empty());
    EXPECT_EQ(progress.values().back(), std::make_pair(std::uint64_t{5}, std::uint64_t{5}));
}

std::vector<std::string> seenSeconds;

int RecordSecond(const std::string&, const std::string& second, const std::uint64_t&) {
    std::lock_guard lock(recordLock);
    seenSeconds.push_back(second);
    return 0;
}

TEST(ProcessVector, TakesAtLeastOneThreadAndToleratesAShortSecondList) {
    seenSeconds.clear();
    const std::vector<std::string> items = Items(3);
    const std::vector<std::string> second = {"x"};
    for (int threads : {0, -3}) {
        seenSeconds.clear();
        EXPECT_EQ(ProcessVector(items, second, RecordSecond, nullptr, threads), 3);
        // Comparing in order works because 0 and -3 both come down to one worker. Items beyond the
        // end of the second list get an empty text.
        EXPECT_EQ(seenSeconds, (std::vector<std::string>{"x", "", ""}));
    }
}

TEST(ProcessVector, HandsOutNothingOnceStoppedAndLetsTheItemsInFlightFinish) {
    std::vector<std::string> items(2000, "item");
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> late{0};
    std::atomic<int> done{0};
    const int succeeded = ProcessVector(
        items, items,
        [&](const std::string&, const std::string&, const std::uint64_t&) {
            // Counted against the flag itself, not against the call that sets it: other workers may take several
            // items while the one that reached the hundredth waits for a processor before it sets the flag.
            if (stop.load())
                ++late;
            if (++calls == 100)
                stop.store(true);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            ++done;
            return 0;
        },
        nullptr, 4, &stop);
    // Each of the four workers may have started one item after another set the flag, never more.
    EXPECT_GE(calls.load(), 100);
    EXPECT_LE(late.load(), 4);
    EXPECT_EQ(done.load(), calls.load()) << "every item handed out finishes";
    EXPECT_EQ(succeeded, calls.load());
}

/// A gauge that answers a fixed count, and counts the items it was told of.
class FixedGauge : public CThreadGauge {
public:
    explicit FixedGauge(int wanted) : wanted_(wanted) {}
    int Observe(const ItemCost& cost) override {
        ++observed;
        sane = sane && cost.wall >= 0 && cost.cpu >= 0 && cost.queued >= 0;
        return wanted_;
    }
    int observed = 0;
    bool sane = true;

private:
    const int wanted_;
};

// Started on one thread, the runner starts more as the gauge asks: four items meet, which one thread alone never
// lets happen.
TEST(ProcessVector, StartsTheThreadsTheGaugeWants) {
    arrived = 0;
    allArrived = false;
    FixedGauge gauge(4);
    Reset(8);
    const std::vector<std::string> items = Items(8);
    // The first item finishes at once, and tells the gauge; the next four wait until all four have arrived.
    const int succeeded = ProcessVector(
        items, items,
        [](const std::string& item, const std::string& second, const std::uint64_t& number) {
            Record(item, second, number);
            if (number >= 1 && number <= 4)
                WaitForOthers(item, second, number);
            return 0;
        },
        nullptr, 1, nullptr, &gauge);
    EXPECT_TRUE(allArrived);
    EXPECT_EQ(succeeded, 8);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(callsPerItem[i], 1) << "item " << i;
    EXPECT_LE(threadIds.size(), 4u);
    EXPECT_EQ(gauge.observed, 8);
    EXPECT_TRUE(gauge.sane);
}

// The gauge asks for one: once each worker has finished an item, all but one stop, and the rest of the items go
// one at a time.
TEST(ProcessVector, StopsThreadsTheGaugeNoLongerWants) {
    FixedGauge gauge(1);
    std::mutex lock;
    int inFlight = 0;
    int mostLater = 0;
    std::set<std::thread::id> later;
    const std::vector<std::string> items = Items(60);
    const int succeeded = ProcessVector(
        items, items,
        [&](const std::string&, const std::string&, const std::uint64_t& number) {
            {
                std::lock_guard guard(lock);
                ++inFlight;
                if (number >= 8) {
                    mostLater = std::max(mostLater, inFlight);
                    later.insert(std::this_thread::get_id());
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            std::lock_guard guard(lock);
            --inFlight;
            return 0;
        },
        nullptr, 4, nullptr, &gauge);
    EXPECT_EQ(succeeded, 60);
    EXPECT_EQ(gauge.observed, 60);
    EXPECT_EQ(mostLater, 1);
    EXPECT_EQ(later.size(), 1u);
}

// A gauge that asks for more threads than there are items left starts no idle ones, and a stop still ends the
// hand-out.
TEST(ProcessVector, AGrowingRunnerStartsNoThreadWithoutAnItemAndStops) {
    FixedGauge gauge(64);
    Reset(3);
    const std::vector<std::string> three = Items(3);
    EXPECT_EQ(ProcessVector(three, three, Record, nullptr, 1, nullptr, &gauge), 2);
    EXPECT_LE(threadIds.size(), 3u);

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::atomic<int> late{0};
    const std::vector<std::string> many(500, "item");
    FixedGauge wide(16);
    ProcessVector(
        many, many,
        [&](const std::string&, const std::string&, const std::uint64_t&) {
            if (stop.load())
                ++late;
            if (++calls == 50)
                stop.store(true);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return 0;
        },
        nullptr, 2, &stop, &wide);
    EXPECT_GE(calls.load(), 50);
    EXPECT_LE(late.load(), 16);
}

} // namespace
