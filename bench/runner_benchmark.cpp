// The runner against a plain loop: trivial items show what the runner itself costs per item; items that take
// real work show whether the threads keep the cores busy (compare real time with one and with several threads).
#include "pass/process_vector.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Items(std::size_t count) {
    std::vector<std::string> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        items.push_back("/videos/clip" + std::to_string(i) + ".mp4");
    return items;
}

int Trivial(const std::string& item, const std::string&, const std::uint64_t&) {
    return item.size() > 3 ? 0 : -1;
}

/// About as much arithmetic as a few microseconds of real work, kept from being optimised away.
int Busy(const std::string& item, const std::string&, const std::uint64_t&) {
    std::uint64_t hash = 1469598103934665603ull;
    for (int round = 0; round < 200; ++round) {
        for (char c : item)
            hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    }
    benchmark::DoNotOptimize(hash);
    return 0;
}

template <int (*Work)(const std::string&, const std::string&, const std::uint64_t&)>
void PlainLoop(benchmark::State& state) {
    const auto items = Items(static_cast<std::size_t>(state.range(0)));
    // Called through a pointer the compiler cannot see through, as the runner must call its callback.
    ItemCallback callback = Work;
    benchmark::DoNotOptimize(callback);
    for (auto _ : state) {
        int succeeded = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::uint64_t number = i;
            succeeded += callback(items[i], items[i], number) == 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(succeeded);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <int (*Work)(const std::string&, const std::string&, const std::uint64_t&)>
void Runner(benchmark::State& state) {
    const auto items = Items(static_cast<std::size_t>(state.range(0)));
    const int threads = static_cast<int>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(ProcessVector(items, items, Work, nullptr, threads));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(PlainLoop<Trivial>)->Arg(100000)->UseRealTime();
BENCHMARK(Runner<Trivial>)->Args({100000, 1})->Args({100000, 2})->Args({100, 2})->UseRealTime();
BENCHMARK(PlainLoop<Busy>)->Arg(10000)->UseRealTime();
BENCHMARK(Runner<Busy>)->Args({10000, 1})->Args({10000, 2})->Args({10000, 4})->UseRealTime();

} // namespace
