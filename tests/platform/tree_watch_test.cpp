// The tree watcher on real folders with real inotify: what it reports, and what it keeps watching.

#include "platform/tree_watch.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The kind's number indexes the names, so they must stand in the order of the enum, and a kind
// added there needs its name here or the index runs past the end.
std::ostream& operator<<(std::ostream& out, const TreeEvent& event) {
    static const char* const kKinds[] = {"File", "Changed", "Left", "Renamed", "Overflow", "Unwatched", "TopLost"};
    out << kKinds[static_cast<int>(event.kind)] << ' ' << event.path;
    if (!event.from.empty())
        out << " from " << event.from;
    return out;
}

class TreeWatch : public testing::Test {
protected:
    TreeWatch() {
        fs::create_directories(temp.path() / "top");
        // Events are compared as text, so any link in the temporary path is resolved first. That
        // fails on a missing folder, hence the folder is made before.
        top = fs::canonical(temp.path() / "top").string();
    }

    /// The events there are now, written one a line.
    std::string Events() {
        std::vector<TreeEvent> events;
        tree.Read(0, events);
        std::ostringstream text;
        for (const TreeEvent& event : events)
            text << event << '\n';
        return text.str();
    }
    std::string At(const std::string& relative) const { return top + "/" + relative; }

    // Members are destroyed in reverse order, so the watcher goes before this folder.
    TempFolder temp;
    std::string top;
    // Hidden folders are passed by, as a walk passes them by.
    CTreeWatch tree{[](const std::string& folder) { return fs::path(folder).filename().string()[0] != '.'; }};
};

TEST_F(TreeWatch, FilesLinkedInOrMadeAsTemporaryFilesAreReported) {
    WriteFile(temp.path() / "outside.mp4", "x");
    ASSERT_EQ(tree.AddTree(top, false), 0);
    // A hard link makes a name without opening or writing the file, so no close after writing will
    // announce it: the new name alone must be enough.
    ASSERT_EQ(::link((temp.path() / "outside.mp4").c_str(), At("linked.mp4").c_str()), 0);
    EXPECT_NE(Events().find("File " + At("linked.mp4")), std::string::npos);

    const int fd = ::open(top.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        GTEST_SKIP() << "no O_TMPFILE on this file system";
    ASSERT_EQ(::write(fd, "video", 5), 5);
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // The unnamed file gets its first name here, through its link under /proc, which must be
    // followed or the link itself would be the source.
    ASSERT_EQ(::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, At("tmp.mp4").c_str(), AT_SYMLINK_FOLLOW), 0);
    ::close(fd);
    EXPECT_NE(Events().find("File " + At("tmp.mp4")), std::string::npos);
}

TEST_F(TreeWatch, AFolderMovedInIsWatchedWithItsFilesAndOneMovedOutIsForgotten) {
    fs::create_directories(fs::path(top) / "stay");
    ASSERT_EQ(tree.AddTree(top, false), 0);
    ASSERT_EQ(tree.watched(), 2u);

    // Written outside the watched tree, so inotify tells nothing of a.mp4. The rename tells only
    // of "in", and the File line must come from looking through the folder that arrived.
    WriteFile(temp.path() / "in" / "deep" / "a.mp4", "a");
    fs::rename(temp.path() / "in", At("in"));
    EXPECT_EQ(Events(), "File " + At("in/deep/a.mp4") + "\n");
    // The top, stay, in and in/deep.
    EXPECT_EQ(tree.watched(), 4u);
    WriteFile(At("in/deep/b.mp4"), "b");
    EXPECT_NE(Events().find("File " + At("in/deep/b.mp4")), std::string::npos);

    fs::rename(At("in"), temp.path() / "out");
    EXPECT_EQ(Events(), "Left " + At("in") + "\n");
    EXPECT_EQ(tree.watched(), 2u);
    // An inotify watch follows the folder, not its path: one left on deep would still report this
    // file.
    WriteFile(temp.path() / "out" / "deep" / "c.mp4", "c");
    EXPECT_EQ(Events(), "") << "a folder moved out is still watched";
}

TEST_F(TreeWatch, AFolderRenamedInsideIsReportedOnceAndWatchedUnderItsNewName) {
    fs::create_directories(fs::path(top) / "old" / "deep");
    ASSERT_EQ(tree.AddTree(top, false), 0);
    fs::rename(At("old"), At("new"));
    EXPECT_EQ(Events(), "Renamed " + At("new") + " from " + At("old") + "\n");
    // The watch on deep outlives the rename of its parent, so this shows whether the path kept for
    // it changed too.
    WriteFile(At("new/deep/a.mp4"), "a");
    EXPECT_NE(Events().find("File " + At("new/deep/a.mp4")), std::string::npos);
    EXPECT_EQ(tree.watched(), 3u);
}

TEST_F(TreeWatch, WhatTheWalkPassesByIsNotWatchedUntilItIsRenamedIntoView) {
    fs::create_directories(fs::path(top) / ".incoming");
    ASSERT_EQ(tree.AddTree(top, false), 0);
    // Only the top: the filter refuses a name that begins with a dot.
    EXPECT_EQ(tree.watched(), 1u);
    WriteFile(At(".incoming/a.mp4"), "a");
    EXPECT_EQ(Events(), "");
    fs::rename(At(".incoming"), At("incoming"));
    // The file was written while nobody watched, so the rename itself must bring it to light.
    EXPECT_NE(Events().find("File " + At("incoming/a.mp4")), std::string::npos);
    EXPECT_EQ(tree.watched(), 2u);
}

TEST_F(TreeWatch, TheTopMovedOrRemovedIsReported) {
    fs::create_directories(fs::path(top) / "sub");
    ASSERT_EQ(tree.AddTree(top, false), 0);
    fs::rename(top, temp.path() / "elsewhere");
    EXPECT_EQ(Events(), "TopLost " + top + "\n");
    EXPECT_EQ(tree.watched(), 0u);
    // Written below sub, not in the old top, to show that the watches on subfolders went as well.
    WriteFile(temp.path() / "elsewhere" / "sub" / "a.mp4", "a");
    EXPECT_EQ(Events(), "");
}

} // namespace
