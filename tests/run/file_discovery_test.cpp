/*
 * Checks which files a folder walk finds and in what order. The fixture builds one tree on the
 * real disk, and the tests compare the lists from FindFilesBySuffix, WalkFolder and FilesToSort
 * with expected paths, order included. CWalkRules answers the same question for a single path, so
 * it is asked about the files of that tree and must agree with the walk. The expected lists are
 * tied to the fixture's names: a file added in SetUp has to be added to them too.
 */
#include "run/file_discovery.h"

#include "platform/disk_operations.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tree with hidden entries, a size folder from an earlier sort, a nested folder, names outside code page 936,
// names that are not valid UTF-8 (a file and a folder), and things that are not plain files or folders: links (one
// of them a loop) and a FIFO.
class FileDiscovery : public testing::Test {
protected:
    // Runs before each test, so a test may add files of its own without disturbing the others.
    // Each file holds its own name as content.
    void SetUp() override {
        for (const char* name : {".h.mp4", "A.MP4", "b.mp4", "clip.mp4", "clip1.txt", "noext", "x.mkv", "y.c",
                                 ".hid/e.mp4", "1920_1080/f.mp4", "sub/c.mp4", "sub/d.mkv", "sub/deep/g.mp4"})
            WriteFile(root.path() / name, name);
        for (const char* name : {"se\xc3\xb1or.mp4", "\xF0\x9F\x98\x80.mp4", "emo\xf0\x9f\x8e\xac/x.mp4",
                                 "\xff\xfe.mp4", "\xfe.txt", "bad\xff/z.mp4"})
            WriteFile(root.path() / name, name);
        // The link's name fits *.mp4, yet no expected list has it: a walk must pass it by for its
        // kind.
        fs::create_symlink(root.path() / "b.mp4", root.path() / "link.mp4");
        // Following this link would list the files of sub a second time under zlink.
        fs::create_directory_symlink(root.path() / "sub", root.path() / "zlink");
        // Points from sub back to root, so a walk that followed it would come round to sub again
        // and again.
        fs::create_directory_symlink(root.path(), root.path() / "sub" / "loop");
        // Named like a video as well, but no regular file. A failed assertion in SetUp keeps the
        // test body from running.
        ASSERT_EQ(::mkfifo((root.path() / "fifo.mp4").c_str(), 0600), 0);
    }

    // Joins by hand with "/" and keeps the given order, since the tests compare whole lists.
    std::vector<std::string> Paths(const std::vector<std::string>& relative) const {
        std::vector<std::string> paths;
        for (const std::string& name : relative)
            paths.push_back(Root() + "/" + name);
        return paths;
    }
    // The empty name is handled apart, because joining it to the path would add a separator at the
    // end.
    std::string Root(const std::string& relative = {}) const {
        return relative.empty() ? root.path().string() : (root.path() / relative).string();
    }

    TempFolder root;
    CDiskOperations disk;
};

// A folder's own files come first in byte order, then its subfolders: "A.MP4" stands before
// "b.mp4", names starting with 0xfe come after the ASCII ones, and sub/d.mkv comes before
// sub/deep/g.mp4. The file in .hid is absent because dot folders are passed by unless asked for,
// while the dot file .h.mp4 is listed.
const std::vector<std::string> kEveryFile = {".h.mp4",
                                             "A.MP4",
                                             "b.mp4",
                                             "clip.mp4",
                                             "clip1.txt",
                                             "noext",
                                             "se\xc3\xb1or.mp4",
                                             "x.mkv",
                                             "y.c",
                                             "\xF0\x9F\x98\x80.mp4",
                                             "\xfe.txt",
                                             "\xff\xfe.mp4",
                                             "1920_1080/f.mp4",
                                             "bad\xff/z.mp4",
                                             "emo\xf0\x9f\x8e\xac/x.mp4",
                                             "sub/c.mp4",
                                             "sub/d.mkv",
                                             "sub/deep/g.mp4"};
