// quadrel-cli --watch through the real binary, on real folders with real inotify.

#include "cli/tree_snapshot.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// Waits until done says so or seconds pass, asking every poll; true when it did.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds seconds = 20s,
                std::chrono::milliseconds poll = 50ms) {
    const auto deadline = std::chrono::steady_clock::now() + seconds;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

/// The lines of a folder's move record.
std::vector<std::string> RecordLines(const fs::path& folder) {
    std::vector<std::string> lines;
    std::istringstream record(ReadFile(folder / "merrowin" / "log.log"));
    for (std::string line; std::getline(record, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

/// A running quadrel-cli --watch; killed at the end of the test unless stopped before. With a wrapper (a command
/// that ends by running the rest of its arguments), it runs under that.
class Watcher {
public:
    Watcher(const fs::path& folder, const fs::path& logs, const std::string& settle = "1",
            const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& options = {"--json"})
        : Watcher(Arguments(folder, settle, wrapper, options), logs) {}
    /// Runs the program with exactly these arguments.
    Watcher(std::vector<std::string> arguments, const fs::path& logs)
        : out_(logs / "watch.out"), err_(logs / "watch.err") {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Watcher() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    /// True once the first sort is over and the watch is on.
    bool Started() {
        return pid_ > 0 && Eventually([&] { return ReadFile(err_).find("watching") != std::string::npos; });
    }
    /// True while the program has not ended.
    bool Running() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == 0)
            return pid_ > 0;
        pid_ = -1;
        return false;
    }
    /// Sends signal, and nothing more.
    void Send(int signal) const { ::kill(pid_, signal); }
    /// Sends signal and returns the exit code, or -1.
    int Stop(int signal) {
        ::kill(pid_, signal);
        return Ended();
    }
    /// Waits for the program to end and returns its exit code; -1 when a signal ended it, or when it has not ended
    /// a minute later (it is killed then).
    int Ended() {
        int status = 0;
        if (!Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 60s)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
    static std::vector<std::string> Arguments(const fs::path& folder, const std::string& settle,
                                              const std::vector<std::string>& wrapper,
                                              const std::vector<std::string>& options) {
        std::vector<std::string> arguments = wrapper;
        for (const char* argument : {QUADREL_CLI_BINARY, "--watch", "--yes", "--settle"})
            arguments.push_back(argument);
        arguments.push_back(settle);
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(folder.string());
        return arguments;
    }

    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

class WatchTest : public ::testing::Test {
protected:
    fs::path Folder() const { return temp.path() / "watched"; }
    TempFolder temp;
};

TEST_F(WatchTest, ArrivingVideosAreSortedOnceTheySettleAndNeverWhileOpenForWriting) {
    CopyTestMedia("video_640x360.mp4", Folder() / "old.mp4");
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    EXPECT_TRUE(fs::exists(Folder() / "640_360" / "old.mp4")) << "the folder is sorted first";

    // Copied into a new sub-folder: sorted within the quiet time and a little more.
    CopyTestMedia("video_320x240.mkv", Folder() / "sub" / "new.mkv");
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "320_240" / "new.mkv"); })) << watcher.Err();

    // Written slowly and kept open: it stays while it is open, whatever the quiet time.
    const std::string video = ReadFile(TestMedia("video_176x144.avi"));
    const fs::path growing = Folder() / "growing.avi";
    const int fd = ::open(growing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, video.data(), video.size() / 2), static_cast<ssize_t>(video.size() / 2));
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(fs::exists(growing)) << "moved while open for writing";
    ASSERT_EQ(::write(fd, video.data() + video.size() / 2, video.size() - video.size() / 2),
              static_cast<ssize_t>(video.size() - video.size() / 2));
    ::close(fd);
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "176_144" / "growing.avi"); })) << watcher.Err();

    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
    // One JSON line a pass: the first sort, then each batch.
    EXPECT_NE(watcher.Out().find("\"outcome\":\"moved\""), std::string::npos) << watcher.Out();
    const std::string log = ReadFile(Folder() / "merrowin" / "log.log");
    for (const char* moved : {"640_360/old.mp4", "320_240/new.mkv", "176_144/growing.avi"})
        EXPECT_NE(log.find(moved), std::string::npos) << moved << "\n" << log;
    EXPECT_FALSE(fs::exists(Folder() / "merrowin" / "journal.log"));
}

