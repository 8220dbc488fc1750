/*
 * Runs the sorting pass on real media files in a temporary folder and compares three results: the
 * outcome reported for a file, the tree left on disk and the text of the record under merrowin.
 * The fixture's helpers build a new pass for each call, so in tests that sort twice the second
 * pass learns of the first through the disk. Parameterised suites cover containers, free names and
 * folder templates, while single tests cover links, bad roots and names a log line cannot hold.
 * The last tests run several workers, two of them with a forwarding layer that forces a chosen
 * interleaving.
 */
#include "pass/sorting_pass.h"

#include "media/media_info.h"
#include "pass/progress_interface.h"
#include "platform/disk_operations.h"
#include "support/forwarding_operations.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The names directly inside folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
    // Folders are listed as well as files, but nothing below them. The iterator gives no fixed
    // order, hence the sort, and it throws if folder does not exist, which fails the test.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A log line as the pass writes it for two paths whose names are ASCII or fit code page 936 as UTF-8 bytes would
/// not: only for ASCII paths.
std::string Line(const fs::path& from, const fs::path& to) {
    return from.string() + "->" + to.string() + "\r\n";
}

// GoogleTest builds a new fixture for each test and each parameter, so no test sees another's
// files or log.
class SortWorker : public testing::Test {
protected:
    /// One pass over files under root (the temporary folder unless given).
    PassResult SortAll(const std::vector<fs::path>& files, const std::string& root = {}) {
        // An empty root stands for the temporary folder, so a really empty root cannot be tested
        // through this helper. The pass gets no progress object and keeps its default number of
        // workers.
        std::vector<std::string> paths;
        for (const fs::path& file : files)
            paths.push_back(file.string());
        return CSortingPass(root.empty() ? temp.path().string() : root, {disk, nullptr}, library).Run(paths);
    }
    // Uses at(0) so that a pass reporting no file throws here instead of reading past the end of
    // the vector.
    FileOutcome Sort(const fs::path& file, const std::string& root = {}) {
        PassResult result = SortAll({file}, root);
        return result.files.at(0);
    }
    // Tests that expect no record compare this with an empty string, so they count on ReadFile
    // giving one for a log that was never made.
    std::string Log() const { return ReadFile(temp.path() / "merrowin" / "log.log"); }

    /// A copy of a test file at root/in/name.
    fs::path Incoming(const std::string& media, const std::string& name) {
        // The name may hold a subfolder, as in "in0/clip.mp4", and need not match the media file's
        // own ending. Sources lie below "in", so a file starts outside the size folders.
        return CopyTestMedia(media, temp.path() / "in" / fs::path(name));
    }

    TempFolder temp;
    CDiskOperations disk;
    CMediaInfoLibrary library;
};

// Width and height are text because the measured size is text too, and the same characters make up
// the folder name.
struct VideoCase {
    const char* media;
    const char* width;
    const char* height;
};

// GoogleTest finds this through the type's namespace when it prints a parameter; without it a
// failing case would be shown as raw bytes.
void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.media;
}

class SortsVideo : public SortWorker, public testing::WithParamInterface<VideoCase> {};

TEST_P(SortsVideo, IntoItsSizeFolder) {
    const VideoCase& c = GetParam();
    fs::path file = Incoming(c.media, c.media);

    // Measuring directly first separates a wrong measurement from a wrong move. ASSERT ends the
    // test here, since width and height mean nothing without a Measured status.
    VideoSize size;
    ASSERT_EQ(library.Measure(file.string(), size), MeasureStatus::Measured);
    EXPECT_EQ(WideToUtf8(size.width), c.width);
    EXPECT_EQ(WideToUtf8(size.height), c.height);

    const FileOutcome outcome = Sort(file);
    // For the first case this gives 640_360/video_640x360.mp4 below the root.
    fs::path target = temp.path() / (std::string(c.width) + "_" + c.height) / c.media;
    EXPECT_EQ(outcome.outcome, Outcome::Moved);
    EXPECT_EQ(outcome.to, target.string());
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_FALSE(fs::exists(file));
    // The whole log is compared, so a second line or a different line ending fails as surely as a
    // wrong path.
    EXPECT_EQ(Log(), Line(file, target));
}

