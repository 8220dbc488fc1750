#include "run/worker_policy.h"

#include "platform/disk_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

namespace {

constexpr std::int64_t kMs = 1'000'000;

/// A storage and a machine as a pass's files see them: each file takes cpu of processor time, waits queued for a
/// processor, and waits latency for the storage, which answers servedAtOnce files at a time (0: any number); the
/// files beyond that wait their turn.
struct StorageCase {
    const char* name;
    int processors;
    bool remote;
    double cpu;     ///< ms
    double queued;  ///< ms
    double latency; ///< ms
    int servedAtOnce;
    int least; ///< the count the pass must end at, at least
    int most;  ///< and at most
};

void PrintTo(const StorageCase& c, std::ostream* out) {
    *out << c.name;
}

ItemCost CostAt(const StorageCase& c, int inFlight) {
    double wait = c.latency;
    if (c.servedAtOnce > 0 && inFlight > c.servedAtOnce)
        wait *= static_cast<double>(inFlight) / c.servedAtOnce;
    const auto ns = [](double ms) { return static_cast<std::int64_t>(ms * kMs); };
    return {ns(c.cpu + c.queued + wait), ns(c.cpu), ns(c.queued)};
}

class WorkerCount : public testing::TestWithParam<StorageCase> {};

TEST_P(WorkerCount, SettlesWhereTheFilesGoFastest) {
    const StorageCase c = GetParam();
    CWorkerPolicy policy(c.processors, c.remote);
    int count = policy.First();
    for (int file = 0; file < 3000; ++file)
        count = policy.Observe(CostAt(c, count));
    EXPECT_GE(count, c.least);
    EXPECT_LE(count, c.most);
    const WorkerReport report = policy.Report();
    EXPECT_FALSE(report.given);
    EXPECT_EQ(report.remote, c.remote);
    EXPECT_EQ(report.last, count);
    EXPECT_GE(report.most, std::max(count, report.first));
    EXPECT_EQ(report.measured, 3000u);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, WorkerCount,
    testing::Values(
        // The library's parsing is the work: four, however many processors.
        StorageCase{"LocalDiskParsing", 2, false, 1.0, 0, 0.05, 0, 4, 4},
        StorageCase{"LocalDiskParsingOnFifteenProcessors", 15, false, 1.0, 0, 0.05, 0, 4, 4},
        // Waits for the library's locks and the kernel's on many processors look like waits for the disk: still four.
        StorageCase{"LocalDiskLockWaitsOnFifteenProcessors", 15, false, 1.0, 0, 0.3, 0, 4, 4},
        // Files that wait for a processor on a busy machine are not waiting for the disk.
        StorageCase{"BusyMachine", 2, false, 1.0, 6.0, 0.05, 0, 4, 4},
        // Waits of a few tenths of the processor time (the library's locks) change nothing.
        StorageCase{"ShortWaits", 4, false, 1.0, 0, 0.6, 0, 4, 4},
        // A cloud share that answers every request after 150 ms, any number at once: as many as may be.
        StorageCase{"CloudShare", 2, true, 2.0, 0, 150, 0, 64, 64},
        // The same share, but its client lets 12 requests be out at once: at least 12, no runaway beyond.
        StorageCase{"ShareServingTwelveAtOnce", 2, true, 2.0, 0, 100, 12, 12, 32},
        // A local disk that makes every file wait: four, as before the count was chosen.
        StorageCase{"LocalDiskWithLongWaits", 4, false, 1.0, 0, 20, 0, 4, 4},
        // A USB disk that serves one request at a time: more files in flight only queue there.
        StorageCase{"DiskServingOneAtATime", 4, false, 1.0, 0, 20, 1, 4, 4},
        // A share whose round trips are short against the parsing stays near its first guess.
        StorageCase{"FastShare", 4, true, 1.0, 0, 0.3, 0, 4, 8}),
    [](const testing::TestParamInfo<StorageCase>& param) { return std::string(param.param.name); });

TEST(WorkerCount, StartsFromTheKindOfFileSystem) {
    EXPECT_EQ(CWorkerPolicy(2, false).First(), 4);
    EXPECT_EQ(CWorkerPolicy(1, false).First(), 4);
    EXPECT_EQ(CWorkerPolicy(12, false).First(), 4);
    EXPECT_EQ(CWorkerPolicy(2, true).First(), 8);
    EXPECT_EQ(CWorkerPolicy(16, true).First(), 16);
    EXPECT_EQ(CWorkerPolicy(500, true).First(), 64);
}

TEST(WorkerCount, TheUsersCountComesFirst) {
    EXPECT_EQ(GivenWorkers(3, 5), 3);
    EXPECT_EQ(GivenWorkers(std::nullopt, 5), 5);
    EXPECT_EQ(GivenWorkers(std::nullopt, 0), 0);
    EXPECT_EQ(GivenWorkers(1000, 0), 64);
    EXPECT_GE(UsableProcessors(), 1);

    CPassWorkers given(6, "/");
    CDiskOperations disk;
    PassContext context{disk};
    given.Apply(context);
    EXPECT_EQ(context.threads, 6);
    EXPECT_EQ(context.gauge, nullptr);
    EXPECT_TRUE(given.Report().given);
    EXPECT_EQ(given.Report().first, 6);

    CPassWorkers chosen(0, "/");
    chosen.Apply(context);
    EXPECT_GE(context.threads, 4);
    EXPECT_NE(context.gauge, nullptr);
    EXPECT_FALSE(chosen.Report().given);
}

} // namespace