// Another program that opens a waiting file again and again, as a download program that re-opens its file does,
// neither ends the watch nor lets the file go before it is left alone.
TEST_F(WatchTest, AnotherProgramOpeningAWaitingFileForWritingDoesNotEndTheWatch) {
    fs::create_directories(Folder());
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    const fs::path waiting = Folder() / "waiting.mp4";
    CopyTestMedia("video_640x360.mp4", waiting);
    const auto until = std::chrono::steady_clock::now() + 4s;
    for (std::size_t opens = 0; std::chrono::steady_clock::now() < until; ++opens) {
        const int fd = ::open(waiting.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << "moved while opened for writing again and again, after " << opens << " opens";
        ::close(fd);
    }
    ASSERT_TRUE(watcher.Running()) << watcher.Err();
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "640_360" / "waiting.mp4"); })) << watcher.Err();
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
}

TEST_F(WatchTest, APartialDownloadIsSortedUnderTheNameItFinallyGets) {
    fs::create_directories(Folder());
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    CopyTestMedia("video_640x360.mp4", Folder() / "film.mp4.part");
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(fs::exists(Folder() / "film.mp4.part"));
    fs::rename(Folder() / "film.mp4.part", Folder() / "film.mp4");
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "640_360" / "film.mp4"); })) << watcher.Err();
}

// A restore takes its turn while the watch goes on, and what it puts back stays put.
TEST_F(WatchTest, ARestoreWhileWatchingIsNotUndone) {
    CopyTestMedia("video_640x360.mp4", Folder() / "a.mp4");
    CopyTestMedia("video_320x240.mkv", Folder() / "deep" / "b.mkv");
    const auto before = Snapshot(Folder());
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    ASSERT_TRUE(fs::exists(Folder() / "640_360" / "a.mp4"));

    const std::string restore =
        std::string(QUADREL_CLI_BINARY) + " --restore --wait -q '" + Folder().string() + "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(restore.c_str()), 0);
    EXPECT_TRUE(fs::exists(Folder() / "a.mp4"));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(TreeDifference(before, Snapshot(Folder())), "") << watcher.Err();

    // Changed afterwards, a file is new again.
    WriteFile(Folder() / "a.mp4", ReadFile(Folder() / "a.mp4") + "\n#changed");
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "640_360" / "a.mp4"); })) << watcher.Err();
    EXPECT_EQ(watcher.Stop(SIGINT), 0);
}

TEST_F(WatchTest, OnlyFoldersAreWatched) {
    CopyTestMedia("video_640x360.mp4", Folder() / "a.mp4");
    const std::string command = std::string(QUADREL_CLI_BINARY) + " --watch --yes '" + (Folder() / "a.mp4").string() +
                                "' >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_TRUE(fs::exists(Folder() / "a.mp4"));
}

