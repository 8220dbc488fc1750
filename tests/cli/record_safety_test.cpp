// The real quadrel-cli killed, stopped, locked out and starved of disk space while it sorts real videos, and the
// restores after it: whatever happens to a run, no file is lost and a restore gives the tree back byte for byte.
#include "cli/tree_snapshot.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "support/test_media.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <ostream>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kPaused = "quadrel-cli: paused after ";

/// A run of quadrel-cli in its own process: standard output goes to a file, the error output comes through a pipe
/// so that the test can wait for a line on it. The stop signals take their default action, however the tests were
/// started; SIGHUP is ignored, as under nohup, when asked. A process still running at destruction is killed.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               const fs::path& outFile, bool hangUpIgnored)
        : outFile_(outFile) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        err_ = pipe[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        if (!hangUpIgnored)
            sigaddset(&defaults, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        // An ignored signal stays ignored in the new program: this process ignores SIGHUP while it starts one.
        struct sigaction ignore {};
        struct sigaction saved {};
        ignore.sa_handler = SIG_IGN;
        if (hangUpIgnored)
            ::sigaction(SIGHUP, &ignore, &saved);
        const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        if (hangUpIgnored)
            ::sigaction(SIGHUP, &saved, nullptr);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        if (error != 0)
            throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }

    ~CliProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(err_);
    }

    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    /// Reads the error output until it holds text; false when the output ends or 20 s pass first.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (err.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd poll{err_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&poll, 1, static_cast<int>(left.count())) <= 0 || !ReadSome())
                return false;
        }
        return true;
    }

    /// Whether the process is still running; its end is left for Finish to collect.
    bool Running() const {
        siginfo_t info{};
        return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    void Signal(int signal) const { ::kill(pid_, signal); }

    /// Waits until every thread of the process has been asleep (waiting for a lock, a timer or a read) at several
    /// looks in a row, so that nothing it had begun is still under way; false when that does not happen within
    /// 20 s.
    bool WaitUntilAsleep() const {
        const fs::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        for (int look = 0, quiet = 0; look < 2000; ++look) {
            bool asleep = true;
            std::error_code error;
            for (const auto& task : fs::directory_iterator(tasks, error)) {
                const std::string stat = ReadFile(task.path() / "stat");
                const std::size_t name = stat.rfind(')');
                asleep = asleep && name != std::string::npos && stat.compare(name, 3, ") S") == 0;
            }
            if (error)
                return false;
            quiet = asleep ? quiet + 1 : 0;
            if (quiet == 10)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    /// Whether the process ignores signal, as the system shows it.
    bool Ignores(int signal) const {
        const std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
        const std::size_t field = status.find("\nSigIgn:");
        return field != std::string::npos &&
               (std::stoull(status.substr(field + 8), nullptr, 16) >> (signal - 1) & 1) != 0;
    }

    /// Waits for the end: the exit code, or 128 + the signal that ended the process.
    int Finish() {
        while (ReadSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        out = ReadFile(outFile_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string out;
    std::string err;

private:
    bool ReadSome() {
        char buffer[4096];
        ssize_t count;
        do
            count = ::read(err_, buffer, sizeof buffer);
        while (count < 0 && errno == EINTR);
        if (count <= 0)
            return false;
        err.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    fs::path outFile_;
    pid_t pid_ = -1;
    int err_ = -1;
};

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

/// The lines of a move log or journal as old -> present pairs.
std::vector<std::pair<std::string, std::string>> RecordLines(const fs::path& file) {
    std::vector<std::pair<std::string, std::string>> lines;
    const std::string content = ReadFile(file);
    for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = content.substr(start, end - start);
        const std::size_t arrow = line.find("->");
        if (arrow != std::string::npos)
            lines.emplace_back(line.substr(0, arrow), line.substr(arrow + 2));
    }
    return lines;
}

class RecordSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp.path() / "bin");
        fs::copy_file(QUADREL_CLI_BINARY, binary());
        WriteFile(temp.path() / "bin" / ".portable", "");
        root_ = temp.path() / "v";
    }

    fs::path binary() const { return temp.path() / "bin" / "quadrel-cli"; }
    /// The folder the test sorts.
    fs::path v() const { return root_; }
    std::string V(const std::string& relative = {}) const {
        return relative.empty() ? v().string() : (v() / relative).string();
    }
    fs::path log() const { return v() / "merrowin" / "log.log"; }
    fs::path journal() const { return v() / "merrowin" / "journal.log"; }

    /// Makes count videos of three sizes below folder, half of them in "sub" under the names of the other half, each
    /// with its own bytes at the end so that every file's content is its own.
    static void MakeVideos(const fs::path& folder, int count) {
        static const std::pair<const char*, const char*> kinds[] = {
            {"video_640x360.mp4", ".mp4"}, {"video_176x144.avi", ".avi"}, {"video_320x240.mkv", ".mkv"}};
        for (int i = 0; i < count; ++i) {
            const auto& [media, extension] = kinds[(i / 2) % 3];
            const fs::path file = (i % 2 == 0 ? folder : folder / "sub") / ("v" + std::to_string(i / 2) + extension);
            CopyTestMedia(media, file);
            WriteFile(file, ReadFile(file) + "\n#" + std::to_string(i));
        }
    }

    std::unique_ptr<CliProcess> Start(std::vector<std::string> arguments, const std::string& pauseAfter = {},
                                      bool hangUpIgnored = false) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            // The tests read the English messages.
            if (!text.starts_with("HOME=") && !text.starts_with("XDG_") && !text.starts_with("QUADREL_TEST_") &&
                !text.starts_with("LANG") && !text.starts_with("LC_"))
                environment.push_back(text);
        }
        environment.push_back("LANG=C.UTF-8");
        environment.push_back("HOME=" + (temp.path() / "home").string());
        environment.push_back("XDG_CONFIG_HOME=" + (temp.path() / "config").string());
        environment.push_back("XDG_STATE_HOME=" + (temp.path() / "state").string());
        if (!pauseAfter.empty())
            environment.push_back("QUADREL_TEST_PAUSE_AFTER=" + pauseAfter);
        arguments.insert(arguments.begin(), binary().string());
        return std::make_unique<CliProcess>(arguments, environment,
                                            temp.path() / ("out" + std::to_string(++runs_) + ".txt"), hangUpIgnored);
    }

    Result Run(const std::vector<std::string>& arguments) {
        std::unique_ptr<CliProcess> process = Start(arguments);
        Result result;
        result.code = process->Finish();
        result.out = std::move(process->out);
        result.err = std::move(process->err);
        return result;
    }

    /// The files of before that are neither at their old places nor named, with their content, by a line of the
    /// folder's log or journal; empty when every file can be found.
    std::string Unaccounted(const std::map<std::string, std::string>& before, bool journalToo = true) const {
        auto lines = RecordLines(log());
        if (journalToo) {
            auto intended = RecordLines(journal());
            lines.insert(lines.end(), intended.begin(), intended.end());
        }
        std::string lost;
        for (const auto& [name, content] : before) {
            const fs::path old = v() / name;
            if (fs::is_regular_file(old) && ReadFile(old) == content)
                continue;
            bool found = false;
            for (const auto& [from, present] : lines)
                found = found || (from == old.string() && fs::is_regular_file(present) && ReadFile(present) == content);
            if (!found)
                lost += name + '\n';
        }
        return lost;
    }

    /// How many files of before are no longer at their old places.
    std::size_t Displaced(const std::map<std::string, std::string>& before) const {
        std::size_t count = 0;
        for (const auto& [name, content] : before)
            count += fs::exists(v() / name) ? 0 : 1;
        return count;
    }

    /// Restores v and expects the tree of before, with no log or journal left.
    /// entries: every entry expected afterwards, when the tree holds more than the files of before and their folders.
    /// killed: a pass was killed or could not record its moves, and may have made a size folder for a move it never
    /// made; such a folder is in no record, and stays, empty.
    void ExpectRestoreGives(const std::map<std::string, std::string>& before, std::set<std::string> entries = {},
                            bool killed = false) {
        const std::size_t displaced = Displaced(before);
        Result restored = Run({"--restore", V()});
        EXPECT_EQ(restored.code, 0) << restored.err;
        EXPECT_NE(
            restored.out.find("Restored: " + std::to_string(displaced) + (displaced == 1 ? " file\n" : " files\n")),
            std::string::npos)
            << restored.out;
        EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
        EXPECT_FALSE(fs::exists(log()));
        EXPECT_FALSE(fs::exists(journal()));
        // Nothing the sort made stays: no size folder, no record folder, no lock.
        std::set<std::string> after = Entries(v());
        if (killed)
            std::erase_if(after, [&](const std::string& name) {
                return name.find('/') == std::string::npos && fs::is_directory(v() / name) && fs::is_empty(v() / name);
            });
        EXPECT_EQ(after, entries.empty() ? EntriesOf(before) : entries);
    }

    /// Every entry below folder (files, folders, anything else), relative to it.
    static std::set<std::string> Entries(const fs::path& folder) {
        std::set<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            entries.insert(fs::relative(entry.path(), folder).string());
        return entries;
    }

    /// The files of a snapshot and the folders they lie in.
    static std::set<std::string> EntriesOf(const std::map<std::string, std::string>& files) {
        std::set<std::string> entries;
        for (const auto& [name, content] : files) {
            for (fs::path path = name; !path.empty(); path = path.parent_path())
                entries.insert(path.string());
        }
        return entries;
    }

    /// Makes a video of the test media's size at v/relative whose last bytes are its own.
    void MakeVideo(const char* media, const std::string& relative, const std::string& mark) const {
        CopyTestMedia(media, v() / relative);
        WriteFile(v() / relative, ReadFile(v() / relative) + "\n#" + mark);
    }

    /// Waits until nothing lies at v/relative any more; false when that does not happen within 10 s.
    bool WaitUntilGone(const std::string& relative) const {
        for (int wait = 0; wait < 1000 && fs::exists(v() / relative); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !fs::exists(v() / relative);
    }

    TempFolder temp;
    fs::path root_;

private:
    int runs_ = 0;
};

/// Where a pass is killed, and what runs before the restore.
struct KillCase {
    const char* name;
    const char* pauseAfter;
    bool sortAgain; ///< a second, whole sort folds the journal the killed pass left before the restore
};

const KillCase kKillCases[] = {
    {"AfterTheFirstFile", "1", false},
    {"AfterSevenFiles", "7", false},
    {"AfterSevenFilesThenSortedAgain", "7", true},
    {"AfterTwentyFiveFiles", "25", false},
};

void PrintTo(const KillCase& kill, std::ostream* out) {
    *out << kill.name;
}

class KilledPassTest : public RecordSafetyTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledPassTest, EveryMovedFileIsRecordedAndARestoreGivesTheTreeBack) {
    MakeVideos(v(), 40);
    const auto before = Snapshot(v());
    std::unique_ptr<CliProcess> sort = Start({"-y", V()}, GetParam().pauseAfter);
    ASSERT_TRUE(sort->WaitFor(kPaused)) << sort->err;
    // Files are measured in parallel but moved in list order: the moves may trail the count by a moment.
    for (int wait = 0; wait < 1000 && Displaced(before) == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sort->Signal(SIGKILL);
    EXPECT_EQ(sort->Finish(), 128 + SIGKILL);
    ASSERT_GT(Displaced(before), 0u);
    EXPECT_EQ(Unaccounted(before), "");
    EXPECT_TRUE(fs::exists(journal()));

    if (GetParam().sortAgain) {
        Result again = Run({"-y", V()});
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(Displaced(before), before.size());
        EXPECT_FALSE(fs::exists(journal()));
        EXPECT_EQ(Unaccounted(before, false), "");
        EXPECT_EQ(RecordLines(log()).size(), before.size());
    }
    ExpectRestoreGives(before, {}, !GetParam().sortAgain);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledPassTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RecordSafetyTest, PassesKilledAtRandomMomentsLoseNothing) {
    MakeVideos(v(), 200);
    const auto before = Snapshot(v());
    std::random_device seed;
    std::mt19937 random(seed());
    // Three passes killed one after the other, each folding the journal of the one before, then a restore. Each is
    // killed a random time after its first move, since starting takes longer than the moves do.
    for (int round = 0; round < 3; ++round) {
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 100)(random));
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(delay.count()) +
                     " ms after its first move");
        const std::size_t displaced = Displaced(before);
        std::unique_ptr<CliProcess> sort = Start({"-y", V()});
        while (sort->Running() && Displaced(before) == displaced)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(delay);
        sort->Signal(SIGKILL);
        const int code = sort->Finish();
        EXPECT_TRUE(code == 128 + SIGKILL || code == 0) << code << sort->err;
        EXPECT_EQ(Unaccounted(before), "");
    }
    ExpectRestoreGives(before, {}, true);
}

