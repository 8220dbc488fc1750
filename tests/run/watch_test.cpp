// The watch on real folders and real videos, with its events and its clock scripted by the test.

#include "run/watch.h"

#include "media/media_info.h"
#include "platform/disk_operations.h"
#include "platform/tree_watch.h"
#include "run/file_discovery.h"

#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Events the test queues by hand, as the tree watcher would report what the test does to the folder.
class ScriptedEvents final : public CTreeEvents {
public:
    int AddTree(const std::string& folder, bool) override {
        added.push_back(folder);
        return 0;
    }
    void Forget(const std::string& folder) override { forgotten.push_back(folder); }
    // Ignores the wait time and returns at once, so a test never sleeps for events. Clearing the
    // queue delivers an event once: the second Step of After sees only what was queued since the
    // first.
    void Read(int, std::vector<TreeEvent>& events) override {
        events.insert(events.end(), queued.begin(), queued.end());
        queued.clear();
    }

    std::vector<TreeEvent> queued;
    std::vector<std::string> added;
    std::vector<std::string> forgotten;
};

// Holds a watch on a temporary folder together with everything it is given. A test adjusts the
// request, calls Start, changes the folder, queues the matching events and then calls After, which
// moves the clock. Changing the folder alone tells the watch nothing, since the events come from
// the queue and not from the system.
class Watch : public testing::Test {
protected:
    Watch() {
        fs::create_directories(temp.path() / "w");
        // The folder has to exist before canonical can resolve it. Queued events and expected
        // paths are built from this resolved form, free of symbolic links.
        root = fs::canonical(temp.path() / "w");
        request.roots = {root.string()};
        request.suffixes = {L"*"};
        // The waits in the tests are chosen around this value: 3 s is too short to settle, two
        // waits of 3 s or one of 6 s are enough.
        request.settle = 5s;
        request.threads = 2;
        // The watch reads the scripted time through this, so five seconds of settling pass without
        // real waiting.
        context.now = [this] { return now; };
        context.batchDone = [this](const PassResult& pass) { batches.push_back(pass); };
        context.rootChanged = [this](const std::string&, RootChange change) { changes.push_back(change); };
        context.stop = &stop;
    }

    /// Tells the watch that the file at relative came or changed.
    void Came(const fs::path& relative) {
        events.queued.emplace_back(TreeEvent::Kind::File, (root / relative).string());
    }
    /// Starts the watch with the request as it stands.
    int Start() {
        // Replaces an earlier watch if there is one. Changes to the request belong before this
        // call. Files already in the folder are sorted during Start, without any event.
        watch.emplace(request, context, events);
        return watch->Start().code;
    }
    /// Lets the watch take what came, then lets time pass and lets it look again.
    int After(std::chrono::seconds seconds) {
        // The first Step runs at the old time, so queued events are noted before the clock moves
        // and the whole wait counts as quiet time. With After(6s) a file noted at 0 s is looked at
        // again at 6 s, past the 5 s settle time. An error here returns with the clock unmoved.
        if (FileError error = watch->Step(0))
            return error.code;
        now += seconds;
        return watch->Step(0).code;
    }
    bool Sorted(const fs::path& sizeFolder, const std::string& name) const {
        return fs::exists(root / sizeFolder / name);
    }

    // The order of the members matters. The folder comes first and is removed last, disk and
    // library precede the context that is built from them, and the watch comes last, so it is
    // destroyed while its events, context and stop flag still exist.
    TempFolder temp;
    fs::path root;
    CDiskOperations disk;
    CMediaInfoLibrary library;
    std::atomic<bool> stop{false};
    ScriptedEvents events;
    std::chrono::steady_clock::time_point now{};
    std::vector<PassResult> batches;
    std::vector<RootChange> changes;
    WatchRequest request;
    WatchContext context{disk, library, nullptr, {}, {}, {}, {}, {}, {}};
    std::optional<CWatch> watch;
};