INSTANTIATE_TEST_SUITE_P(
    Containers, SortsVideo,
    testing::Values(VideoCase{"video_640x360.mp4", "640", "360"}, VideoCase{"video_320x240.mkv", "320", "240"},
                    VideoCase{"video_176x144.avi", "176", "144"}, VideoCase{"video_352x288.mov", "352", "288"},
                    VideoCase{"video_160x120.webm", "160", "120"}, VideoCase{"video_128x96.mpg", "128", "96"}),
    [](const testing::TestParamInfo<VideoCase>& param) {
        // GoogleTest takes only letters, digits and underscores in a test name, so
        // video_640x360.mp4 becomes video_640x360_mp4.
        std::string name = param.param.media;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

class LeavesAlone : public SortWorker, public testing::WithParamInterface<const char*> {};

TEST_P(LeavesAlone, FileWithoutVideoSize) {
    fs::path file = Incoming(GetParam(), GetParam());
    VideoSize size;
    // The library could be used and the file read, yet there is no size: a different status from
    // LibraryMissing, and the pass has to carry it into its outcome unchanged.
    EXPECT_EQ(library.Measure(file.string(), size), MeasureStatus::NoVideoSize);
    EXPECT_EQ(Sort(file).outcome, Outcome::NoVideoSize);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path()), (std::vector<std::string>{"in"})) << "no size folder for it, and no record";
    EXPECT_EQ(Log(), "");
}