// When the kernel drops events (its queue of them is full), the whole folder is looked at again: what came meanwhile
// is sorted, and a folder made meanwhile is watched from then on.
TEST_F(WatchTest, LostEventsMakeTheWatchLookAtTheWholeFolderAgain) {
    int queue = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue;
    if (queue <= 0 || queue > (1 << 20))
        GTEST_SKIP() << "the inotify queue holds " << queue << " events here: too many to fill in a test";
    fs::create_directories(Folder());
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();

    // While the watcher is held, more changes come than the queue holds, then the videos: their events are lost.
    watcher.Send(SIGSTOP);
    {
        // Two files changed in turn: the kernel folds a change into the same change just before it.
        const int noise[] = {::open((Folder() / ".noise1").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644),
                             ::open((Folder() / ".noise2").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)};
        ASSERT_TRUE(noise[0] >= 0 && noise[1] >= 0);
        for (int change = 0; change <= queue; ++change)
            ASSERT_EQ(::write(noise[change % 2], "x", 1), 1);
        ::close(noise[0]);
        ::close(noise[1]);
    }
    CopyTestMedia("video_320x240.mkv", Folder() / "late" / "a.mkv");
    CopyTestMedia("video_176x144.avi", Folder() / "b.avi");
    watcher.Send(SIGCONT);
    EXPECT_TRUE(Eventually([&] {
        return fs::exists(Folder() / "320_240" / "a.mkv") && fs::exists(Folder() / "176_144" / "b.avi");
    })) << watcher.Err();
    EXPECT_NE(watcher.Err().find("events were lost"), std::string::npos) << watcher.Err();

    CopyTestMedia("video_352x288.mov", Folder() / "late" / "c.mov");
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "352_288" / "c.mov"); })) << watcher.Err();
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
}

// Past the limit of inotify watches, a folder that cannot be watched is looked at whole as often as a file settles,
// so what comes into it is sorted all the same. The limit is lowered in a user namespace of the watcher's own, which
// leaves the machine's limit alone.
TEST_F(WatchTest, AFolderPastTheWatchLimitIsLookedAtAgainAndAgain) {
    const std::string oneWatch = "echo 1 > /proc/sys/user/max_inotify_watches";
    if (std::system(("unshare --user --map-root-user sh -c '" + oneWatch + "' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no user namespace here in which to lower the limit of inotify watches";
    fs::create_directories(Folder() / "a");
    fs::create_directories(Folder() / "b" / "c");
    // Only the folder itself is watched; its sub-folders are past the limit.
    Watcher watcher(Folder(), temp.path(), "1",
                    {"unshare", "--user", "--map-root-user", "sh", "-c", oneWatch + " && exec \"$0\" \"$@\""});
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    EXPECT_NE(watcher.Err().find("cannot be watched"), std::string::npos) << watcher.Err();

    CopyTestMedia("video_320x240.mkv", Folder() / "b" / "c" / "new.mkv");
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "320_240" / "new.mkv"); })) << watcher.Err();
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
}

// A folder the user may not read cannot be watched either; the message says why, and the rest is watched as ever.
TEST_F(WatchTest, AFolderThatMayNotBeReadIsNamedWithItsError) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as nobody";
    fs::create_directories(Folder() / "closed");
    fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(std::system(("chown -R nobody '" + Folder().string() + "'").c_str()), 0);
    fs::permissions(Folder() / "closed", fs::perms::owner_write | fs::perms::owner_exec);
    Watcher watcher(Folder(), temp.path(), "1", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    const std::string said = watcher.Err();
    EXPECT_NE(said.find("closed cannot be watched (Permission denied)"), std::string::npos) << said;
    EXPECT_EQ(said.find("max_user_watches"), std::string::npos) << said;

    CopyTestMedia("video_320x240.mkv", temp.path() / "new.mkv");
    ASSERT_EQ(std::system(("chown nobody '" + (temp.path() / "new.mkv").string() + "'").c_str()), 0);
    fs::rename(temp.path() / "new.mkv", Folder() / "new.mkv");
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "320_240" / "new.mkv"); })) << watcher.Err();
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
}

