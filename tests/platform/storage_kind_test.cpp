/*
 * Checks which paths count as remote: a local folder and a missing path do not, a folder mounted
 * through bindfs does, and that test skips where the mount fails.
 */
#include "platform/storage_kind.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(StorageKind, ALocalFolderAndAMissingPathAreNotRemote) {
    TempFolder folder;
    WriteFile(folder.path() / "a.mp4", "x");
    EXPECT_FALSE(OnRemoteFileSystem(folder.path().string()));
    EXPECT_FALSE(OnRemoteFileSystem((folder.path() / "a.mp4").string()));
    EXPECT_FALSE(OnRemoteFileSystem((folder.path() / "missing").string()));
}

// A FUSE mount (bindfs shows a folder again through a program in user space) is where reads wait on a peer.
TEST(StorageKind, AFolderServedThroughFuseIsRemote) {
    TempFolder folder;
    const fs::path source = folder.path() / "source";
    const fs::path mounted = folder.path() / "mounted";
    fs::create_directories(source);
    fs::create_directories(mounted);
    WriteFile(source / "a.mp4", "x");
    // The single quotes keep a path with spaces in one piece for the shell.
    const std::string mount = "bindfs '" + source.string() + "' '" + mounted.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "bindfs could not mount a folder here (Debian package bindfs, and /dev/fuse, are needed)";
    EXPECT_TRUE(OnRemoteFileSystem(mounted.string()));
    EXPECT_TRUE(OnRemoteFileSystem((mounted / "a.mp4").string()));
    // The same file by its local path: the answer depends on the mount it is reached through.
    EXPECT_FALSE(OnRemoteFileSystem((source / "a.mp4").string()));
    // Unmounted before the folder's destructor runs, while the mount point is still inside it.
    EXPECT_EQ(std::system(("fusermount -u '" + mounted.string() + "'").c_str()), 0);
}

} // namespace
