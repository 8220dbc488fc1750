/*
 * Covers the free functions on files and folders: making folder chains, testing existence, moving
 * without replacing, and recognising the running program, a file system's root and the home
 * folder. Most effort goes into moves between file systems, where a rename is impossible and the
 * move has to copy, so the tests look at content, attributes, races, failures half way and
 * leftover temporary files. Such tests need a second file system and are skipped where there is
 * none. Some change state of the whole process, such as the current folder, HOME or a size limit,
 * and put it back; what would kill the process or give up its rights for good runs in a child.
 */
#include "platform/file_system.h"

#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "util/path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <latch>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Runs a test inside a folder and goes back afterwards: the backslash cases name folders relative to it.
class CurrentFolder {
public:
    // The old folder is read in the initialiser, before the body changes it. The current folder
    // belongs to the whole process, so no other thread may rely on it meanwhile.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    // Declare the object after the TempFolder it enters: it is then destroyed first, and the
    // process has left the folder before that is removed.
    ~CurrentFolder() { fs::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path previous_;
};

/// A fresh folder on a second file system (/dev/shm), or none where there is no such thing.
class OtherFileSystemFolder {
public:
    explicit OtherFileSystemFolder(const fs::path& near) {
        // mkdtemp replaces the six X's in place, so the text has to be a writable string;
        // afterwards it holds the real name.
        std::string pattern = "/dev/shm/quadrel-test-XXXXXX";
        struct stat here {};
        struct stat there {};
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        // Set as soon as the folder exists and before the comparison of devices, so that the
        // destructor removes it even when it turns out to be of no use.
        path_ = pattern;
        // Equal device numbers mean one file system. A move would then be a plain rename and would
        // not exercise the copy.
        if (::stat(near.c_str(), &here) != 0 || ::stat(pattern.c_str(), &there) != 0 || here.st_dev == there.st_dev)
            available_ = false;
        else
            available_ = true;
    }
    ~OtherFileSystemFolder() {
        // With an error code remove_all reports trouble there and does not throw a filesystem
        // error, which must not leave a destructor.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
    OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;

    bool available() const { return available_; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool available_ = false;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave the helper and the test would run on.
#define SKIP_WITHOUT_SECOND_FILE_SYSTEM(folder)                                                                        \
    if (!(folder).available())                                                                                         \
    GTEST_SKIP() << "no second file system: /dev/shm is missing or shares the temporary folder's device"

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted because a directory iterator promises no order, and callers compare with literal
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool HasMoveLeftovers(const fs::path& folder) {
    const std::vector<std::string> names = Names(folder);
    // rfind with position 0 can match at the start of the name only, so a file with this text
    // further inside is no leftover.
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.rfind(".quadrel-move-", 0) == 0; });
}

} // namespace

TEST(CreateDirectories, AbsolutePathsWalkFromTheRoot) {
    TempFolder temp;
    // With no component to make there is nothing that can fail, so the root and the empty path
    // both succeed.
    EXPECT_TRUE(CreateDirectories(L"/", L'/'));
    EXPECT_TRUE(CreateDirectories(L"", L'/'));

    EXPECT_TRUE(CreateDirectories(temp.wide("a/b/c"), L'/'));
    EXPECT_TRUE(fs::is_directory(temp.path() / "a/b/c"));
    EXPECT_TRUE(CreateDirectories(temp.wide("a/b/c"), L'/')) << "a chain already in place";
    EXPECT_TRUE(CreateDirectories(temp.wide("a/d/"), L'/')) << "trailing separator";
    EXPECT_TRUE(fs::is_directory(temp.path() / "a/d"));
    // Wide names are stored as UTF-8: U+4E2D and U+6587 become the six bytes checked on the next
    // line.
    EXPECT_TRUE(CreateDirectories(temp.wide() + L"/\u4e2d\u6587/x", L'/'));
    EXPECT_TRUE(fs::is_directory(temp.path() / "\xe4\xb8\xad\xe6\x96\x87/x"));
    // Names outside code page 936 have narrow forms too.
    EXPECT_TRUE(CreateDirectories(temp.wide() + L"/emo\U0001F3AC/\u0e01", L'/'));
    EXPECT_TRUE(fs::is_directory(temp.path() / "emo\xf0\x9f\x8e\xac/\xe0\xb8\x81"));
}

TEST(CreateDirectories, FailsAtAComponentItCannotMake) {
    TempFolder temp;
    WriteFile(temp.path() / "file", "content");
    EXPECT_FALSE(CreateDirectories(temp.wide("file/b"), L'/'));
    // No component follows the slash, but the path still asks for a folder called "file", and a
    // file of that name is in the way.
    EXPECT_FALSE(CreateDirectories(temp.wide("file/"), L'/'));
    EXPECT_EQ(ReadFile(temp.path() / "file"), "content");

    // A component that no file name can hold (a lone surrogate) cannot be made, and nothing below it either.
    EXPECT_FALSE(CreateDirectories(temp.wide() + L"/" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L"/b", L'/'));
    // Nothing was created on the way to a failure, not even under a changed name for the component
    // that could not be written.
    EXPECT_EQ(Names(temp.path()), std::vector<std::string>{"file"});
}

TEST(CreateDirectories, RelativePathStartsInTheCurrentFolder) {
    TempFolder temp;
    CurrentFolder inside(temp.path());
    EXPECT_TRUE(CreateDirectories(L"r/s", L'/'));
    EXPECT_TRUE(fs::is_directory(temp.path() / "r/s"));
}

TEST(CreateDirectories, FourThreadsMakeOverlappingChainsAtOnce) {
    TempFolder temp;
    constexpr int kRounds = 20;
    constexpr int kThreads = 4;
    std::atomic<int> failures{0};
    for (int round = 0; round < kRounds; ++round) {
        // A new base each round, so that the whole chain is missing again when the threads start.
        const std::wstring base = temp.wide("r" + std::to_string(round));
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Two threads share each full chain, all four share its upper part.
                const std::wstring chain = base + L"/a/b/c/" + std::to_wstring(t % 2) + L"/d";
                // Holds every thread until all four have arrived, which makes it likely that they
                // try the same component at the same moment.
                start.arrive_and_wait();
                if (!CreateDirectories(chain, L'/'))
                    ++failures;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // Stops at the first bad round, whose number tells how soon the race was lost.
        ASSERT_EQ(failures.load(), 0) << "round " << round;
        EXPECT_TRUE(fs::is_directory(FromWide(base + L"/a/b/c/0/d")));
        EXPECT_TRUE(fs::is_directory(FromWide(base + L"/a/b/c/1/d")));
    }
}

TEST(ExistenceTests, Table) {
    TempFolder temp;
    WriteFile(temp.path() / "file.mkv", "x");
    WriteFile(temp.path() / "\xe4\xb8\xad.mkv", "x"); // U+4E2D is in code page 936
    WriteFile(temp.path() / "\xe0\xb8\x81.mkv", "x"); // U+0E01 is not: its narrow form is GB18030's
    fs::create_directory(temp.path() / "folder");
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.mkv").c_str(), 0600), 0);
    fs::create_symlink(temp.path() / "file.mkv", temp.path() / "link.mkv");
    fs::create_symlink(temp.path() / "missing.mkv", temp.path() / "dangling.mkv");

    // One path with the answers expected from FileExists and from PathExists.
    struct Case {
        std::wstring path;
        bool fileExists;
        bool pathExists;
    };
    // Both functions follow links, unlike Lookup of the file operations: link.mkv counts as a file
    // because its target is one, and dangling.mkv does not exist at all. The folder and the FIFO
    // exist without being files.
    const Case cases[] = {
        {temp.wide("file.mkv"), true, true},
        {temp.wide() + L"/\u4e2d.mkv", true, true},
        {temp.wide() + L"/\u0e01.mkv", true, true},
        {temp.wide("folder"), false, true},
        {temp.wide("missing.mkv"), false, false},
        {temp.wide("fifo.mkv"), false, true},
        {temp.wide("link.mkv"), true, true},
        {temp.wide("dangling.mkv"), false, false},
        {L"", false, false},
        // A NUL would cut the path short at the system: the path names nothing.
        {temp.wide("file.mkv") + std::wstring(1, L'\0') + L"x", false, false},
    };
    for (const Case& c : cases) {
        // PrintToString escapes bytes that cannot be printed, so the trace stays readable for
        // these names.
        SCOPED_TRACE(testing::PrintToString(FromWide(c.path).string()));
        EXPECT_EQ(FileExists(c.path), c.fileExists);
        EXPECT_EQ(PathExists(c.path), c.pathExists);
    }
}

TEST(MoveFileNoReplace, MovesWithinAFileSystem) {
    TempFolder temp;
    WriteFile(temp.path() / "a.mkv", "video");
    fs::create_directory(temp.path() / "640_480");
    ASSERT_TRUE(MoveFileNoReplace(temp.wide("a.mkv"), temp.wide("640_480/a.mkv")));
    EXPECT_FALSE(fs::exists(temp.path() / "a.mkv"));
    EXPECT_EQ(ReadFile(temp.path() / "640_480/a.mkv"), "video");
}

TEST(MoveFileNoReplace, NeverReplacesAndMovesNamesOutsideCodePage936) {
    TempFolder temp;
    WriteFile(temp.path() / "a.mkv", "a");
    WriteFile(temp.path() / "b.mkv", "b");
    WriteFile(temp.path() / "\xe0\xb8\x81.mkv", "thai");
    // A lone surrogate has no form as a file name, so a move to it must fail and not fall back to
    // some substitute name.
    const std::wstring unnamable = temp.wide() + L"/" + std::wstring(1, static_cast<wchar_t>(0xD800)) + L".mkv";
    EXPECT_FALSE(MoveFileNoReplace(temp.wide("a.mkv"), temp.wide("b.mkv")));
    EXPECT_FALSE(MoveFileNoReplace(temp.wide("a.mkv"), unnamable));
    EXPECT_FALSE(MoveFileNoReplace(temp.wide("missing.mkv"), temp.wide("c.mkv")));
    // The source and the new name both lie outside the code page, and the same target is refused
    // on the next line once it is taken.
    EXPECT_TRUE(MoveFileNoReplace(temp.wide() + L"/\u0e01.mkv", temp.wide() + L"/se\u00f1or\U0001F3AC.mkv"));
    EXPECT_FALSE(MoveFileNoReplace(temp.wide("a.mkv"), temp.wide() + L"/se\u00f1or\U0001F3AC.mkv"));
    EXPECT_EQ(ReadFile(temp.path() / "a.mkv"), "a");
    EXPECT_EQ(ReadFile(temp.path() / "b.mkv"), "b");
    EXPECT_EQ(ReadFile(temp.path() / "se\xc3\xb1or\xf0\x9f\x8e\xac.mkv"), "thai");
    // a.mkv, b.mkv and the renamed file: the refused moves left nothing extra behind.
    EXPECT_EQ(Names(temp.path()).size(), 3u);
}

TEST(MoveFileNoReplace, AcrossFileSystemsKeepsContentAndLeavesNoTemporaryFile) {
    TempFolder temp;
    OtherFileSystemFolder other(temp.path());
    SKIP_WITHOUT_SECOND_FILE_SYSTEM(other);
    std::string content(300000, '\0');
    // The bytes do not simply repeat every 256: i = 0 gives 0, while i = 256 gives 1792 + 1, whose
    // low byte is 1. A copy that skipped or doubled a block of that size would therefore differ.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(temp.path() / "a.mkv", content);
    // Read before the move, since afterwards the source is gone.
    const auto written = fs::last_write_time(temp.path() / "a.mkv");

    ASSERT_TRUE(MoveFileNoReplace(temp.wide("a.mkv"), ToWide(other.path() / "a.mkv")));
    EXPECT_FALSE(fs::exists(temp.path() / "a.mkv"));
    EXPECT_EQ(ReadFile(other.path() / "a.mkv"), content);
    EXPECT_EQ(fs::last_write_time(other.path() / "a.mkv"), written);
    // The copy goes through a temporary name in this folder; only the final name may be left.
    EXPECT_EQ(Names(other.path()), std::vector<std::string>{"a.mkv"});
}

TEST(MoveFileNoReplace, AcrossFileSystemsNeverReplaces) {
    TempFolder temp;
    OtherFileSystemFolder other(temp.path());
    SKIP_WITHOUT_SECOND_FILE_SYSTEM(other);
    WriteFile(temp.path() / "a.mkv", "source");
    WriteFile(other.path() / "a.mkv", "target");
    EXPECT_FALSE(MoveFileNoReplace(temp.wide("a.mkv"), ToWide(other.path() / "a.mkv")));
    EXPECT_EQ(ReadFile(temp.path() / "a.mkv"), "source");
    EXPECT_EQ(ReadFile(other.path() / "a.mkv"), "target");
    EXPECT_EQ(Names(other.path()), std::vector<std::string>{"a.mkv"});
}

TEST(MoveFileAtNoReplace, AcrossFileSystemsBetweenPathDescriptors) {
    TempFolder temp;
    OtherFileSystemFolder other(temp.path());
    SKIP_WITHOUT_SECOND_FILE_SYSTEM(other);
    WriteFile(temp.path() / "a.mkv", "source");
    WriteFile(other.path() / "b.mkv", "taken");
    // An O_PATH descriptor cannot be read or listed and serves only as a starting point for names,
    // so the move must manage with that much on both sides.
    const int from = ::open(temp.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(other.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    // This variant returns an errno value, 0 for success, where MoveFileNoReplace returns a bool.
    // The refused move must leave the source in place, because the next line moves it.
    EXPECT_EQ(MoveFileAtNoReplace(from, "a.mkv", to, "b.mkv"), EEXIST);
    EXPECT_EQ(MoveFileAtNoReplace(from, "a.mkv", to, "a.mkv"), 0);
    ::close(from);
    ::close(to);
    EXPECT_FALSE(fs::exists(temp.path() / "a.mkv"));
    EXPECT_EQ(ReadFile(other.path() / "a.mkv"), "source");
    EXPECT_EQ(ReadFile(other.path() / "b.mkv"), "taken");
    EXPECT_EQ(Names(other.path()), (std::vector<std::string>{"a.mkv", "b.mkv"}));
}

TEST(MoveFileNoReplace, FailedCopyAcrossFileSystemsLeavesTheSourceAndNoTemporaryFile) {
    TempFolder temp;
    OtherFileSystemFolder other(temp.path());
    SKIP_WITHOUT_SECOND_FILE_SYSTEM(other);
    const std::string content(200000, 'v');
    // Written before the limit is set; at 200000 bytes it is larger than the limit allows, so the
    // copy cannot be completed.
    WriteFile(temp.path() / "a.mkv", content);

    // A file size limit makes the copy fail half way, for any user (root ignores permissions).
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the move has to handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again afterwards.
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, so that the limit, which applies to the whole process,
    // is lifted before anything else is written.
    const bool moved = MoveFileNoReplace(temp.wide("a.mkv"), ToWide(other.path() / "a.mkv"));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(moved);
    EXPECT_EQ(ReadFile(temp.path() / "a.mkv"), content);
    EXPECT_TRUE(Names(other.path()).empty()) << "neither the target nor a temporary file";
}

// The parameter is true for a move between file systems and false for one inside a single file
// system.
class MoveRaceTest : public testing::TestWithParam<bool> {};

TEST_P(MoveRaceTest, TwoThreadsRacingForOneFreeNameExactlyOneWins) {
    const bool acrossFileSystems = GetParam();
    TempFolder temp;
    OtherFileSystemFolder other(temp.path());
    if (acrossFileSystems)
        SKIP_WITHOUT_SECOND_FILE_SYSTEM(other);
    const fs::path targetFolder = acrossFileSystems ? other.path() : temp.path() / "target";
    // Makes the target folder for the case within one file system; in the other case it exists
    // already and nothing happens.
    fs::create_directories(targetFolder);
    const int rounds = acrossFileSystems ? 20 : 30;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "t" + std::to_string(round) + ".mkv";
        // Across file systems, big enough that both copies are under way at the same time.
        const std::size_t size = acrossFileSystems ? 1 << 20 : 1000;
        // The contents differ in their letter and by 99 bytes in length, so a target mixed from
        // both copies or cut short would match neither.
        const std::string contents[2] = {std::string(size, 'a') + name, std::string(size + 99, 'b') + name};
        for (int t = 0; t < 2; ++t)
            WriteFile(temp.path() / (std::to_string(t) + name), contents[t]);
        std::latch start(2);
        // Each thread writes its own element, and both are read after the join, so no lock is
        // needed.
        bool moved[2] = {false, false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                moved[t] = MoveFileNoReplace(temp.wide(std::to_string(t) + name), ToWide(targetFolder / name));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // The two results must differ: both true would mean that one file had replaced the other,
        // both false that a free name went to nobody.
        ASSERT_NE(moved[0], moved[1]) << "round " << round;
        const int winner = moved[0] ? 0 : 1;
        EXPECT_EQ(ReadFile(targetFolder / name), contents[winner]);
        // The loser's source must be whole and in its place, even if its copy was already finished
        // when the name was taken.
        EXPECT_EQ(ReadFile(temp.path() / (std::to_string(1 - winner) + name)), contents[1 - winner]);
        EXPECT_FALSE(fs::exists(temp.path() / (std::to_string(winner) + name)));
    }
    EXPECT_FALSE(HasMoveLeftovers(targetFolder));
}

// Bool() gives false and true, and the function turns them into readable ends for the test names.
INSTANTIATE_TEST_SUITE_P(FileSystems, MoveRaceTest, testing::Bool(), [](const testing::TestParamInfo<bool>& param) {
    return param.param ? "AcrossFileSystems" : "WithinAFileSystem";
});

/// The user and group that tests give files to, and run as, to see what a move keeps of an owner.
struct Nobody {
    // These values stand when the system has no user or group of the names looked up below.
    uid_t uid = 65534;
    gid_t gid = 65534;
    Nobody() {
        if (const passwd* user = ::getpwnam("nobody"))
            uid = user->pw_uid, gid = user->pw_gid;
        // Looked up second, so a group called nogroup takes precedence over the user's own group.
        if (const group* nogroup = ::getgrnam("nogroup"))
            gid = nogroup->gr_gid;
    }
};

/// Runs work in a child process, as nobody when asked; the child's status as waitpid gives it.
template <typename Work> int InChild(bool asNobody, Work work) {
    const pid_t child = ::fork();
    // The child leaves through _exit on every path, so no destructors run in it; an ordinary
    // return would let it remove the temporary folder its parent is still using.
    if (child == 0) {
        const Nobody nobody;
        // The order is needed: once setuid has given up root, the process may no longer change its
        // groups. Exit status 126 marks a failure here, before the work has started.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0))
            ::_exit(126);
        ::_exit(work());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The raw status is returned because callers ask different things of it: one wants a normal
    // exit with 0, another wants death by a certain signal.
    return status;
}

/// What a file had besides its bytes, and the direction of its move.
struct AttributeCase {
    // Also the end of the test's name, so it may hold only characters that GoogleTest accepts
    // there.
    const char* name;
    bool toTheMount;
    mode_t mode;
    bool byNobody; ///< nobody moves a file of root's, which nobody cannot give away
};

void PrintTo(const AttributeCase& c, std::ostream* out) {
    *out << c.name;
}

// CrossDevice supplies the two folders, and the second base adds the parameter to a fixture that
// has none of its own.
class CrossDeviceAttributes : public CrossDevice, public testing::WithParamInterface<AttributeCase> {};

TEST_P(CrossDeviceAttributes, AMoveKeepsOwnerModeTimesAndExtendedAttributes) {
    const AttributeCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const Nobody nobody;
    const fs::path from = (c.toTheMount ? disk : mounted) / "a.mkv";
    const fs::path to = (c.toTheMount ? mounted : disk) / "a.mkv";
    WriteFile(from, "video");
    // Two situations that end with the same owner. Normally root moves a file of nobody's and must
    // keep that owner. In the byNobody case the file is root's and nobody moves it; unable to give
    // it to root, nobody ends up owning the copy.
    ASSERT_EQ(::chown(from.c_str(), c.byNobody ? 0 : nobody.uid, c.byNobody ? 0 : nobody.gid), 0);
    // Comes after chown, because a change of owner can clear the set-ID bits that one of the cases
    // asks for.
    ASSERT_EQ(::chmod(from.c_str(), c.mode), 0);
    ASSERT_EQ(::setxattr(from.c_str(), "user.origin", "camera", 6, 0), 0);
    // Access time first, then modification time. They differ from each other and have nanosecond
    // parts, so swapped or rounded times would be noticed.
    const timespec times[2] = {{1000000000, 123456789}, {1234567890, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
    if (c.byNobody) {
        // nobody may write both folders, and reach them.
        fs::permissions(temp.path(), fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(from.parent_path(), fs::perms::all);
        fs::permissions(to.parent_path(), fs::perms::all);
    }

    // The error number becomes the child's exit status, so 0 means that the move succeeded.
    const int status = InChild(c.byNobody, [&] { return MoveFileAtNoReplace(AT_FDCWD, from, AT_FDCWD, to); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(from));
    // Before anything reads the file, which would set its access time.
    struct stat info {};
    ASSERT_EQ(::stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody.uid);
    EXPECT_EQ(info.st_gid, nobody.gid);
    // The mask keeps the set-ID and sticky bits besides the permissions and drops the file type
    // that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(info.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(info.st_atim.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(info.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(info.st_mtim.tv_nsec, times[1].tv_nsec);
    // The attribute was stored as 6 bytes without a terminating NUL; the zeroed buffer supplies it
    // for the string comparison.
    char value[16] = {};
    EXPECT_EQ(::getxattr(to.c_str(), "user.origin", value, sizeof value), 6) << std::strerror(errno);
    EXPECT_STREQ(value, "camera");
    EXPECT_EQ(ReadFile(to), "video");
    EXPECT_FALSE(HasMoveLeftovers(to.parent_path()));
}

// The set-user-ID and set-group-ID bits survive the change of owner that would clear them.
INSTANTIATE_TEST_SUITE_P(Cases, CrossDeviceAttributes,
                         testing::Values(AttributeCase{"PrivateFileToTheMount", true, 0600, false},
                                         AttributeCase{"SetIdBitsFromTheMount", false, 06750, false},
                                         AttributeCase{"ByAUserWhoCannotGiveItAway", true, 0644, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// What the killed move leaves is cleaned up by the move record (tests/record/interrupted_move_test.cpp).
TEST_F(CrossDevice, AKilledMoveLeavesOnlyItsTemporaryFileAndTheWholeSource) {
    // At 1 MiB the file is far beyond the limit of 65536 bytes, so the kill comes during the copy.
    const std::string content(1 << 20, 'v');
    WriteFile(disk / "a.mkv", content);
    // A file size limit kills the move part-way through its copy, as a kill -9 would.
    const int status = InChild(false, [&] {
        // Limits set in the child end with it, so both the soft and the hard one may be lowered
        // with nothing to restore.
        const rlimit small{65536, 65536};
        // SIGXFSZ would normally dump core; a size of 0 keeps such a file from being written.
        const rlimit noCore{0, 0};
        // The default action has to be in force. If the signal were ignored, the write would
        // merely fail and the move could clean up after itself, which is a different case.
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // This value becomes the exit status only if the kill did not happen, and the check of the
        // signal then fails.
        return MoveFileNoReplace(ToWide(disk / "a.mkv"), ToWide(mounted / "a.mkv")) ? 0 : 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    ASSERT_TRUE(HasMoveLeftovers(mounted));

    // The leftover bears exactly the name computed from the target, so a later run that knows the
    // target can find it. There is no half-written a.mkv.
    EXPECT_EQ(Names(mounted), std::vector<std::string>{MoveTemporaryName("a.mkv")});
    EXPECT_EQ(ReadFile(disk / "a.mkv"), content);
}

TEST(MoveTemporaryName, FollowsFromTheTargetAlone) {
    EXPECT_EQ(MoveTemporaryName("a.mkv"), MoveTemporaryName("a.mkv"));
    EXPECT_NE(MoveTemporaryName("a.mkv"), MoveTemporaryName("b.mkv"));
    // 255 bytes is the usual limit for one file name on Linux, so the prefix could not simply be
    // put in front of such a target.
    EXPECT_TRUE(MoveTemporaryName(std::string(255, 'x')).starts_with(".quadrel-move-"));
    // The prefix takes 14 of the 30 characters, which leaves 16 however long the target's name is.
    EXPECT_EQ(MoveTemporaryName(std::string(255, 'x')).size(), 30u) << "short enough beside any name";
}

TEST(ExecutablePath, NamesTheRunningProgram) {
    const std::wstring path = ExecutablePath();
    // Tied to the name under which this test program is built; renaming the program means changing
    // this text.
    EXPECT_EQ(FileNamePart(path, true, L'/'), L"quadrel_platform_tests");
    EXPECT_TRUE(FileExists(path));
}

TEST(IsFileSystemRoot, TheTopOfAFileSystemInAnySpelling) {
    TempFolder temp;
    fs::create_directories(temp.path() / "sub");
    WriteFile(temp.path() / "file", "x");
    fs::create_directory_symlink("/", temp.path() / "link-to-root");
    EXPECT_TRUE(IsFileSystemRoot(L"/"));
    EXPECT_TRUE(IsFileSystemRoot(L"//"));
    EXPECT_TRUE(IsFileSystemRoot(temp.wide("link-to-root")));
    // A link is reached through ".." and followed by a slash, so comparing the text of the path
    // would not be enough.
    EXPECT_TRUE(IsFileSystemRoot(temp.wide("sub/../link-to-root/")));
    // The process information is a file system of its own, mounted on a folder of the root's.
    EXPECT_TRUE(IsFileSystemRoot(L"/proc"));
    // This leads to /proc/self, a folder inside that file system. Neither being in /proc nor
    // ending in ".." makes a path a root.
    EXPECT_FALSE(IsFileSystemRoot(L"/proc/self/fdinfo/.."));
    EXPECT_FALSE(IsFileSystemRoot(temp.wide()));
    EXPECT_FALSE(IsFileSystemRoot(temp.wide("sub")));
    EXPECT_FALSE(IsFileSystemRoot(temp.wide("file")));
    EXPECT_FALSE(IsFileSystemRoot(temp.wide("missing")));
    // The empty path names nothing and is not taken for the current folder.
    EXPECT_FALSE(IsFileSystemRoot(L""));
}

TEST(IsHomeFolder, TheHomeFolderInAnySpelling) {
    TempFolder temp;
    fs::create_directories(temp.path() / "home" / "user" / "videos");
    fs::create_directory_symlink(temp.path() / "home" / "user", temp.path() / "link");
    const char* saved = std::getenv("HOME");
    // Copied because setenv below may invalidate the text that getenv pointed to; afterwards
    // "saved" is used only to tell whether HOME was set.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("HOME", (temp.path() / "home" / "user").c_str(), 1);

    EXPECT_TRUE(IsHomeFolder(temp.wide("home/user")));
    EXPECT_TRUE(IsHomeFolder(temp.wide("home/user/")));
    // The folder has to be recognised by where the path leads, since the text of this path ends in
    // neither "user" nor the value of HOME.
    EXPECT_TRUE(IsHomeFolder(temp.wide("home/user/videos/..")));
    EXPECT_TRUE(IsHomeFolder(temp.wide("link")));
    // Neither the parent of the home folder nor a folder inside it counts, only the folder itself.
    EXPECT_FALSE(IsHomeFolder(temp.wide("home")));
    EXPECT_FALSE(IsHomeFolder(temp.wide("home/user/videos")));
    EXPECT_FALSE(IsHomeFolder(temp.wide("missing")));

    // HOME belongs to the whole process, so later tests would see the change. If it was not set
    // before it is removed again, since an empty value is not the same as none.
    if (saved != nullptr)
        ::setenv("HOME", previous.c_str(), 1);
    else
        ::unsetenv("HOME");
}