// A file appended to now and then, closed after each append, stays where it is until it has stopped growing.
TEST_F(WatchTest, AFileThatKeepsGrowingIsNotMovedBeforeItStops) {
    fs::create_directories(Folder() / "sub");
    Watcher watcher(Folder(), temp.path(), "3");
    ASSERT_TRUE(watcher.Started()) << watcher.Err();

    // A video whose picture size can be read from its first bytes, written over ten seconds.
    const std::string video = ReadFile(TestMedia("video_176x144.avi"));
    const fs::path growing = Folder() / "sub" / "slow.avi";
    constexpr std::size_t kAppends = 20;
    for (std::size_t append = 0; append < kAppends; ++append) {
        if (append > 0)
            std::this_thread::sleep_for(500ms);
        // Opened without O_CREAT after the first append, so that a file moved away is noticed, not made anew.
        const int fd =
            ::open(growing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (append == 0 ? O_CREAT | O_EXCL : 0), 0644);
        ASSERT_GE(fd, 0) << "moved while still growing, after " << append << " appends\n" << watcher.Err();
        const std::size_t from = video.size() * append / kAppends;
        const std::size_t to = video.size() * (append + 1) / kAppends;
        const bool written = ::write(fd, video.data() + from, to - from) == static_cast<ssize_t>(to - from);
        ::close(fd);
        ASSERT_TRUE(written);
    }
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "176_144" / "slow.avi"); }, 30s)) << watcher.Err();
    EXPECT_EQ(ReadFile(Folder() / "176_144" / "slow.avi"), video);
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
}

// A stop that comes while a batch is being moved lets the batch finish; the record then names every file moved, and
// a restore puts them all back.
TEST_F(WatchTest, AStopDuringABatchFinishesItAndLeavesAWholeRecord) {
    const char* const kVideos[] = {"video_640x360.mp4", "video_320x240.mkv",  "video_176x144.avi",
                                   "video_352x288.mov", "video_160x120.webm", "video_128x96.mpg"};
    const char* const kSizeFolders[] = {"640_360", "320_240", "176_144", "352_288", "160_120", "128_96"};
    constexpr std::size_t kFiles = 30;
    const fs::path stage = temp.path() / "stage";
    for (std::size_t file = 0; file < kFiles; ++file) {
        const std::string video = kVideos[file % std::size(kVideos)];
        CopyTestMedia(video, stage / "in" / ("v" + std::to_string(file) + fs::path(video).extension().string()));
    }
    const auto arrived = Snapshot(stage);
    fs::create_directories(Folder());
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();

    // All of them come at once, in a folder moved in: they settle together and are moved as one batch.
    fs::rename(stage / "in", Folder() / "in");
    ASSERT_TRUE(Eventually(
        [&] {
            for (const char* sizeFolder : kSizeFolders) {
                if (fs::exists(Folder() / sizeFolder))
                    return true;
            }
            return false;
        },
        20s, 1ms))
        << watcher.Err();
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();

    std::set<fs::path> sorted;
    for (const char* sizeFolder : kSizeFolders) {
        if (fs::exists(Folder() / sizeFolder)) {
            for (const auto& entry : fs::directory_iterator(Folder() / sizeFolder))
                sorted.insert(fs::canonical(entry.path()));
        }
    }
    EXPECT_EQ(sorted.size(), kFiles) << "the batch in flight is finished";
    std::set<fs::path> recorded;
    const std::vector<std::string> lines = RecordLines(Folder());
    for (const std::string& line : lines) {
        const std::size_t arrow = line.find("->");
        ASSERT_NE(arrow, std::string::npos) << line;
        const fs::path to = line.substr(arrow + 2);
        EXPECT_TRUE(fs::exists(to)) << line;
        recorded.insert(fs::exists(to) ? fs::canonical(to) : to);
    }
    EXPECT_EQ(lines.size(), sorted.size());
    EXPECT_EQ(recorded, sorted);
    EXPECT_FALSE(fs::exists(Folder() / "merrowin" / "journal.log"));

    const std::string restore =
        std::string(QUADREL_CLI_BINARY) + " --restore --wait -q '" + Folder().string() + "' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(restore.c_str()), 0);
    EXPECT_EQ(TreeDifference(arrived, Snapshot(Folder())), "");
}

