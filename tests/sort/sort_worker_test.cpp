/*
 * Sorts real media files in a temporary folder and checks what a sort leaves behind: the file on
 * disk, its entry in MoveTable, the tally of outcomes and, in one test, the written log. A sort
 * measures the video, takes a free name in the width_height folder under currentRoot, moves the
 * file there and records source and target. Root, table and tally are shared by the whole process,
 * so the fixture sets them anew for each test. The last test runs four sorts at once against that
 * shared state.
 */
#include "sort/sort_worker.h"

#include "platform/startup.h"
#include "restore/move_log.h"
#include "restore/move_table.h"
#include "sort/media_info.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ProcessEnvironment : public testing::Environment {
public:
    void SetUp() override { PrepareProcess(); }
};
// The initialiser registers the environment before main runs. gtest takes ownership of the object,
// so nothing here may delete it.
const auto* const processEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

/// The names directly inside folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
    // A directory iterator gives no promised order, so the names are sorted to make lists
    // comparable.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A result of 0 does not prove a move: a name without a code-page-936 form also gives 0 and stays.
// Tests therefore look at the disk, the table or the tally as well.
int Sort(const fs::path& file) {
    return SortOneFile(ToWide(file), L"", 0);
}

class SortWorker : public testing::Test {
protected:
    void SetUp() override {
        MoveTable.clear();
        currentRoot = temp.wide();
        ResetSortTally();
    }
    // Tests of other fixtures in the same process must not inherit this test's root or table
    // entries.
    void TearDown() override {
        MoveTable.clear();
        currentRoot.clear();
    }

    /// A copy of a test file at root/in/name.
    fs::path Incoming(const std::string& media, const std::string& name) {
        // Files arrive in a subfolder, so the root lists nothing but "in" until a sort creates
        // something. Several tests rely on that to show that no folder was made.
        return CopyTestMedia(media, temp.path() / "in" / fs::path(name));
    }

    TempFolder temp;
};

// Width and height are text because that is how they are measured and how they enter the folder
// name.
struct VideoCase {
    const char* media;
    const char* width;
    const char* height;
};

class SortsVideo : public SortWorker, public testing::WithParamInterface<VideoCase> {};