// The ending does not decide: text named .mp4 and an empty .mp4 are left alone. Nor do dimensions
// alone, as the picture shows.
INSTANTIATE_TEST_SUITE_P(NotVideo, LeavesAlone,
                         testing::Values("audio_only.mp3", "audio_only.m4a", "picture.png", "not_media.txt",
                                         "not_media.mp4", "empty.mp4"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

struct NameCase {
    const char* what;
    const char* name;
    std::vector<const char*> taken; ///< names already in the size folder
    const char* lands;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.what;
}

class FreeName : public SortWorker, public testing::WithParamInterface<NameCase> {};

TEST_P(FreeName, CountsOnFromTheFileName) {
    const NameCase& c = GetParam();
    const fs::path sizeFolder = temp.path() / "640_360";
    // Writing these files also makes the size folder, so such cases check that an existing folder
    // is accepted. With nothing taken, the pass has to make the folder itself.
    for (const char* taken : c.taken)
        WriteFile(sizeFolder / fs::path(taken), "someone else's");
    fs::path file = Incoming("video_640x360.mp4", c.name);

    const FileOutcome outcome = Sort(file);
    fs::path target = sizeFolder / fs::path(c.lands);
    EXPECT_EQ(outcome.outcome, Outcome::Moved);
    EXPECT_EQ(outcome.to, target.string());
    // The size shows that the target is the video and not one of the short placeholder files; the
    // loop below shows that those were not overwritten.
    EXPECT_EQ(fs::file_size(target), fs::file_size(TestMedia("video_640x360.mp4")));
    EXPECT_FALSE(fs::exists(file));
    for (const char* taken : c.taken)
        EXPECT_EQ(ReadFile(sizeFolder / fs::path(taken)), "someone else's");
}

// In NumberNeverRestarts, clip11.mp4 is the trap: appending a 1 to the last name tried would lead
// from clip1 to clip11 and clip111, while counting on gives clip2. A name that is only an ending
// has nothing before its dot, so it becomes 1.mp4. The last literal is split because a hex escape
// takes in every hex digit after it, and the 1 would join \x91.
INSTANTIATE_TEST_SUITE_P(
    Names, FreeName,
    testing::Values(NameCase{"Plain", "clip.mp4", {}, "clip.mp4"},
                    NameCase{"TwoDots", "a.b.mp4", {"a.b.mp4", "a.b1.mp4"}, "a.b2.mp4"},
                    NameCase{"OnlyExtension", ".mp4", {".mp4"}, "1.mp4"},
                    NameCase{"NoDot", "clip", {"clip", "clip1"}, "clip2"},
                    NameCase{"NumberNeverRestarts", "clip.mp4", {"clip.mp4", "clip1.mp4", "clip11.mp4"}, "clip2.mp4"},
                    NameCase{"Chinese", "\xe8\xa7\x86\xe9\xa2\x91.mp4", {}, "\xe8\xa7\x86\xe9\xa2\x91.mp4"},
                    NameCase{"ChineseTaken",
                             "\xe8\xa7\x86\xe9\xa2\x91.mp4",
                             {"\xe8\xa7\x86\xe9\xa2\x91.mp4"},
                             "\xe8\xa7\x86\xe9\xa2\x91"
                             "1.mp4"}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.what); });

/// Same-named files of one pass arriving at a size folder whose numbered names are taken here and there.
struct GapCase {
    const char* what;
    // Put in the size folder before the pass, each with a text that names itself, so that two of
    // them changing places would be noticed as well.
    std::vector<const char*> taken;
    std::vector<const char*> lands; ///< one per incoming clip.mp4, in list order
};

void PrintTo(const GapCase& c, std::ostream* out) {
    *out << c.what;
}

class FreeNameGap : public SortWorker, public testing::WithParamInterface<GapCase> {};

// The pass remembers the last number it tried, but a name it passed over as taken is never given, and a free name
// below the memo is never skipped: each file gets the first name free at its turn.
TEST_P(FreeNameGap, EachFileTakesTheFirstFreeName) {
    const GapCase& c = GetParam();
    const fs::path sizeFolder = temp.path() / "640_360";
    for (const char* taken : c.taken)
        WriteFile(sizeFolder / taken, std::string("someone else's ") + taken);
    std::vector<fs::path> files;
    // The files share the name clip.mp4, so each needs a folder of its own: in/in0, in/in1 and so
    // on.
    for (std::size_t i = 0; i < c.lands.size(); ++i)
        files.push_back(Incoming("video_640x360.mp4", "in" + std::to_string(i) + "/clip.mp4"));

    const PassResult result = SortAll(files);
    // The loop below indexes result.files by the position in the list, so a shorter result must
    // end the test here.
    ASSERT_EQ(result.files.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(result.files[i].outcome, Outcome::Moved) << i;
        // The i-th file listed must get the i-th name, so this also checks that names are given
        // out in list order.
        EXPECT_EQ(result.files[i].to, (sizeFolder / c.lands[i]).string()) << i;
    }
    for (const char* taken : c.taken)
        EXPECT_EQ(ReadFile(sizeFolder / taken), std::string("someone else's ") + taken);
}

// In TakenFreeTaken the first file passes over clip and clip1 and takes clip2; the second has to
// step over clip3 to clip4, and the third takes clip5. In PlainNameFreeFirst the plain name goes
// to the first file, and the second passes over clip1 to reach clip2.
INSTANTIATE_TEST_SUITE_P(
    Gaps, FreeNameGap,
    testing::Values(
        GapCase{"OneTakenBetween", {"clip.mp4", "clip2.mp4"}, {"clip1.mp4", "clip3.mp4"}},
        GapCase{"TakenFreeTaken", {"clip.mp4", "clip1.mp4", "clip3.mp4"}, {"clip2.mp4", "clip4.mp4", "clip5.mp4"}},
        GapCase{"PlainNameFreeFirst", {"clip1.mp4"}, {"clip.mp4", "clip2.mp4", "clip3.mp4"}}),
    [](const testing::TestParamInfo<GapCase>& param) { return std::string(param.param.what); });

// A folder occupies a name just as a file does. The video must become clip1.mp4 beside it and must
// not be moved into it.
TEST_F(SortWorker, FolderUnderTheTargetNameIsPassedOver) {
    fs::create_directories(temp.path() / "640_360" / "clip.mp4");
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    EXPECT_EQ(Sort(file).outcome, Outcome::Moved);
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "640_360" / "clip1.mp4"));
    EXPECT_TRUE(fs::is_empty(temp.path() / "640_360" / "clip.mp4"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SortWorker, AFileListedTwiceMovesOnceAndIsLoggedOnce) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    const PassResult result = SortAll({file, file});
    ASSERT_EQ(result.files.size(), 2u);
    // The second attempt finds the file gone: it cannot be opened to be measured, or, when both were measured at
    // once, the move fails.
    std::multiset<Outcome> outcomes{result.files[0].outcome, result.files[1].outcome};
    // Outcomes are counted rather than compared by position, because the test leaves open which of
    // the two entries makes the move.
    EXPECT_EQ(outcomes.count(Outcome::Moved), 1u);
    EXPECT_EQ(outcomes.count(Outcome::MoveFailed) + outcomes.count(Outcome::Unreadable), 1u);
    // The failed attempt must not leave a clip1.mp4 behind.
    EXPECT_EQ(Entries(temp.path() / "640_360"), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(Log(), Line(file, temp.path() / "640_360" / "clip.mp4")) << "a move that failed is not recorded";
}

TEST_F(SortWorker, RootWithTrailingSeparatorGivesNoDoubledSeparator) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    // Compared as strings on purpose: fs::path compares element by element and would treat a
    // doubled separator as equal to a single one.
    EXPECT_EQ(Sort(file, temp.path().string() + "/").to, temp.path().string() + "/640_360/clip.mp4");
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "640_360" / "clip.mp4"));
}