TEST_F(RecordSafetyTest, ARestoreKilledPartWayIsFinishedByTheNext) {
    MakeVideos(v(), 40);
    const auto before = Snapshot(v());
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    std::unique_ptr<CliProcess> restore = Start({"--restore", V()}, "5");
    ASSERT_TRUE(restore->WaitFor(kPaused)) << restore->err;
    restore->Signal(SIGKILL);
    EXPECT_EQ(restore->Finish(), 128 + SIGKILL);
    ASSERT_LT(Displaced(before), before.size());
    EXPECT_EQ(Unaccounted(before), "");

    // The files that went back before the kill are where they belong: the next restore has nothing to say of them.
    Result again = Run({"--restore", V()});
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(again.out.find("Not restored"), std::string::npos) << again.out;
    EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_FALSE(fs::exists(journal()));
}

/// A stop signal and the exit code it gives.
struct StopCase {
    const char* name;
    int signal;
    int code;
};

void PrintTo(const StopCase& stop, std::ostream* out) {
    *out << stop.name;
}

class StoppedPassTest : public RecordSafetyTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedPassTest, TheFilesInFlightFinishAndTheLogHoldsEveryMove) {
    MakeVideos(v(), 40);
    const auto before = Snapshot(v());
    std::unique_ptr<CliProcess> sort = Start({"-y", V()}, "7");
    ASSERT_TRUE(sort->WaitFor(kPaused)) << sort->err;
    sort->Signal(GetParam().signal);
    EXPECT_EQ(sort->Finish(), GetParam().code) << sort->err;

