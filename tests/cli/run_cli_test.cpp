// In-process runs of the command line on real videos: confirmation, paths, the library, and the dry run against
// the real one.
#include "cli/in_process_cli.h"
#include "cli/tree_snapshot.h"
#include "media/media_info.h"
#include "support/listing_count.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every test gets a fresh fixture object, and with it a fresh folder v holding two videos:
// clip.mp4 (640x360) and x.avi (176x144). Hence the size folders 640_360 and 176_144 and the
// counts of 2 in the tests below. Adding a video to SetUp changes those counts.
class RunCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "clip.mp4");
        CopyTestMedia("video_176x144.avi", temp.path() / "v" / "x.avi");
    }

    // With the default world no terminal can answer, so a sort without --yes is refused. Tests
    // fill the world by position: the stream that answers the question, whether a progress bar may
    // show, the MediaInfo library, and standard input.
    CliRun Run(const std::vector<std::string>& arguments, const CliWorld& world = {}) const {
        return RunInProcess(temp, arguments, world);
    }

    // The empty case is kept apart because appending an empty path would add a trailing slash, and
    // "v/" would not match the folder as the messages print it.
    std::string V(const std::string& relative = {}) const {
        return (relative.empty() ? temp.path() / "v" : temp.path() / "v" / relative).string();
    }

    // Builds a line in the form MoveLines yields, with both names made absolute: "clip.mp4" and
    // "640_360/clip.mp4" become "<temp>/v/clip.mp4 -> <temp>/v/640_360/clip.mp4".
    std::string Move(const std::string& from, const std::string& to) const { return V(from) + " -> " + V(to); }

    TempFolder temp;
};

TEST_F(RunCliTest, TheWarningOfAWatchSaysThatItKeepsWatching) {
    std::istringstream no("n\n");
    CliRun declined = Run({"--watch", V()}, {&no});
    EXPECT_EQ(declined.code, 2);
    EXPECT_NE(declined.err.find("Then it keeps watching these folders"), std::string::npos) << declined.err;
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
}

