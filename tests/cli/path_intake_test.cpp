/*
 * Checks how command line paths are sorted into files, folders and skipped entries, and how lists
 * of paths are split into names. The fixture gives each sorting test a temporary folder with two
 * files and two folders; narrow paths go in, and absolute wide paths are expected back. Skipped
 * entries pair the path as given with a reason. List reading needs only string streams, so its
 * test does without the fixture.
 */
#include "cli/path_intake.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class PathIntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.path() / "a.mp4", "a");
        WriteFile(temp.path() / "b.mp4", "b");
        std::filesystem::create_directories(temp.path() / "f1");
        std::filesystem::create_directories(temp.path() / "f2");
    }
    std::wstring W(const std::string& relative) const { return temp.wide(relative); }
    std::string N(const std::string& relative) const { return (temp.path() / relative).string(); }
    TempFolder temp;
};

using Paths = std::vector<std::wstring>;

TEST_F(PathIntakeTest, FilesAndFoldersKeepTheirArgumentOrder) {
    // The second b.mp4 must survive: duplicates are not removed at this stage.
    PathIntake intake = SortPaths({N("b.mp4"), N("f2"), N("a.mp4"), N("f1"), N("b.mp4")});
    EXPECT_EQ(intake.files, (Paths{W("b.mp4"), W("a.mp4"), W("b.mp4")}));
    EXPECT_EQ(intake.folders, (Paths{W("f2"), W("f1")}));
    EXPECT_TRUE(intake.skipped.empty());

    PathIntake onlyFiles = SortPaths({N("a.mp4")});
    EXPECT_EQ(onlyFiles.files, Paths{W("a.mp4")});
    EXPECT_TRUE(onlyFiles.folders.empty());
}

TEST_F(PathIntakeTest, RelativePathsBecomeAbsolute) {
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    PathIntake intake = SortPaths({"a.mp4", "./f1", "."});
    // The working directory belongs to the whole process, so it is put back before the checks; the
    // results must already be absolute by then.
    std::filesystem::current_path(before);
    EXPECT_EQ(intake.files, Paths{W("a.mp4")});
    EXPECT_EQ(intake.folders, (Paths{W("f1"), temp.wide()}));
}

TEST_F(PathIntakeTest, NamesHoldingBarsOrCharactersBeyondTheOldCodePageAreTakenWhole) {
    std::filesystem::create_directories(temp.path() / "f1|f2");
    std::filesystem::create_directories(temp.path() / "\U0001F600");
    WriteFile(temp.path() / "c|d.mp4", "c");
    PathIntake intake = SortPaths({N("f1|f2"), N("c|d.mp4"), N("\U0001F600")});
    EXPECT_EQ(intake.files, Paths{W("c|d.mp4")});
    EXPECT_EQ(intake.folders, (Paths{W("f1|f2"), W("\U0001F600")}));
    EXPECT_TRUE(intake.skipped.empty());
}

TEST_F(PathIntakeTest, UnusablePathsAreSkippedWithAReason) {
    // The byte 0xff never occurs in valid UTF-8, so that name cannot be converted to wide text.
    const std::string cases[] = {
        N("missing.mp4"),
        N("f1") + "|" + N("f2"), // both pieces exist, but the whole path does not
        N("bad\xff"),
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // The good folder after each bad path shows that a skipped entry does not end the intake.
        PathIntake intake = SortPaths({path, N("f1")});
        EXPECT_TRUE(intake.files.empty());
        EXPECT_EQ(intake.folders, Paths{W("f1")});
        // Stops here on a wrong count, since the lines below index the first entry.
        ASSERT_EQ(intake.skipped.size(), 1u);
        EXPECT_EQ(intake.skipped[0].first, path);
        EXPECT_FALSE(intake.skipped[0].second.empty());
    }
}

// Only folders (and links to them) are folders: anything else named is a file, which the run leaves alone and
// names when it is a link, a pipe or unreadable, rather than taking it for a folder.
TEST_F(PathIntakeTest, EverythingButAFolderIsAFile) {
    // Opening a pipe for reading blocks until a writer comes, so sorting must not open what it is
    // given.
    ASSERT_EQ(::mkfifo(N("pipe.mp4").c_str(), 0600), 0);
    std::filesystem::create_symlink(temp.path() / "a.mp4", temp.path() / "link.mp4");
    std::filesystem::create_directory_symlink(temp.path() / "f1", temp.path() / "folder-link");
    std::filesystem::permissions(temp.path() / "b.mp4", std::filesystem::perms::none);
    PathIntake intake = SortPaths({N("pipe.mp4"), N("link.mp4"), N("b.mp4"), N("folder-link")});
    EXPECT_EQ(intake.files, (Paths{W("pipe.mp4"), W("link.mp4"), W("b.mp4")}));
    EXPECT_EQ(intake.folders, Paths{W("folder-link")});
}

TEST(ReadPathListTest, NamesEndAtTheSeparatorOnlyAndEmptyNamesAreLeftOut) {
    using namespace std::string_literals;
    // The s suffix keeps the text beyond the embedded NUL; a plain literal would be cut at "new".
    const std::string text = "a b\n\n c\r\nnew\0line\nlast"s;
    // The entry already present must stay first: names are appended.
    std::vector<std::string> lines{"kept"};
    std::istringstream lineList(text);
    EXPECT_TRUE(ReadPathList(lineList, false, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a b", " c\r", std::string("new\0line", 8), "last"}));

    std::vector<std::string> names;
    // The closing NUL ends the last name and must not add an empty one, while newlines stay inside
    // the names.
    std::istringstream nulList(text + '\0');
    EXPECT_TRUE(ReadPathList(nulList, true, names));
    EXPECT_EQ(names, (std::vector<std::string>{"a b\n\n c\r\nnew", "line\nlast"}));
}

} // namespace