TEST_F(SortWorker, WithoutARecordNothingMoves) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    // Neither level of this root exists, so no record can be opened in it. The pass must refuse
    // the move, since a move without a log line could not be taken back.
    const PassResult result = SortAll({file}, (temp.path() / "missing/deeper").string());
    EXPECT_EQ(result.recordError.code, ENOENT);
    EXPECT_EQ(result.files.at(0).outcome, Outcome::NotRecorded);
    EXPECT_TRUE(fs::exists(file));
    // The pass does not make the root on its own account either.
    EXPECT_EQ(Entries(temp.path()), std::vector<std::string>{"in"});
}

TEST_F(SortWorker, AFileAlreadyInItsSizeFolderStays) {
    // The file's own name is taken by the file itself. If the search for a free name came before
    // the in-place check, each pass would rename it, here to clip1.mp4.
    fs::path file = CopyTestMedia("video_640x360.mp4", temp.path() / "640_360" / "clip.mp4");
    const FileOutcome outcome = Sort(file);
    EXPECT_EQ(outcome.outcome, Outcome::InPlace);
    EXPECT_EQ(Entries(temp.path() / "640_360"), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(Log(), "");
}

TEST_F(SortWorker, ASizeFolderThatIsALinkIsNeverFollowed) {
    TempFolder elsewhere;
    // The link has exactly the name the pass wants for its size folder and leads out of the root.
    // A check that followed links would see an ordinary folder and move the video there.
    fs::create_directory_symlink(elsewhere.path(), temp.path() / "640_360");
    fs::path file = Incoming("video_640x360.mp4", "private.mp4");
    const FileOutcome outcome = Sort(file);
    EXPECT_EQ(outcome.outcome, Outcome::FolderFailed);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing lands where the link leads";
}

struct NamedCase {
    const char* folderName;
    const char* media;
    const char* folder; ///< where the video goes, below the root
};

void PrintTo(const NamedCase& c, std::ostream* out) {
    *out << c.folderName << " on " << c.media;
}

class NamedFolder : public SortWorker, public testing::WithParamInterface<NamedCase> {
protected:
    // Like SortAll, but with a folder template as the pass's fourth argument and the temporary
    // folder as the fixed root.
    PassResult SortNamed(const std::vector<fs::path>& files, const std::string& folderName) {
        std::vector<std::string> paths;
        for (const fs::path& file : files)
            paths.push_back(file.string());
        return CSortingPass(temp.path().string(), {disk, nullptr}, library, {Utf8ToWide(folderName)}).Run(paths);
    }
};

TEST_P(NamedFolder, GoesWhereTheTemplateSaysAndASecondPassLeavesItThere) {
    const NamedCase& c = GetParam();
    // The name is clip.mkv whatever the container, so the size can only come from the content.
    fs::path file = Incoming(c.media, "clip.mkv");
    PassResult first = SortNamed({file}, c.folderName);
    ASSERT_EQ(first.files.at(0).outcome, Outcome::Moved);
    const fs::path target = temp.path() / c.folder / "clip.mkv";
    EXPECT_EQ(first.files.at(0).to, target.string());
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(Log(), Line(file, target));

    // The second pass is given the file where the first one left it. It must neither add a line
    // leading from the target to itself nor drop the line that leads back.
    PassResult second = SortNamed({target}, c.folderName);
    EXPECT_EQ(second.files.at(0).outcome, Outcome::InPlace);
    EXPECT_EQ(Log(), Line(file, target));
}

// For these videos {class} is the height followed by p. A slash in the template makes nested
// folders, and text outside braces is kept as it stands.
INSTANTIATE_TEST_SUITE_P(Templates, NamedFolder,
                         testing::Values(NamedCase{"{width}_{height}", "video_640x360.mp4", "640_360"},
                                         NamedCase{"{class}", "video_640x360.mp4", "360p"},
                                         NamedCase{"{class}", "video_176x144.avi", "144p"},
                                         NamedCase{"{class}/{width}x{height}", "video_320x240.mkv", "240p/320x240"},
                                         NamedCase{"a/b/{height}", "video_320x240.mkv", "a/b/240"}),
                         [](const testing::TestParamInfo<NamedCase>& param) {
                             // The slash is not allowed in a test name, so 240p/320x240 becomes
                             // 240p_320x240. The names come from the folder alone, so two cases
                             // with the same folder would clash.
                             std::string name = param.param.folder;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

TEST_F(NamedFolder, ANewTemplateMovesFilesOutOfTheOldFoldersAndTheLogStillLeadsBack) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    SortNamed({file}, "{width}_{height}");
    const fs::path old = temp.path() / "640_360" / "clip.mp4";
    ASSERT_TRUE(fs::exists(old));
    PassResult again = SortNamed({old}, "{class}/{width}x{height}");
    const fs::path target = temp.path() / "360p" / "640x360" / "clip.mp4";
    EXPECT_EQ(again.files.at(0).outcome, Outcome::Moved);
    EXPECT_TRUE(fs::exists(target));
    // The record joins the two moves: its line leads from where the file was first found to where it lies now.
    EXPECT_EQ(Log(), Line(file, target));
}

TEST_F(NamedFolder, ALinkOnTheWayToANestedSizeFolderIsNeverFollowed) {
    TempFolder elsewhere;
    // Here the link is the first level and the size folder would be made below it, so a check of
    // the last level alone would come too late: 640x360 would already be made where the link
    // leads.
    fs::create_directory_symlink(elsewhere.path(), temp.path() / "360p");
    fs::path file = Incoming("video_640x360.mp4", "private.mp4");
    PassResult result = SortNamed({file}, "{class}/{width}x{height}");
    EXPECT_EQ(result.files.at(0).outcome, Outcome::FolderFailed);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing is made or moved where the link leads";
}

TEST_F(NamedFolder, ATemplateThatWouldLeaveTheRootMakesNoFolder) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    PassResult result = SortNamed({file}, "../{class}");
    EXPECT_EQ(result.files.at(0).outcome, Outcome::FolderFailed);
    EXPECT_TRUE(fs::exists(file));
    // The template would resolve to a 360p folder beside the temporary folder, so that is where
    // the test looks. A folder of that name already there would make it fail.
    EXPECT_FALSE(fs::exists(temp.path().parent_path() / "360p"));
}

TEST_F(SortWorker, SizeFolderThatCannotBeMadeLeavesTheFile) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    // EEXIST alone does not settle the matter: an existing folder is fine, as the FreeName cases
    // show, while a file under that name must fail and pass its error code on to the outcome.
    WriteFile(temp.path() / "640_360", "a file in the size folder's place");
    const FileOutcome outcome = Sort(file);
    EXPECT_EQ(outcome.outcome, Outcome::FolderFailed);
    EXPECT_EQ(outcome.error.code, EEXIST);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(SortWorker, NameOutsideCodePage936IsSortedAndLogged) {
    const std::string name = "clip\xe0\xb8\x81.mp4"; // a Thai letter: GB18030 gives its narrow form
    fs::path file = Incoming("video_640x360.mp4", name);
    EXPECT_EQ(Sort(file).outcome, Outcome::Moved);
    EXPECT_TRUE(fs::exists(temp.path() / "640_360" / name));
    // Line cannot be used here, because the log holds the narrow form of the name while the file
    // on disk keeps its UTF-8 bytes. The root goes in unconverted, which suits an ASCII path only.
    const std::string narrow = WideToNarrow(Utf8ToWide(name));
    const std::string root = temp.path().string();
    EXPECT_EQ(Log(), root + "/in/" + narrow + "->" + root + "/640_360/" + narrow + "\r\n");
}

// Test names for the values of the suite below, matched by index, so the two lists must keep the
// same order and length. The values themselves hold characters a test name may not have.
const char* const kUnreadableNames[] = {"Arrow", "LineFeed", "CarriageReturn"};

class UnreadableLine : public SortWorker, public testing::WithParamInterface<const char*> {};

// A log line is two paths joined by an arrow and ended by a line break. A name holding either
// could not be split back into the same two paths, so the file stays, and the refusal comes before
// any folder or record is made.
TEST_P(UnreadableLine, NameIsLeftAlone) {
    fs::path file = Incoming("video_640x360.mp4", GetParam());
    EXPECT_EQ(Sort(file).outcome, Outcome::UnloggableName);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path()), (std::vector<std::string>{"in"}));
    EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Names, UnreadableLine, testing::Values("a->b.mp4", "line\nbreak.mp4", "cr\r.mp4"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(kUnreadableNames[param.index]);
                         });

