#include "record/interrupted_move.h"

#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/file_system.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"
#include "support/whole_tree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// What a set of file operations shows at each path: kind, size and number of names.
std::string Seen(CFileOperations& files, const std::vector<fs::path>& paths) {
    std::string text;
    for (const fs::path& path : paths) {
        EntryInfo info;
        const int error = files.Examine(path, info).code;
        text += path.filename().string() + ": " + std::to_string(error) + " " +
                std::to_string(static_cast<int>(info.kind)) + " " + std::to_string(info.size) + " " +
                std::to_string(info.links) + "\n";
    }
    return text;
}

/// Runs remove on a preview first, then on the disk: both answer as expected, the preview changes nothing on the
/// disk, and afterwards it shows at paths exactly what the disk then shows.
void ExpectThePreviewIsTheRun(const fs::path& folder, const std::vector<fs::path>& paths, bool expected,
                              const std::function<bool(CFileOperations&)>& remove) {
    const auto before = WholeTree(folder);
    CDryOperations dry;
    EXPECT_EQ(remove(dry), expected) << "preview";
    EXPECT_EQ(WholeTree(folder), before) << "the preview changed the disk";
    const std::string previewed = Seen(dry, paths);
    CDiskOperations disk;
    EXPECT_EQ(remove(disk), expected) << "run";
    EXPECT_EQ(previewed, Seen(disk, paths));
}

/// What lies under the temporary name of a move of a.mkv to 640_360/a.mkv, and whether it goes.
struct LeftoverCase {
    const char* name;
    const char* source;    ///< the source's bytes; null: no source
    const char* temporary; ///< the bytes under the temporary name; null: a link to the source there
    bool placed;           ///< the temporary file is linked in at the target as well
    bool removed;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) {
    *out << c.name;
}

class RemoveMoveLeftoverTest : public testing::TestWithParam<LeftoverCase> {};