TEST_F(Watch, TheFirstSortLeavesFilesStillArrivingUntilTheyAreComplete) {
    CopyTestMedia("video_640x360.mp4", root / "done.mp4");
    CopyTestMedia("video_320x240.mkv", root / "film.mkv.part");
    CopyTestMedia("video_176x144.avi", root / "open.avi");
    CopyTestMedia("video_352x288.mov", root / "sub" / "merrowin" / "kept.mov");
    // Nothing is written through this descriptor; that it is open for writing is enough to hold
    // the file back.
    const int writer = ::open((root / "open.avi").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(Sorted("640_360", "done.mp4"));
    EXPECT_TRUE(Sorted("352_288", "kept.mov")) << "a folder named merrowin below the top is an ordinary folder";
    EXPECT_TRUE(fs::exists(root / "film.mkv.part"));
    EXPECT_TRUE(fs::exists(root / "open.avi"));

    // Twice the settle time passes without a change, so only the open descriptor can be keeping
    // the file in place.
    ASSERT_EQ(After(10s), 0);
    EXPECT_TRUE(fs::exists(root / "open.avi")) << "moved while open for writing";
    ::close(writer);
    ASSERT_EQ(After(1s), 0);
    EXPECT_TRUE(fs::exists(root / "open.avi")) << "moved before it stayed unchanged for the settle time";
    // Six seconds after the close in total, one more than the settle time.
    ASSERT_EQ(After(5s), 0);
    EXPECT_TRUE(Sorted("176_144", "open.avi"));

    fs::rename(root / "film.mkv.part", root / "film.mkv");
    // A rename event carries the new path first and the old path second. Losing the .part ending
    // makes the file eligible, but it still has to settle: not sorted after 1 s, sorted after 6 s.
    events.queued.emplace_back(TreeEvent::Kind::Renamed, (root / "film.mkv").string(),
                               (root / "film.mkv.part").string());
    ASSERT_EQ(After(1s), 0);
    EXPECT_FALSE(Sorted("320_240", "film.mkv"));
    ASSERT_EQ(After(5s), 0);
    EXPECT_TRUE(Sorted("320_240", "film.mkv"));
}

struct RuleCase {
    const char* name;
    DiscoveryOptions options;
    const char* arrives; ///< where a video arrives, below the watched folder
    bool sorted;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

// Joins the parameter to the existing fixture, so the cases share its folder, clock and helpers.
class WatchRules : public Watch, public testing::WithParamInterface<RuleCase> {};

// A file that arrives is sorted exactly when a run would sort it.
TEST_P(WatchRules, AnArrivingFileIsSortedWhenARunWouldSortIt) {
    request.discovery = GetParam().options;
    ASSERT_EQ(Start(), 0);
    CopyTestMedia("video_640x360.mp4", root / GetParam().arrives);
    Came(GetParam().arrives);
    // Has to be asked before After, which may move the file away. The arriving video is the only
    // file in the folder, so a list that is not empty means that a run would take it.
    const bool runTakesIt = !FilesToSort(disk, root.string(), request.suffixes, request.discovery).empty();
    ASSERT_EQ(After(6s), 0);
    // Being gone from where it arrived counts as sorted; the check at the end then makes sure that
    // it landed in the folder for its size and was not merely lost.
    const bool sorted = !fs::exists(root / GetParam().arrives);
    EXPECT_EQ(sorted, GetParam().sorted);
    // Names ending in .part are held back by the watch as unfinished downloads, so they are
    // checked against the table only and not against a run.
    if (!fs::path(GetParam().arrives).filename().string().ends_with(".part")) {
        EXPECT_EQ(sorted, runTakesIt) << "the watch and a run disagree";
    }
    if (sorted) {
        EXPECT_TRUE(fs::exists(root / "640_360" / fs::path(GetParam().arrives).filename()));
    }
}

// Depth counts the folders between the root and the file: sub/one.mp4 is at depth 1 and
// sub/deeper/two.mp4 at depth 2, so maxDepth 1 takes the first and passes by the second. The
// pattern skip* also covers "Skip me", as case does not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, WatchRules,
    testing::Values(RuleCase{"InTheFolder", {}, "a.mp4", true},
                    RuleCase{"DepthOneTakesASubFolder", {.maxDepth = 1}, "sub/one.mp4", true},
                    RuleCase{"DepthOnePassesByDeeper", {.maxDepth = 1}, "sub/deeper/two.mp4", false},
                    RuleCase{"DepthZeroIsTheFolderItself", {.maxDepth = 0}, "sub/one.mp4", false},
                    RuleCase{"RecordFolderNameBelowTheTopIsOrdinary", {}, "sub/merrowin/v.mp4", true},
                    RuleCase{"RecordFolderAtTheTopIsPassedBy", {}, "merrowin/v.mp4", false},
                    RuleCase{"HiddenFolderPassedBy", {}, ".hid/v.mp4", false},
                    RuleCase{"HiddenFolderWalkedWhenAsked", {.hidden = true}, ".hid/v.mp4", true},
                    RuleCase{"ExcludedFolderPassedBy", {.exclude = {L"skip*"}}, "Skip me/v.mp4", false},
                    RuleCase{"PartialDownloadWaits", {}, "v.mp4.part", false}),
    [](const testing::TestParamInfo<RuleCase>& param) { return param.param.name; });

// A file put back where it was stays there until it changes; a new time stamp is a change, and it settles.
TEST_F(Watch, AFileTouchedWhileItWaitsSettlesAndAPutBackFileStaysUntilTouched) {
    ASSERT_EQ(Start(), 0);
    CopyTestMedia("video_640x360.mp4", root / "a.mp4");
    Came("a.mp4");
    ASSERT_EQ(After(3s), 0);
    // UTIME_OMIT leaves the access time alone, so only the modification time changes.
    const timespec later[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "a.mp4").c_str(), later, 0), 0);
    Came("a.mp4");
    // The clock stands at 6 s, but the new time stamp was noted at 3 s, so only 3 s of quiet have
    // passed. The next wait brings it to 6 s.
    ASSERT_EQ(After(3s), 0);
    EXPECT_TRUE(fs::exists(root / "a.mp4")) << "the quiet time did not start again at the new time stamp";
    ASSERT_EQ(After(3s), 0);
    ASSERT_TRUE(Sorted("640_360", "a.mp4"));

    // Put back, as a restore does: the same file, unchanged.
    fs::rename(root / "640_360" / "a.mp4", root / "a.mp4");
    events.queued.emplace_back(TreeEvent::Kind::Renamed, (root / "a.mp4").string(),
                               (root / "640_360" / "a.mp4").string());
    ::chmod((root / "a.mp4").c_str(), 0600);
    // The chmod before this alters the mode but neither the content nor the modification time, so
    // the event reports a file that counts as unchanged.
    Came("a.mp4");
    ASSERT_EQ(After(10s), 0);
    EXPECT_TRUE(fs::exists(root / "a.mp4")) << "a file put back was sorted again without a change";

    // Differs from the stamp set earlier; the same value again would not be a change.
    const timespec touched[2] = {{0, UTIME_OMIT}, {1700000100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "a.mp4").c_str(), touched, 0), 0);
    Came("a.mp4");
    ASSERT_EQ(After(6s), 0);
    EXPECT_TRUE(Sorted("640_360", "a.mp4"));
}

