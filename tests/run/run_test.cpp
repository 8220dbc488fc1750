#include "run/run.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "support/whole_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TimeCase {
    std::int32_t milliseconds;
    std::wstring text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TimeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TimeCase& timeCase, std::ostream* out) {
    *out << timeCase.milliseconds << " ms";
}

class TimeTaken : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeTaken, MinutesAndSeconds) {
    EXPECT_EQ(TimeTakenText(GetParam().milliseconds), GetParam().text);
}

// Seconds are cut, not rounded: 59900 ms gives 59. Minutes do not roll over into hours: 3725400 ms
// is 3725 whole seconds, which is 62 * 60 + 5.
INSTANTIATE_TEST_SUITE_P(Cases, TimeTaken,
                         ::testing::Values(TimeCase{0, L"0分0秒"}, TimeCase{59900, L"0分59秒"},
                                           TimeCase{60000, L"1分0秒"}, TimeCase{3725400, L"62分5秒"}));

class ExecutedRun : public ::testing::Test {
protected:
    // A null operations means the real disk; tests pass a CDryOperations to get the preview of the
    // same run.
    RunResult Sort(std::vector<std::wstring> files, std::vector<std::wstring> folders,
                   CFileOperations* operations = nullptr) {
        RunRequest request{std::move(files), std::move(folders), false, {L"*"}};
        return ExecuteRun(request, RunContext{host, operations != nullptr ? *operations : disk, library, nullptr, 4});
    }
    // Works on the real disk and needs the log that a sort left below the folder. The true in the
    // request is what makes it a restore; Sort passes false there.
    RunResult Restore(const std::wstring& folder) {
        RunRequest request{{}, {folder}, true, {L"*"}};
        return ExecuteRun(request, RunContext{host, disk, library, nullptr, 4});
    }
    // Keeps the order of the passes and of the files in each, so the expected lists depend on
    // order. The borders between passes are lost, which is why tests that care check passes.size()
    // as well.
    static std::vector<Outcome> Outcomes(const RunResult& result) {
        std::vector<Outcome> outcomes;
        for (const PassResult& pass : result.passes) {
            for (const FileOutcome& file : pass.files)
                outcomes.push_back(file.outcome);
        }
        return outcomes;
    }

    // Has to stay above work, whose initialiser calls temp.path(): members are built in the order
    // of their declaration.
    TempFolder temp;
    fs::path work = temp.path() / "work";
    ScriptedHost host;
    CMediaInfoLibrary library;
    CDiskOperations disk;
};

/// A folder spelt another way than its real path, and how to spell it when the test runs in the temporary folder.
struct SpellingCase {
    const char* name;
    std::string spelling; ///< "@" stands for the temporary folder; relative spellings start from it
};