// The part of kEveryFile that ends in mp4 in any case, in the same order, so A.MP4 belongs to it.
const std::vector<std::string> kMp4 = {".h.mp4",
                                       "A.MP4",
                                       "b.mp4",
                                       "clip.mp4",
                                       "se\xc3\xb1or.mp4",
                                       "\xF0\x9F\x98\x80.mp4",
                                       "\xff\xfe.mp4",
                                       "1920_1080/f.mp4",
                                       "bad\xff/z.mp4",
                                       "emo\xf0\x9f\x8e\xac/x.mp4",
                                       "sub/c.mp4",
                                       "sub/deep/g.mp4"};

struct SuffixCase {
    const char* name;
    std::vector<std::wstring> suffixes;
    std::vector<std::string> expected;
};

// Strings expected blocks together in order, since matches are listed pattern by pattern and
// folder by folder.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void PrintTo(const SuffixCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds a parameter to the existing fixture, so the table's cases run on the same tree as the plain
// tests.
class FileDiscoverySuffixes : public FileDiscovery, public testing::WithParamInterface<SuffixCase> {};

TEST_P(FileDiscoverySuffixes, ListsMatchingFilesPatternByPatternDepthFirstEachOnce) {
    std::vector<std::string> result;
    const std::size_t count = FindFilesBySuffix(disk, Root(), result, GetParam().suffixes, true);
    // Comparing the whole lists also catches a file listed twice or out of order.
    EXPECT_EQ(result, Paths(GetParam().expected));
    EXPECT_EQ(count, result.size());
}

// Patterns are worked through in turn and a file found before is not listed again. With .mp4, mkv
// and clip*, the 12 mp4 files come first, then 2 mkv files; clip* fits clip.mp4 and clip1.txt, but
// the first is already there, so 15 paths result. A star gives the plain walk order even when mp4
// stands before it, and *.* takes noext as well.
INSTANTIATE_TEST_SUITE_P(Table, FileDiscoverySuffixes,
                         testing::Values(SuffixCase{"Star", {L"*"}, kEveryFile},
                                         SuffixCase{"StarDotStar", {L"*.*"}, kEveryFile},
                                         SuffixCase{"StarWinsOverOthers", {L"mp4", L"*"}, kEveryFile},
                                         SuffixCase{"DotBareAndWildcard",
                                                    {L".mp4", L"mkv", L"clip*"},
                                                    Join({kMp4, {"x.mkv", "sub/d.mkv"}, {"clip1.txt"}})},
                                         SuffixCase{"CaseVariantsListOnce", {L"mp4", L"MP4"}, kMp4},
                                         SuffixCase{"QuestionMarkIsOneCharacterExtension", {L"?"}, {"y.c"}},
                                         SuffixCase{"EmptyEntriesSkipped", {L"", L"mkv", L""}, {"x.mkv", "sub/d.mkv"}},
                                         SuffixCase{"OnlyEmptyEntries", {L"", L""}, {}},
                                         SuffixCase{"NoEntries", {}, {}}, SuffixCase{"NothingTrimmed", {L" mp4"}, {}}),
                         [](const testing::TestParamInfo<SuffixCase>& param) { return param.param.name; });

TEST_F(FileDiscovery, AppendsToTheGivenListAndAcceptsATrailingSeparator) {
    std::vector<std::string> result = {"kept"};
    // The returned 3 is the length of the whole list, the entry already there included, not the 2
    // files added. The paths expected below have a single separator after root, although the
    // folder was given with one.
    EXPECT_EQ(FindFilesBySuffix(disk, Root() + "/", result, {L"mkv"}, true), 3u);
    std::vector<std::string> expected = {"kept"};
    for (const std::string& path : Paths({"x.mkv", "sub/d.mkv"}))
        expected.push_back(path);
    EXPECT_EQ(result, expected);
}

TEST_F(FileDiscovery, WithoutRecursionListsOnlyTheFolderItself) {
    const std::vector<std::string> expected =
        Paths({".h.mp4", "A.MP4", "b.mp4", "clip.mp4", "se\xc3\xb1or.mp4", "\xF0\x9F\x98\x80.mp4", "\xff\xfe.mp4"});
    std::vector<std::string> result;
    // WalkFolder takes a full pattern with its star, where FindFilesBySuffix below takes the bare
    // ending; both must give the same list.
    EXPECT_EQ(WalkFolder(disk, Root(), result, L"*.mp4", false), 7u);
    EXPECT_EQ(result, expected);
    // The search appends, so the first result has to go before the second is compared.
    result.clear();
    FindFilesBySuffix(disk, Root(), result, {L"mp4"}, false);
    EXPECT_EQ(result, expected);
}