    const std::size_t moved = Displaced(before);
    EXPECT_GE(moved, 7u);
    EXPECT_LT(moved, before.size());
    EXPECT_NE(sort->out.find("Moved: " + std::to_string(moved) + " files\n"), std::string::npos) << sort->out;
    EXPECT_NE(sort->out.find("not handled: the run was stopped: " + std::to_string(before.size() - moved)),
              std::string::npos)
        << sort->out;
    EXPECT_NE(sort->err.find("stopped"), std::string::npos) << sort->err;
    // The pass wrote its log: one line for every file that moved, and no journal.
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(Unaccounted(before, false), "");
    EXPECT_EQ(RecordLines(log()).size(), moved);
    ExpectRestoreGives(before);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedPassTest,
                         ::testing::Values(StopCase{"HangUp", SIGHUP, 129}, StopCase{"Interrupt", SIGINT, 130},
                                           StopCase{"Terminate", SIGTERM, 143}),
                         [](const auto& param) { return std::string(param.param.name); });

class StoppedRestoreTest : public StoppedPassTest {};

TEST_P(StoppedRestoreTest, TheFilesThatStayedKeepTheirLines) {
    MakeVideos(v(), 40);
    const auto before = Snapshot(v());
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    std::unique_ptr<CliProcess> restore = Start({"--restore", V()}, "5");
    ASSERT_TRUE(restore->WaitFor(kPaused)) << restore->err;
    restore->Signal(GetParam().signal);
    EXPECT_EQ(restore->Finish(), GetParam().code) << restore->err;

    const std::size_t stayed = Displaced(before);
    EXPECT_GT(stayed, 0u);
    EXPECT_LE(stayed, before.size() - 5);
    // The restore wrote the log of the files that stayed, and its own journal went.
    EXPECT_FALSE(fs::exists(v() / "merrowin" / "returns.log"));
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(Unaccounted(before, false), "");
    EXPECT_EQ(RecordLines(log()).size(), stayed);
    ExpectRestoreGives(before);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRestoreTest,
                         ::testing::Values(StopCase{"HangUp", SIGHUP, 129}, StopCase{"Interrupt", SIGINT, 130},
                                           StopCase{"Terminate", SIGTERM, 143}),
                         [](const auto& param) { return std::string(param.param.name); });