TEST_P(SortsVideo, IntoItsSizeFolder) {
    const VideoCase& c = GetParam();
    fs::path file = Incoming(c.media, c.media);

    // Measured separately first, so a failure shows whether the measuring or the moving went
    // wrong.
    auto size = MeasureVideo(ToWide(file));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(WideToUtf8(size->width), c.width);
    EXPECT_EQ(WideToUtf8(size->height), c.height);

    EXPECT_EQ(Sort(file), 0);
    // For the first case this is 640_360/video_640x360.mp4 under the root.
    fs::path target = temp.path() / (std::string(c.width) + "_" + c.height) / c.media;
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(MoveTable, (MoveMap{{ToWide(file), ToWide(target)}}));
    EXPECT_EQ(SortTallyCount(SortOutcome::Moved), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, SortsVideo,
    testing::Values(VideoCase{"video_640x360.mp4", "640", "360"}, VideoCase{"video_320x240.mkv", "320", "240"},
                    VideoCase{"video_176x144.avi", "176", "144"}, VideoCase{"video_352x288.mov", "352", "288"},
                    VideoCase{"video_160x120.webm", "160", "120"}, VideoCase{"video_128x96.mpg", "128", "96"}),
    [](const testing::TestParamInfo<VideoCase>& param) {
        // gtest accepts only letters, digits and underscores in test names, so the dot has to go.
        std::string name = param.param.media;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

class LeavesAlone : public SortWorker, public testing::WithParamInterface<const char*> {};

TEST_P(LeavesAlone, FileWithoutVideoSize) {
    fs::path file = Incoming(GetParam(), GetParam());
    EXPECT_FALSE(MeasureVideo(ToWide(file)).has_value());
    EXPECT_EQ(Sort(file), -1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"in"}) << "no size folder for it";
    EXPECT_TRUE(MoveTable.empty());
    EXPECT_EQ(SortTallyCount(SortOutcome::NoVideoSize), 1u);
}

// not_media.mp4 and empty.mp4 carry a video extension, so the decision has to rest on the content
// and not on the name.
INSTANTIATE_TEST_SUITE_P(NotVideo, LeavesAlone,
                         testing::Values("audio_only.mp3", "audio_only.m4a", "picture.png", "not_media.txt",
                                         "not_media.mp4", "empty.mp4"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

struct NameCase {
    const char* what;
    const char* name;
    std::vector<const char*> taken; ///< names already in the size folder
    const char* lands;
};

class FreeName : public SortWorker, public testing::WithParamInterface<NameCase> {};

TEST_P(FreeName, CountsOnFromTheFileName) {
    const NameCase& c = GetParam();
    const fs::path sizeFolder = temp.path() / "640_360";
    // The names already taken hold a known text, so a sort that overwrote one of them would be
    // noticed below.
    for (const char* taken : c.taken)
        WriteFile(sizeFolder / fs::path(taken), "someone else's");
    fs::path file = Incoming("video_640x360.mp4", c.name);

    EXPECT_EQ(Sort(file), 0);
    fs::path target = sizeFolder / fs::path(c.lands);
    // The size tells the moved video from the short placeholder text.
    EXPECT_EQ(fs::file_size(target), fs::file_size(TestMedia("video_640x360.mp4")));
    EXPECT_FALSE(fs::exists(file));
    for (const char* taken : c.taken)
        EXPECT_EQ(ReadFile(sizeFolder / fs::path(taken)), "someone else's");
    EXPECT_EQ(MoveTable, (MoveMap{{ToWide(file), ToWide(target)}}));
}

// The number goes before the last extension: a.b.mp4 and a.b1.mp4 are taken, so a.b2.mp4 is next.
// ".mp4" has nothing before its dot and becomes 1.mp4. Each try starts from the original name:
// after clip1 comes clip2, not clip11, which is taken to show the difference. The last literal is
// split because a 1 straight after \x91 would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Names, FreeName,
    testing::Values(NameCase{"Plain", "clip.mp4", {}, "clip.mp4"},
                    NameCase{"TwoDots", "a.b.mp4", {"a.b.mp4", "a.b1.mp4"}, "a.b2.mp4"},
                    NameCase{"OnlyExtension", ".mp4", {".mp4"}, "1.mp4"},
                    NameCase{"NoDot", "clip", {"clip", "clip1"}, "clip2"},
                    NameCase{"NumberNeverRestarts", "clip.mp4", {"clip.mp4", "clip1.mp4", "clip11.mp4"}, "clip2.mp4"},
                    NameCase{"Chinese", "\xe8\xa7\x86\xe9\xa2\x91.mp4", {}, "\xe8\xa7\x86\xe9\xa2\x91.mp4"},
                    NameCase{"ChineseTaken",
                             "\xe8\xa7\x86\xe9\xa2\x91.mp4",
                             {"\xe8\xa7\x86\xe9\xa2\x91.mp4"},
                             "\xe8\xa7\x86\xe9\xa2\x91"
                             "1.mp4"}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.what); });

TEST_F(SortWorker, FolderUnderTheTargetNameIsPassedOver) {
    // A folder takes up a name just as a file does; the video must neither replace it nor end up
    // inside it.
    fs::create_directories(temp.path() / "640_360" / "clip.mp4");
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    EXPECT_EQ(Sort(file), 0);
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "640_360" / "clip1.mp4"));
    EXPECT_TRUE(fs::is_empty(temp.path() / "640_360" / "clip.mp4"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SortWorker, FileAlreadyInItsSizeFolderMovesToStemOne) {
    // The file itself occupies clip.mp4 in its target folder, so the search for a free name goes
    // on to clip1.mp4.
    fs::path file = CopyTestMedia("video_640x360.mp4", temp.path() / "640_360" / "clip.mp4");
    EXPECT_EQ(Sort(file), 0);
    fs::path target = temp.path() / "640_360" / "clip1.mp4";
    EXPECT_EQ(Entries(temp.path() / "640_360"), std::vector<std::string>{"clip1.mp4"});
    EXPECT_EQ(MoveTable, (MoveMap{{ToWide(file), ToWide(target)}}));
}

TEST_F(SortWorker, FirstEntryForAPathStays) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    EXPECT_EQ(Sort(file), 0);
    // A second file at the same source path. It moves to clip1.mp4, but the table is keyed by
    // source and keeps the first target.
    CopyTestMedia("video_640x360.mp4", file);
    EXPECT_EQ(Sort(file), 0);
    EXPECT_TRUE(fs::exists(temp.path() / "640_360" / "clip1.mp4"));
    EXPECT_EQ(MoveTable, (MoveMap{{ToWide(file), temp.wide("640_360/clip.mp4")}}));
}

TEST_F(SortWorker, MissingRootIsMadeAgainWithoutDoubledSeparator) {
    // The folder does not exist yet, and the slash at its end would give "gone//640_360" if it
    // were simply joined on.
    currentRoot = temp.wide("gone") + L"/";
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    EXPECT_EQ(Sort(file), 0);
    EXPECT_EQ(MoveTable.at(ToWide(file)), temp.wide() + L"/gone/640_360/clip.mp4");
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "gone" / "640_360" / "clip.mp4"));
}

TEST_F(SortWorker, RootThatCannotBeMadeLeavesTheFile) {
    // Two levels are missing here. Only the last level of a root is created, so this one fails
    // where "gone" above succeeds.
    currentRoot = temp.wide("missing/deeper");
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    EXPECT_EQ(Sort(file), -1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"in"});
    EXPECT_TRUE(MoveTable.empty());
    EXPECT_EQ(SortTallyCount(SortOutcome::FolderFailed), 1u);
}

