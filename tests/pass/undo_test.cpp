// The undo belongs to the folder: a record read wherever the folder now lies, folders removed exactly as the passes
// made them, and runs undone one at a time, on real videos in real folders.
#include "media/media_info.h"
#include "pass/restore_pass.h"
#include "pass/sorting_pass.h"
#include "platform/disk_operations.h"
#include "run/file_discovery.h"
#include "support/forwarding_operations.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "support/whole_tree.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

/// Every entry below folder, but for the record's own folder.
Tree Visible(const fs::path& folder) {
    Tree tree = WholeTree(folder);
    std::erase_if(tree, [](const auto& entry) { return entry.first.starts_with("merrowin"); });
    return tree;
}

/// A tree with each file's content by its size and hash, so that a failure shows it in a few lines.
Tree Short(Tree tree) {
    for (auto& [name, content] : tree) {
        if (content != "<folder>")
            content = std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content));
    }
    return tree;
}

class Undo : public testing::Test {
protected:
    PassResult Sort(const fs::path& where, const std::wstring& folderName = L"{width}_{height}") {
        std::vector<std::string> files;
        FindFilesBySuffix(disk, where.string(), files, {L"*"}, true);
        PassResult sorted =
            CSortingPass(where.string(), {disk, nullptr}, library, SortingChoices{folderName, {}}).Run(files);
        EXPECT_EQ(sorted.recordError.code, 0);
        return sorted;
    }
    PassResult Restore(const fs::path& where, RestoreScope scope = RestoreScope::Everything) {
        return CRestorePass(where.string(), {disk, nullptr}, scope).Run();
    }
    /// A small collection: videos at several depths, a non-video, and an empty folder of the user's own.
    void Lay(const fs::path& where) {
        CopyTestMedia("video_640x360.mp4", where / "a.mp4");
        CopyTestMedia("video_640x360.mp4", where / "trip" / "a.mp4");
        CopyTestMedia("video_320x240.mkv", where / "trip" / "day 2" / "b.mkv");
        CopyTestMedia("class_1920x1080.mp4", where / "c.mp4");
        CopyTestMedia("not_media.txt", where / "notes.txt");
        fs::create_directories(where / "empty of mine");
    }

    TempFolder temp;
    fs::path folder = temp.path() / "Videos";
    CDiskOperations disk;
    CMediaInfoLibrary library;
};

TEST_F(Undo, AFolderSortedRenamedAndRestoredUnderItsNewNameComesBackWhole) {
    Lay(folder);
    const Tree original = WholeTree(folder);
    Sort(folder);
    const fs::path renamed = temp.path() / "Videos-2024";
    fs::rename(folder, renamed);

    const PassResult result = Restore(renamed);

    EXPECT_EQ(result.writtenFor, folder.string());
    for (const FileOutcome& file : result.files)
        EXPECT_EQ(file.outcome, Outcome::Restored) << file.from;
    EXPECT_EQ(result.files.size(), 4u);
    EXPECT_EQ(WholeTree(renamed), original);
}

// A folder renamed to a path no log line can hold ("->" splits a line) is neither sorted nor restored: its lines
// could never be written back. The log stays byte for byte, and under a name without "->" the folder comes back
// whole.
TEST_F(Undo, AFolderRenamedToAPathTheLogCannotHoldKeepsItsLogWhole) {
    Lay(folder);
    const Tree original = WholeTree(folder);
    Sort(folder);
    const fs::path arrow = temp.path() / "Videos->old";
    fs::rename(folder, arrow);
    const std::string log = ReadFile(arrow / "merrowin" / "log.log");
    CopyTestMedia("video_320x240.mkv", arrow / "new.mkv");

    std::vector<std::string> files;
    FindFilesBySuffix(disk, arrow.string(), files, {L"*"}, true);
    const PassResult sorted = CSortingPass(arrow.string(), {disk, nullptr}, library, SortingChoices{}).Run(files);
    EXPECT_EQ(sorted.recordError.code, EILSEQ);
    EXPECT_EQ(sorted.recordError.path, arrow.string());
    EXPECT_TRUE(fs::exists(arrow / "new.mkv"));
    const PassResult refused = Restore(arrow);
    EXPECT_EQ(refused.recordError.code, EILSEQ);
    EXPECT_EQ(ReadFile(arrow / "merrowin" / "log.log"), log);

    fs::remove(arrow / "new.mkv");
    fs::rename(arrow, folder);
    Restore(folder);
    EXPECT_EQ(WholeTree(folder), original);
}

