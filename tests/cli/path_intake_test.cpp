#include "cli/path_intake.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

std::string Narrow(const TempFolder& temp, const std::string& relative) {
    return (temp.path() / relative).string();
}

class PathIntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(temp.path() / "a.mp4", "a");
        WriteFile(temp.path() / "b.mp4", "b");
        std::filesystem::create_directories(temp.path() / "f1");
        std::filesystem::create_directories(temp.path() / "f2");
    }
    std::wstring W(const std::string& relative) const { return temp.wide(relative); }
    std::string N(const std::string& relative) const { return Narrow(temp, relative); }
    TempFolder temp;
};

TEST_F(PathIntakeTest, OneFileAndOneFolderStandAlone) {
    PathIntake intake = SortIntoFields({N("a.mp4"), N("f1")});
    EXPECT_EQ(intake.fileText, W("a.mp4"));
    EXPECT_EQ(intake.folderText, W("f1"));
    EXPECT_EQ(intake.fileCount, 1);
    EXPECT_EQ(intake.folderCount, 1);
    EXPECT_TRUE(intake.skipped.empty());
}

TEST_F(PathIntakeTest, SeveralOfAKindEachKeepTheirBarInArgumentOrder) {
    PathIntake intake = SortIntoFields({N("b.mp4"), N("f2"), N("a.mp4"), N("f1")});
    EXPECT_EQ(intake.fileText, W("b.mp4") + L"|" + W("a.mp4") + L"|");
    EXPECT_EQ(intake.folderText, W("f2") + L"|" + W("f1") + L"|");
}

TEST_F(PathIntakeTest, OnlyFilesLeaveTheFolderTextEmpty) {
    PathIntake intake = SortIntoFields({N("a.mp4"), N("a.mp4")});
    EXPECT_EQ(intake.fileText, W("a.mp4") + L"|" + W("a.mp4") + L"|");
    EXPECT_EQ(intake.folderText, L"");
    EXPECT_EQ(intake.folderCount, 0);
}

TEST_F(PathIntakeTest, RelativePathsBecomeAbsolute) {
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    PathIntake intake = SortIntoFields({"a.mp4", "./f1", "."});
    std::filesystem::current_path(before);
    EXPECT_EQ(intake.fileText, W("a.mp4"));
    EXPECT_EQ(intake.folderText, W("f1") + L"|" + temp.wide() + L"|");
}

TEST_F(PathIntakeTest, UnusablePathsAreSkippedWithAReason) {
    std::filesystem::create_directories(temp.path() / "f1|f2");
    std::filesystem::create_directories(temp.path() / "\U0001F600");
    const std::string cases[] = {
        N("missing.mp4"),
        N("f1") + "|" + N("f2"), // both pieces exist, but that is not what was named
        N("f1|f2"),
        N("\U0001F600"), // exists, but has no code-page-936 form
        N("bad\xff"),
        "",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        PathIntake intake = SortIntoFields({path, N("f1")});
        EXPECT_EQ(intake.fileText, L"");
        EXPECT_EQ(intake.folderText, W("f1"));
        ASSERT_EQ(intake.skipped.size(), 1u);
        EXPECT_EQ(intake.skipped[0].first, path);
        EXPECT_FALSE(intake.skipped[0].second.empty());
    }
}

TEST_F(PathIntakeTest, AFileThatCannotBeReadCountsAsAFolder) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    std::filesystem::permissions(temp.path() / "a.mp4", std::filesystem::perms::none);
    PathIntake intake = SortIntoFields({N("a.mp4")});
    EXPECT_EQ(intake.fileText, L"");
    EXPECT_EQ(intake.folderText, W("a.mp4"));
}

TEST(TrimBarsTest, RemovesBarsAtBothEndsOnly) {
    EXPECT_EQ(TrimBars(L"||a|b||"), L"a|b");
    EXPECT_EQ(TrimBars(L"|||"), L"");
    EXPECT_EQ(TrimBars(L"a"), L"a");
}

} // namespace