// The first sort leaves what is still arriving; each batch says, on a line of its own, when it moved what and where.
TEST_F(WatchTest, TheFirstSortLeavesFilesStillArrivingAndEachBatchIsOneLineWithTheTimeOfDay) {
    CopyTestMedia("video_640x360.mp4", Folder() / "done.mp4");
    CopyTestMedia("video_320x240.mkv", Folder() / "film.mkv.part");
    CopyTestMedia("video_176x144.avi", Folder() / "open.avi");
    const int writer = ::open((Folder() / "open.avi").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    Watcher watcher(Folder(), temp.path(), "1", {}, {});
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    EXPECT_TRUE(fs::exists(Folder() / "640_360" / "done.mp4"));
    EXPECT_TRUE(fs::exists(Folder() / "film.mkv.part"));
    EXPECT_TRUE(fs::exists(Folder() / "open.avi")) << "moved while open for writing";
    ::close(writer);
    EXPECT_TRUE(Eventually([&] { return fs::exists(Folder() / "176_144" / "open.avi"); })) << watcher.Err();
    EXPECT_TRUE(fs::exists(Folder() / "film.mkv.part"));
    EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();

    const std::regex batch("\\d\\d:\\d\\d:\\d\\d  1 file moved in .*watched \\(1 into (640_360|176_144)\\)");
    std::istringstream out(watcher.Out());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u) << watcher.Out();
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, batch)) << line;
}

TEST_F(WatchTest, AFolderThatDoesNotExistIsAnError) {
    fs::create_directories(Folder());
    const std::string command = std::string(QUADREL_CLI_BINARY) + " --watch --yes '" + Folder().string() + "' '" +
                                (temp.path() / "missing").string() + "' >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(Folder() / "merrowin")) << "a folder was watched all the same";
}

// The folder replaced by a link to another: the watch says so and ends, and the other folder is left as it was.
TEST_F(WatchTest, AFolderReplacedByALinkEndsTheWatchAndNothingOutsideChanges) {
    fs::create_directories(Folder());
    CopyTestMedia("video_640x360.mp4", temp.path() / "outside" / "o.mp4");
    const auto outside = Snapshot(temp.path() / "outside");
    Watcher watcher(Folder(), temp.path());
    ASSERT_TRUE(watcher.Started()) << watcher.Err();
    fs::rename(Folder(), temp.path() / "old");
    fs::create_directory_symlink(temp.path() / "outside", Folder());
    CopyTestMedia("video_320x240.mkv", temp.path() / "outside" / "new.mkv");
    EXPECT_EQ(watcher.Ended(), 1) << watcher.Err();
    EXPECT_NE(watcher.Err().find("replaced by a link"), std::string::npos) << watcher.Err();
    fs::remove(temp.path() / "outside" / "new.mkv");
    EXPECT_EQ(TreeDifference(outside, Snapshot(temp.path() / "outside")), "");
}

// A stop comes while a batch waits for the folder's lock, which another run holds: the watch ends, as does a run that
// waits for the lock.
TEST_F(WatchTest, AStopEndsAWaitForTheFolderLock) {
    fs::create_directories(Folder() / "merrowin");
    const int held = ::open((Folder() / "merrowin" / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        Watcher watcher(Folder(), temp.path(), "0");
        ASSERT_TRUE(watcher.Started()) << watcher.Err();
        CopyTestMedia("video_640x360.mp4", Folder() / "a.mp4");
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(watcher.Stop(SIGTERM), 0) << watcher.Err();
    }
    {
        // The stop is sent once the run has opened the lock's file to wait for it, not at a guessed moment.
        const int opens = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(opens, (Folder() / "merrowin" / "lock").c_str(), IN_OPEN), 0);
        Watcher run({QUADREL_CLI_BINARY, "--wait", "--yes", "-q", Folder().string()}, temp.path());
        pollfd opened{opens, POLLIN, 0};
        EXPECT_EQ(::poll(&opened, 1, 20000), 1) << "the run never opened the lock";
        ::close(opens);
        EXPECT_EQ(run.Stop(SIGTERM), 128 + SIGTERM) << run.Err();
    }
    ::close(held);
    EXPECT_TRUE(fs::exists(Folder() / "a.mp4"));
}

} // namespace