TEST_F(Watch, AFolderMovedInIsSortedAndOneMovedOutIsForgotten) {
    // A video under a .txt name. The request takes any ending, so it is sorted by what it contains
    // and ends up in 640_360, while plain.txt stays.
    CopyTestMedia("video_640x360.mp4", root / "docs" / "notes.txt");
    WriteFile(root / "docs" / "plain.txt", "no video");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(watch->remembered(), 2u) << "what a batch sorted or left alone is remembered while it is there";

    CopyTestMedia("video_320x240.mkv", temp.path() / "in" / "deep" / "b.mkv");
    // The folder is filled outside and renamed in, so it appears under the root complete with its
    // contents.
    fs::rename(temp.path() / "in", root / "in");
    Came("in/deep/b.mkv");
    ASSERT_EQ(After(6s), 0);
    EXPECT_TRUE(Sorted("320_240", "b.mkv"));

    // A folder moved out with a file still waiting in it: forgotten, and nothing outside moves.
    CopyTestMedia("video_176x144.avi", root / "docs" / "late.avi");
    Came("docs/late.avi");
    fs::rename(root / "docs", temp.path() / "docs");
    fs::rename(root / "640_360", temp.path() / "sized");
    fs::rename(root / "320_240", temp.path() / "sized2");
    // Sorted files are remembered in their size folders too, so those have to leave as well before
    // the count can reach zero. The event for late.avi is queued ahead of these, so the watch
    // hears of the file first and must then drop it while it waits.
    events.queued.emplace_back(TreeEvent::Kind::Left, (root / "docs").string());
    events.queued.emplace_back(TreeEvent::Kind::Left, (root / "640_360").string());
    events.queued.emplace_back(TreeEvent::Kind::Left, (root / "320_240").string());
    ASSERT_EQ(After(6s), 0);
    EXPECT_TRUE(fs::exists(temp.path() / "docs" / "late.avi"));
    EXPECT_EQ(watch->remembered(), 0u) << "files that left the tree are still remembered";
}

