/*
 * Checks that operations named by a path relative to one root folder act below that root and are
 * not led out of it by a symbolic link. The fixture builds a root and a folder beside it, the
 * tests plant links from one to the other, open a BeneathRoot, try its operations, and then read
 * the disk directly to see what changed. The fixture's tests run once for each way of resolving,
 * so both must give the same answers. The last test stands apart: it covers turning an absolute
 * path into the relative form the other calls take.
 */
#include "platform/beneath.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <latch>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Beside the type, where GoogleTest looks for it.
static void PrintTo(BeneathResolution resolution, std::ostream* out) {
    *out << (resolution == BeneathResolution::Walk ? "Walk" : "Automatic");
}

namespace {

/// A root folder with a folder outside it that planted links point at, under both ways of resolving.
class Beneath : public ::testing::TestWithParam<BeneathResolution> {
protected:
    // GoogleTest calls this before each test, on a new fixture object. The outside folder holds
    // just secret.txt, which is why tests compare OutsideEntries() with that one name; a new file
    // added here would have to be added to those comparisons.
    void SetUp() override {
        fs::create_directories(rootPath);
        fs::create_directories(outside);
        WriteFile(outside / "secret.txt", "secret");
        WriteFile(rootPath / "a.mp4", "video");
        fs::create_directories(rootPath / "sub");
    }

    // Opens the root anew with the resolution under test. Tests first plant what they need on the
    // disk and then call this.
    BeneathRoot Root() const { return BeneathRoot(rootPath.string(), GetParam()); }

    /// Every entry below the outside folder, so a test can see that nothing there changed.
    std::vector<std::string> OutsideEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(outside))
            names.push_back(entry.path().lexically_relative(outside).string());
        // A directory iterator gives entries in no fixed order, so they are sorted before a test
        // compares them with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay the first member: the two paths below are initialised from temp.path(), and
    // members are initialised in the order they are declared.
    TempFolder temp;
    fs::path rootPath = temp.path() / "root";
    fs::path outside = temp.path() / "victim";
};

TEST_P(Beneath, LooksUpWithoutFollowingLinks) {
    fs::create_symlink(outside, rootPath / "320_240");
    fs::create_symlink(outside / "secret.txt", rootPath / "sub" / "link.mp4");
    // A FIFO is neither file, folder nor link, so it stands for the remaining kind, Other, in the
    // lookup below.
    ASSERT_EQ(::mkfifo((rootPath / "fifo").c_str(), 0600), 0);
    const BeneathRoot root = Root();
    ASSERT_TRUE(root.valid());
    EXPECT_EQ(root.Lookup("a.mp4"), BeneathKind::File);
    EXPECT_EQ(root.Lookup("sub"), BeneathKind::Folder);
    EXPECT_EQ(root.Lookup("missing"), BeneathKind::None);
    EXPECT_EQ(root.Lookup("missing/x"), BeneathKind::None);
    // A regular file used as a middle piece gives the same answer as a missing folder: there is
    // nothing at that path.
    EXPECT_EQ(root.Lookup("a.mp4/x"), BeneathKind::None);
    EXPECT_EQ(root.Lookup("fifo"), BeneathKind::Other);
    EXPECT_EQ(root.Lookup("sub/link.mp4"), BeneathKind::Link);
    EXPECT_EQ(root.Lookup("320_240"), BeneathKind::Link);
    // The file does exist behind the link, yet the answer is Link and not File: the lookup stops
    // at the piece 320_240.
    EXPECT_EQ(root.Lookup("320_240/secret.txt"), BeneathKind::Link);
}

TEST_P(Beneath, NamesAreTheSystemsBytes) {
    // A name that is no UTF-8 is a name like any other down here: what the log can hold is decided above.
    WriteFile(rootPath / "sub" / "bad\xff.mp4", "video");
    const BeneathRoot root = Root();
    EXPECT_EQ(root.Lookup("sub/bad\xff.mp4"), BeneathKind::File);
    // Two pieces, one byte that can occur in no UTF-8 text and one valid two-byte character, so
    // folder names are covered as well as file names.
    ASSERT_TRUE(root.CreateFolders("\xfe/\xc3\xa9"));
    EXPECT_TRUE(root.MoveFileNoReplace("sub/bad\xff.mp4", "\xfe/\xc3\xa9/bad\xff.mp4"));
    EXPECT_EQ(ReadFile(rootPath / "\xfe" / "\xc3\xa9" / "bad\xff.mp4"), "video");
}