/// How a pass that is under way ends: killed, or stopped when its terminal closes.
struct EndCase {
    const char* name;
    int signal;
};

void PrintTo(const EndCase& end, std::ostream* out) {
    *out << end.name;
}

class EndedPassTest : public RecordSafetyTest, public ::testing::WithParamInterface<EndCase> {
protected:
    /// Starts a sort that holds still once it has begun, waits until relative has moved, then ends it.
    void SortAndEndOnceMoved(const std::string& relative) {
        std::unique_ptr<CliProcess> sort = Start({"-y", V()}, "1");
        ASSERT_TRUE(sort->WaitFor(kPaused)) << sort->err;
        ASSERT_TRUE(WaitUntilGone(relative));
        sort->Signal(GetParam().signal);
        EXPECT_EQ(sort->Finish(), 128 + GetParam().signal) << sort->err;
    }
};

// old/a.mp4 was sorted, then deleted in its size folder; new/a.mp4 of the same size takes the freed name in a pass
// that does not finish. The stale line gives way: the restore puts new/a.mp4 back where it was.
TEST_P(EndedPassTest, AFileThatTookTheNameOfADeletedOneGoesBackWhereItWas) {
    MakeVideo("video_320x240.mkv", "old/a.mkv", "old");
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    fs::remove(v() / "320_240" / "a.mkv");
    fs::remove(v() / "old");
    MakeVideo("video_320x240.mkv", "new/a.mkv", "new");
    for (int i = 0; i < 12; ++i)
        MakeVideo("video_320x240.mkv", "x/v" + std::to_string(i) + ".mkv", std::to_string(i));
    auto before = Snapshot(v());
    std::erase_if(before, [](const auto& entry) { return entry.first.starts_with("merrowin/"); });

    SortAndEndOnceMoved("new/a.mkv");
    ASSERT_EQ(ReadFile(v() / "320_240" / "a.mkv"), before.at("new/a.mkv"));
    ExpectRestoreGives(before);
    EXPECT_FALSE(fs::exists(v() / "old"));
}