TEST_F(SortWorker, RootHoldingArrowLeavesFilesAlone) {
    fs::path file = Incoming("video_640x360.mp4", "clip.mp4");
    fs::create_directories(temp.path() / "x->y");
    // The source path is harmless here; only the target would hold the arrow, through the root.
    // Checking the file's name alone would miss it.
    EXPECT_EQ(Sort(file, (temp.path() / "x->y").string()).outcome, Outcome::UnloggableName);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(Entries(temp.path() / "x->y"), std::vector<std::string>{}) << "no size folder, and no record of nothing";
}

TEST_F(SortWorker, MissingLibraryMeasuresNothing) {
    CMediaInfoLibrary missing("libquadrel-missing-mediainfo.so.0");
    fs::path first = Incoming("video_640x360.mp4", "a.mp4");
    VideoSize size;
    EXPECT_FALSE(missing.Available());
    EXPECT_EQ(missing.Measure(first.string(), size), MeasureStatus::LibraryMissing);
    // Asked a second time, because a failed load must give the same answer again.
    EXPECT_EQ(missing.Measure(first.string(), size), MeasureStatus::LibraryMissing);
    EXPECT_TRUE(fs::exists(first));

    const PassResult result = CSortingPass(temp.path().string(), {disk, nullptr}, missing).Run({first.string()});
    EXPECT_EQ(result.files.at(0).outcome, Outcome::LibraryMissing);
    EXPECT_TRUE(fs::exists(first));
}

