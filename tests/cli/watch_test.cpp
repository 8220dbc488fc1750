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
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

/// Waits until done says so or seconds pass; true when it did.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds seconds = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + seconds;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

/// A running quadrel-cli --watch; killed at the end of the test unless stopped before.
class Watcher {
public:
    Watcher(const fs::path& folder, const fs::path& logs, const std::vector<std::string>& more = {})
        : out_(logs / "watch.out"), err_(logs / "watch.err") {
        std::vector<std::string> arguments = {QUADREL_CLI_BINARY, "--watch", "--yes", "--settle", "1", "--json"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(folder.string());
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
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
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
    /// Sends signal and returns the exit code, or -1.
    int Stop(int signal) {
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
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

} // namespace