// A file moved, and another file was put at its old place before the next run: the moved file keeps its line, is
// reported as kept because its place is taken, and goes back once the place is free.
TEST_P(EndedPassTest, AFileWhoseOldPlaceWasRefilledGoesBackOnceItIsFree) {
    MakeVideo("video_640x360.mp4", "a/x.mp4", "x");
    for (int i = 0; i < 12; ++i)
        MakeVideo("video_640x360.mp4", "z/v" + std::to_string(i) + ".mp4", std::to_string(i));
    const auto before = Snapshot(v());

    SortAndEndOnceMoved("a/x.mp4");
    WriteFile(v() / "a" / "x.mp4", "another");
    Result blocked = Run({"--restore", V()});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_NE(blocked.out.find("the old place is taken: 1\n"), std::string::npos) << blocked.out;
    EXPECT_EQ(ReadFile(v() / "a" / "x.mp4"), "another");
    EXPECT_EQ(RecordLines(log()),
              (std::vector<std::pair<std::string, std::string>>{{V("a/x.mp4"), V("640_360/x.mp4")}}));

    fs::remove(v() / "a" / "x.mp4");
    ExpectRestoreGives(before);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndedPassTest, ::testing::Values(EndCase{"Killed", SIGKILL}, EndCase{"HangUp", SIGHUP}),
                         [](const auto& param) { return std::string(param.param.name); });

// A mixed corpus: videos of several sizes at several depths, files that are no video, an empty folder of the user's
// and a folder of the user's named like a size folder. Sorted, then restored, the tree is as it was.
TEST_F(RecordSafetyTest, SortThenRestoreLeavesTheTreeAsItWas) {
    MakeVideos(v(), 24);
    MakeVideo("video_160x120.webm", "deep/er/c.webm", "c");
    MakeVideo("video_640x360.mp4", "640_360/mine.mp4", "mine");
    WriteFile(v() / "notes.txt", "no video");
    WriteFile(v() / "sub" / "broken.mp4", "no video either");
    fs::create_directories(v() / "empty");
    const auto before = Snapshot(v());
    const std::set<std::string> entries = Entries(v());

    Result sort = Run({"-y", V()});
    ASSERT_NE(sort.out.find("Moved: 25 files\n"), std::string::npos) << sort.out << sort.err;
    ASSERT_TRUE(fs::is_directory(v() / "176_144"));
    ExpectRestoreGives(before, entries);
}

/// The names of the temporary files of moves across file systems below folder.
std::vector<std::string> MoveLeftovers(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with(".quadrel-move-"))
            names.push_back(entry->path().string());
    }
    return names;
}

/// The run that follows a pass killed while it moved a file across file systems.
struct NextRun {
    const char* name;
    bool restore;
};

void PrintTo(const NextRun& next, std::ostream* out) {
    *out << next.name;
}

class KilledCrossDeviceMoveTest : public RecordSafetyTest, public ::testing::WithParamInterface<NextRun> {};