// A copy of a sorted disk restored at another mount point comes back whole; a new folder at the old place, laid
// out as the log names it, is never looked at.
TEST_F(Undo, ACopyRestoredElsewhereLeavesTheOldPlaceAlone) {
    const fs::path alice = temp.path() / "media" / "alice" / "DISK";
    const fs::path bob = temp.path() / "media" / "bob" / "DISK";
    Lay(alice);
    const Tree original = WholeTree(alice);
    Sort(alice);
    fs::create_directories(bob.parent_path());
    fs::copy(alice, bob, fs::copy_options::recursive);
    fs::remove_all(alice);
    WriteFile(alice / "640_360" / "a.mp4", "a stranger's file at a place the log names");
    const Tree stranger = WholeTree(alice);

    const PassResult result = Restore(bob);

    EXPECT_EQ(result.writtenFor, alice.string());
    EXPECT_EQ(WholeTree(bob), original);
    EXPECT_EQ(WholeTree(alice), stranger);

    // Sorted again there, the record names the folder where it is now.
    Sort(bob);
    EXPECT_NE(ReadFile(bob / "merrowin" / "log.log").find(bob.string() + "/640_360/a.mp4"), std::string::npos);
    EXPECT_EQ(ReadFile(bob / "merrowin" / "log.log").find(alice.string()), std::string::npos);
}

// A log whose lines name two places: the place most of them name is the folder's old path; the other line is
// refused with its reason, never acted on, and stays in the log.
TEST_F(Undo, ALineNamingAnotherPlaceIsRefusedWithItsReason) {
    const std::string old = "/media/alice/DISK";
    const std::string other = (temp.path() / "elsewhere").string();
    WriteFile(folder / "640_360" / "a.mp4", "A");
    WriteFile(folder / "640_360" / "b.mp4", "B");
    WriteFile(temp.path() / "elsewhere" / "640_360" / "c.mp4", "C");
    const std::string stray = other + "/c.mp4->" + other + "/640_360/c.mp4";
    WriteFile(folder / "merrowin" / "log.log", old + "/a.mp4->" + old + "/640_360/a.mp4\r\n" + old + "/x/b.mp4->" +
                                                   old + "/640_360/b.mp4\r\n" + stray + "\r\n");

    const PassResult result = Restore(folder);

    EXPECT_EQ(result.writtenFor, old);
    EXPECT_EQ(Visible(folder), (Tree{{"a.mp4", "A"}, {"x", "<folder>"}, {"x/b.mp4", "B"}}));
    EXPECT_EQ(ReadFile(temp.path() / "elsewhere" / "640_360" / "c.mp4"), "C");
    ASSERT_EQ(result.files.size(), 3u);
    EXPECT_EQ(result.files[2].outcome, Outcome::Refused);
    EXPECT_STREQ(result.files[2].reason, "the line names another place than the rest of the log");
    EXPECT_EQ(ReadFile(folder / "merrowin" / "log.log"), stray + "\r\n");
}

struct TemplatesCase {
    const char* name;
    std::vector<std::wstring> folderNames; ///< one sorting pass each, in order
};

void PrintTo(const TemplatesCase& c, std::ostream* out) {
    *out << c.name;
}

class UndoTemplates : public Undo, public testing::WithParamInterface<TemplatesCase> {};