TEST_F(Watch, AFolderRenamedInsideKeepsWhatIsKnownOfItsFiles) {
    WriteFile(root / "docs" / "plain.txt", "no video");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(batches.size(), 1u);
    fs::rename(root / "docs", root / "papers");
    events.queued.emplace_back(TreeEvent::Kind::Renamed, (root / "papers").string(), (root / "docs").string());
    // An event for the file under its new path would lead to a second batch if the rename had not
    // carried over what was known from docs/plain.txt. The count of 1 below shows that the old
    // path was replaced and not kept beside the new one.
    Came("papers/plain.txt");
    ASSERT_EQ(After(6s), 0);
    EXPECT_EQ(batches.size(), 1u) << "a file known unchanged was looked at again";
    EXPECT_EQ(watch->remembered(), 1u);
}

// Lost events: the folder is looked at whole; what is known and still there is not looked at again, and what left is
// forgotten.
TEST_F(Watch, LostEventsRebuildWhatIsKnownFromTheFolder) {
    WriteFile(root / "plain.txt", "no video");
    WriteFile(root / "gone.txt", "no video");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(watch->remembered(), 2u);
    fs::remove(root / "gone.txt");
    CopyTestMedia("video_640x360.mp4", root / "new.mp4");
    // An overflow names no path, so the watch has to compare the whole folder with what it knows.
    // Here plain.txt is known, gone.txt has vanished and new.mp4 is new, which gives one file in
    // the second batch and two remembered.
    events.queued.emplace_back(TreeEvent::Kind::Overflow, std::string());
    ASSERT_EQ(After(6s), 0);
    EXPECT_TRUE(Sorted("640_360", "new.mp4"));
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches.back().files.size(), 1u) << "a known file was handed to the batch again";
    EXPECT_EQ(watch->remembered(), 2u);
}

// What keeps a watch from starting names the root it concerns.
TEST_F(Watch, ARootThatIsNoFolderIsNamed) {
    WriteFile(temp.path() / "file", "no folder");
    for (const fs::path& given : {temp.path() / "gone", temp.path() / "file"}) {
        request.roots = {given.string()};
        watch.emplace(request, context, events);
        // Calls Start on the watch itself, because the helper passes on only the code and the path
        // is checked too.
        const FileError error = watch->Start();
        EXPECT_EQ(error.code, given.filename() == "gone" ? ENOENT : ENOTDIR);
        EXPECT_EQ(error.path, given.string());
    }
}

TEST_F(Watch, AFolderReplacedByALinkEndsTheWatchAndNothingOutsideMoves) {
    CopyTestMedia("video_640x360.mp4", temp.path() / "outside" / "o.mp4");
    ASSERT_EQ(Start(), 0);
    CopyTestMedia("video_320x240.mkv", root / "b.mkv");
    // Queued before the root is swapped, so a file is already waiting when the loss is reported.
    // It must neither be sorted in the old folder nor looked for through the link.
    Came("b.mkv");
    fs::rename(root, temp.path() / "old");
    fs::create_directory_symlink(temp.path() / "outside", root);
    events.queued.emplace_back(TreeEvent::Kind::TopLost, root.string());
    EXPECT_EQ(After(6s), ENOENT);
    EXPECT_EQ(changes, std::vector<RootChange>{RootChange::Lost});
    EXPECT_TRUE(fs::exists(temp.path() / "outside" / "o.mp4"));
    EXPECT_FALSE(fs::exists(temp.path() / "outside" / "merrowin"));
    EXPECT_TRUE(fs::exists(temp.path() / "old" / "b.mkv"));
}

TEST_F(Watch, AFolderReplacedByAnotherFolderIsFollowed) {
    ASSERT_EQ(Start(), 0);
    fs::rename(root, temp.path() / "old");
    // The root path is free after the rename, so this copy creates a new folder there with a video
    // already in it.
    CopyTestMedia("video_320x240.mkv", root / "b.mkv");
    events.queued.emplace_back(TreeEvent::Kind::TopLost, root.string());
    ASSERT_EQ(After(1s), 0);
    EXPECT_EQ(changes, std::vector<RootChange>{RootChange::Followed});
    EXPECT_EQ(events.added.back(), root.string()) << "the new folder is not watched";
    Came("b.mkv");
    ASSERT_EQ(After(6s), 0);
    EXPECT_TRUE(Sorted("320_240", "b.mkv"));
    // The record folder would show up here if the watch had gone on working in the folder that was
    // moved away.
    EXPECT_FALSE(fs::exists(temp.path() / "old" / "merrowin"));
}