// A large video on a file system of its own, mounted inside the folder: its move is a copy, and the kill lands while
// the copy is made (or just after). Whatever it left, the next run leaves no temporary file and no second copy.
TEST_P(KilledCrossDeviceMoveTest, LeavesNoTemporaryFileAndNoDuplicate) {
    SmallDisk disk(v() / "sub", "96m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(disk.error());
    MakeVideo("video_640x360.mp4", "sub/big.mp4", std::string(48 << 20, 'p'));
    MakeVideo("video_320x240.mkv", "a.mkv", "a");
    const auto before = Snapshot(v());

    std::unique_ptr<CliProcess> sort = Start({"-y", V()});
    // The copy is under way once its temporary file is there; a pass that ends first has left nothing to clean.
    while (sort->Running() && MoveLeftovers(v() / "640_360").empty())
        std::this_thread::yield();
    sort->Signal(SIGKILL);
    sort->Finish();
    EXPECT_EQ(Unaccounted(before), "");

    Result next =
        Run(GetParam().restore ? std::vector<std::string>{"--restore", V()} : std::vector<std::string>{"-y", V()});
    EXPECT_EQ(MoveLeftovers(v()), std::vector<std::string>());
    std::map<std::string, int> copies;
    for (const auto& [name, content] : Snapshot(v()))
        ++copies[content];
    for (const auto& [name, content] : before)
        EXPECT_EQ(copies[content], 1) << name;
    if (GetParam().restore) {
        EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
    } else {
        EXPECT_EQ(Unaccounted(before, false), "");
        ExpectRestoreGives(before);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledCrossDeviceMoveTest,
                         ::testing::Values(NextRun{"Sort", false}, NextRun{"Restore", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RecordSafetyTest, UnderNohupAHangUpStaysIgnored) {
    MakeVideos(v(), 40);
    const auto before = Snapshot(v());
    for (const bool underNohup : {false, true}) {
        std::unique_ptr<CliProcess> sort = Start({"-y", V()}, "1", underNohup);
        ASSERT_TRUE(sort->WaitFor(kPaused)) << sort->err;
        EXPECT_EQ(sort->Ignores(SIGHUP), underNohup);
        sort->Signal(SIGTERM);
        EXPECT_EQ(sort->Finish(), 128 + SIGTERM) << sort->err;
    }
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(Unaccounted(before, false), "");
    ExpectRestoreGives(before);
}

/// Something in the record's way (other than a folder named "merrowin", or a folder in the place of one of its
/// files), the file the run names for it and the reason it gives.
struct RecordBlocker {
    const char* name;
    void (*make)(const fs::path& v, const fs::path& elsewhere);
    const char* concerns; ///< relative to v
    const char* reason;
};

const RecordBlocker kRecordBlockers[] = {
    {"PlainFile", [](const fs::path& v, const fs::path&) { WriteFile(v / "merrowin", ""); }, "merrowin",
     "Not a directory"},
    {"LinkToAFolder",
     [](const fs::path& v, const fs::path& elsewhere) {
         fs::create_directories(elsewhere);
         fs::create_directory_symlink(elsewhere, v / "merrowin");
     },
     "merrowin", "a link, which the move record never follows"},
    {"AJournalThatIsALink",
     [](const fs::path& v, const fs::path& elsewhere) {
         // Beside the folder that must stay empty.
         const fs::path outside = elsewhere.parent_path() / "outside.txt";
         WriteFile(outside, "someone else's");
         fs::create_directories(v / "merrowin");
         fs::create_symlink(outside, v / "merrowin" / "journal.log");
     },
     "merrowin/journal.log", "a link, which the move record never follows"},
    {"AJournalThatIsAFolder",
     [](const fs::path& v, const fs::path&) { fs::create_directories(v / "merrowin" / "journal.log"); },
     "merrowin/journal.log", "Invalid argument"},
    {"ALogThatIsAFolder",
     [](const fs::path& v, const fs::path&) { fs::create_directories(v / "merrowin" / "log.log"); }, "merrowin/log.log",
     "Invalid argument"},
};

void PrintTo(const RecordBlocker& blocker, std::ostream* out) {
    *out << blocker.name;
}

class RecordBlockerTest : public RecordSafetyTest, public ::testing::WithParamInterface<RecordBlocker> {};

TEST_P(RecordBlockerTest, NothingMovesAndTheRunSaysWhy) {
    MakeVideos(v(), 6);
    const fs::path elsewhere = temp.path() / "elsewhere";
    GetParam().make(v(), elsewhere);
    const auto before = Snapshot(v());

    Result sort = Run({"-y", V()});
    EXPECT_EQ(sort.code, 1);
    // The error names what is in the record's way, whichever run meets it.
    const std::string named = "quadrel-cli: " + (v() / GetParam().concerns).string() + ": " + GetParam().reason;
    EXPECT_NE(sort.err.find(named), std::string::npos) << sort.err;
    EXPECT_NE(sort.out.find("Moved: 0 files\n"), std::string::npos) << sort.out;
    Result restore = Run({"--restore", V()});
    EXPECT_NE(restore.err.find(named), std::string::npos) << restore.err;
    EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
    EXPECT_TRUE(!fs::exists(elsewhere) || fs::is_empty(elsewhere));
}

INSTANTIATE_TEST_SUITE_P(Blockers, RecordBlockerTest, ::testing::ValuesIn(kRecordBlockers),
                         [](const auto& param) { return std::string(param.param.name); });

// A link where a size folder belongs leads out of the folder: the file stays, and the error names the link, in the
// preview as in the run.
TEST_F(RecordSafetyTest, ASizeFolderThatIsALinkIsNamed) {
    MakeVideo("video_640x360.mp4", "a.mp4", "a");
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, v() / "640_360");
    const std::string named = "quadrel-cli: " + (v() / "a.mp4").string() +
                              ": the size folder could not be made: " + (v() / "640_360").string() + ": File exists";
    for (const char* mode : {"-n", "-y"}) {
        Result sort = Run({mode, V()});
        EXPECT_EQ(sort.code, 1) << mode;
        EXPECT_NE(sort.err.find(named), std::string::npos) << mode << "\n" << sort.err;
    }
    EXPECT_TRUE(fs::exists(v() / "a.mp4"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

/// Runs over one folder one after the other, with or without a new file coming in after the first.
struct RunsCase {
    const char* name;
    std::vector<std::vector<std::string>> sorts; ///< the paths of each sort, relative to v
    bool newFile; ///< v/v01.mp4 comes in after the first sort: a new name in v, taken in its size folder
};

const RunsCase kRunsCases[] = {
    {"SortedTwice", {{""}, {""}}, false},
    {"TheFolderTwiceInOneRun", {{"", ""}}, false},
    {"ANewFileAlone", {{""}, {"v01.mp4"}}, true},
    {"ANewFileWithItsFolder", {{""}, {""}}, true},
};

void PrintTo(const RunsCase& runs, std::ostream* out) {
    *out << runs.name;
}

class RunsTest : public RecordSafetyTest, public ::testing::WithParamInterface<RunsCase> {};

TEST_P(RunsTest, ARestoreGivesBackTheTreeBeforeTheFirstSort) {
    MakeVideos(v(), 40);
    auto before = Snapshot(v());
    std::map<std::string, std::string> sorted;
    for (const auto& paths : GetParam().sorts) {
        std::vector<std::string> arguments{"-y"};
        for (const std::string& path : paths)
            arguments.push_back(V(path));
        Result sort = Run(arguments);
        ASSERT_EQ(sort.code, 0) << sort.err;
        if (sorted.empty()) {
            sorted = Snapshot(v());
            if (GetParam().newFile) {
                CopyTestMedia("video_640x360.mp4", v() / "v01.mp4");
                WriteFile(v() / "v01.mp4", ReadFile(v() / "v01.mp4") + "\n#new");
                before["v01.mp4"] = ReadFile(v() / "v01.mp4");
            }
        }
    }
    // Every file is sorted, each moved once as the log sees it: one line per file, from its first place.
    EXPECT_EQ(Displaced(before), before.size());
    EXPECT_EQ(Unaccounted(before, false), "");
    EXPECT_EQ(RecordLines(log()).size(), before.size());
    if (!GetParam().newFile) {
        EXPECT_EQ(TreeDifference(sorted, Snapshot(v())), "");
    }
    ExpectRestoreGives(before);
}

INSTANTIATE_TEST_SUITE_P(Sequences, RunsTest, ::testing::ValuesIn(kRunsCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RecordSafetyTest, ARestoreThatFailsPartWayKeepsTheLineForTheNextTry) {
    MakeVideos(v(), 12);
    const auto before = Snapshot(v());
    ASSERT_EQ(Run({"-y", V()}).code, 0);
    const auto lines = RecordLines(log());
    ASSERT_EQ(lines.size(), before.size());
    const auto& [old, present] = lines.front();
    WriteFile(old, "in the way");

    Result blocked = Run({"--restore", V()});
    EXPECT_EQ(blocked.code, 1);
    EXPECT_NE(blocked.out.find("Not restored: 1 file\n  the old place is taken: 1\n"), std::string::npos)
        << blocked.out;
    EXPECT_NE(blocked.err.find("1 file was not restored"), std::string::npos) << blocked.err;
    EXPECT_EQ(ReadFile(old), "in the way");
    EXPECT_EQ(RecordLines(log()), (std::vector<std::pair<std::string, std::string>>{lines.front()}));
    EXPECT_EQ(ReadFile(present), before.at(fs::relative(old, v()).string()));

    fs::remove(old);
    ExpectRestoreGives(before);
}

/// Makes a file impossible to move for as long as it lives: immutable where the file system allows it, else in a
/// folder that the test's user cannot write.
class Immovable {
public:
    explicit Immovable(const fs::path& file) : file_(file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        if (!immutable_ && ::geteuid() != 0)
            readOnly_ = ::chmod(file.parent_path().c_str(), 0555) == 0;
    }
    ~Immovable() {
        if (immutable_) {
            const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        if (readOnly_)
            ::chmod(file_.parent_path().c_str(), 0755);
    }
    Immovable(const Immovable&) = delete;
    Immovable& operator=(const Immovable&) = delete;

    bool works() const { return immutable_ || readOnly_; }

private:
    fs::path file_;
    bool immutable_ = false;
    bool readOnly_ = false;
};

TEST_F(RecordSafetyTest, AMoveThatFailedIsNotLogged) {
    MakeVideos(v(), 12);
    // Two files of one size under one name: the one that cannot move must leave the name to the other.
    CopyTestMedia("video_640x360.mp4", v() / "locked" / "a.mp4");
    CopyTestMedia("video_640x360.mp4", v() / "a.mp4");
    WriteFile(v() / "a.mp4", ReadFile(v() / "a.mp4") + "\n#free");
    const auto before = Snapshot(v());
    Immovable immovable(v() / "locked" / "a.mp4");
    if (!immovable.works())
        GTEST_SKIP() << "neither an immutable file nor a read-only folder stops a move here";

    Result sort = Run({"-y", V()});
    EXPECT_NE(sort.out.find("Moved: " + std::to_string(before.size() - 1) + " files\n"), std::string::npos) << sort.out;
    EXPECT_NE(sort.out.find("the move failed: 1\n"), std::string::npos) << sort.out;
    EXPECT_TRUE(fs::exists(v() / "locked" / "a.mp4"));
    EXPECT_EQ(ReadFile(v() / "640_360" / "a.mp4"), before.at("a.mp4"));
    const auto lines = RecordLines(log());
    EXPECT_EQ(lines.size(), before.size() - 1);
    for (const auto& [old, present] : lines)
        EXPECT_NE(old, V("locked/a.mp4"));
    EXPECT_EQ(Unaccounted(before, false), "");
    ExpectRestoreGives(before);
}

TEST_F(RecordSafetyTest, ASecondRunOnTheFolderIsTurnedAwayOrWaits) {
    MakeVideos(v(), 40);
    const auto before = Snapshot(v());
    std::unique_ptr<CliProcess> first = Start({"-y", V()}, "3");
    ASSERT_TRUE(first->WaitFor(kPaused)) << first->err;
    // The first run's other workers finish the files they hold, then wait behind the paused one.
    ASSERT_TRUE(first->WaitUntilAsleep());
    const auto paused = Snapshot(v());

    Result turnedAway = Run({"-y", V()});
    EXPECT_EQ(turnedAway.code, 1);
    EXPECT_NE(turnedAway.err.find("another run is working on this folder"), std::string::npos) << turnedAway.err;
    EXPECT_NE(turnedAway.out.find("Moved: 0 files\n"), std::string::npos) << turnedAway.out;
    EXPECT_EQ(TreeDifference(paused, Snapshot(v())), "");

    std::unique_ptr<CliProcess> waiting = Start({"-y", "--wait", V()});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(waiting->Running()) << waiting->err;
    EXPECT_EQ(TreeDifference(paused, Snapshot(v())), "");
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Finish(), 128 + SIGTERM) << first->err;
    EXPECT_EQ(waiting->Finish(), 0) << waiting->err;
    EXPECT_EQ(Displaced(before), before.size());
    EXPECT_EQ(Unaccounted(before, false), "");
    EXPECT_EQ(RecordLines(log()).size(), before.size());
    ExpectRestoreGives(before);
}

/// How much room a full disk leaves for the record.
struct FullDisk {
    const char* name;
    std::uintmax_t free;
    bool someMove; ///< whether the room holds the journal lines of some moves
};

void PrintTo(const FullDisk& disk, std::ostream* out) {
    *out << disk.name;
}

class FullDiskTest : public RecordSafetyTest, public ::testing::WithParamInterface<FullDisk> {};

TEST_P(FullDiskTest, NoFileIsLostAndTheFailureIsReported) {
    SmallDisk disk(temp.path() / "small", "4m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(disk.error());
    // The videos live on the small disk, so the moves need no room; only the journal and the log do.
    root_ = temp.path() / "small" / "v";
    MakeVideos(v(), 120);
    const auto before = Snapshot(v());
    disk.Fill(GetParam().free);

    Result sort = Run({"-y", V()});
    EXPECT_EQ(sort.code, 1) << sort.out;
    EXPECT_NE(sort.err.find(std::strerror(ENOSPC)), std::string::npos) << sort.err;
    EXPECT_NE(sort.out.find("the move could not be recorded first: "), std::string::npos) << sort.out;
    EXPECT_EQ(Displaced(before) > 0, GetParam().someMove);
    EXPECT_LT(Displaced(before), before.size());
    EXPECT_EQ(Unaccounted(before), "");

    fs::remove(temp.path() / "small" / "filler");
    if (!GetParam().someMove) {
        EXPECT_EQ(TreeDifference(before, Snapshot(v())), "");
        EXPECT_FALSE(fs::exists(v() / "merrowin")) << "a sort that moved nothing leaves no record";
        return;
    }
    ExpectRestoreGives(before, {}, true);
}

// Two pages hold the record of the folders made and the journal lines of some of the moves, but not the log beside
// them.
INSTANTIATE_TEST_SUITE_P(Room, FullDiskTest,
                         ::testing::Values(FullDisk{"NoRoomAtAll", 0, false}, FullDisk{"TwoPages", 8192, true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