// Four workers, many same-named files of one size: the lock gives each its own name and log line.
TEST_F(SortWorker, SameNamesOnFourThreadsGetDistinctNames) {
    // One lucky run would prove little about a race, hence ten rounds, each in a new folder so
    // that numbering starts at clip.mp4 again.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        TempFolder folder;
        std::vector<std::string> files;
        for (const char* sub : {"a", "b", "c", "d", "e", "f"})
            files.push_back(CopyTestMedia("video_640x360.mp4", folder.path() / sub / "clip.mp4").string());
        // The third member of the braces is the number of workers.
        const PassResult result = CSortingPass(folder.path().string(), {disk, nullptr, 4}, library).Run(files);

        std::set<std::string> targets;
        for (const FileOutcome& file : result.files) {
            EXPECT_EQ(file.outcome, Outcome::Moved);
            targets.insert(file.to);
        }
        // The set drops duplicates, so it reaches six only if no two files report the same target.
        EXPECT_EQ(targets.size(), files.size());
        EXPECT_EQ(
            Entries(folder.path() / "640_360"),
            (std::vector<std::string>{"clip.mp4", "clip1.mp4", "clip2.mp4", "clip3.mp4", "clip4.mp4", "clip5.mp4"}));
        const std::string log = ReadFile(folder.path() / "merrowin" / "log.log");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
    }
}

