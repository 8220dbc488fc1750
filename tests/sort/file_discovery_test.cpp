/*
 * Runs the file search over a real folder tree and checks which paths come back and in what order.
 * SetUp mixes ordinary files with entries the search has to pass over, and Paths turns names
 * relative to the root into the wide full paths the search returns. The suffix table builds its
 * expectations from two ordered lists, kEveryFile and kMp4. The other tests cover appending to a
 * filled list, searching without subfolders, and folders that do not exist.
 */
#include "sort/file_discovery.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A tree with hidden entries, a size folder from an earlier sort, a nested folder, and things that are not plain
// files or folders: links (one of them a loop) and a FIFO.
class FileDiscovery : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {".h.mp4", "A.MP4", "b.mp4", "clip.mp4", "clip1.txt", "noext", "x.mkv", "y.c",
                                 ".hid/e.mp4", "1920_1080/f.mp4", "sub/c.mp4", "sub/d.mkv", "sub/deep/g.mp4"})
            WriteFile(root.path() / name, name);
        // In none of the expected lists, so even "*" has to leave this file out.
        WriteFile(root.path() / "\xF0\x9F\x98\x80.mp4", "no code-page-936 name");
        // Following these links would list files twice, and sub/loop leads back to the root, so a
        // search that followed it would keep going round. The FIFO has a matching name and is
        // ruled out by its type alone.
        fs::create_symlink(root.path() / "b.mp4", root.path() / "link.mp4");
        fs::create_directory_symlink(root.path() / "sub", root.path() / "zlink");
        fs::create_directory_symlink(root.path(), root.path() / "sub" / "loop");
        ASSERT_EQ(::mkfifo((root.path() / "fifo.mp4").c_str(), 0600), 0);
    }

    std::vector<std::wstring> Paths(const std::vector<std::string>& relative) const {
        std::vector<std::wstring> paths;
        for (const std::string& name : relative)
            paths.push_back(root.wide() + L"/" + ToWide(name));
        return paths;
    }

    TempFolder root;
};

// The order is part of the contract: a folder's own files come first, then its subfolders, each
// sorted by character code. That puts ".h.mp4" before "A.MP4" before "b.mp4", and .hid before
// 1920_1080 before sub.
const std::vector<std::string> kEveryFile = {".h.mp4",    "A.MP4",     "b.mp4",         "clip.mp4",   "clip1.txt",
                                             "noext",     "x.mkv",     "y.c",           ".hid/e.mp4", "1920_1080/f.mp4",
                                             "sub/c.mp4", "sub/d.mkv", "sub/deep/g.mp4"};
// "A.MP4" belongs here because suffixes match without regard to case.
const std::vector<std::string> kMp4 = {".h.mp4",     "A.MP4",           "b.mp4",     "clip.mp4",
                                       ".hid/e.mp4", "1920_1080/f.mp4", "sub/c.mp4", "sub/deep/g.mp4"};

struct SuffixCase {
    const char* name;
    std::vector<std::wstring> suffixes;
    std::vector<std::string> expected;
};

// Keeps order and repeats, since a file may be expected once for each pattern it matches.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

void PrintTo(const SuffixCase& c, std::ostream* out) {
    *out << c.name;
}

class FileDiscoverySuffixes : public FileDiscovery, public testing::WithParamInterface<SuffixCase> {};

TEST_P(FileDiscoverySuffixes, ListsMatchingFilesPatternByPatternDepthFirst) {
    std::vector<std::wstring> result;
    const std::size_t count = FindFilesBySuffix(root.wide(), result, GetParam().suffixes, true);
    EXPECT_EQ(result, Paths(GetParam().expected));
    EXPECT_EQ(count, result.size());
}

// Patterns are worked through one after another and repeats stay: in the three-pattern case
// clip.mp4 is listed under ".mp4" and again under "clip*". A "*" replaces the whole list, so
// {"mp4", "*"} gives 13 paths and not 8 + 13 = 21. A bare "?" is taken as an extension of one
// character, which only y.c has, and " mp4" keeps its blank and matches nothing.
INSTANTIATE_TEST_SUITE_P(Table, FileDiscoverySuffixes,
                         testing::Values(SuffixCase{"Star", {L"*"}, kEveryFile},
                                         SuffixCase{"StarDotStar", {L"*.*"}, kEveryFile},
                                         SuffixCase{"StarWinsOverOthers", {L"mp4", L"*"}, kEveryFile},
                                         SuffixCase{"DotBareAndWildcard",
                                                    {L".mp4", L"mkv", L"clip*"},
                                                    Join({kMp4, {"x.mkv", "sub/d.mkv"}, {"clip.mp4", "clip1.txt"}})},
                                         SuffixCase{"CaseVariantsListTwice", {L"mp4", L"MP4"}, Join({kMp4, kMp4})},
                                         SuffixCase{"QuestionMarkIsOneCharacterExtension", {L"?"}, {"y.c"}},
                                         SuffixCase{"EmptyEntriesSkipped", {L"", L"mkv", L""}, {"x.mkv", "sub/d.mkv"}},
                                         SuffixCase{"OnlyEmptyEntries", {L"", L""}, {}},
                                         SuffixCase{"NoEntries", {}, {}}, SuffixCase{"NothingTrimmed", {L" mp4"}, {}}),
                         [](const testing::TestParamInfo<SuffixCase>& param) { return param.param.name; });

TEST_F(FileDiscovery, AppendsToTheGivenListAndAcceptsATrailingSeparator) {
    std::vector<std::wstring> result = {L"kept"};
    // The return value is the size of the whole list, not the number added: one entry was there,
    // two were found, so 3.
    EXPECT_EQ(FindFilesBySuffix(root.wide() + L"/", result, {L"mkv"}, true), 3u);
    std::vector<std::wstring> expected = {L"kept"};
    for (const std::wstring& path : Paths({"x.mkv", "sub/d.mkv"}))
        expected.push_back(path);
    EXPECT_EQ(result, expected);
}

TEST_F(FileDiscovery, WithoutRecursionListsOnlyTheFolderItself) {
    std::vector<std::wstring> result;
    // WalkFolder takes a complete file pattern, while FindFilesBySuffix below builds the same one
    // from the bare suffix.
    EXPECT_EQ(WalkFolder(root.wide(), result, L"*.mp4", false), 4u);
    EXPECT_EQ(result, Paths({".h.mp4", "A.MP4", "b.mp4", "clip.mp4"}));
    result.clear();
    FindFilesBySuffix(root.wide(), result, {L"mp4"}, false);
    EXPECT_EQ(result, Paths({".h.mp4", "A.MP4", "b.mp4", "clip.mp4"}));
}

TEST_F(FileDiscovery, AMissingFolderContributesNothing) {
    std::vector<std::wstring> result;
    EXPECT_EQ(FindFilesBySuffix(root.wide(L"missing"), result, {L"*"}, true), 0u);
    // A path that names a file instead of a folder is treated like a missing folder.
    EXPECT_EQ(FindFilesBySuffix(root.wide(L"b.mp4"), result, {L"*"}, true), 0u);
    EXPECT_TRUE(result.empty());
}

} // namespace