TEST_F(RunCliTest, TheWarningSaysWhatWillHappenAndIsAskedOnTheTerminal) {
    std::istringstream no("n\n");
    CliRun declined = Run({V()}, {&no});
    EXPECT_EQ(declined.code, 2);
    // Matching from the start also proves that nothing is printed ahead of the warning.
    EXPECT_TRUE(declined.err.starts_with("quadrel-cli is about to sort 2 files by picture size:\n  2 files in " + V() +
                                         " and its sub-folders\nEach video moves into a sub-folder named WIDTH_HEIGHT"))
        << declined.err;
    EXPECT_NE(declined.err.find("to undo the moves, run:\n  quadrel-cli --restore " + V() + "\nGo ahead? [y/N] "),
              std::string::npos)
        << declined.err;
    EXPECT_NE(declined.err.find("quadrel-cli: not confirmed. Nothing was moved.\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    // A declined run must not even create the record folder, so the tree is as if the command had
    // never been run.
    EXPECT_FALSE(fs::exists(V("merrowin")));

    std::istringstream yes("y\n");
    // The declined run left the tree untouched, so the same two files can be sorted now. The
    // second value, true, lets the progress bar show.
    CliRun accepted = Run({V()}, {&yes, true});
    EXPECT_EQ(accepted.code, 0) << accepted.err;
    EXPECT_TRUE(fs::exists(V("640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("176_144/x.avi")));
    // The progress bar of the one pass, ended with its last count.
    EXPECT_NE(accepted.err.find("moving ["), std::string::npos) << accepted.err;
    // The escape sequence clears the rest of the terminal line, so nothing of a longer earlier bar
    // stays visible behind the last count.
    EXPECT_NE(accepted.err.find("] 2/2\x1b[K\n"), std::string::npos) << accepted.err;
    // The time taken differs from run to run, so the summary is compared only up to it, and the
    // next check looks just at its unit.
    EXPECT_EQ(BeforeTime(accepted.out), "Moved: 2 files\nLeft alone: 0 files\n");
    EXPECT_TRUE(accepted.out.ends_with(" s\n")) << accepted.out;
}

TEST_F(RunCliTest, TheWarningCountsTheFilesOfEachFolderAndTheSingleFiles) {
    CopyTestMedia("video_320x240.mkv", temp.path() / "w" / "sub" / "a.mkv");
    CopyTestMedia("video_320x240.mkv", temp.path() / "w" / "b.mkv");
    WriteFile(temp.path() / "w" / "merrowin" / "log.log", ""); // the record is no file to sort
    CopyTestMedia("video_320x240.mkv", temp.path() / "single" / "c.mkv");
    std::istringstream no("n\n");
    const std::string w = (temp.path() / "w").string();
    const std::string single = (temp.path() / "single").string();
    // The pattern * would choose log.log as well, so w counts 2 files only if its record folder is
    // passed over. The total is 2 in v, 2 in w and 1 single file: 5.
    CliRun declined = Run({"--suffixes", "*|mkv", V(), w, single + "/c.mkv"}, {&no});
    EXPECT_EQ(declined.code, 2);
    EXPECT_TRUE(declined.err.starts_with("quadrel-cli is about to sort 5 files by picture size:\n  2 files in " + V() +
                                         " and its sub-folders\n  2 files in " + w +
                                         " and its sub-folders\n  1 single file, sorted under " + single + "\n"))
        << declined.err;
}

TEST_F(RunCliTest, ARestoreWithFilesSortsThemOnlyWhenConfirmed) {
    // The restore needs a move log, which only an earlier sort writes; without it the rest of the
    // test would mean nothing, hence ASSERT.
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    CopyTestMedia("video_320x240.mkv", temp.path() / "w" / "y.mkv");
    const std::string file = (temp.path() / "w" / "y.mkv").string();
    // Taken of the whole temporary folder rather than of v, since the runs below concern w too.
    const auto before = Snapshot(temp.path());

    // Restoring alone asks nothing, but the file in the arguments is to be sorted, and that needs
    // a yes. There is no terminal here, so the run is refused before the restore of v begins as
    // well.
    CliRun refused = Run({"--restore", V(), file});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("add --yes to go ahead"), std::string::npos) << refused.err;
    std::istringstream no("n\n");
    CliRun declined = Run({"--restore", V(), file}, {&no});
    EXPECT_EQ(declined.code, 2);
    EXPECT_NE(declined.err.find("  1 single file, sorted under " + (temp.path() / "w").string() + "\n"),
              std::string::npos)
        << declined.err;
    EXPECT_NE(declined.err.find("The 1 folder given is restored from its move log."), std::string::npos)
        << declined.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(temp.path())), "");

    // One run does both jobs: v goes back to its old layout while y.mkv moves into its size
    // folder.
    CliRun accepted = Run({"--restore", "-y", V(), file});
    EXPECT_EQ(accepted.code, 0) << accepted.err;
    EXPECT_TRUE(fs::exists(temp.path() / "w" / "320_240" / "y.mkv"));
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    EXPECT_TRUE(fs::exists(V("x.avi")));
}

/// How a --files-from list is written and handed over.
struct ListCase {
    const char* name;
    // Must agree with the separator the test writes: true makes it end names with NUL and pass -0.
    bool nul;     ///< NUL-separated, with -0
    bool onInput; ///< read from standard input (--files-from -) rather than a file
};

// Covers both separators with both ways of handing the list over. The name becomes the last part
// of the test's name, so it may hold only letters, digits and underscores.
const ListCase kListCases[] = {
    {"LinesInAFile", false, false},
    {"NulsInAFile", true, false},
    {"LinesOnStandardInput", false, true},
    {"NulsOnStandardInput", true, true},
};

// GoogleTest finds this overload through the argument's type and prints the name in its messages;
// without it the parameter would show as raw bytes.
void PrintTo(const ListCase& list, std::ostream* out) {
    *out << list.name;
}

class FilesFromTest : public RunCliTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FilesFromTest, TheListedPathsAreSortedLikeArguments) {
    // The spaces at the start, in the middle and before the extension would be lost if the list
    // were trimmed or split at blanks.
    CopyTestMedia("video_320x240.mkv", temp.path() / "v" / " two  words .mkv");
    CopyTestMedia("video_320x240.mkv", temp.path() / "w" / "y.mkv");
    const char separator = GetParam().nul ? '\0' : '\n';
    std::string list;
    // The empty string puts two separators in a row. That empty entry must be skipped silently,
    // which the check for empty standard error confirms later.
    for (const std::string& path : {V("clip.mp4"), std::string(), V(" two  words .mkv")})
        list += path + separator;
    // This entry is a folder, so the list mixes single files with a folder that is sorted whole.
    list += (temp.path() / "w").string(); // the last name needs no end
    std::vector<std::string> arguments = {"--files-from"};
    arguments.push_back(GetParam().onInput ? "-" : (temp.path() / "list").string());
    if (GetParam().nul)
        arguments.push_back("-0");
    WriteFile(temp.path() / "list", list);
    // The list file is written before this snapshot, so it does not count as a change when the
    // refused run is compared.
    const auto before = Snapshot(temp.path());

    std::istringstream input(list);
    std::istringstream yes("y\n");
    if (GetParam().onInput) {
        // Standard input holds the list, so it cannot answer too.
        CliRun refused = Run(arguments, {&yes, false, nullptr, &input});
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("standard input holds the list of paths"), std::string::npos) << refused.err;
        EXPECT_EQ(TreeDifference(before, Snapshot(temp.path())), "");
        // The refused run may have read the stream to its end. A stream whose fail bit is set
        // ignores seekg, so the state is cleared first and the list can then be read again from
        // its beginning.
        input.clear();
        input.seekg(0);
    }
    arguments.push_back("-y");
    CliRun run = Run(arguments, {nullptr, false, nullptr, &input});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(V("640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("320_240/ two  words .mkv")));
    EXPECT_TRUE(fs::exists(temp.path() / "w" / "320_240" / "y.mkv"));
    EXPECT_TRUE(fs::exists(V("x.avi"))); // not listed
}

INSTANTIATE_TEST_SUITE_P(Lists, FilesFromTest, ::testing::ValuesIn(kListCases),
                         [](const auto& param) { return std::string(param.param.name); });

/// A run and the exit code it ends with, with what standard error then says.
struct ExitCase {
    const char* name;
    // A function rather than a ready list, because the temporary folder does not exist yet when
    // the table is built. Some entries also use the call to write a file their run needs.
    std::vector<std::string> (*arguments)(const fs::path& temp);
    int code;
    const char* says; ///< a part of standard error; empty: standard error stays empty
    bool sorted;      ///< the videos of v are in their size folders afterwards
};

// The codes follow one pattern: 0 when nothing asked for was left undone, 1 when a path or a file
// could not be dealt with, and 2 when the run was refused before any sorting.
const ExitCase kExitCases[] = {
    {"Done",
     [](const fs::path& t) {
         return std::vector<std::string>{"-y", (t / "v").string()};
     },
     0, "", true},
    {"AMissingPathAfterTheRestIsDone",
     [](const fs::path& t) {
         // The missing path comes first on purpose: v must still be sorted after it, and the exit
         // code must still remember it.
         return std::vector<std::string>{"-y", (t / "missing").string(), (t / "v").string()};
     },
     1, "/missing: it does not exist", true},
    {"OnlyMissingPaths",
     [](const fs::path& t) {
         return std::vector<std::string>{"-y", (t / "missing").string()};
     },
     1, "nothing to do: none of the paths can be used", false},
    {"AMissingListedPath",
     [](const fs::path& t) {
         WriteFile(t / "list", (t / "missing").string() + "\n" + (t / "v").string() + "\n");
         return std::vector<std::string>{"-y", "--files-from", (t / "list").string()};
     },
     1, "/missing: it does not exist", true},
    {"ASizeFolderThatCannotBeMade",
     [](const fs::path& t) {
         // A plain file holds the name the size folder needs. Limiting the suffixes to mp4 keeps
         // this file and x.avi out of the run, leaving clip.mp4 as the one failure.
         WriteFile(t / "v" / "640_360", "a file where the size folder belongs");
         return std::vector<std::string>{"-y", "--suffixes", "mp4", (t / "v").string()};
     },
     1, "/v/clip.mp4: the size folder could not be made", false},
    {"AnEmptyList",
     [](const fs::path& t) {
         // Two empty lines give no path at all, which counts as nothing to do and ends with 0,
         // unlike a list that cannot be read, which ends with 2.
         WriteFile(t / "list", "\n\n");
         return std::vector<std::string>{"-y", "--files-from", (t / "list").string()};
     },
     0, "nothing to do: no path was given", false},
    {"AListThatCannotBeRead",
     [](const fs::path& t) {
         return std::vector<std::string>{"-y", "--files-from", (t / "no-list").string()};
     },
     2, "quadrel-cli: --files-from ", false},
    {"AnUnknownOption",
     [](const fs::path& t) {
         return std::vector<std::string>{"-y", "--frobnicate", (t / "v").string()};
     },
     2, "quadrel-cli: ", false},
    {"NoTerminalAndNoYes", [](const fs::path& t) { return std::vector<std::string>{(t / "v").string()}; }, 2,
     "refusing to sort without confirmation", false},
};

void PrintTo(const ExitCase& run, std::ostream* out) {
    *out << run.name;
}

class ExitCodeTest : public RunCliTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, TheExitCodeSaysWhetherEverythingWasDone) {
    // The argument function runs first and may prepare files, so the tree is complete before the
    // command line sees it.
    CliRun run = Run(GetParam().arguments(temp.path()));
    EXPECT_EQ(run.code, GetParam().code) << run.err;
    // Searching for an empty text succeeds in any output, so the case of silent standard error
    // needs a comparison of its own.
    if (*GetParam().says == '\0')
        EXPECT_EQ(run.err, "");
    else
        EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    // One file stands for the whole sort. Where 640_360 is a plain file, the path below it simply
    // does not exist, so the result is false as expected.
    EXPECT_EQ(fs::exists(V("640_360/clip.mp4")), GetParam().sorted);
}

INSTANTIATE_TEST_SUITE_P(Runs, ExitCodeTest, ::testing::ValuesIn(kExitCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RunCliTest, QuietPrintsNothingButErrors) {
    std::istringstream yes("y\n");
    // The progress bar is allowed here, as in the next two runs, so its absence is the work of the
    // quiet option and not of the world.
    CliRun run = Run({"-q", V()}, {&yes, true});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The question still is asked; no progress bar follows it.
    EXPECT_TRUE(run.err.ends_with("Go ahead? [y/N] ")) << run.err;
    EXPECT_TRUE(fs::exists(V("640_360/clip.mp4")));

    // The restore of v succeeds, yet the missing path makes the code 1 and its message is printed
    // despite --quiet. Comparing the whole text shows that nothing else is.
    CliRun restored = Run({"--quiet", "--restore", V(), (temp.path() / "missing").string()}, {nullptr, true});
    EXPECT_EQ(restored.code, 1);
    EXPECT_EQ(restored.out, "");
    EXPECT_EQ(restored.err, "quadrel-cli: skipped " + (temp.path() / "missing").string() + ": it does not exist\n");
    EXPECT_TRUE(fs::exists(V("clip.mp4")));

    // The restore put both files back, so this run has real work to do and still prints nothing on
    // either stream.
    CliRun again = Run({"-q", "-y", V()}, {nullptr, true});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.out + again.err, "");
}

TEST_F(RunCliTest, ARestoreAsksNothing) {
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    // Neither a terminal nor --yes is given, so a question here would end the run with 2 instead
    // of 0.
    CliRun restored = Run({"--restore", "-v", V()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    EXPECT_TRUE(fs::exists(V("x.avi")));
    // A multiset compares the lines without regard to their order but still notices a line printed
    // twice. The moves read from the size folder back to the old place.
    EXPECT_EQ(MoveLines(restored.out),
              (std::multiset<std::string>{Move("640_360/clip.mp4", "clip.mp4"), Move("176_144/x.avi", "x.avi")}));
    EXPECT_TRUE(BeforeTime(restored.out).ends_with("\nRestored: 2 files\n")) << restored.out;
}

// A bar separates patterns in --suffixes, so these names would show if paths were ever split the
// same way.
TEST_F(RunCliTest, PathsHoldingBarsAreSortedAndRestored) {
    CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "a|b" / "clip.mp4");
    fs::rename(V("x.avi"), V("c|d.avi"));
    CliRun sorted = Run({"-y", V("a|b"), V("c|d.avi")});
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_EQ(sorted.err, "");
    EXPECT_TRUE(fs::exists(V("a|b/640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("176_144/c|d.avi")));
    EXPECT_TRUE(fs::exists(V("clip.mp4"))); // the single file's folder is not sorted itself

    // Each folder restores from its own log: the one in a|b gives back clip.mp4, and the one in v
    // gives back the single file that was sorted under it. That makes 2 files.
    CliRun restored = Run({"--restore", V("a|b"), V()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(BeforeTime(restored.out), "Restored: 2 files\n");
    EXPECT_TRUE(fs::exists(V("a|b/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("c|d.avi")));
}

TEST_F(RunCliTest, AMissingLibraryLeavesEveryFileInPlaceAndSaysSo) {
    // A library object with a name that cannot be loaded stands in for a machine without
    // MediaInfo. The message below still names the usual library, not this one.
    CMediaInfoLibrary missing("libquadrel-missing-mediainfo.so.0");
    const auto before = Snapshot(V());
    CliRun run = Run({"-y", V()}, {nullptr, false, &missing});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("quadrel-cli: the MediaInfo library (libmediainfo.so.0) could not be loaded"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(BeforeTime(run.out), "Moved: 0 files\nLeft alone: 2 files\n  MediaInfo could not be loaded: 2\n");
    // The run leaves its log behind even though nothing moved, so that entry is checked and then
    // taken out before the trees are compared.
    auto after = Snapshot(V());
    EXPECT_EQ(after["merrowin/log.log"], ""); // written empty: nothing moved
    after.erase("merrowin/log.log");
    EXPECT_EQ(TreeDifference(before, after), "");
}

TEST_F(RunCliTest, DryRunPlansFreeNamesPastEarlierPlans) {
    // With this file, three files named clip.mp4 meet in one size folder: one is there already and
    // two want to join it, so the plans must reach clip1.mp4 and clip2.mp4.
    CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "640_360" / "clip.mp4");
    CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "sub" / "clip.mp4");
    const auto before = Snapshot(V());
    CliRun dry = Run({"-n", "--suffixes", "mp4", V()});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(V())), "");
    EXPECT_FALSE(fs::exists(V("merrowin")));
    EXPECT_NE(dry.out.find("Would move: 2 files\nAlready in their size folders: 1 file\nWould leave alone: 0 files\n"),
              std::string::npos)
        << dry.out;

    // The file already in its size folder keeps its name; the other two cannot both be planned into the first
    // free name: they take the next ones in the order of the list, whatever the workers' order.
    EXPECT_EQ(MoveLines(dry.out), (std::multiset<std::string>{V("clip.mp4") + " -> " + V("640_360/clip1.mp4"),
                                                              V("sub/clip.mp4") + " -> " + V("640_360/clip2.mp4")}))
        << dry.out;
    // The multiset above ignores order, so the order of the printed lines is checked by their
    // positions in the output.
    const std::size_t first = dry.out.find(V("clip.mp4") + " -> ");
    EXPECT_LT(first, dry.out.find(V("sub/clip.mp4") + " -> ")) << dry.out;
}

/// A tree prepared beside v/clip.mp4 and v/x.avi, and the moves a sort of v makes in it.
struct SameMovesCase {
    const char* name;
    // Called after SetUp, so v and its two videos exist and the function only adds what may get in
    // the way.
    void (*prepare)(const fs::path& v);
    std::vector<std::pair<std::string, std::string>> moves;
};

const SameMovesCase kSameMovesCases[] = {
    {"FreeNames", [](const fs::path&) {}, {{"clip.mp4", "640_360/clip.mp4"}, {"x.avi", "176_144/x.avi"}}},
    {"AFolderTakesTheName",
     [](const fs::path& v) { fs::create_directories(v / "640_360" / "clip.mp4"); },
     {{"clip.mp4", "640_360/clip1.mp4"}, {"x.avi", "176_144/x.avi"}}},
    {"AFileTakesTheName",
     [](const fs::path& v) { CopyTestMedia("not_media.mp4", v / "640_360" / "clip.mp4"); },
     {{"clip.mp4", "640_360/clip1.mp4"}, {"x.avi", "176_144/x.avi"}}},
    {"ALinkTakesTheName",
     [](const fs::path& v) {
         fs::create_directories(v / "640_360");
         // The link points nowhere, and a check that follows links would call the name free. The
         // expected clip1.mp4 shows that the link itself takes the name.
         fs::create_symlink("nowhere", v / "640_360" / "clip.mp4");
     },
     {{"clip.mp4", "640_360/clip1.mp4"}, {"x.avi", "176_144/x.avi"}}},
    {"NamesBeyondAscii",
     [](const fs::path& v) { CopyTestMedia("video_320x240.mkv", v / "视频 ü" / "影片 한 😀.mkv"); },
     {{"clip.mp4", "640_360/clip.mp4"}, {"x.avi", "176_144/x.avi"}, {"视频 ü/影片 한 😀.mkv", "320_240/影片 한 😀.mkv"}}},
};

void PrintTo(const SameMovesCase& tree, std::ostream* out) {
    *out << tree.name;
}

class SameMovesTest : public RunCliTest, public ::testing::WithParamInterface<SameMovesCase> {};

// The dry run has to come first, since the real run changes the tree it plans for. Both are held
// to the same expected lines, so neither can drift from the other unnoticed.
TEST_P(SameMovesTest, TheDryRunPrintsTheMovesTheRunMakes) {
    GetParam().prepare(temp.path() / "v");
    std::multiset<std::string> expected;
    for (const auto& [from, to] : GetParam().moves)
        expected.insert(Move(from, to));

    const auto before = Snapshot(V());
    CliRun dry = Run({"-n", V()});
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(V())), "");
    EXPECT_EQ(MoveLines(dry.out), expected) << dry.out;

    // A real run lists its moves only with -v, while the dry run above prints them without it.
    CliRun real = Run({"-y", "-v", V()});
    ASSERT_EQ(real.code, 0) << real.err;
    EXPECT_EQ(MoveLines(real.out), expected) << real.out;
    for (const auto& [from, to] : GetParam().moves) {
        EXPECT_FALSE(fs::exists(V(from))) << from;
        EXPECT_TRUE(fs::is_regular_file(V(to))) << to;
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, SameMovesTest, ::testing::ValuesIn(kSameMovesCases),
                         [](const auto& param) { return std::string(param.param.name); });

/// A terminal whose user, while the question waits, changes the folder, then answers yes.
class ChangedAtTheQuestion : public std::streambuf {
public:
    explicit ChangedAtTheQuestion(std::function<void()> change) : change_(std::move(change)) {}

protected:
    // The stream calls this when it has no characters left. The first call makes the change and
    // then offers "y" and a newline; once those are read, the next call finds nothing more and
    // reports the end of input.
    int_type underflow() override {
        if (change_) {
            // Emptying the member before the call ensures that the change happens once, even if it
            // leads to another read.
            std::exchange(change_, nullptr)();
            // The end lies at 2, not 3, so the terminating null of the array is never read as part
            // of the answer.
            setg(answer_, answer_, answer_ + 2);
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::function<void()> change_;
    char answer_[3] = "y\n";
};

/// A sort as the command line is told to make it: asked, with --yes, or as a dry run.
struct WalkCase {
    const char* name;
    const char* option; ///< null: none, the question is asked
};

void PrintTo(const WalkCase& walk, std::ostream* out) {
    *out << walk.name;
}

class OneWalkTest : public RunCliTest, public ::testing::WithParamInterface<WalkCase> {};

// The question's count, the check for patterns that choose no file and the run itself read one walk of each folder.
TEST_P(OneWalkTest, EachFolderIsListedOnce) {
    CopyTestMedia("video_320x240.mkv", temp.path() / "v" / "sub" / "y.mkv");
    // No file in the tree ends in mov, so the run must warn about that pattern, and it needs the
    // result of the walk to know. The other three patterns choose one file each, which gives the 3
    // moves below.
    std::vector<std::string> arguments{"-v", "--suffixes", "mp4|avi|mkv|mov", V()};
    if (GetParam().option != nullptr)
        arguments.insert(arguments.begin(), GetParam().option);
    std::istringstream yes("y\n");
    // The counts are shared by the whole process, so they are set back right before the run to
    // keep earlier listings out.
    ResetListings();
    // The terminal is handed over only in the case that asks; the other two have to manage without
    // one.
    const CliRun run = Run(arguments, {GetParam().option == nullptr ? &yes : nullptr});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("no file matched \"mov\""), std::string::npos) << run.err;
    EXPECT_EQ(MoveLines(run.out).size(), 3u) << run.out;
    // A second walk, for the question or for the pattern check, would raise this to 2.
    EXPECT_EQ(ListingsOf(V()), 1);
    EXPECT_EQ(ListingsOf(V("sub")), 1);
}

INSTANTIATE_TEST_SUITE_P(Sorts, OneWalkTest,
                         ::testing::Values(WalkCase{"Asked", nullptr}, WalkCase{"Yes", "-y"}, WalkCase{"DryRun", "-n"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The question names the number of files the run then accounts for: a file that arrives while it waits is left
// for the next run.
TEST_F(RunCliTest, AFileAddedAfterTheQuestionIsNotSortedByItsRun) {
    // The buffer must outlive the stream reading from it, because the stream does not own it. The
    // copy happens inside Run, at the moment the answer is first read.
    ChangedAtTheQuestion answers([this] { CopyTestMedia("video_320x240.mkv", temp.path() / "v" / "late.mkv"); });
    std::istream terminal(&answers);
    const CliRun run = Run({V()}, {&terminal});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("quadrel-cli is about to sort 2 files by picture size:")) << run.err;
    EXPECT_NE(run.out.find("Moved: 2 files"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(V("640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("late.mkv")));
    // The late file is 320x240, so this folder would exist if the run had picked it up.
    EXPECT_FALSE(fs::exists(V("320_240")));
}

} // namespace
