#include "run/run.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct TimeCase {
    std::int32_t milliseconds;
    std::wstring text;
};

void PrintTo(const TimeCase& timeCase, std::ostream* out) {
    *out << timeCase.milliseconds << " ms";
}

class TimeTaken : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTaken, MinutesAndSeconds) {
    EXPECT_EQ(TimeTakenText(GetParam().milliseconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeTaken,
                         ::testing::Values(TimeCase{0, L"0分0秒"}, TimeCase{59900, L"0分59秒"},
                                           TimeCase{60000, L"1分0秒"}, TimeCase{3725400, L"62分5秒"}));

class ExecutedRun : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path work = temp.path() / "work";
    ScriptedHost host;
    CMediaInfoLibrary library;
    CDiskOperations disk;
};

TEST_F(ExecutedRun, AStoppedRunHandlesNoFurtherFileAndStartsNoFurtherPass) {
    CopyTestMedia("video_640x360.mp4", work / "first" / "a.mp4");
    CopyTestMedia("video_640x360.mp4", work / "second" / "b.mp4");
    std::atomic<bool> stop{true};
    RunRequest request{{}, {ToWide(work / "first"), L"", ToWide(work / "second")}, false, {L"*"}};
    const RunResult result = ExecuteRun(request, RunContext{host, disk, library, nullptr, 4, &stop});

    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.passes.size(), 0u) << "the first pass is not started either";
    EXPECT_EQ(result.foldersNotReached, (std::vector<std::wstring>{ToWide(work / "first"), ToWide(work / "second")}));
    EXPECT_TRUE(fs::exists(work / "first" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "second" / "b.mp4"));
}

} // namespace