TEST_F(SortWorker, NameOutsideCodePage936StaysAndStaysOutOfTheLog) {
    const std::string name = "clip\xe0\xb8\x81.mp4"; // a Thai letter: no code-page-936 form
    // Checks the premise: an empty result means that the name cannot be converted, and the test
    // would show nothing without that.
    ASSERT_TRUE(WideToNarrow(Utf8ToWide(name)).empty());
    fs::path stays = Incoming("video_640x360.mp4", name);
    fs::path moves = Incoming("video_320x240.mkv", "other.mkv");

    // The file is skipped with 0, whereas names that would break a log line give -1.
    EXPECT_EQ(Sort(stays), 0);
    EXPECT_EQ(Sort(moves), 0);
    EXPECT_TRUE(fs::exists(stays));
    EXPECT_EQ(SortTallyCount(SortOutcome::UnloggableName), 1u);
    EXPECT_EQ(SortTallyCount(SortOutcome::Moved), 1u);

    WriteMoveLog(currentRoot);
    const std::string root = temp.path().string();
    // One line for the moved file, as source, arrow and target with a CRLF. The file that stayed
    // must leave no trace.
    EXPECT_EQ(ReadFile(temp.path() / "merrowin" / "log.log"),
              root + "/in/other.mkv->" + root + "/320_240/other.mkv\r\n");
}

// Picked by parameter index, so the order has to match the values given to the instantiation
// below.
const char* const kUnreadableNames[] = {"Arrow", "LineFeed", "CarriageReturn"};

class UnreadableLine : public SortWorker, public testing::WithParamInterface<const char*> {};

// The log separates source and target with "->" and ends entries with a line break. A name holding
// either could not be read back from it, so the file is refused before anything is created.
TEST_P(UnreadableLine, NameIsLeftAlone) {
    fs::path file = Incoming("video_640x360.mp4", GetParam());
    EXPECT_EQ(Sort(file), -1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"in"});
    EXPECT_TRUE(MoveTable.empty());
    EXPECT_EQ(SortTallyCount(SortOutcome::UnloggableName), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, UnreadableLine, testing::Values("a->b.mp4", "line\nbreak.mp4", "cr\r.mp4"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(kUnreadableNames[param.index]);
                         });

TEST_F(SortWorker, RootHoldingArrowLeavesFilesAlone) {
    // Here the arrow would enter the log through the target path, although the file's own name is
    // harmless. The root folder must not even be created.
    currentRoot = temp.wide("x->y");
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    EXPECT_EQ(Sort(file), -1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"in"});
}

TEST_F(SortWorker, MissingLibraryMeasuresNothing) {
    CMediaInfoLibrary missing("libquadrel-missing-mediainfo.so.0");
    fs::path first = Incoming("video_640x360.mp4", "a.mp4");
    VideoSize size;
    EXPECT_FALSE(missing.Available());
    EXPECT_EQ(missing.Measure(ToWide(first), size), MeasureStatus::LibraryMissing);
    // Asked twice, because the failed load has to give the same answer on later calls.
    EXPECT_EQ(missing.Measure(ToWide(first), size), MeasureStatus::LibraryMissing);
    EXPECT_TRUE(fs::exists(first));
}

// Four workers, four same-named files of one size: the lock gives each its own name and table entry.
TEST_F(SortWorker, SameNamesOnFourThreadsGetDistinctNames) {
    // A race shows only now and then, so the test is repeated. Each round gets its own folder and
    // an empty table, or names from the round before would already be taken.
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        TempFolder folder;
        currentRoot = folder.wide();
        MoveTable.clear();
        std::vector<fs::path> files;
        for (const char* sub : {"a", "b", "c", "d"})
            files.push_back(CopyTestMedia("video_640x360.mp4", folder.path() / sub / "clip.mp4"));

        // Holds the workers until all four have arrived, so that their sorts really overlap.
        std::latch start(static_cast<std::ptrdiff_t>(files.size()));
        // 99 is neither of the results expected from a sort, so a worker that never stored one is
        // noticed. Each thread writes only its own element, which needs no lock.
        std::vector<int> results(files.size(), 99);
        std::vector<std::thread> workers;
        for (std::size_t i = 0; i < files.size(); ++i) {
            // The index is captured by value because the loop goes on changing it; the rest is
            // captured by reference and outlives the threads, which are joined below.
            workers.emplace_back([&, i] {
                start.arrive_and_wait();
                results[i] = Sort(files[i]);
            });
        }
        // All threads must have ended before results and MoveTable are read, as the checks below
        // take no lock.
        for (auto& worker : workers)
            worker.join();

        EXPECT_EQ(results, std::vector<int>(files.size(), 0));
        EXPECT_EQ(Entries(folder.path() / "640_360"),
                  (std::vector<std::string>{"clip.mp4", "clip1.mp4", "clip2.mp4", "clip3.mp4"}));
        ASSERT_EQ(MoveTable.size(), files.size());
        // A set drops repeats, so four targets left in it prove that no two files were recorded
        // under the same name.
        std::set<std::wstring> targets;
        for (const auto& [from, to] : MoveTable)
            targets.insert(to);
        EXPECT_EQ(targets.size(), files.size());
    }
}

} // namespace