TEST_F(FileDiscovery, AMissingFolderContributesNothing) {
    std::vector<std::string> result;
    EXPECT_EQ(FindFilesBySuffix(disk, Root("missing"), result, {L"*"}, true), 0u);
    // A path that leads to a regular file counts as a missing folder: no files and no error
    // thrown.
    EXPECT_EQ(FindFilesBySuffix(disk, Root("b.mp4"), result, {L"*"}, true), 0u);
    EXPECT_TRUE(result.empty());
}

// The options are set by field name in the table; fields left out keep their defaults.
struct WalkCase {
    const char* name;
    DiscoveryOptions options;
    std::vector<std::string> expected;
};

void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

class FileDiscoveryWalk : public FileDiscovery, public testing::WithParamInterface<WalkCase> {};

TEST_P(FileDiscoveryWalk, PassesByWhatTheOptionsSayInTheFindAndTheSortAlike) {
    // These three join the fixture's tree for this test: a dot folder with a nested file, a folder
    // with a space in its name, and a file whose capital letter meets the exclude pattern KEEP* in
    // another case.
    WriteFile(root.path() / ".Trash-1000" / "files" / "t.mp4", "t");
    WriteFile(root.path() / "keep me" / "k.mp4", "k");
    WriteFile(root.path() / "sub" / "Keep.mp4", "k");
    std::vector<std::string> result;
    FindFilesBySuffix(disk, Root(), result, {L"mp4"}, true, GetParam().options);
    EXPECT_EQ(result, Paths(GetParam().expected));
    // The two lists can be equal here because the tree has no merrowin folder.
    EXPECT_EQ(FilesToSort(disk, Root(), {L"mp4"}, GetParam().options), Paths(GetParam().expected));
    // The check of one path, which the watch asks, gives what the walk gives.
    const CWalkRules rules({L"mp4"}, GetParam().options);
    const std::vector<std::string> expected = Paths(GetParam().expected);
    // The iterator does not follow links to folders by default, so sub/loop cannot lead it round
    // in circles.
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        // is_regular_file looks through a link to its target, so links are ruled out first;
        // link.mp4 would pass otherwise.
        if (!entry.is_symlink() && entry.is_regular_file()) {
            // Checked both ways: a listed path must be taken, and an unlisted one, such as a file
            // below an excluded folder, must be refused.
            EXPECT_EQ(rules.TakesPath(Root(), entry.path().string()),
                      std::find(expected.begin(), expected.end(), entry.path().string()) != expected.end())
                << entry.path();
        }
    }
}