// A stop ends a batch's wait for the folder's lock, which another run holds; the file waits for the next watch.
TEST_F(Watch, AStopEndsTheWaitForTheFolderLock) {
    ASSERT_EQ(Start(), 0);
    fs::create_directories(root / "merrowin");
    const int held = ::open((root / "merrowin" / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    // flock belongs to the open file description, so this lock also blocks another open of the
    // same file within this process, and the test can play the other run.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    CopyTestMedia("video_640x360.mp4", root / "a.mp4");
    Came("a.mp4");
    // After runs on its own thread because its batch may block on the lock. Until the join the
    // main thread touches only the atomic stop flag, as the clock and the lists are in use by the
    // other thread.
    std::thread waiting([&] { EXPECT_EQ(After(6s), 0); });
    stop = true;
    // The lock is still held here, so the join can return only if the stop ended the wait. Closing
    // the descriptor first would let the batch go through.
    waiting.join();
    ::close(held);
    EXPECT_TRUE(fs::exists(root / "a.mp4"));
}

// A batch that could not be recorded, the disk being full, is tried again later, and goes through once there is room.
TEST_F(Watch, ABatchThatFailedForWantOfRoomIsTriedAgain) {
    SmallDisk small(root, "1m");
    if (!small.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    ASSERT_EQ(Start(), 0);
    // Copied before the disk is filled, as there would be no room for it afterwards.
    CopyTestMedia("video_640x360.mp4", root / "a.mp4");
    small.Fill(0);
    Came("a.mp4");
    // A batch that fails for want of room is reported through batchDone but does not end the
    // watch, so Step still returns 0.
    ASSERT_EQ(After(6s), 0);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(fs::exists(root / "a.mp4"));
    fs::remove(root / "filler");
    // Room is back, yet 6 s is too soon for another try, so the count stays at 1. After 30 s more
    // the batch has been repeated.
    ASSERT_EQ(After(6s), 0);
    EXPECT_EQ(batches.size(), 1u) << "tried again at once";
    ASSERT_EQ(After(30s), 0);
    EXPECT_TRUE(Sorted("640_360", "a.mp4"));
}

// Files dropped in together are sorted as one batch: one that has settled waits while another of the folder still
// settles.
TEST_F(Watch, FilesThatCameTogetherAreSortedInOneBatch) {
    ASSERT_EQ(Start(), 0);
    CopyTestMedia("video_640x360.mp4", root / "a.mp4");
    Came("a.mp4");
    ASSERT_EQ(After(3s), 0);
    CopyTestMedia("video_320x240.mkv", root / "b.mkv");
    Came("b.mkv");
    // At 6 s a.mp4 has been quiet for 6 s but b.mkv, noted at 3 s, only for 3 s, so both wait. At
    // 9 s b.mkv has settled too and they go together.
    ASSERT_EQ(After(3s), 0);
    EXPECT_TRUE(fs::exists(root / "a.mp4")) << "sorted while a file that came with it still settled";
    ASSERT_EQ(After(3s), 0);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches.front().files.size(), 2u);
    EXPECT_TRUE(Sorted("640_360", "a.mp4"));
    EXPECT_TRUE(Sorted("320_240", "b.mkv"));
}

// A file that keeps changing holds the settled ones back for one settle time, no longer.
TEST_F(Watch, AFileThatKeepsChangingHoldsTheOthersBackOneSettleTimeAtMost) {
    ASSERT_EQ(Start(), 0);
    CopyTestMedia("video_640x360.mp4", root / "a.mp4");
    CopyTestMedia("video_320x240.mkv", root / "growing.mkv");
    Came("a.mp4");
    // Touches growing.mkv at 0, 2, 4, 6 and 8 s, so it never gets 5 s of quiet. a.mp4 settles at 5
    // s and may be held for 5 s more: it is still there at 8 s and sorted by the step at 10 s,
    // when growing.mkv has been quiet for only 2 s.
    for (int touch = 0; touch < 5; ++touch) {
        EXPECT_TRUE(fs::exists(root / "a.mp4")) << "sorted after " << 2 * touch << " s";
        // A different second in each round, so that the watch sees a real change every time.
        const timespec changed[2] = {{0, UTIME_OMIT}, {1700000000 + touch, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / "growing.mkv").c_str(), changed, 0), 0);
        Came("growing.mkv");
        ASSERT_EQ(After(2s), 0);
    }
    EXPECT_TRUE(Sorted("640_360", "a.mp4"));
    EXPECT_TRUE(fs::exists(root / "growing.mkv"));
}

} // namespace