// Files added between the passes, templates nested and changed: a full restore leaves the tree, files and folders,
// as it was before the first sort, and removes no folder of the user's, even one named as a size folder.
TEST_P(UndoTemplates, AFullRestoreGivesTheTreeBeforeTheFirstSort) {
    Lay(folder);
    fs::create_directories(folder / "360p");
    ASSERT_EQ(::chmod((folder / "360p").c_str(), 0705), 0);
    Tree original = WholeTree(folder);
    int pass = 0;
    for (const std::wstring& folderName : GetParam().folderNames) {
        const std::string more = "more" + std::to_string(++pass);
        CopyTestMedia("video_640x360.mp4", folder / more / "d.mp4");
        CopyTestMedia("class_3840x2160.mp4", folder / more / "deep" / "e.mp4");
        for (const auto& [path, content] : WholeTree(folder / more))
            original[more + "/" + path] = content;
        original[more] = "<folder>";
        Sort(folder, folderName);
    }

    Restore(folder);

    EXPECT_EQ(WholeTree(folder), original);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "360p").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0705u) << "the user's own folder stays as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndoTemplates,
    testing::Values(TemplatesCase{"Flat", {L"{width}_{height}"}},
                    TemplatesCase{"Nested", {L"{class}/{width}x{height}"}},
                    TemplatesCase{"NestedThenFlat", {L"{class}/{width}x{height}", L"{width}_{height}"}},
                    TemplatesCase{"FlatThenNestedThenDeeper",
                                  {L"{width}_{height}", L"{class}/{width}x{height}", L"all/{class}/{width}/{height}"}}),
    [](const testing::TestParamInfo<TemplatesCase>& param) { return std::string(param.param.name); });

// Sort, add files, sort again (with another template, so that the second run moves the first run's files too):
// each undo of the last run gives the tree as it was before that run, and a full restore the tree before them all.
TEST_F(Undo, TheLastRunIsUndoneAloneAndRunByRun) {
    Lay(folder);
    const Tree original = WholeTree(folder);
    Sort(folder);
    CopyTestMedia("class_1920x1080.mp4", folder / "new" / "d.mp4");
    const Tree beforeSecond = Visible(folder);
    Sort(folder, L"{class}/{width}x{height}");

    PassResult last = Restore(folder, RestoreScope::LastRun);
    EXPECT_EQ(last.files.size(), 5u) << "the second run moved the four sorted files and the new one";
    for (const FileOutcome& file : last.files)
        EXPECT_EQ(file.outcome, Outcome::Restored) << file.from;
    EXPECT_EQ(Visible(folder), beforeSecond);

    // A full restore from there gives the tree before the first sort, the added file where it was added.
    Tree withAdded = original;
    withAdded["new"] = "<folder>";
    withAdded["new/d.mp4"] = beforeSecond.at("new/d.mp4");
    const fs::path copy = temp.path() / "copy";
    fs::copy(folder, copy, fs::copy_options::recursive);
    Restore(copy);
    EXPECT_EQ(WholeTree(copy), withAdded);

    // Stepping back once more undoes the first run too, and leaves nothing of the record.
    Restore(folder, RestoreScope::LastRun);
    EXPECT_EQ(WholeTree(folder), withAdded);
    EXPECT_TRUE(Restore(folder, RestoreScope::LastRun).files.empty());
}

// A later run empties a size folder an earlier run filled, and an undo in between removes it as empty: the undo of
// the later run makes it again, and the undo of the earlier one must still remove it.
TEST_F(Undo, ASizeFolderMadeAgainByAnUndoGoesWithTheRunThatMadeIt) {
    CopyTestMedia("video_176x144.avi", folder / "a.avi");
    Sort(folder);
    Sort(folder, L"{height}/{width}");
    CopyTestMedia("video_640x360.mp4", folder / "b.mp4");
    const Tree beforeThird = Visible(folder);
    Sort(folder);

    for (int run = 0; run < 3; ++run)
        Restore(folder, RestoreScope::LastRun);
    EXPECT_EQ(Short(WholeTree(folder)),
              Short(Tree{{"a.avi", ReadFile(TestMedia("video_176x144.avi"))}, {"b.mp4", beforeThird.at("b.mp4")}}));
}