TEST_F(FileDiscovery, TheRecordFolderIsPassedByAtTheTopOnlyAndPartialNamesOnlyWhileArriving) {
    for (const char* name :
         {"merrowin/log.log", "merrowin/m.mp4", "sub/merrowin/v.mp4", "film.mp4.part", "x.crdownload"})
        WriteFile(root.path() / name, name);
    const auto found = [&](const std::vector<std::string>& list, const std::string& relative) {
        return std::find(list.begin(), list.end(), Root(relative)) != list.end();
    };
    const std::vector<std::string> run = FilesToSort(disk, Root(), {L"*"});
    // The last argument of these rules turns on the passing by of names that mark a file still
    // arriving.
    const std::vector<std::string> arriving = FilesToSort(disk, Root(), CWalkRules({L"*"}, {}, true));
    for (const std::vector<std::string>* list : {&run, &arriving}) {
        EXPECT_FALSE(found(*list, "merrowin/m.mp4"));
        EXPECT_TRUE(found(*list, "sub/merrowin/v.mp4"));
    }
    // The dot file .h.mp4 counts as partial here too, though an ordinary run lists it.
    for (const char* partial : {"film.mp4.part", "x.crdownload", ".h.mp4"}) {
        EXPECT_TRUE(found(run, partial)) << partial;
        EXPECT_FALSE(found(arriving, partial)) << partial;
    }
    // The two lists differ by exactly these three names, so nothing else is held back while
    // arriving.
    EXPECT_EQ(arriving.size() + 3, run.size());
    const CWalkRules rules({L"*"}, {}, true);
    EXPECT_FALSE(rules.TakesPath(Root(), Root("merrowin/m.mp4")));
    EXPECT_TRUE(rules.TakesPath(Root(), Root("sub/merrowin/v.mp4")));
    EXPECT_FALSE(rules.TakesPath(Root(), Root("film.mp4.part")));
    // The path lies in root but not below sub, so rules asked about sub refuse it.
    EXPECT_FALSE(rules.TakesPath(Root("sub"), Root("film.mp4")));
    // The folder asked about may be entered itself; the name merrowin bars only a folder directly
    // below it.
    EXPECT_TRUE(rules.EntersPath(Root(), Root()));
    EXPECT_FALSE(rules.EntersPath(Root(), Root("merrowin")));
    EXPECT_TRUE(rules.EntersPath(Root(), Root("sub/merrowin")));
}

// Kept apart from the files in subfolders, because files of dot folders come between the two when
// hidden folders are walked.
const std::vector<std::string> kTopMp4 = {
    ".h.mp4", "A.MP4", "b.mp4", "clip.mp4", "se\xc3\xb1or.mp4", "\xF0\x9F\x98\x80.mp4", "\xff\xfe.mp4"};
const std::vector<std::string> kFolderMp4 = {"1920_1080/f.mp4", "bad\xff/z.mp4", "emo\xf0\x9f\x8e\xac/x.mp4"};

// Defaults give the dot file but not .hid or .Trash-1000; with hidden set these come before
// 1920_1080, as "." sorts before "1". KEEP* drops the folder "keep me" and the file Keep.mp4, and
// c.* drops sub/c.mp4 but not clip.mp4, so only sub/deep/g.mp4 is left of sub. Depth counts
// folders below root: at 1, sub/c.mp4 is found and sub/deep/g.mp4 is not.
INSTANTIATE_TEST_SUITE_P(
    Table, FileDiscoveryWalk,
    testing::Values(
        WalkCase{"DotFoldersPassedByDotFilesNot",
                 {},
                 Join({kTopMp4, kFolderMp4, {"keep me/k.mp4", "sub/Keep.mp4", "sub/c.mp4", "sub/deep/g.mp4"}})},
        WalkCase{"HiddenWalksThemInNameOrder",
                 {.hidden = true},
                 Join({kTopMp4,
                       {".Trash-1000/files/t.mp4", ".hid/e.mp4"},
                       kFolderMp4,
                       {"keep me/k.mp4", "sub/Keep.mp4", "sub/c.mp4", "sub/deep/g.mp4"}})},
        WalkCase{"ExcludeMatchesFoldersAndFilesInAnyCase",
                 {.exclude = {L"KEEP*", L"c.*"}},
                 Join({kTopMp4, kFolderMp4, {"sub/deep/g.mp4"}})},
        WalkCase{"ExcludeReachesNamesThatAreNoUtf8",
                 {.exclude = {L"bad*", L"emo*", L"1920*"}},
                 Join({kTopMp4, {"keep me/k.mp4", "sub/Keep.mp4", "sub/c.mp4", "sub/deep/g.mp4"}})},
        WalkCase{"DepthZeroIsTheFolderItself", {.maxDepth = 0}, kTopMp4},
        WalkCase{"DepthOneIsItsSubFolders",
                 {.maxDepth = 1},
                 Join({kTopMp4, kFolderMp4, {"keep me/k.mp4", "sub/Keep.mp4", "sub/c.mp4"}})},
        WalkCase{"EmptyPatternExcludesNothing", {.exclude = {L""}, .maxDepth = 0}, kTopMp4}),
    [](const testing::TestParamInfo<WalkCase>& param) { return param.param.name; });

} // namespace