/// Holds the first move back until every file of the pass has been taken up for measuring, or a deadline passes.
class FirstMoveHeldBack : public ForwardingOperations {
public:
    // files must be the length of the list given to the pass, for the first move waits until that
    // many have been taken up.
    FirstMoveHeldBack(CFileOperations& inner, std::size_t files) : ForwardingOperations(inner), files_(files) {}

    // Counts a file as taken up when the pass asks for its content path. The wait tests for
    // equality with files_, so it relies on one such call per file.
    std::string ContentPath(const std::string& path) override {
        {
            std::lock_guard lock(mutex_);
            ++taken_;
        }
        changed_.notify_all();
        return ForwardingOperations::ContentPath(path);
    }
    int DoMove(const std::string& from, const std::string& to) override {
        // The wait needs a unique_lock, as it gives up the mutex while it sleeps; otherwise
        // ContentPath could never raise the count.
        std::unique_lock lock(mutex_);
        if (!heldBack_) {
            // Set before the wait, so a move arriving meanwhile goes straight through.
            heldBack_ = true;
            // wait_for returns the predicate's last value, so false means the deadline passed. A
            // pass whose moves block its other workers thus fails after 30 seconds instead of
            // hanging.
            allTaken_ = changed_.wait_for(lock, std::chrono::seconds(30), [this] { return taken_ == files_; });
        }
        // The real move runs without the mutex, or this class would itself hold up the workers it
        // is watching.
        lock.unlock();
        return ForwardingOperations::DoMove(from, to);
    }
    /// Whether every file was taken up while the first move waited.
    bool AllTakenDuringFirstMove() {
        std::lock_guard lock(mutex_);
        return allTaken_;
    }

private:
    const std::size_t files_;
    // Guards the count and both flags below, which workers and the test's thread share.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t taken_ = 0;
    bool heldBack_ = false;
    bool allTaken_ = false;
};

// A slow move (a busy disk, a share) holds up only the worker making it: the others go on measuring, and the moves
// are still made in list order.
TEST_F(SortWorker, OtherWorkersMeasureOnWhileAFileIsMoved) {
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i)
        files.push_back(Incoming("video_640x360.mp4", "clip" + std::to_string(i) + ".mp4").string());
    FirstMoveHeldBack held(disk, files.size());
    // With two workers, one is stuck in the first move, so the other has to take up what remains
    // of the six files by itself.
    const PassResult result = CSortingPass(temp.path().string(), {held, nullptr, 2}, library).Run(files);

    EXPECT_TRUE(held.AllTakenDuringFirstMove());
    std::string expected;
    for (const std::string& file : files) {
        const fs::path target = temp.path() / "640_360" / fs::path(file).filename();
        EXPECT_TRUE(fs::is_regular_file(target)) << target;
        expected += Line(file, target);
    }
    // The expected text was built in list order, so this fails if moves were logged in the order
    // in which measuring ended.
    EXPECT_EQ(Log(), expected);
}

