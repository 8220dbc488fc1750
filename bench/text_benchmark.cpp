// Micro-benchmarks of the hot pure functions: every file of a pass goes through them several times.
#include "platform/wildcard.h"
#include "util/encoding.h"
#include "util/strings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Pure ASCII, the baseline for the conversions; the splitting benchmarks use it too.
const std::wstring kAsciiPath = L"/srv/videos/holiday/2024/folder17/1920_1080/clip-from-the-beach1.mp4";
// The same folder layout as kAsciiPath but fewer characters, so compare the two times per call,
// not per character.
const std::wstring kChinesePath = L"/srv/视频/假期/二〇二四/第十七个文件夹/1920_1080/海边的片段1.mp4";

// DoNotOptimize counts the result as used; without it the compiler could drop a call whose result
// nobody reads.
void BM_WideToNarrowAscii(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToNarrow(kAsciiPath));
}
BENCHMARK(BM_WideToNarrowAscii);

void BM_WideToNarrowChinese(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToNarrow(kChinesePath));
}
BENCHMARK(BM_WideToNarrowChinese);

// Outside code page 936 every character takes its own GB18030 conversion.
const std::wstring kThaiPath = L"/srv/videos/\u0e27\u0e31\u0e19\u0e2b\u0e22\u0e38\u0e14/2024/"
                               L"\u0e04\u0e25\u0e34\u0e1b\u0e17\u0e35\u0e48\u0e0a\u0e32\u0e22\u0e2b\u0e32\u0e14"
                               L"\U0001F3AC1.mp4";

void BM_WideToNarrowThai(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToNarrow(kThaiPath));
}
BENCHMARK(BM_WideToNarrowThai);

void BM_NarrowToWideThai(benchmark::State& state) {
    // Encoded once outside the loop, so only the decoding is timed.
    const std::string narrow = WideToNarrow(kThaiPath);
    for (auto _ : state)
        benchmark::DoNotOptimize(NarrowToWide(narrow));
}
BENCHMARK(BM_NarrowToWideThai);

void BM_NarrowToWideChinese(benchmark::State& state) {
    const std::string narrow = WideToNarrow(kChinesePath);
    for (auto _ : state)
        benchmark::DoNotOptimize(NarrowToWide(narrow));
}
BENCHMARK(BM_NarrowToWideChinese);

void BM_WideToUtf8(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToUtf8(kChinesePath));
}
BENCHMARK(BM_WideToUtf8);

void BM_WildcardMatch(benchmark::State& state) {
    // The upper-case extension makes the lower-case patterns below compare across case.
    const std::wstring name = L"clip-from-the-beach-in-the-summer-of-2024.MP4";
    for (auto _ : state) {
        // One iteration makes three matches, so the reported time is for all three together.
        benchmark::DoNotOptimize(WildcardMatch(L"*.mp4", name));
        // Several stars make the matcher search for where each fixed part begins; the question
        // mark stands for the P.
        benchmark::DoNotOptimize(WildcardMatch(L"*beach*summer*.m?4", name));
        // The miss: it agrees up to the M of the extension and fails at the next letter.
        benchmark::DoNotOptimize(WildcardMatch(L"*.mkv", name));
    }
}
BENCHMARK(BM_WildcardMatch);

void BM_SplitLogLine(benchmark::State& state) {
    // One separator, so two pieces. The hyphens inside kAsciiPath are half matches that the search
    // has to reject.
    const std::wstring line = kChinesePath + L"->" + kAsciiPath;
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitString(line, L"->"));
}
BENCHMARK(BM_SplitLogLine);

void BM_SplitPathList(benchmark::State& state) {
    std::wstring list;
    // Every path is followed by a separator, the last one too, so the list splits into 65 pieces,
    // the last of them empty.
    for (int i = 0; i < 64; ++i)
        list += kAsciiPath + L"|";
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitString(list, L"|"));
}
BENCHMARK(BM_SplitPathList);

} // namespace