TEST_P(Beneath, RefusesPathsThatAreNotPlainRelativePieces) {
    const BeneathRoot root = Root();
    const std::string secret = (outside / "secret.txt").string();
    // The cases in order: an absolute path, ".." at the start, in the middle and alone, a "."
    // piece, an empty piece, a trailing slash, an empty path and an embedded NUL. The last needs
    // its length of 9, because a string built from the bare literal would end at the NUL and
    // become the valid path "sub".
    for (const std::string& path : {secret, std::string("../victim/secret.txt"), std::string("sub/../../victim/x"),
                                    std::string(".."), std::string("./a.mp4"), std::string("sub//a.mp4"),
                                    std::string("sub/"), std::string(), std::string("sub\0a.mp4", 9)}) {
        SCOPED_TRACE(path);
        // Unreachable differs from None: the path itself is refused, whatever lies on the disk.
        EXPECT_EQ(root.Lookup(path), BeneathKind::Unreachable);
        EXPECT_FALSE(root.CreateFolder(path));
        // The suffix must not turn a refused path into a good one: the empty path becomes "/x",
        // which is absolute, and "sub/" becomes "sub//x", which has an empty piece.
        EXPECT_FALSE(root.CreateFolders(path + "/x"));
        EXPECT_EQ(root.OpenForWriting(path, true), -1);
        EXPECT_FALSE(root.ReplaceFileContent(path, "x"));
        EXPECT_FALSE(root.Unlink(path));
        // The refused path is tried as target and then as source. The other name is fine in both
        // calls, so the refusal can come from this path alone.
        EXPECT_FALSE(root.MoveFileNoReplace("a.mp4", path));
        EXPECT_FALSE(root.MoveFileNoReplace(path, "b.mp4"));
        EXPECT_FALSE(root.Lock(path, false).held());
    }
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
    EXPECT_EQ(OutsideEntries(), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(ReadFile(rootPath / "a.mp4"), "video");
}

TEST_P(Beneath, LinkAsAMiddlePieceIsNeverFollowed) {
    // A size folder replaced by a link to another user's folder.
    fs::create_symlink(outside, rootPath / "320_240");
    const BeneathRoot root = Root();
    // The link leads to an existing folder, so following it would let these calls reach real
    // entries outside. The checks after them look at both sides: the source is still in place, and
    // outside nothing was added, changed or removed.
    EXPECT_FALSE(root.MoveFileNoReplace("a.mp4", "320_240/a.mp4"));
    EXPECT_FALSE(root.CreateFolder("320_240/new"));
    EXPECT_FALSE(root.CreateFolders("320_240/new/deep"));
    EXPECT_EQ(root.OpenForWriting("320_240/log.log", false), -1);
    EXPECT_FALSE(root.ReplaceFileContent("320_240/secret.txt", "overwritten"));
    EXPECT_FALSE(root.Unlink("320_240/secret.txt"));
    EXPECT_FALSE(root.MoveFileNoReplace("320_240/secret.txt", "stolen.txt"));
    EXPECT_FALSE(root.Lock("320_240/lock", false).held());
    EXPECT_EQ(ReadFile(rootPath / "a.mp4"), "video");
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
    EXPECT_EQ(OutsideEntries(), std::vector<std::string>{"secret.txt"});
    EXPECT_FALSE(fs::exists(rootPath / "stolen.txt"));
}

TEST_P(Beneath, LinkAsTheLastPieceIsNeverFollowed) {
    fs::create_directories(rootPath / "merrowin");
    fs::create_symlink(outside / "secret.txt", rootPath / "merrowin" / "log.log");
    fs::create_symlink(outside, rootPath / "640_360");
    const BeneathRoot root = Root();
    EXPECT_EQ(root.OpenForWriting("merrowin/log.log", true), -1);
    // Opening for reading is refused too, so the secret cannot be read through the link.
    EXPECT_EQ(root.OpenFile("merrowin/log.log", O_RDONLY), -1);
    EXPECT_FALSE(root.Lock("merrowin/log.log", false).held());
    EXPECT_FALSE(root.MoveFileNoReplace("merrowin/log.log", "x.log"));
    // A folder link is no folder: making it fails rather than counting the link as made.
    EXPECT_FALSE(root.CreateFolder("640_360"));
    EXPECT_FALSE(root.CreateFolders("640_360"));
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");

    // Replacing and removing act on the link itself.
    EXPECT_TRUE(root.ReplaceFileContent("merrowin/log.log", "log"));
    // The link was replaced by a regular file of the same name. Had the content gone through the
    // link, the name would still be a link and secret.txt would hold "log".
    EXPECT_FALSE(fs::is_symlink(rootPath / "merrowin" / "log.log"));
    EXPECT_EQ(ReadFile(rootPath / "merrowin" / "log.log"), "log");
    EXPECT_TRUE(root.Unlink("640_360"));
    // symlink_status looks at the name itself. Plain fs::exists would follow a link that was still
    // there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rootPath / "640_360")));
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
    EXPECT_EQ(OutsideEntries(), std::vector<std::string>{"secret.txt"});
}

TEST_P(Beneath, RootThatIsALinkIsRefusedButLinksAboveItAreFollowed) {
    fs::create_symlink(rootPath, temp.path() / "root-link");
    fs::create_symlink(temp.path(), temp.path() / "above");
    EXPECT_FALSE(BeneathRoot((temp.path() / "root-link").string(), GetParam()).valid());
    // With a trailing slash the system resolves a link even where the last piece must not be
    // followed, so this spelling needs a check of its own.
    EXPECT_FALSE(BeneathRoot((temp.path() / "root-link").string() + "/", GetParam()).valid());
    EXPECT_FALSE(BeneathRoot((rootPath / "a.mp4").string(), GetParam()).valid());
    // Here "above" is the link and "root" behind it is a real folder. Links are refused from the
    // root's own name downwards, not in the path that leads to it.
    const BeneathRoot viaLink((temp.path() / "above" / "root").string() + "/", GetParam());
    ASSERT_TRUE(viaLink.valid());
    EXPECT_EQ(viaLink.Lookup("a.mp4"), BeneathKind::File);
}

TEST_P(Beneath, MovesFilesButNeverReplacesAndNeverMovesFolders) {
    WriteFile(rootPath / "sub" / "b.mp4", "taken");
    fs::create_directories(rootPath / "grabbed-dir");
    const BeneathRoot root = Root();
    EXPECT_FALSE(root.MoveFileNoReplace("a.mp4", "sub/b.mp4"));
    EXPECT_EQ(ReadFile(rootPath / "a.mp4"), "video");
    EXPECT_EQ(ReadFile(rootPath / "sub" / "b.mp4"), "taken");
    // A missing target folder makes the move fail; the move does not create it. CreateFolders has
    // to come first, as it does further down.
    EXPECT_FALSE(root.MoveFileNoReplace("a.mp4", "missing/a.mp4"));
    // The target name is free, so the refusal is due to the source being a folder.
    EXPECT_FALSE(root.MoveFileNoReplace("grabbed-dir", "sub/grabbed-dir"));
    EXPECT_TRUE(fs::is_directory(rootPath / "grabbed-dir"));

    ASSERT_TRUE(root.CreateFolders("640_360/deep"));
    EXPECT_TRUE(root.MoveFileNoReplace("a.mp4", "640_360/deep/a.mp4"));
    EXPECT_EQ(ReadFile(rootPath / "640_360" / "deep" / "a.mp4"), "video");
    EXPECT_FALSE(fs::exists(rootPath / "a.mp4"));
}

TEST_P(Beneath, WritesAppendsAndLocks) {
    const BeneathRoot root = Root();
    ASSERT_TRUE(root.CreateFolder("merrowin"));
    for (const char* text : {"one\n", "two\n"}) {
        // The first pass makes the file and the second must add to it; if this open cut the file
        // short, only "two\n" would be left.
        int fd = root.OpenForWriting("merrowin/log.log", true);
        ASSERT_GE(fd, 0);
        // Both texts are exactly 4 bytes long, which the fixed count relies on.
        EXPECT_EQ(::write(fd, text, 4), 4);
        ::close(fd);
    }
    EXPECT_EQ(ReadFile(rootPath / "merrowin" / "log.log"), "one\ntwo\n");

    FileLock first = root.Lock("merrowin/lock", false);
    ASSERT_TRUE(first.held());
    // The second attempt comes from the same process and must still fail, so the lock excludes
    // other holders inside one program and not just other programs.
    EXPECT_FALSE(root.Lock("merrowin/lock", false).held());
    // Assigning an empty lock gives up the one held, which the next attempt shows by succeeding.
    first = FileLock();
    EXPECT_TRUE(root.Lock("merrowin/lock", false).held());
}

TEST_P(Beneath, ThreadsMakingTheSameFoldersAllSucceed) {
    const BeneathRoot root = Root();
    constexpr int kThreads = 4;
    for (int round = 0; round < 20; ++round) {
        // A new base for each round, so that the threads again find none of the folders made and
        // race for every piece.
        const std::string base = "r" + std::to_string(round);
        std::atomic<int> failures{0};
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // t % 2 gives 0, 1, 0, 1, so two threads make each of the two chains and all four
                // make the part above. A folder that another thread made a moment earlier must
                // count as success.
                if (!root.CreateFolders(base + "/a/b/" + std::to_string(t % 2) + "/c"))
                    ++failures;
                // The parent exists by now, since this thread's own chain went through it.
                // CreateFolder makes one level, and four threads ask for the same one.
                if (!root.CreateFolder(base + "/a/b/shared"))
                    ++failures;
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;
        EXPECT_EQ(root.Lookup(base + "/a/b/1/c"), BeneathKind::Folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, Beneath, ::testing::Values(BeneathResolution::Automatic, BeneathResolution::Walk),
                         [](const ::testing::TestParamInfo<BeneathResolution>& param) {
                             // The returned text ends the test's name, so a failure shows which
                             // way of resolving it came from.
                             return param.param == BeneathResolution::Walk ? "Walk" : "Automatic";
                         });

TEST(BeneathRelativePath, OnlyPathsStrictlyInsideTheRoot) {
    TempFolder temp;
    // The root is given with a trailing slash, which must not end up in the result or upset the
    // comparison.
    const BeneathRoot root(temp.path().string() + "/");
    std::string relative;
    // Nothing here creates 640_360, so the answer cannot depend on the file being there.
    EXPECT_TRUE(root.RelativePath((temp.path() / "640_360/a.mp4").string(), relative));
    EXPECT_EQ(relative, "640_360/a.mp4");
    EXPECT_FALSE(root.RelativePath(temp.path().string(), relative));
    EXPECT_FALSE(root.RelativePath(temp.path().string() + "/", relative));
    // This path starts with the root's text but names a neighbour: with a root of /tmp/t it would
    // be /tmp/tx/a.mp4. A bare prefix comparison would accept it.
    EXPECT_FALSE(root.RelativePath(temp.path().string() + "x/a.mp4", relative));
    EXPECT_FALSE(root.RelativePath("/etc/passwd", relative));

    // The top folder is the special case, because its one slash is both the whole root and the
    // separator: "/etc/passwd" has to give "etc/passwd" with no letter lost.
    const BeneathRoot top("/");
    EXPECT_TRUE(top.RelativePath("/etc/passwd", relative));
    EXPECT_EQ(relative, "etc/passwd");
    EXPECT_FALSE(top.RelativePath("/", relative));
}

} // namespace