/// Measures the first file of the pass only once the others have been done with, and holds the making of one size
/// folder until two workers make it at once or the others are done: the order in which workers that race would make
/// folders, with the race won by neither.
class FoldersMadeOutOfTurn : public ForwardingOperations, public CProgressInterface {
public:
    // Being both the disk layer and the progress object, one instance can tie what it holds back
    // to how many files are completed.
    FoldersMadeOutOfTurn(CFileOperations& inner, std::string first, std::string contested)
        : ForwardingOperations(inner), first_(std::move(first)), contested_(std::move(contested)) {}

    std::string ContentPath(const std::string& path) override {
        // Plain string comparison: first must be spelled exactly as the pass hands the path over,
        // or nothing is held back. first_ is const, so reading it needs no lock.
        if (path == first_)
            WaitUntil([this] { return completed_ >= 2; });
        return ForwardingOperations::ContentPath(path);
    }
    int DoCreateFolder(const std::string& path) override {
        if (path == contested_) {
            {
                // The scope ends before WaitUntil, which locks the same mutex; a std::mutex must
                // not be locked twice by one thread.
                std::lock_guard lock(mutex_);
                ++makers_;
            }
            changed_.notify_all();
            // If only one worker ever makes this folder, makers_ stays at 1, and the count of
            // completed files is the other way out.
            WaitUntil([this] { return makers_ >= 2 || completed_ >= 2; });
        }
        return ForwardingOperations::DoCreateFolder(path);
    }
    int StartProgress() override { return 0; }
    int SetProgress(std::uint64_t completed, std::uint64_t) override {
        {
            std::lock_guard lock(mutex_);
            // The value is a running total and not a step, so it is assigned, not added.
            completed_ = completed;
        }
        changed_.notify_all();
        return 0;
    }
    int EndProgress() override { return 0; }

private:
    // The predicate runs with the mutex held, so it may read the counters. The result of the wait
    // is dropped: after the time limit the call simply goes on.
    template <typename Done> void WaitUntil(Done done) {
        std::unique_lock lock(mutex_);
        // A generous limit only keeps a faulty pass from hanging the suite.
        changed_.wait_for(lock, std::chrono::seconds(30), done);
    }

    const std::string first_;
    const std::string contested_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t completed_ = 0;
    int makers_ = 0;
};

// However the workers meet, the record of the folders made names each once, in the order of the files that needed
// them: the same tree gives the same record.
TEST_F(SortWorker, EachSizeFolderIsRecordedOnceInTheOrderOfTheList) {
    const std::vector<std::string> files = {Incoming("video_640x360.mp4", "a.mp4").string(),
                                            Incoming("video_320x240.mkv", "b.mkv").string(),
                                            Incoming("video_320x240.mkv", "c.mkv").string()};
    // The second and third files share 320_240, which makes it the folder two workers may want at
    // the same time.
    FoldersMadeOutOfTurn operations(disk, files[0], (temp.path() / "320_240").string());
    // The same object goes in twice, as disk and as progress, and there are three workers so that
    // each file can have its own.
    const PassResult result = CSortingPass(temp.path().string(), {operations, &operations, 3}, library).Run(files);

    for (const FileOutcome& file : result.files)
        EXPECT_EQ(file.outcome, Outcome::Moved) << file.from;
    // 640_360 comes first although its file is held back from measuring, because that file heads
    // the list. Names are relative to the root, and lines end in a bare line feed, unlike those of
    // log.log.
    EXPECT_EQ(ReadFile(temp.path() / "merrowin" / "folders.log"), "640_360\n320_240\n");
}

} // namespace