// A file the last run moved that was moved on since (by hand) stays where it is now; the others go back, the run
// leaves the record, and the next undo takes the run before.
TEST_F(Undo, OnlyFilesStillWhereTheLastRunPutThemGoBack) {
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    Sort(folder);
    CopyTestMedia("video_320x240.mkv", folder / "b.mkv");
    CopyTestMedia("video_176x144.avi", folder / "c.avi");
    Sort(folder);
    fs::rename(folder / "176_144" / "c.avi", folder / "c moved by hand.avi");

    const PassResult last = Restore(folder, RestoreScope::LastRun);
    ASSERT_EQ(last.files.size(), 2u);
    EXPECT_EQ(last.files[0].outcome, Outcome::Missing) << "the last move first: c";
    EXPECT_EQ(last.files[1].outcome, Outcome::Restored);
    EXPECT_TRUE(fs::exists(folder / "b.mkv"));
    EXPECT_TRUE(fs::exists(folder / "640_360" / "a.mp4"));
    EXPECT_FALSE(fs::exists(folder / "320_240"));
    EXPECT_FALSE(fs::exists(folder / "176_144")) << "emptied by hand, and made by a sort";

    const PassResult before = Restore(folder, RestoreScope::LastRun);
    ASSERT_EQ(before.files.size(), 1u);
    EXPECT_EQ(before.files[0].to, (folder / "a.mp4").string());
    EXPECT_EQ(before.files[0].outcome, Outcome::Restored);
    EXPECT_EQ(Visible(folder).size(), 3u) << Visible(folder).begin()->first;
}

TEST_F(Undo, ALogWithoutRunsIsRestoredOnlyWhole) {
    WriteFile(folder / "640_360" / "a.mp4", "A");
    WriteFile(folder / "merrowin" / "log.log", folder.string() + "/a.mp4->" + folder.string() + "/640_360/a.mp4\r\n");
    const PassResult last = Restore(folder, RestoreScope::LastRun);
    EXPECT_TRUE(last.noRuns);
    EXPECT_TRUE(last.files.empty());
    EXPECT_EQ(ReadFile(folder / "640_360" / "a.mp4"), "A");
    Restore(folder);
    EXPECT_EQ(Visible(folder), (Tree{{"a.mp4", "A"}}));
}

/// File operations that end the process, as a kill would, just before their given change to the disk.
class DyingOperations : public ForwardingOperations {
public:
    DyingOperations(CFileOperations& inner, int dieAt) : ForwardingOperations(inner), dieAt_(dieAt) {}
    int DoCreateFolder(const std::string& path) override { return Step(), ForwardingOperations::DoCreateFolder(path); }
    int DoMove(const std::string& from, const std::string& to) override {
        return Step(), ForwardingOperations::DoMove(from, to);
    }
    int DoRemoveFile(const std::string& path) override { return Step(), ForwardingOperations::DoRemoveFile(path); }
    int DoRemoveFolder(const std::string& path) override { return Step(), ForwardingOperations::DoRemoveFolder(path); }
    int DoReplaceFileInPieces(const std::string& path, const BytePieces& pieces) override {
        return Step(), ForwardingOperations::DoReplaceFileInPieces(path, pieces);
    }
    int DoAppend(const std::string& path, std::string_view bytes) override {
        return Step(), ForwardingOperations::DoAppend(path, bytes);
    }

    static constexpr int kKilled = 3;

private:
    void Step() {
        if (++changes_ == dieAt_)
            ::_exit(kKilled);
    }
    const int dieAt_;
    int changes_ = 0;
};

