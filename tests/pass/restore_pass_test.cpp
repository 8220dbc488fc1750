#include "pass/restore_pass.h"

#include "media/media_info.h"
#include "pass/sorting_pass.h"
#include "platform/disk_operations.h"
#include "record/restore_line.h"
#include "run/file_discovery.h"
#include "support/recording_progress.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>; // relative path -> content, regular files only

/// Every regular file below folder with its content, but for the lock file, which stays once made.
Tree Snapshot(const fs::path& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path() != folder / "merrowin" / "lock")
            tree[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    }
    return tree;
}

/// Every folder below folder, relative to it.
std::set<std::string> Folders(const fs::path& folder) {
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory())
            folders.insert(fs::relative(entry.path(), folder).string());
    }
    return folders;
}

class RestorePass : public testing::Test {
protected:
    /// Writes the move log of the folder "v": each line has "@" standing for the folder's path.
    void WriteLog(const std::vector<std::string>& lines) {
        std::string bytes;
        for (std::string line : lines) {
            for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
                line.replace(at, 1, folder.string());
            bytes += WideToNarrow(Utf8ToWide(line)) + "\r\n";
        }
        WriteFile(logPath, bytes);
    }
    void Lay(const Tree& tree) {
        for (const auto& [name, content] : tree)
            WriteFile(folder / name, content);
    }
    PassResult Restore(const std::string& piece) { return CRestorePass(piece, {disk, &progress}).Run(); }
    PassResult Restore() { return Restore(folder.string()); }
    /// One sorting pass over the folder, as a run does it.
    void Sort() {
        std::vector<std::string> files;
        FindFilesBySuffix(disk, folder.string(), files, {L"*"}, true);
        PassResult sorted = CSortingPass(folder.string(), {disk, nullptr}, library).Run(files);
        ASSERT_EQ(sorted.recordError.code, 0);
    }

    TempFolder root;
    fs::path folder = root.path() / "v";
    fs::path logPath = folder / "merrowin" / "log.log";
    CDiskOperations disk;
    CMediaInfoLibrary library;
    RecordingProgress progress;
};

std::vector<Outcome> Outcomes(const PassResult& result) {
    std::vector<Outcome> outcomes;
    for (const FileOutcome& file : result.files)
        outcomes.push_back(file.outcome);
    return outcomes;
}

