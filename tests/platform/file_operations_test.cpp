/*
 * Holds the disk operations and the dry overlay to the same contract through their common
 * interface, CFileOperations. The main test runs one table of steps on two equal trees, one
 * changed for real and one only in the overlay, and compares error codes, the paths named in
 * errors and the final trees. The other tests cover listing, links, and reading back what was
 * written or appended in the overlay while the disk keeps its old bytes. The last two cover the
 * disk operations alone: appending to a hard-linked record and moving between file systems.
 */
#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/file_system.h"

#include "support/small_disk.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Listing = std::vector<std::pair<std::string, bool>>;

// Keeps the order it is given, so comparing the result with a literal Listing also checks the
// order in which entries were listed.
Listing Names(const std::vector<CFileOperations::Entry>& entries) {
    Listing names;
    for (const CFileOperations::Entry& entry : entries)
        names.emplace_back(entry.name, entry.isFolder);
    return names;
}

/// A small tree with every kind of entry a pass meets.
void MakeTree(const fs::path& root) {
    WriteFile(root / "a.mp4", "a");
    WriteFile(root / "b.mp4", "b");
    // Its content differs from that of b.mp4 in the root, so a move that wrongly replaced it would
    // show in the tree's picture.
    WriteFile(root / "640_360/b.mp4", "old b");
    WriteFile(root / "file", "plain");
    // A folder with a video's name, so that nothing can pass by judging an entry by its extension.
    fs::create_directories(root / "640_360/folder.mp4");
    fs::create_symlink(root / "a.mp4", root / "640_360/link.mp4");
    WriteFile(root / "bad\xff.mp4", "not UTF-8");
}

/// One step of a sequence and the error it must give, on the disk and in the overlay alike: its number and the
/// path it names, relative to the root.
struct Step {
    const char* what;
    // Takes the root as an argument, so that one step can run on two trees that lie in different
    // places.
    std::function<FileError(CFileOperations&, const std::string&)> act;
    // An errno value, with 0 for success.
    int error;
    // Left empty for steps that succeed, where the error must carry no path.
    const char* concerns = "";
};