void PrintTo(const SpellingCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderSpelling : public ExecutedRun, public ::testing::WithParamInterface<SpellingCase> {
protected:
    // Puts one video at the top and one in a sub folder, with a link to work beside it. The copies
    // come first because work/sub must exist before the process can change into it.
    void SetUp() override {
        CopyTestMedia("video_640x360.mp4", work / "a.mp4");
        CopyTestMedia("video_320x240.mkv", work / "sub" / "b.mkv");
        fs::create_directory_symlink(work, temp.path() / "link");
        // getcwd returns the buffer it was given, or null on failure, so comparing the pointers
        // checks the call. It has to run before chdir, or the old directory would be lost to
        // TearDown.
        ASSERT_EQ(::getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(::chdir((work / "sub").c_str()), 0);
    }
    // Runs before the fixture's members are destroyed, so the process has left the temporary
    // folder by the time temp goes away, and the next test starts where this one did.
    void TearDown() override { ASSERT_EQ(::chdir(previous_), 0); }
    std::wstring Spelt() const {
        std::string spelling = GetParam().spelling;
        // Only the first "@" is replaced: with /tmp/t as the temporary folder, "@//work" becomes
        // "/tmp/t//work". A spelling without one, such as "./..", stays relative and is resolved
        // from work/sub.
        if (const std::size_t at = spelling.find('@'); at != std::string::npos)
            spelling.replace(at, 1, temp.path().string());
        return ToWide(spelling);
    }

private:
    char previous_[4096] = {};
};

// Whatever spelling sorted a folder, its log records real, clean paths: the real path restores it, and so does the
// spelling itself.
TEST_P(FolderSpelling, SortsUnderTheRealPathAndRestores) {
    const auto before = WholeTree(work);
    const RunResult sorted = Sort({}, {Spelt()});
    ASSERT_EQ(sorted.passes.size(), 1u);
    EXPECT_EQ(sorted.passes[0].root, work.string());
    EXPECT_EQ(Outcomes(sorted), (std::vector<Outcome>{Outcome::Moved, Outcome::Moved}));
    const std::string log = ReadFile(work / "merrowin" / "log.log");
    // Each log line is the old path, "->" and the new path, ended by CR LF. The size folder is
    // made at the top of the sorted folder, so sub/b.mkv goes to 320_240 and not to sub/320_240.
    EXPECT_EQ(log, work.string() + "/a.mp4->" + work.string() + "/640_360/a.mp4\r\n" + work.string() + "/sub/b.mkv->" +
                       work.string() + "/320_240/b.mkv\r\n");

    const RunResult restored = Restore(ToWide(work));
    EXPECT_EQ(Outcomes(restored), (std::vector<Outcome>{Outcome::Restored, Outcome::Restored}));
    auto after = WholeTree(work);
    // A restore may leave the emptied size folders and the record folder with its lock, so these
    // are taken out before comparing. The log is not in this list: one left behind would fail the
    // comparison.
    for (const char* made : {"640_360", "320_240", "merrowin", "merrowin/lock"})
        after.erase(made);
    EXPECT_EQ(after, before);

    // The tree is back as it was, so the same sort can run again and write a new log, this time
    // for a restore by the spelling.
    Sort({}, {Spelt()});
    EXPECT_EQ(Outcomes(Restore(Spelt())), (std::vector<Outcome>{Outcome::Restored, Outcome::Restored}));
}

// Relative spellings are read from work/sub: "../sub/.." goes up to work, down to sub and up to
// work again. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Spellings, FolderSpelling,
    ::testing::Values(SpellingCase{"Parent", ".."}, SpellingCase{"CurrentThenParent", "./.."},
                      SpellingCase{"UpAndDown", "../sub/.."}, SpellingCase{"DoubledSeparator", "@//work"},
                      SpellingCase{"DotPiece", "@/./work"}, SpellingCase{"TrailingDot", "@/work/."},
                      SpellingCase{"TrailingSeparator", "@/work/"}, SpellingCase{"ThroughALink", "@/link"}),
    [](const ::testing::TestParamInfo<SpellingCase>& param) { return param.param.name; });

TEST_F(ExecutedRun, ASingleFileGivenWithDotDotIsSortedUnderItsRealFolder) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    // The folder must exist, as the system looks up "sub" before it can follow the ".." after it.
    fs::create_directories(work / "sub");
    const RunResult sorted = Sort({ToWide(work / "sub" / ".." / "a.mp4")}, {});
    ASSERT_EQ(sorted.passes.size(), 1u);
    EXPECT_EQ(sorted.passes[0].root, work.string());
    EXPECT_EQ(sorted.passes[0].files.at(0).from, (work / "a.mp4").string());
    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_EQ(Outcomes(Restore(ToWide(work / "sub" / ".."))), std::vector<Outcome>{Outcome::Restored});
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
}

// A log written before paths were resolved holds the spellings the user typed: it restores all the same, and a
// line that climbs out of the folder is still refused.
TEST_F(ExecutedRun, ALogWithUncleanSpellingsRestores) {
    CopyTestMedia("video_640x360.mp4", work / "640_360" / "a.mp4");
    CopyTestMedia("video_640x360.mp4", work / "640_360" / "b.mp4");
    CopyTestMedia("video_640x360.mp4", work / "640_360" / "c.mp4");
    const std::string w = work.string();
    // The first line's old place cleans to a.mp4 in work although no folder sub exists, so it
    // cannot be left to the file system to resolve. The second cleans to x/b.mp4, whose folder the
    // restore has to make. The third lands beside work and is refused.
    WriteFile(work / "merrowin" / "log.log", w + "/sub/../a.mp4->" + w + "/./640_360//a.mp4\r\n" + w + "/x/./b.mp4->" +
                                                 w + "/640_360/b.mp4\r\n" + w + "/../c.mp4->" + w +
                                                 "/640_360/c.mp4\r\n");
    const RunResult restored = Restore(ToWide(work));
    EXPECT_EQ(Outcomes(restored), (std::vector<Outcome>{Outcome::Restored, Outcome::Restored, Outcome::Refused}));
    EXPECT_TRUE(fs::exists(work / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "x" / "b.mp4"));
    EXPECT_TRUE(fs::exists(work / "640_360" / "c.mp4"));
    EXPECT_FALSE(fs::exists(temp.path() / "c.mp4"));
}

