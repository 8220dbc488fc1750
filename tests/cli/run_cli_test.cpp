// In-process runs of the command line on real videos: confirmation, paths, the library, and the dry run against
// the real one.
#include "cli/in_process_cli.h"
#include "cli/tree_snapshot.h"
#include "sort/media_info.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RunCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "clip.mp4");
        CopyTestMedia("video_176x144.avi", temp.path() / "v" / "x.avi");
    }

    CliRun Run(const std::vector<std::string>& arguments, const CliWorld& world = {}) const {
        return RunInProcess(temp, arguments, world);
    }

    std::string V(const std::string& relative = {}) const {
        return (relative.empty() ? temp.path() / "v" : temp.path() / "v" / relative).string();
    }

    std::string Move(const std::string& from, const std::string& to) const { return V(from) + " -> " + V(to); }

    TempFolder temp;
};

TEST_F(RunCliTest, TheWarningIsAskedOnTheTerminal) {
    std::istringstream no("n\n");
    CliRun declined = Run({V()}, {&no});
    EXPECT_EQ(declined.code, 2);
    EXPECT_NE(declined.err.find("是否继续？"), std::string::npos) << declined.err;
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    EXPECT_FALSE(fs::exists(V("merrowin")));

    std::istringstream yes("y\n");
    CliRun accepted = Run({V()}, {&yes, true});
    EXPECT_EQ(accepted.code, 0) << accepted.err;
    EXPECT_TRUE(fs::exists(V("640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("176_144/x.avi")));
    // The progress bar of the one pass.
    EXPECT_NE(accepted.err.find("pass 1 [" + std::string(30, '#') + "] 2/2"), std::string::npos) << accepted.err;
    EXPECT_EQ(BeforeTime(accepted.out), "Moved: 2 files\nLeft alone: 0 files\n");
}

TEST_F(RunCliTest, ARestoreAsksNothing) {
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    CliRun restored = Run({"--restore", "-v", V()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_TRUE(fs::exists(V("clip.mp4")));
    EXPECT_TRUE(fs::exists(V("x.avi")));
    EXPECT_EQ(MoveLines(restored.out),
              (std::multiset<std::string>{Move("640_360/clip.mp4", "clip.mp4"), Move("176_144/x.avi", "x.avi")}));
    EXPECT_TRUE(BeforeTime(restored.out).ends_with("\nRestored: 2 files\n")) << restored.out;
}

TEST_F(RunCliTest, PathsHoldingBarsAreSortedAndRestored) {
    CopyTestMedia("video_640x360.mp4", temp.path() / "v" / "a|b" / "clip.mp4");
    fs::rename(V("x.avi"), V("c|d.avi"));
    CliRun sorted = Run({"-y", V("a|b"), V("c|d.avi")});
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_EQ(sorted.err, "");
    EXPECT_TRUE(fs::exists(V("a|b/640_360/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("176_144/c|d.avi")));
    EXPECT_TRUE(fs::exists(V("clip.mp4"))); // the single file's folder is not sorted itself

    CliRun restored = Run({"--restore", V("a|b"), V()});
    ASSERT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(BeforeTime(restored.out), "Restored: 2 files\n");
    EXPECT_TRUE(fs::exists(V("a|b/clip.mp4")));
    EXPECT_TRUE(fs::exists(V("c|d.avi")));
}

TEST_F(RunCliTest, AMissingLibraryLeavesEveryFileInPlaceAndSaysSo) {
    CMediaInfoLibrary missing("libquadrel-missing-mediainfo.so.0");
    const auto before = Snapshot(V());
    CliRun run = Run({"-y", V()}, {nullptr, false, &missing});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(BeforeTime(run.out), "Moved: 0 files\nLeft alone: 2 files\n  MediaInfo could not be loaded: 2\n");
    auto after = Snapshot(V());
    EXPECT_EQ(after["merrowin/log.log"], ""); // written empty: nothing moved
    after.erase("merrowin/log.log");
    EXPECT_EQ(TreeDifference(before, after), "");
}

TEST_F(RunCliTest, DryRunPlansFreeNamesPastEarlierPlans) {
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
    // free name. Which of them gets which name depends on the workers' order.
    std::set<std::string> from;
    std::set<std::string> to;
    for (const std::string& line : MoveLines(dry.out)) {
        from.insert(line.substr(0, line.find(" -> ")));
        to.insert(line.substr(line.find(" -> ") + 4));
    }
    EXPECT_EQ(from, (std::set<std::string>{V("clip.mp4"), V("sub/clip.mp4")}));
    EXPECT_EQ(to, (std::set<std::string>{V("640_360/clip1.mp4"), V("640_360/clip2.mp4")})) << dry.out;
}

/// A tree prepared beside v/clip.mp4 and v/x.avi, and the moves a sort of v makes in it.
struct SameMovesCase {
    const char* name;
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

} // namespace
