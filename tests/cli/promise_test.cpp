// Runs of the command line against what a hostile or careless world puts in their way: templates that aim at the
// record, files of the user's named like the record's, record files planted as links to files outside, one file
// named several times, settings files too large to be ours. Nothing is lost, nothing outside is written.
#include "cli/in_process_cli.h"
#include "cli/tree_snapshot.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PromiseTest : public ::testing::Test {
protected:
    void SetUp() override {
        CopyTestMedia("video_640x360.mp4", v() / "clip.mp4");
        CopyTestMedia("video_176x144.avi", v() / "sub" / "x.avi");
    }

    CliRun Run(const std::vector<std::string>& arguments) const { return RunInProcess(temp, arguments); }

    fs::path v() const { return temp.path() / "v"; }
    std::string V(const std::string& relative = {}) const { return (relative.empty() ? v() : v() / relative).string(); }

    TempFolder temp;
};

struct TemplateCase {
    const char* name;
    const char* folderName;
    const char* reason;
};

void PrintTo(const TemplateCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedTemplate : public PromiseTest, public ::testing::WithParamInterface<TemplateCase> {};

// From the command line and from the settings file alike, before anything moves or any record is made.
TEST_P(RefusedTemplate, MovesNothing) {
    const auto before = Snapshot(v());
    CliRun given = Run({"-y", "--folder-name", GetParam().folderName, V()});
    EXPECT_EQ(given.code, 2);
    EXPECT_NE(given.err.find(GetParam().reason), std::string::npos) << given.err;

    WriteFile(temp.path() / "quadrel.ini",
              std::string("\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_FOLDER_NAME=") + GetParam().folderName + "\r\n");
    CliRun stored = Run({"-y", V()});
    EXPECT_EQ(stored.code, 2);
    EXPECT_NE(stored.err.find(GetParam().reason), std::string::npos) << stored.err;

    EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
    EXPECT_FALSE(fs::exists(v() / "merrowin"));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, RefusedTemplate,
    ::testing::Values(TemplateCase{"RecordFolder", "merrowin", "holds the move log"},
                      TemplateCase{"RecordFolderInCapitals", "MERROWIN/{width}", "holds the move log"},
                      TemplateCase{"LogSeparator", "{width}->{height}", "the move log cannot hold"}),
    [](const auto& param) { return std::string(param.param.name); });

// Videos of the user's in the record folder under the names of record files stay whole; the sort and the restore go
// on around them.
TEST_F(PromiseTest, FilesOfTheUsersNamedLikeRecordFilesStay) {
    const std::string lock = ReadFile(TestMedia("video_320x240.mkv"));
    const std::string temporary = ReadFile(TestMedia("video_176x144.avi"));
    WriteFile(v() / "merrowin" / "lock", lock);
    WriteFile(v() / "merrowin" / "log.log.tmp-1-2", temporary);

    CliRun sorted = Run({"-y", V()});
    EXPECT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_TRUE(fs::exists(v() / "640_360" / "clip.mp4"));
    CliRun restored = Run({"--restore", V()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_TRUE(fs::exists(v() / "clip.mp4"));

    EXPECT_EQ(ReadFile(v() / "merrowin" / "lock"), lock);
    EXPECT_EQ(ReadFile(v() / "merrowin" / "log.log.tmp-1-2"), temporary);
}

// A run killed while it replaced one of the record's files leaves the new one half written beside it, under a
// temporary name. The next run takes it away, so that a whole restore leaves no record folder behind.
class KilledWhileReplacing : public PromiseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KilledWhileReplacing, TheHalfWrittenFileGoesWithTheRecord) {
    const auto before = Snapshot(v());
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    const fs::path leftover = v() / "merrowin" / (std::string(GetParam()) + ".tmp-4242-123456789");
    WriteFile(leftover, ReadFile(v() / "merrowin" / GetParam()).substr(0, 10));

    CliRun restored = Run({"--restore", V()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
    EXPECT_FALSE(fs::exists(v() / "merrowin")) << leftover << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(RecordFiles, KilledWhileReplacing, ::testing::Values("log.log", "runs.log", "folders.log"),
                         [](const auto& param) {
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

// A restore stopped as it took the record away may leave the record's folder empty, or with its empty lock alone:
// the next restore has nothing to put back and takes them away. A lock of the user's (it holds something) stays.
TEST_F(PromiseTest, WhatAStoppedRestoreLeftOfTheRecordGoesWithTheNext) {
    fs::create_directories(v() / "merrowin");
    EXPECT_EQ(Run({"--restore", V()}).code, 1);
    EXPECT_FALSE(fs::exists(v() / "merrowin"));

    WriteFile(v() / "merrowin" / "lock", "");
    EXPECT_EQ(Run({"--restore", V()}).code, 1);
    EXPECT_FALSE(fs::exists(v() / "merrowin"));

    WriteFile(v() / "merrowin" / "lock", "the user's");
    CliRun restored = Run({"--restore", V()});
    EXPECT_EQ(restored.code, 1);
    EXPECT_NE(restored.err.find("no move log"), std::string::npos) << restored.err;
    EXPECT_EQ(ReadFile(v() / "merrowin" / "lock"), "the user's");
}

// A video under a journal's name is no journal: the folder is left alone, and the video is neither folded nor
// removed.
TEST_F(PromiseTest, AVideoUnderAJournalsNameIsNoJournal) {
    const auto before = Snapshot(v());
    const std::string video = ReadFile(TestMedia("video_320x240.mkv"));
    WriteFile(v() / "merrowin" / "returns.log", video);

    CliRun sorted = Run({"-y", V()});
    EXPECT_EQ(sorted.code, 1);
    EXPECT_NE(sorted.err.find("returns.log"), std::string::npos) << sorted.err;
    EXPECT_EQ(ReadFile(v() / "merrowin" / "returns.log"), video);
    auto after = Snapshot(v());
    after.erase("merrowin/returns.log");
    EXPECT_EQ(TreeDifference(before, after), "");
}

// The journal planted as a hard link to a file outside: sorting and restoring write the record into files of its
// own, and the outside file keeps every byte.
TEST_F(PromiseTest, ARecordFileLinkedToAFileOutsideNeverWritesIt) {
    const auto before = Snapshot(v());
    const fs::path outside = temp.path() / "outside.txt";
    WriteFile(outside, "not yours\r\n");
    fs::create_directories(v() / "merrowin");
    fs::create_hard_link(outside, v() / "merrowin" / "journal.log");

    CliRun sorted = Run({"-y", V()});
    EXPECT_EQ(sorted.code, 0) << sorted.err;
    EXPECT_TRUE(fs::exists(v() / "640_360" / "clip.mp4"));
    EXPECT_EQ(ReadFile(outside), "not yours\r\n");

    fs::create_hard_link(outside, v() / "merrowin" / "journal.log");
    CliRun restored = Run({"--restore", V()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(ReadFile(outside), "not yours\r\n");
    EXPECT_EQ(fs::hard_link_count(outside), 1u);
    EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
}

// The folder, the file inside it through a list, the same file in another spelling and twice in the list: it is
// sorted once, and nothing is reported missing.
TEST_F(PromiseTest, AFileNamedSeveralTimesIsHandledOnce) {
    WriteFile(temp.path() / "list", V("clip.mp4") + "\n" + V("sub/../clip.mp4") + "\n" + V("clip.mp4") + "\n");
    CliRun run = Run({"-y", "-v", "--files-from", (temp.path() / "list").string(), V(), V("sub/..")});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("No such file"), std::string::npos) << run.err;
    EXPECT_EQ(MoveLines(run.out), (std::multiset<std::string>{V("clip.mp4") + " -> " + V("640_360/clip.mp4"),
                                                              V("sub/x.avi") + " -> " + V("176_144/x.avi")}))
        << run.out;
    EXPECT_TRUE(fs::exists(v() / "640_360" / "clip.mp4"));
    EXPECT_TRUE(fs::exists(v() / "176_144" / "x.avi"));

    CliRun restored = Run({"--restore", V()});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_TRUE(fs::exists(v() / "clip.mp4"));
    EXPECT_TRUE(fs::exists(v() / "sub" / "x.avi"));
}

// A settings file far larger than any of ours is not read: the run says so and goes on with the defaults.
TEST_F(PromiseTest, ASettingsFileTooLargeIsRefusedAndTheDefaultsUsed) {
    WriteFile(temp.path() / "quadrel.ini", "\xEF\xBB\xBF[INI_PRESUFFIX]\r\nINI_FILE_SUFFIXS=" +
                                               std::string(2 << 20, 'x') + "\r\nINI_FOLDER_NAME=merrowin\r\n");
    CliRun run = Run({"-y", V()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("is larger than 1 MiB and is no settings file: the defaults are used"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(v() / "640_360" / "clip.mp4"));
}

// A settings file that cannot be read (here a folder in its place, which even root cannot read) is named with the
// system's reason; the run goes on with the defaults and leaves it as it is.
TEST_F(PromiseTest, ASettingsFileThatCannotBeReadIsNamedAndKept) {
    fs::create_directory(temp.path() / "quadrel.ini");
    CliRun run = Run({"-y", V()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("quadrel.ini could not be read (Is a directory): the defaults are used"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_directory(temp.path() / "quadrel.ini"));
    EXPECT_TRUE(fs::exists(v() / "640_360" / "clip.mp4"));
}

} // namespace