// Size folders and a move log at the file system's root would follow from files that share nothing else.
TEST_F(ExecutedRun, SingleFilesThatShareOnlyTheRootAreLeftAlone) {
    // The test needs the default temporary folder to lie outside /var, so that the two files have
    // only "/" in common.
    TempFolder other("/var/tmp");
    CopyTestMedia("video_640x360.mp4", work / "x.mp4");
    CopyTestMedia("video_640x360.mp4", other.path() / "y.mp4");
    // Null stands for the dry run here and is swapped for &dry below, since Sort itself would take
    // null as the disk. The casts give both entries of the list one type.
    for (CFileOperations* files : {static_cast<CFileOperations*>(&disk), static_cast<CFileOperations*>(nullptr)}) {
        CDryOperations dry;
        const RunResult result =
            Sort({ToWide(work / "x.mp4"), ToWide(other.path() / "y.mp4")}, {}, files != nullptr ? files : &dry);
        EXPECT_EQ(Outcomes(result), (std::vector<Outcome>{Outcome::NoCommonFolder, Outcome::NoCommonFolder}));
    }
    EXPECT_TRUE(fs::exists(work / "x.mp4"));
    EXPECT_TRUE(fs::exists(other.path() / "y.mp4"));
    // These look at the real root of the machine, so the test also fails if such a path was there
    // beforehand.
    EXPECT_FALSE(fs::exists("/640_360"));
    EXPECT_FALSE(fs::exists("/merrowin/log.log"));
}

// Named directly, a link or a pipe is left alone with its reason, in the preview as in the run, and no size folder
// is made for it.
TEST_F(ExecutedRun, ALinkOrAPipeNamedAsAFileIsLeftAlone) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    fs::create_symlink(work / "a.mp4", work / "link.mp4");
    // Opening a pipe for reading waits until something opens it for writing, so a run that opened
    // this one before looking at its type would hang.
    ASSERT_EQ(::mkfifo((work / "pipe.mp4").c_str(), 0600), 0);
    const auto before = WholeTree(work);
    CDryOperations dry;
    for (CFileOperations* files : {static_cast<CFileOperations*>(&dry), static_cast<CFileOperations*>(&disk)}) {
        const RunResult result = Sort({ToWide(work / "link.mp4"), ToWide(work / "pipe.mp4")}, {}, files);
        EXPECT_EQ(Outcomes(result), (std::vector<Outcome>{Outcome::Link, Outcome::NotRegular}));
    }
    // One comparison covers both turns, and it also shows that no record folder was made.
    EXPECT_EQ(WholeTree(work), before);
}

// The file layer reaches any bytes; what the log cannot hold stays where it is, in a folder named so too.
TEST_F(ExecutedRun, ANameThatIsNotUtf8IsLeftAloneWhereverItLies) {
    CopyTestMedia("video_640x360.mp4", work / "bad\xff.mp4");
    CopyTestMedia("video_640x360.mp4", work / "bad\xfe" / "a.mp4");
    const auto before = WholeTree(work);
    const RunResult result = Sort({}, {ToWide(work)});
    ASSERT_EQ(result.passes.size(), 1u);
    EXPECT_TRUE(result.passes[0].unlistedFolders.empty()) << "a folder named so is searched like any other";
    EXPECT_EQ(Outcomes(result), (std::vector<Outcome>{Outcome::UnloggableName, Outcome::UnloggableName}));
    EXPECT_EQ(WholeTree(work), before);
}

// Two names of the longest length in one size folder: the numbered name is one byte too long. The search ends with
// that error instead of running for ever, and the other file moves.
TEST_F(ExecutedRun, TheFreeNameSearchEndsOnAnyLookupError) {
    const std::string name = std::string(251, 'n') + ".mp4";
    CopyTestMedia("video_640x360.mp4", work / "a" / name);
    CopyTestMedia("video_640x360.mp4", work / "b" / name);
    const RunResult result = Sort({}, {ToWide(work)});
    ASSERT_EQ(result.passes.size(), 1u);
    const std::vector<FileOutcome>& files = result.passes[0].files;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].outcome, Outcome::Moved);
    EXPECT_EQ(files[1].outcome, Outcome::MoveFailed);
    EXPECT_EQ(files[1].error.code, ENAMETOOLONG);
    EXPECT_TRUE(fs::exists(work / "640_360" / name));
    EXPECT_TRUE(fs::exists(work / "b" / name));
}