const Step kSteps[] = {
    {"move into a free name",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/a.mp4", r + "/640_360/a.mp4"); }, 0},
    {"move onto a file",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/b.mp4", r + "/640_360/b.mp4"); }, EEXIST,
     "640_360/b.mp4"},
    {"move onto a folder",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/b.mp4", r + "/640_360/folder.mp4"); }, EEXIST,
     "640_360/folder.mp4"},
    {"move onto a link",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/b.mp4", r + "/640_360/link.mp4"); }, EEXIST,
     "640_360/link.mp4"},
    {"move what moved away",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/a.mp4", r + "/x.mp4"); }, ENOENT, "a.mp4"},
    {"move into a missing folder",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/b.mp4", r + "/none/b.mp4"); }, ENOENT,
     "none/b.mp4"},
    {"move back", [](CFileOperations& f, const std::string& r) { return f.Move(r + "/640_360/a.mp4", r + "/a.mp4"); },
     0},
    {"make a folder", [](CFileOperations& f, const std::string& r) { return f.CreateFolder(r + "/320_240"); }, 0},
    {"make it again", [](CFileOperations& f, const std::string& r) { return f.CreateFolder(r + "/320_240"); }, 0},
    {"make a folder over a file", [](CFileOperations& f, const std::string& r) { return f.CreateFolder(r + "/file"); },
     EEXIST, "file"},
    {"make a folder under a file",
     [](CFileOperations& f, const std::string& r) { return f.CreateFolder(r + "/file/x"); }, ENOTDIR, "file/x"},
    {"make a chain", [](CFileOperations& f, const std::string& r) { return f.CreateDirectories(r + "/p/q/r"); }, 0},
    {"make a chain through a file",
     [](CFileOperations& f, const std::string& r) { return f.CreateDirectories(r + "/file/q"); }, ENOTDIR, "file"},
    {"move into the chain",
     [](CFileOperations& f, const std::string& r) { return f.Move(r + "/b.mp4", r + "/p/q/r/b.mp4"); }, 0},
    {"read the moved file",
     [](CFileOperations& f, const std::string& r) { return f.CheckReadable(r + "/p/q/r/b.mp4"); }, 0},
    {"read where it was", [](CFileOperations& f, const std::string& r) { return f.CheckReadable(r + "/b.mp4"); },
     ENOENT, "b.mp4"},
    {"read a folder made", [](CFileOperations& f, const std::string& r) { return f.CheckReadable(r + "/320_240"); }, 0},
    {"read through a link",
     [](CFileOperations& f, const std::string& r) { return f.CheckReadable(r + "/640_360/link.mp4"); }, ELOOP,
     "640_360/link.mp4"},
    {"list a missing folder",
     [](CFileOperations& f, const std::string& r) {
         // This form of List gives the error. The one that returns the entries just gives an empty
         // list for a missing folder, which looks the same as an empty one.
         std::vector<CFileOperations::Entry> entries;
         return f.List(r + "/none", entries);
     },
     ENOENT, "none"},
    {"list a file",
     [](CFileOperations& f, const std::string& r) {
         std::vector<CFileOperations::Entry> entries;
         return f.List(r + "/file", entries);
     },
     ENOTDIR, "file"},
    {"remove a file", [](CFileOperations& f, const std::string& r) { return f.RemoveFile(r + "/file"); }, 0},
    {"remove it again", [](CFileOperations& f, const std::string& r) { return f.RemoveFile(r + "/file"); }, ENOENT,
     "file"},
    {"write a file",
     [](CFileOperations& f, const std::string& r) { return f.ReplaceFile(r + "/320_240/log", "x\r\n"); }, 0},
    {"write under a missing folder",
     [](CFileOperations& f, const std::string& r) { return f.ReplaceFile(r + "/none/log", "x"); }, ENOENT, "none/log"},
};

/// What the operations show of the tree after the steps.
std::vector<std::string> Picture(CFileOperations& files, const std::string& root) {
    // One line per entry, a folder before its contents. The tree of MakeTree gives "640_360/",
    // "640_360/b.mp4=old b", "640_360/folder.mp4/", "a.mp4=a" and so on. Links do not appear,
    // because List leaves them out.
    std::vector<std::string> picture;
    // A std::function because the lambda calls itself: it needs a name it can capture, which a
    // lambda held in auto does not have in its own body.
    std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& folder,
                                                                           const std::string& shown) {
        for (const CFileOperations::Entry& entry : files.List(folder)) {
            // The full path is for the calls and "shown" is for the result. Keeping the root out
            // of the result lets trees in two temporary folders compare equal.
            const std::string path = folder + "/" + entry.name;
            std::string content;
            // A FileError counts as true when there is an error, so an unreadable file is shown as
            // "?" and does not pass for an empty one.
            if (!entry.isFolder && files.ReadFile(path, content))
                content = "?";
            picture.push_back(shown + entry.name + (entry.isFolder ? "/" : "=" + content));
            if (entry.isFolder)
                walk(path, shown + entry.name + "/");
        }
    };
    walk(root, "");
    return picture;
}

// The dry overlay must answer every step as the disk does, and show the same tree afterwards, while the disk under
// it stays as it was.
TEST(FileOperations, DryOverlayAnswersAsTheDiskDoes) {
    TempFolder real;
    TempFolder dry;
    MakeTree(real.path());
    MakeTree(dry.path());
    CDiskOperations disk;
    CDryOperations overlay;
    // Taken through the disk operations before any step runs, to compare with the dry tree's
    // folder at the end.
    const std::vector<std::string> before = Picture(disk, dry.path().string());

    const auto concerns = [](const Step& step, const fs::path& root) {
        // The empty case is handled apart because joining an empty path would add a slash: the
        // result would be the root with "/" at its end and not an empty string.
        return *step.concerns == '\0' ? std::string() : (root / step.concerns).string();
    };
    for (const Step& step : kSteps) {
        const FileError onDisk = step.act(disk, real.path().string());
        const FileError inOverlay = step.act(overlay, dry.path().string());
        // Both are checked against the table and not merely against each other, so an error they
        // shared would still be found.
        EXPECT_EQ(onDisk.code, step.error) << "disk: " << step.what;
        EXPECT_EQ(inOverlay.code, step.error) << "overlay: " << step.what;
        EXPECT_EQ(onDisk.path, concerns(step, real.path())) << "disk: " << step.what;
        EXPECT_EQ(inOverlay.path, concerns(step, dry.path())) << "overlay: " << step.what;
    }
    // Equal pictures mean equal names, kinds and contents, including the log written under 320_240
    // and b.mp4 in its new folder, which in the overlay has no file of its own on the disk.
    EXPECT_EQ(Picture(overlay, dry.path().string()), Picture(disk, real.path().string()));
    EXPECT_EQ(Picture(disk, dry.path().string()), before) << "the dry operations changed the disk";
    EXPECT_EQ(overlay.Lookup(dry.path().string() + "/p/q/r/b.mp4"), EntryKind::File);
    EXPECT_EQ(overlay.Lookup(dry.path().string() + "/b.mp4"), EntryKind::Missing);
    // The overlay moved only the name, so whoever needs the bytes must open the old path. Opening
    // /p/q/r/b.mp4 on the disk would find nothing.
    EXPECT_EQ(overlay.ContentPath(dry.path().string() + "/p/q/r/b.mp4"), dry.path().string() + "/b.mp4")
        << "a moved file is read where it really lies";
}

TEST(FileOperations, ListingShowsRegularFilesAndRealFoldersInNameOrder) {
    TempFolder temp;
    MakeTree(temp.path());
    fs::create_directories(temp.path() / ".hidden");
    // Named like a video, yet absent from the expected list below, since it is not a regular file.
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.mp4").c_str(), 0600), 0);
    CDiskOperations disk;
    // The order goes by bytes: "." comes before the digits and the digits before the letters. For
    // the same reason "b.mp4" stands before "bad\xff.mp4", as "." is smaller than "a".
    EXPECT_EQ(Names(disk.List(temp.path().string())), (Listing{{".hidden", true},
                                                               {"640_360", true},
                                                               {"a.mp4", false},
                                                               {"b.mp4", false},
                                                               {"bad\xff.mp4", false},
                                                               {"file", false}}));
    EXPECT_EQ(Names(disk.List((temp.path() / "640_360").string())), (Listing{{"b.mp4", false}, {"folder.mp4", true}}))
        << "links are neither files nor folders";
    EXPECT_TRUE(disk.List((temp.path() / "missing").string()).empty());
    EXPECT_TRUE(disk.List((temp.path() / "file").string()).empty());
}

TEST(FileOperations, LookupNeverFollowsALink) {
    TempFolder temp;
    MakeTree(temp.path());
    CDiskOperations disk;
    CDryOperations dry;
    // The casts give the list a single element type; pointers to two different classes would not
    // let the compiler deduce one.
    for (CFileOperations* files : {static_cast<CFileOperations*>(&disk), static_cast<CFileOperations*>(&dry)}) {
        // The link points at an existing regular file, so an answer of File would mean it had been
        // followed. It still counts as existing on the next line.
        EXPECT_EQ(files->Lookup((temp.path() / "640_360/link.mp4").string()), EntryKind::Other);
        EXPECT_TRUE(files->Exists((temp.path() / "640_360/link.mp4").string()));
        EXPECT_EQ(files->Lookup((temp.path() / "640_360").string()), EntryKind::Folder);
        EXPECT_EQ(files->Lookup((temp.path() / "a.mp4").string()), EntryKind::File);
        EXPECT_EQ(files->Lookup((temp.path() / "none").string()), EntryKind::Missing);
    }
}

TEST(FileOperations, DryWritesAreReadBackWithoutTouchingTheDisk) {
    TempFolder temp;
    WriteFile(temp.path() / "log", "old");
    CDryOperations dry;
    const std::string log = (temp.path() / "log").string();
    ASSERT_EQ(dry.ReplaceFile(log, "new").code, 0);
    std::string content;
    EXPECT_EQ(dry.ReadFile(log, content).code, 0);
    EXPECT_EQ(content, "new");
    EXPECT_EQ(ReadFile(temp.path() / "log"), "old");
    ASSERT_EQ(dry.RemoveFile(log).code, 0);
    // The overlay has to remember the removal. If it merely forgot its own copy, this read would
    // fall through to the disk and find "old".
    EXPECT_EQ(dry.ReadFile(log, content).code, ENOENT);
    EXPECT_FALSE(dry.IsReadableFile(log));
    EXPECT_TRUE(fs::exists(temp.path() / "log"));
}

TEST(FileOperations, DryAppendsReadBackWholeAcrossManyMegabytes) {
    // A journal grows a line at a time; what is read back is every line, in order, however large it grows.
    TempFolder temp;
    // The journal starts with content on the disk, which the overlay must put before the lines it
    // holds itself.
    WriteFile(temp.path() / "journal", "first\r\n");
    CDryOperations dry;
    const std::string journal = (temp.path() / "journal").string();
    std::string expected = "first\r\n";
    // The lines come to about 3 million bytes in small pieces; then one piece of 3 MiB and one
    // short line follow. Short and very long appends therefore meet in one file.
    for (int line = 0; line < 60000; ++line) {
        const std::string bytes = "/videos/clip" + std::to_string(line) + ".mp4->/videos/1920_1080/clip.mp4\r\n";
        ASSERT_EQ(dry.Append(journal, bytes).code, 0);
        expected += bytes;
    }
    const std::string big(3 << 20, 'x');
    ASSERT_EQ(dry.Append(journal, big).code, 0);
    ASSERT_EQ(dry.Append(journal, "last\r\n").code, 0);
    expected += big + "last\r\n";
    std::string content;
    ASSERT_EQ(dry.ReadFile(journal, content).code, 0);
    EXPECT_EQ(content.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text; the size
    // check above gives the first hint.
    EXPECT_TRUE(content == expected);
    EXPECT_EQ(ReadFile(temp.path() / "journal"), "first\r\n");

    // A log replaced whole, larger than a block, and grown after.
    const std::string log = (temp.path() / "log").string();
    std::string replaced;
    // Runs until the text reaches 2.5 MiB (2621440 bytes), so it ends less than one line beyond
    // that.
    for (int line = 0; replaced.size() < (5 << 20) / 2; ++line)
        replaced += "/videos/" + std::to_string(line) + ".mkv->/videos/640_360/" + std::to_string(line) + ".mkv\r\n";
    ASSERT_EQ(dry.ReplaceFile(log, replaced).code, 0);
    ASSERT_EQ(dry.Append(log, "tail\r\n").code, 0);
    ASSERT_EQ(dry.ReadFile(log, content).code, 0);
    EXPECT_TRUE(content == replaced + "tail\r\n");
    // The log never existed on the disk, and neither the replacement nor the append may create it.
    EXPECT_FALSE(fs::exists(temp.path() / "log"));
}

} // namespace

// A record file planted as a second name of someone else's file: appending to it gives the record a file of its own
// and leaves the other file's bytes as they were, confined to a folder or not.
TEST(FileOperations, AppendNeverWritesThroughASecondName) {
    for (const bool confined : {false, true}) {
        TempFolder temp;
        const fs::path outside = temp.path() / "outside.txt";
        const fs::path journal = temp.path() / "v" / "merrowin" / "journal.log";
        WriteFile(outside, "someone else's\r\n");
        fs::create_directories(journal.parent_path());
        // Both names now lead to the same file, so writing in place through the journal would
        // change outside.txt as well.
        fs::create_hard_link(outside, journal);

        CDiskOperations disk;
        // Made in one of the two rounds only, hence the pointer. It is declared after disk, which
        // it was built with, and so is destroyed before it.
        std::unique_ptr<CConfinement> confinement;
        if (confined)
            confinement = std::make_unique<CConfinement>(disk, (temp.path() / "v").string());
        ASSERT_EQ(disk.Append(journal.string(), "a->b\r\n").code, 0) << confined;
        // The second append meets the file the first one made, and must add to it without losing
        // anything.
        ASSERT_EQ(disk.Append(journal.string(), "c->d\r\n").code, 0) << confined;

        EXPECT_EQ(ReadFile(outside), "someone else's\r\n") << confined;
        // The count was 2 after the link was made. Back at 1, it shows that the journal's name no
        // longer leads to this file.
        EXPECT_EQ(fs::hard_link_count(outside), 1u) << confined;
        // The record keeps the bytes it showed before, now as a copy of its own, with the new
        // lines behind them.
        EXPECT_EQ(ReadFile(journal), "someone else's\r\na->b\r\nc->d\r\n") << confined;
    }
}

// A move across file systems copies through a temporary name beside the target: when someone else's file holds that
// name, the move fails and says so of that name, not of the free target.
TEST_F(CrossDevice, AMoveWhoseTemporaryNameIsTakenNamesTheTemporary) {
    WriteFile(disk / "a.mkv", "a");
    // The temporary name can be worked out from the target's name, which is what lets the test
    // occupy it in advance.
    const std::string temporary = (mounted / MoveTemporaryName("a.mkv")).string();
    WriteFile(temporary, "someone else's");
    CDiskOperations files;
    const FileError error = files.Move((disk / "a.mkv").string(), (mounted / "a.mkv").string());
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(error.path, temporary);
    EXPECT_EQ(ReadFile(disk / "a.mkv"), "a");
    // Cleaning up after the failed move must not remove a temporary file that the move did not
    // create.
    EXPECT_EQ(ReadFile(temporary), "someone else's");
    EXPECT_FALSE(fs::exists(mounted / "a.mkv"));
}
