#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "run/run.h"
#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// What a moved file costs in conversions between the system's bytes, wide text and the log's narrow form, counted
// where the converters are called. The names are Chinese, in a folder named in Chinese below another, so that every
// path goes through the converters: ASCII never does.
TEST(ConversionCount, AMovedFileCostsAtMostFourConversions) {
    TempFolder temp;
    const fs::path folder = temp.path() / "\xe8\xa7\x86\xe9\xa2\x91";
    constexpr int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        const bool mp4 = i % 2 == 0;
        const fs::path place = i < 8 ? folder : folder / "\xe6\x97\xa7";
        CopyTestMedia(mp4 ? "video_640x360.mp4" : "video_320x240.mkv",
                      place / ("\xe7\x89\x87\xe6\xae\xb5" + std::to_string(i) + (mp4 ? ".mp4" : ".mkv")));
    }
    ScriptedHost host;
    CMediaInfoLibrary library;
    CDiskOperations disk;
    RunRequest request{{}, {ToWide(folder)}, false, {L"mp4", L"mkv"}};

    const std::uint64_t before = ConversionCount();
    const RunResult result = ExecuteRun(request, RunContext{host, disk, library, nullptr, 4});
    const std::uint64_t spent = ConversionCount() - before;

    int moved = 0;
    for (const PassResult& pass : result.passes) {
        for (const FileOutcome& file : pass.files)
            moved += file.outcome == Outcome::Moved ? 1 : 0;
    }
    ASSERT_EQ(moved, kFiles);
    EXPECT_LE(spent, 4u * kFiles) << spent << " conversions for " << moved << " files";
    // The log holds every move in its narrow form.
    const std::string log = ReadFile(folder / "merrowin" / "log.log");
    EXPECT_NE(log.find(Utf8ToNarrow((folder / "\xe6\x97\xa7" /
                                     "\xe7\x89\x87\xe6\xae\xb5"
                                     "9.mkv")
                                        .string() +
                                    "->" +
                                    (folder / "320_240" /
                                     "\xe7\x89\x87\xe6\xae\xb5"
                                     "9.mkv")
                                        .string()) +
                       "\r\n"),
              std::string::npos)
        << log;
    std::printf("%llu conversions for %d moved files\n", static_cast<unsigned long long>(spent), moved);
}

} // namespace