TEST_F(RestorePass, PutsASortedTreeBackAndDeletesTheLog) {
    const std::string chinese = "\xE8\xA7\x86\xE9\xA2\x91.mp4"; // 视频.mp4
    Lay({{"640_360/a.mp4", "A"}, {"320_240/b.mkv", "B"}, {"640_360/" + chinese, "C"}, {"keep.txt", "K"}});
    WriteLog(
        {"@/" + chinese + "->@/640_360/" + chinese, "@/a.mp4->@/640_360/a.mp4", "@/deep/er/b.mkv->@/320_240/b.mkv"});

    const PassResult result = Restore();

    EXPECT_EQ(Snapshot(folder), (Tree{{chinese, "C"}, {"a.mp4", "A"}, {"deep/er/b.mkv", "B"}, {"keep.txt", "K"}}));
    EXPECT_FALSE(fs::exists(logPath));
    // The size folders, emptied, go with the record, lock and all.
    EXPECT_EQ(Folders(folder), (std::set<std::string>{"deep", "deep/er"}));
    EXPECT_EQ(progress.events(), (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(progress.values().back(), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
    EXPECT_EQ(result.root, folder.string());
    EXPECT_EQ(result.recordPath, logPath.string());
    EXPECT_EQ(Outcomes(result), std::vector<Outcome>(3, Outcome::Restored));
    EXPECT_EQ(result.files[1].from, (folder / "640_360" / "a.mp4").string());
    EXPECT_EQ(result.files[1].to, (folder / "a.mp4").string());
}

TEST_F(RestorePass, SortedVideosGoBackToTheOriginalTree) {
    const std::string chinese = "\xE8\xA7\x86\xE9\xA2\x91.avi"; // 视频.avi
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    CopyTestMedia("video_640x360.mp4", folder / "dup" / "a.mp4");
    CopyTestMedia("video_320x240.mkv", folder / "sub" / "b.mkv");
    CopyTestMedia("video_176x144.avi", folder / chinese);
    CopyTestMedia("video_160x120.webm", folder / "deep" / "er" / "c.webm");
    CopyTestMedia("not_media.txt", folder / "notes.txt");
    const Tree original = Snapshot(folder);

    Sort();
    const Tree sorted = Snapshot(folder);
    ASSERT_EQ(sorted.size(), original.size() + 3) << "the log, the run and the folders made join the files";
    EXPECT_TRUE(sorted.contains("640_360/a.mp4"));
    EXPECT_TRUE(sorted.contains("176_144/" + chinese));
    EXPECT_TRUE(sorted.contains("notes.txt"));

    Restore();
    EXPECT_EQ(Snapshot(folder), original);
    EXPECT_FALSE(fs::exists(logPath));
    EXPECT_EQ(Folders(folder), (std::set<std::string>{"deep", "deep/er", "dup", "sub"}));
}

// A second sort of a tidied folder leaves every file where it is and the log as it was, so a restore still takes
// the folder back to where it was before the first sort.
TEST_F(RestorePass, SortTwiceThenRestoreGivesTheOriginalTree) {
    for (int i = 0; i < 6; ++i)
        CopyTestMedia("video_640x360.mp4", folder / std::to_string(i) / "a.mp4");
    const Tree original = Snapshot(folder);
    Sort();
    const Tree afterFirst = Snapshot(folder);
    Sort();
    EXPECT_EQ(Snapshot(folder), afterFirst);

    Restore();
    EXPECT_EQ(Snapshot(folder), original);
}

struct RestoreCase {
    const char* name;
    std::vector<std::string> log;
    Tree before;
    Tree after;
    std::vector<Outcome> outcomes; ///< one per present path of the log, in log order
    std::vector<std::string> kept; ///< the log's lines afterwards, in table order: those of files that stayed
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}

class RestorePassCases : public RestorePass, public testing::WithParamInterface<RestoreCase> {};

TEST_P(RestorePassCases, MovesBackWhatItCanAndOverwritesNothing) {
    Lay(GetParam().before);
    WriteLog(GetParam().log);
    const PassResult result = Restore();
    Tree after = Snapshot(folder);
    after.erase("merrowin/log.log");
    EXPECT_EQ(after, GetParam().after);
    EXPECT_EQ(Outcomes(result), GetParam().outcomes);
    if (GetParam().kept.empty()) {
        EXPECT_FALSE(fs::exists(logPath)) << "every file went back: the log goes";
    } else {
        const std::string kept = ReadFile(logPath);
        WriteLog(GetParam().kept);
        EXPECT_EQ(kept, ReadFile(logPath)) << "the log keeps the lines of the files that stayed";
    }
}

// A chain of renames within one size folder (as a re-sort leaves it), logged so that each file comes before the
// file that holds its old place: handled in line order, every file but the first would find its place taken.
RestoreCase ChainCase(const char* name, int length, Tree extra) {
    RestoreCase c{
        name, {}, std::move(extra), {}, std::vector<Outcome>(static_cast<std::size_t>(length), Outcome::Restored), {}};
    for (int i = length; i >= 1; --i) {
        const std::string old = "s/" + std::to_string(i - 1);
        const std::string present = "s/" + std::to_string(i);
        c.log.push_back("@/" + old + "->@/" + present);
        c.before[present] = "file" + std::to_string(i - 1);
        c.after[old] = "file" + std::to_string(i - 1);
    }
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestorePassCases,
    testing::Values(
        RestoreCase{"BlankLinesOnly", {"", "", "no arrow here"}, {{"s/a", "A"}}, {{"s/a", "A"}}, {}, {"no arrow here"}},
        RestoreCase{"ThreePiecesAreRefusedAndStay",
                    {"@/a->@/s/b->@/c"},
                    {{"s/b", "B"}},
                    {{"s/b", "B"}},
                    {Outcome::Refused},
                    {"@/a->@/s/b->@/c"}},
        RestoreCase{"SameNewPathTwiceTheEarlierLineCounts",
                    {"@/a->@/s/x", "@/b->@/s/x"},
                    {{"s/x", "X"}},
                    {{"a", "X"}},
                    {Outcome::Restored},
                    {}},
        RestoreCase{"EqualPathsStay", {"@/s/a->@/s/a"}, {{"s/a", "A"}}, {{"s/a", "A"}}, {Outcome::Unchanged}, {}},
        RestoreCase{"OldFolderRemovedIsMadeAgain",
                    {"@/gone/deeper/a->@/s/a"},
                    {{"s/a", "A"}},
                    {{"gone/deeper/a", "A"}},
                    {Outcome::Restored},
                    {}},
        RestoreCase{"OldPlaceTakenByAnUnrelatedFile",
                    {"@/a->@/s/a", "@/b->@/s/b"},
                    {{"a", "newcomer"}, {"s/a", "sorted"}, {"s/b", "B"}},
                    {{"a", "newcomer"}, {"s/a", "sorted"}, {"b", "B"}},
                    {Outcome::PlaceTaken, Outcome::Restored},
                    {"@/a->@/s/a"}},
        RestoreCase{"RenamedSinceSortingStaysPut",
                    {"@/a->@/s/a"},
                    {{"s/renamed", "A"}},
                    {{"s/renamed", "A"}},
                    {Outcome::Missing},
                    {"@/a->@/s/a"}},
        RestoreCase{"AFolderAtThePresentPathIsNotMoved",
                    {"@/a->@/s/dir"},
                    {{"s/dir/inside", "I"}},
                    {{"s/dir/inside", "I"}},
                    {Outcome::Missing},
                    {"@/a->@/s/dir"}},
        RestoreCase{"OldFolderThatCannotBeMade",
                    {"@/blocker/sub/a->@/s/a"},
                    {{"s/a", "A"}, {"blocker", "a file"}},
                    {{"s/a", "A"}, {"blocker", "a file"}},
                    {Outcome::FolderFailed},
                    {"@/blocker/sub/a->@/s/a"}},
        RestoreCase{"MissingPresentFileAtAnOldPlaceOfAnother",
                    {"@/s/0->@/s/1", "@/s/1->@/s/2"},
                    {{"s/2", "B"}},
                    {{"s/1", "B"}},
                    {Outcome::Missing, Outcome::Restored},
                    {"@/s/0->@/s/1"}},
        ChainCase("ChainOfRenamesAllGoBack", 2, {}), ChainCase("LongChainOfRenamesAllGoBack", 40, {}),
        RestoreCase{"CircularLogMovesNothing",
                    {"@/s/a->@/s/b", "@/s/b->@/s/a"},
                    {{"s/a", "B"}, {"s/b", "A"}},
                    {{"s/a", "B"}, {"s/b", "A"}},
                    {Outcome::PlaceTaken, Outcome::PlaceTaken},
                    {"@/s/a->@/s/b", "@/s/b->@/s/a"}},
        // The head of the chain cannot go back, so neither can any file behind it.
        RestoreCase{"ChainBlockedByAnUnrelatedFileStays",
                    {"@/s/b->@/s/c", "@/s/a->@/s/b"},
                    {{"s/a", "newcomer"}, {"s/b", "A"}, {"s/c", "B"}},
                    {{"s/a", "newcomer"}, {"s/b", "A"}, {"s/c", "B"}},
                    {Outcome::PlaceTaken, Outcome::PlaceTaken},
                    {"@/s/a->@/s/b", "@/s/b->@/s/c"}}),
    [](const testing::TestParamInfo<RestoreCase>& param) { return param.param.name; });

// A restore that leaves a file keeps its line, the record and the folder the file lies in; the folders it emptied
// go. A folder the user had, holding other files, stays whatever the log says.
TEST_F(RestorePass, ARestoreThatLeavesAFileKeepsWhatItNeeds) {
    Lay({{"a", "newcomer"}, {"640_360/a", "A"}, {"320_240/b", "B"}, {"176_144/c", "C"}, {"176_144/mine", "M"}});
    WriteLog({"@/a->@/640_360/a", "@/b->@/320_240/b", "@/c->@/176_144/c"});

    const PassResult result = Restore();
    EXPECT_EQ(Outcomes(result), (std::vector<Outcome>{Outcome::PlaceTaken, Outcome::Restored, Outcome::Restored}));
    EXPECT_EQ(Folders(folder), (std::set<std::string>{"176_144", "640_360", "merrowin"}));
    EXPECT_TRUE(fs::exists(folder / "merrowin" / "lock"));
    EXPECT_EQ(ReadFile(logPath),
              WideToNarrow(Utf8ToWide(folder.string() + "/a->" + folder.string() + "/640_360/a")) + "\r\n");

    // Once the place is free, the next restore takes the last file back and leaves nothing of the sort behind.
    fs::remove(folder / "a");
    Restore();
    EXPECT_EQ(Snapshot(folder), (Tree{{"a", "A"}, {"b", "B"}, {"c", "C"}, {"176_144/mine", "M"}}));
    EXPECT_EQ(Folders(folder), (std::set<std::string>{"176_144"}));
}

// A size folder stays while the log keeps a line that points into it: here first because a file lies in it whose old
// place is taken, then, with that file gone back, because the file of another line is missing from it.
TEST_F(RestorePass, ASizeFolderALineStillPointsIntoStays) {
    Lay({{"a", "newcomer"}, {"640_360/a", "A"}});
    WriteLog({"@/a->@/640_360/a", "@/b->@/640_360/b"});
    const std::string bLine = WideToNarrow(Utf8ToWide(folder.string() + "/b->" + folder.string() + "/640_360/b"));

    EXPECT_EQ(Outcomes(Restore()), (std::vector<Outcome>{Outcome::PlaceTaken, Outcome::Missing}));
    EXPECT_EQ(Snapshot(folder).at("640_360/a"), "A");
    EXPECT_EQ(ReadFile(logPath), WideToNarrow(Utf8ToWide(folder.string() + "/a->" + folder.string() + "/640_360/a")) +
                                     "\r\n" + bLine + "\r\n");

    fs::remove(folder / "a");
    EXPECT_EQ(Outcomes(Restore()), (std::vector<Outcome>{Outcome::Restored, Outcome::Missing}));
    EXPECT_EQ(Snapshot(folder), (Tree{{"a", "A"}, {"merrowin/log.log", bLine + "\r\n"}}));
    EXPECT_EQ(Folders(folder), (std::set<std::string>{"640_360", "merrowin"}));
}

// The same for a size folder a sort made and recorded as its own.
TEST_F(RestorePass, ASortedSizeFolderALineStillPointsIntoStays) {
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    CopyTestMedia("video_640x360.mp4", folder / "b.mp4");
    Sort();
    fs::remove(folder / "640_360" / "b.mp4");

    const PassResult result = Restore();
    EXPECT_EQ(Outcomes(result), (std::vector<Outcome>{Outcome::Restored, Outcome::Missing}));
    EXPECT_TRUE(fs::is_directory(folder / "640_360"));
    EXPECT_EQ(ReadFile(logPath),
              WideToNarrow(Utf8ToWide(folder.string() + "/b.mp4->" + folder.string() + "/640_360/b.mp4")) + "\r\n");

    // Once the file is back in its place, the restore takes it back and the folder goes.
    CopyTestMedia("video_640x360.mp4", folder / "640_360" / "b.mp4");
    EXPECT_EQ(Outcomes(Restore()), std::vector<Outcome>{Outcome::Restored});
    EXPECT_EQ(Folders(folder), std::set<std::string>{});
}

// Only the folders the log's files lay in, right below the folder, go: never one of the user's own, nor anything
// that is not empty.
TEST_F(RestorePass, OnlyEmptiedSizeFoldersGo) {
    Lay({{"deep/er/x", "X"}, {"640_360/a", "A"}});
    fs::create_directories(folder / "empty");
    fs::create_directories(folder / "merrowin" / "notes");
    WriteLog({"@/a->@/640_360/a", "@/x->@/deep/er/x"});

    Restore();
    EXPECT_EQ(Snapshot(folder), (Tree{{"a", "A"}, {"x", "X"}}));
    EXPECT_EQ(Folders(folder), (std::set<std::string>{"deep", "deep/er", "empty", "merrowin", "merrowin/notes"}));
    EXPECT_FALSE(fs::exists(folder / "merrowin" / "lock"));
}

TEST_F(RestorePass, TheSameFolderTwiceRestoresOnceThenFindsNoLog) {
    Lay({{"s/a", "A"}});
    WriteLog({"@/a->@/s/a"});
    Restore();
    Lay({{"s/a", "second"}});
    const PassResult second = Restore();
    EXPECT_EQ(Snapshot(folder), (Tree{{"a", "A"}, {"s/a", "second"}}));
    EXPECT_TRUE(second.files.empty());
    EXPECT_TRUE(second.recordPath.empty());
    EXPECT_EQ(progress.events(), (std::vector<std::string>{"start", "end"}));
}

TEST_F(RestorePass, AMissingFolderOrAnEmptyPieceDoesNothing) {
    for (const std::string& piece : {(root.path() / "missing").string(), std::string()}) {
        const PassResult result = Restore(piece);
        EXPECT_TRUE(result.files.empty());
        EXPECT_EQ(result.root, piece);
    }
    EXPECT_TRUE(progress.events().empty());
}

// A log is outside input: whoever can write into the folder can write its log. Lines that name anything outside
// the folder move nothing and create nothing, and stay in the log.
TEST_F(RestorePass, HostileLinesMoveAndCreateNothingOutsideTheFolder) {
    const fs::path victim = root.path() / "victim";
    WriteFile(victim / "secret.txt", "secret");
    WriteFile(folder / "payload", "payload");
    WriteFile(folder / "s/a", "A");
    fs::create_directories(root.path() / "grabbed-dir");
    fs::create_directory_symlink(victim, folder / "link");
    const std::string v = victim.string();
    const std::string r = root.path().string();
    WriteLog({"@/stolen.txt->" + v + "/secret.txt",           // takes a file from outside
              v + "/new/deep/ld.so.preload->@/payload",       // plants a file outside, in folders it makes
              v + "/sub->" + r + "/grabbed-dir",              // moves a folder
              "relative/a->@/s/a", "@/x/../../escape->@/s/a", // relative, and ".." pieces
              "@/merrowin/log.log->@/s/a",                    // the record itself
              "@/stolen2.txt->@/link/secret.txt",             // through a link planted in the folder
              "@/back.txt->@/s/a"});
    const Tree victimBefore = Snapshot(victim);

    const PassResult result = Restore();

    EXPECT_EQ(Snapshot(victim), victimBefore);
    EXPECT_FALSE(fs::exists(victim / "new"));
    EXPECT_TRUE(fs::is_directory(root.path() / "grabbed-dir"));
    EXPECT_EQ(ReadFile(folder / "back.txt"), "A") << "the one clean line is restored";
    EXPECT_EQ(ReadFile(folder / "payload"), "payload");
    std::size_t refused = 0;
    for (const FileOutcome& file : result.files)
        refused += file.outcome == Outcome::Refused ? 1 : 0;
    EXPECT_EQ(refused, 6u);
    const std::string log = ReadFile(logPath);
    EXPECT_NE(log.find("ld.so.preload"), std::string::npos) << "refused lines stay in the log";
    EXPECT_EQ(log.find("back.txt"), std::string::npos) << "the restored file's line goes";
}

// A line of more than two paths was never written by a sort: it is refused with the line check's reason and stays
// in the log byte for byte, even when a clean line names the same present path and restores that file.
TEST_F(RestorePass, ALineWithMoreThanOneArrowIsRefusedAndKeptAsItStood) {
    for (const char* malformed : {"@/a.mp4->@/s/a->@/b.mp4", "@/a.mp4->@/s/a->", "@/a.mp4->->@/s/a"}) {
        SCOPED_TRACE(malformed);
        fs::remove_all(folder);
        WriteFile(folder / "s/a", "A");
        WriteLog({malformed, "@/back.txt->@/s/a"});
        std::string line = malformed;
        for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
            line.replace(at, 1, folder.string());

        const PassResult result = Restore();

        EXPECT_EQ(ReadFile(folder / "back.txt"), "A");
        EXPECT_FALSE(fs::exists(folder / "a.mp4"));
        EXPECT_EQ(ReadFile(logPath), line + "\r\n");
        ASSERT_EQ(result.files.size(), 2u);
        EXPECT_EQ(result.files[0].outcome, Outcome::Restored);
        EXPECT_EQ(result.files[1].outcome, Outcome::Refused);
        EXPECT_EQ(result.files[1].from, line);
        EXPECT_STREQ(result.files[1].reason, RestoreLineReason(RestoreLineVerdict::Malformed));
    }
}

TEST_F(RestorePass, ALogLargerThanOneGibibyteIsRefusedBeforeAnythingMoves) {
    Lay({{"s/a", "A"}});
    WriteLog({"@/a->@/s/a"});
    // A sparse file: its size is all that counts.
    fs::resize_file(logPath, (std::uintmax_t{1} << 30) + 1);
    const PassResult result = Restore();
    EXPECT_EQ(result.recordError.code, EFBIG);
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(ReadFile(folder / "s/a"), "A");
    EXPECT_EQ(fs::file_size(logPath), (std::uintmax_t{1} << 30) + 1) << "the log stays as it was";
}

} // namespace