TEST_F(ExecutedRun, MissingFoldersAndFoldersWithoutALogAreNamed) {
    fs::create_directories(work / "empty");
    // A missing folder is reported by name, while the empty entry is passed over without being
    // reported.
    const RunResult sorted = Sort({}, {ToWide(work / "missing"), L""});
    EXPECT_EQ(sorted.missingFolders, std::vector<std::wstring>{ToWide(work / "missing")});
    const RunResult restored = Restore(ToWide(work / "empty"));
    EXPECT_EQ(restored.foldersWithoutLog, std::vector<std::wstring>{ToWide(work / "empty")});
    EXPECT_TRUE(restored.passes.empty());
}

TEST_F(ExecutedRun, AStoppedRunHandlesNoFurtherFileAndStartsNoFurtherPass) {
    CopyTestMedia("video_640x360.mp4", work / "first" / "a.mp4");
    CopyTestMedia("video_640x360.mp4", work / "second" / "b.mp4");
    // Set before the run starts, so the result does not depend on timing.
    std::atomic<bool> stop{true};
    RunRequest request{{}, {ToWide(work / "first"), L"", ToWide(work / "second")}, false, {L"*"}};
    const RunResult result = ExecuteRun(request, RunContext{host, disk, library, nullptr, 4, &stop});

    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.passes.size(), 0u) << "the first pass is not started either";
    // The folders come back in the order they were given, without the empty entry between them.
    EXPECT_EQ(result.foldersNotReached, (std::vector<std::wstring>{ToWide(work / "first"), ToWide(work / "second")}));
    EXPECT_TRUE(fs::exists(work / "first" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "second" / "b.mp4"));
}

/// Two folders of one run, one inside the other, in the order given.
struct NestedCase {
    const char* name;
    const char* first; ///< "" for the outer folder, "sub" for the inner one
    const char* second;
    const char* innerFileAt; ///< where the inner folder's file ends, below the outer folder
};

void PrintTo(const NestedCase& nested, std::ostream* out) {
    *out << nested.name;
}

class NestedFolders : public ExecutedRun, public ::testing::WithParamInterface<NestedCase> {};

// A file below both folders is found once, by the walk of the folder given first, and its pass sorts it: the
// count is of each file once, and the second pass neither moves it on nor misses it.
TEST_P(NestedFolders, EachFileIsFoundAndSortedOnce) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "sub" / "b.mkv");
    const RunRequest request{{}, {ToWide(work / GetParam().first), ToWide(work / GetParam().second)}, false, {L"*"}};
    std::vector<FolderFiles> found = FindRunFiles(disk, request);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].files.size() + found[1].files.size(), 2u);

    const RunResult result = ExecuteRun(request, RunContext{host, disk, library, nullptr, 4}, std::move(found));
    EXPECT_EQ(Outcomes(result), (std::vector<Outcome>{Outcome::Moved, Outcome::Moved}));
    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / GetParam().innerFileAt));
}

INSTANTIATE_TEST_SUITE_P(Orders, NestedFolders,
                         ::testing::Values(NestedCase{"OuterFirst", "", "sub", "320_240/b.mkv"},
                                           NestedCase{"InnerFirst", "sub", "", "sub/320_240/b.mkv"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The run sorts what the walk before it found: a file that came later waits for the next run, and one that went
// away meanwhile is left alone with the system's reason, nothing recorded for it.
TEST_F(ExecutedRun, TheRunSortsTheFilesItsWalkFound) {
    CopyTestMedia("video_640x360.mp4", work / "a.mp4");
    CopyTestMedia("video_320x240.mkv", work / "gone.mkv");
    const RunRequest request{{}, {ToWide(work)}, false, {L"*"}};
    std::vector<FolderFiles> found = FindRunFiles(disk, request);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].files.size(), 2u);
    CopyTestMedia("video_176x144.avi", work / "late.avi");
    fs::remove(work / "gone.mkv");

    const RunResult result = ExecuteRun(request, RunContext{host, disk, library, nullptr, 4}, std::move(found));
    ASSERT_EQ(result.passes.size(), 1u);
    ASSERT_EQ(result.passes[0].files.size(), 2u);
    const FileOutcome& gone = result.passes[0].files[1];
    EXPECT_EQ(gone.from, (work / "gone.mkv").string());
    EXPECT_EQ(gone.outcome, Outcome::Unreadable);
    EXPECT_EQ(gone.error.code, ENOENT);
    EXPECT_TRUE(fs::exists(work / "640_360" / "a.mp4"));
    EXPECT_TRUE(fs::exists(work / "late.avi"));
    EXPECT_FALSE(fs::exists(work / "176_144"));
    EXPECT_EQ(ReadFile(work / "merrowin" / "log.log").find("gone"), std::string::npos);
}

} // namespace