// An undo of the last run killed before each of its changes to the disk in turn: the next undo finishes it (and no
// more), and a full restore, of the folder or of a copy of it elsewhere, gives the tree before the first sort.
TEST_F(Undo, AnUndoOfTheLastRunKilledAnywhereIsFinishedByTheNextRestore) {
    for (int dieAt = 1;; ++dieAt) {
        SCOPED_TRACE(dieAt);
        fs::remove_all(temp.path());
        fs::create_directories(temp.path());
        CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
        CopyTestMedia("video_320x240.mkv", folder / "in" / "b.mkv");
        const Tree original = WholeTree(folder);
        Sort(folder);
        const Tree afterFirst = Visible(folder);
        CopyTestMedia("video_176x144.avi", folder / "c.avi");
        CopyTestMedia("video_640x360.mp4", folder / "in" / "deeper" / "a.mp4");
        const Tree added{{"c.avi", ReadFile(folder / "c.avi")},
                         {"in/deeper", "<folder>"},
                         {"in/deeper/a.mp4", ReadFile(folder / "in" / "deeper" / "a.mp4")}};
        Tree everything = original;
        Tree beforeSecond = afterFirst;
        everything.insert(added.begin(), added.end());
        beforeSecond.insert(added.begin(), added.end());
        Sort(folder, L"{class}/{width}x{height}");

        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            DyingOperations dying(disk, dieAt);
            CRestorePass(folder.string(), {dying, nullptr}, RestoreScope::LastRun).Run();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const bool killed = WEXITSTATUS(status) == DyingOperations::kKilled;

        const fs::path copy = temp.path() / "elsewhere";
        fs::copy(folder, copy, fs::copy_options::recursive);
        Restore(copy);
        EXPECT_EQ(Short(WholeTree(copy)), Short(everything));

        if (killed)
            Restore(folder, RestoreScope::LastRun);
        EXPECT_EQ(Short(Visible(folder)), Short(beforeSecond));
        Restore(folder);
        EXPECT_EQ(Short(WholeTree(folder)), Short(everything));
        if (!killed || HasFailure())
            break;
    }
}

// A restore stopped once the log and the folders made had gone, before the runs did: the next restore takes the rest
// of the record away.
TEST_F(Undo, ARecordLeftWithItsRunsAloneGoesWithTheNextRestore) {
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    const Tree original = WholeTree(folder);
    Sort(folder);
    fs::rename(folder / "640_360" / "a.mp4", folder / "a.mp4");
    fs::remove(folder / "640_360");
    fs::remove(folder / "merrowin" / "log.log");
    fs::remove(folder / "merrowin" / "folders.log");
    ASSERT_TRUE(fs::exists(folder / "merrowin" / "runs.log"));

    Restore(folder);
    EXPECT_EQ(Short(WholeTree(folder)), Short(original));
}

// A full restore that cannot put one file back, then the runs undone one by one once its place is free: no size
// folder is left, though the full restore removed some while the record still held moves.
TEST_F(Undo, RunsUndoneAfterAPartFullRestoreLeaveNoSizeFolder) {
    CopyTestMedia("video_176x144.avi", folder / "c.avi");
    Sort(folder);
    Sort(folder, L"{height}/{width}");
    CopyTestMedia("video_640x360.mp4", folder / "b.mp4");
    Sort(folder);
    WriteFile(folder / "c.avi", "mine");
    Restore(folder);
    fs::rename(folder / "c.avi", temp.path() / "mine");

    for (int run = 0; run < 3; ++run)
        Restore(folder, RestoreScope::LastRun);
    EXPECT_EQ(Short(Visible(folder)), Short(Tree{{"b.mp4", ReadFile(TestMedia("video_640x360.mp4"))},
                                                 {"c.avi", ReadFile(TestMedia("video_176x144.avi"))}}));
}

TEST_F(Undo, ASortThatMovesNothingLeavesNothingBehind) {
    CopyTestMedia("not_media.txt", folder / "notes.txt");
    CopyTestMedia("video_640x360.mp4", folder / "640_360" / "in place.mp4");
    const Tree original = WholeTree(folder);
    const PassResult result = Sort(folder);
    EXPECT_EQ(result.files.size(), 2u);
    EXPECT_EQ(WholeTree(folder), original);
}

} // namespace