TEST_P(RemoveMoveLeftoverTest, OnlyTheMovesOwnCopyGoes) {
    const LeftoverCase& c = GetParam();
    TempFolder temp;
    const fs::path source = temp.path() / "a.mkv";
    const fs::path folder = temp.path() / "640_360";
    const fs::path target = folder / "a.mkv";
    const fs::path temporary = folder / MoveTemporaryName("a.mkv");
    fs::create_directory(folder);
    if (c.source != nullptr)
        WriteFile(source, c.source);
    if (c.temporary == nullptr)
        fs::create_symlink(source, temporary);
    else
        WriteFile(temporary, c.temporary);
    if (c.placed)
        fs::create_hard_link(temporary, target);
    // A file of the user's named like the temporary file of some other move is never looked at.
    const fs::path mine = folder / ".quadrel-move-4194040-1";
    WriteFile(mine, "vid");

    ExpectThePreviewIsTheRun(temp.path(), {source, target, temporary, mine}, c.removed,
                             [&](CFileOperations& files) { return RemoveMoveLeftover(files, source, target); });
    EXPECT_EQ(fs::exists(fs::symlink_status(temporary)), !c.removed);
    EXPECT_EQ(ReadFile(mine), "vid");
    if (c.source != nullptr) {
        EXPECT_EQ(ReadFile(source), c.source);
    }
    if (c.placed) {
        EXPECT_EQ(ReadFile(target), c.temporary);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveMoveLeftoverTest,
                         testing::Values(LeftoverCase{"ACopyCutShort", "video", "vid", false, true},
                                         LeftoverCase{"AWholeCopyNotYetPlaced", "video", "video", false, true},
                                         LeftoverCase{"AnEmptyCopy", "video", "", false, true},
                                         LeftoverCase{"PlacedButNotYetUnnamed", nullptr, "video", true, true},
                                         LeftoverCase{"AnotherFileUnderTheName", "video", "audio", false, false},
                                         LeftoverCase{"LongerThanTheSource", "vid", "video", false, false},
                                         LeftoverCase{"TheSourceIsGone", nullptr, "vid", false, false},
                                         LeftoverCase{"ALinkUnderTheName", "video", nullptr, false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RemoveMoveLeftover, ACopyWithASecondNameIsNoCopyCutShort) {
    TempFolder temp;
    const fs::path source = temp.path() / "a.mkv";
    const fs::path temporary = temp.path() / "640_360" / MoveTemporaryName("a.mkv");
    WriteFile(source, "video");
    WriteFile(temporary, "vid");
    fs::create_hard_link(temporary, temp.path() / "mine.mkv");
    ExpectThePreviewIsTheRun(temp.path(), {temporary, temp.path() / "mine.mkv"}, false, [&](CFileOperations& files) {
        return RemoveMoveLeftover(files, source, temp.path() / "640_360" / "a.mkv");
    });
    EXPECT_EQ(ReadFile(temporary), "vid");
}

// A file size limit kills a real move part-way through its copy, as a kill -9 would; the preview and then the run
// find its temporary file, and only that goes.
TEST_F(CrossDevice, TheTemporaryFileOfAKilledMoveGoesAndTheSourceStays) {
    const std::string content(1 << 20, 'v');
    const fs::path source = disk / "a.mkv";
    const fs::path target = mounted / "a.mkv";
    WriteFile(source, content);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit small{65536, 65536};
        const rlimit noCore{0, 0};
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(MoveWithoutReplacing(source, target));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const fs::path temporary = mounted / MoveTemporaryName("a.mkv");
    ASSERT_TRUE(fs::exists(temporary));

    ExpectThePreviewIsTheRun(temp.path(), {source, target, temporary}, true,
                             [&](CFileOperations& files) { return RemoveMoveLeftover(files, source, target); });
    EXPECT_TRUE(fs::is_empty(mounted));
    EXPECT_EQ(ReadFile(source), content);
}

/// A file at a move's source and one at its target, as a move across file systems killed after placing its copy
/// leaves them, or as something else left them.
struct CopyCase {
    const char* name;
    const char* source; ///< the source's bytes; null: no source
    const char* copy;   ///< the target's bytes; null: no target
    bool removed;       ///< whether the target goes
};

void PrintTo(const CopyCase& c, std::ostream* out) {
    *out << c.name;
}

class RemoveCopyOfSourceTest : public CrossDevice, public testing::WithParamInterface<CopyCase> {};

TEST_P(RemoveCopyOfSourceTest, OnlyASecondWholeCopyGoes) {
    const CopyCase& c = GetParam();
    const fs::path source = disk / "a.mkv";
    const fs::path copy = mounted / "a.mkv";
    if (c.source != nullptr)
        WriteFile(source, c.source);
    if (c.copy != nullptr)
        WriteFile(copy, c.copy);
    ExpectThePreviewIsTheRun(temp.path(), {source, copy}, c.removed,
                             [&](CFileOperations& files) { return RemoveCopyOfSource(files, source, copy); });
    EXPECT_EQ(fs::exists(copy), c.copy != nullptr && !c.removed);
    if (c.source != nullptr) {
        EXPECT_EQ(ReadFile(source), c.source);
    }
    if (c.copy != nullptr && !c.removed) {
        EXPECT_EQ(ReadFile(copy), c.copy);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveCopyOfSourceTest,
                         testing::Values(CopyCase{"AWholeCopy", "video", "video", true},
                                         CopyCase{"AnEmptyCopyOfAnEmptyFile", "", "", true},
                                         CopyCase{"OneByteDiffers", "video", "vidEo", false},
                                         CopyCase{"TheSourceIsShorter", "vid", "video", false},
                                         CopyCase{"TheCopyIsShorter", "video", "vid", false},
                                         CopyCase{"TheOnlyCopy", nullptr, "video", false},
                                         CopyCase{"NoCopy", "video", nullptr, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Larger than one piece that is compared at a time, differing only in its last byte.
TEST_F(CrossDevice, ACopyThatDiffersAfterTheFirstPieceStays) {
    std::string content(3 << 20, 'v');
    WriteFile(disk / "a.mkv", content);
    content.back() = 'w';
    WriteFile(mounted / "a.mkv", content);
    ExpectThePreviewIsTheRun(temp.path(), {disk / "a.mkv", mounted / "a.mkv"}, false, [&](CFileOperations& files) {
        return RemoveCopyOfSource(files, disk / "a.mkv", mounted / "a.mkv");
    });
}

TEST(RemoveCopyOfSource, OneFileUnderTwoNamesOrALinkIsNoCopy) {
    TempFolder temp;
    WriteFile(temp.path() / "a.mkv", "video");
    fs::create_hard_link(temp.path() / "a.mkv", temp.path() / "b.mkv");
    fs::create_symlink(temp.path() / "a.mkv", temp.path() / "link.mkv");
    const fs::path a = temp.path() / "a.mkv";
    for (const char* other : {"a.mkv", "b.mkv", "link.mkv"}) {
        SCOPED_TRACE(other);
        ExpectThePreviewIsTheRun(temp.path(), {a, temp.path() / other}, false, [&](CFileOperations& files) {
            return RemoveCopyOfSource(files, a, temp.path() / other);
        });
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 3);
    EXPECT_EQ(ReadFile(temp.path() / "a.mkv"), "video");
}

} // namespace
