#include "restore/move_log.h"

#include "restore/move_table.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MoveLog : public testing::Test {
protected:
    void SetUp() override { MoveTable.clear(); }
    void TearDown() override { MoveTable.clear(); }

    fs::path LogFile() const { return temp.path() / "merrowin" / "log.log"; }

    TempFolder temp;
};

TEST(MoveLogPath, SameWithOrWithoutTrailingSeparator) {
    EXPECT_EQ(MoveLogPath(L"/data/videos"), L"/data/videos/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(L"/data/videos/"), L"/data/videos/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(L"/"), L"/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(L""), L"merrowin/log.log");
}

TEST_F(MoveLog, WritesTableOrderInCodePage936WithCrLf) {
    const std::wstring root = temp.wide();
    MoveTable.try_emplace(root + L"/a.mkv", root + L"/640_360/a.mkv");
    MoveTable.try_emplace(root + L"/\u526a\u8f91.mp4", root + L"/640_360/\u526a\u8f91.mp4");
    MoveTable.try_emplace(root + L"/x\U0001F3AC.mp4", root + L"/640_360/x\U0001F3AC.mp4");
    MoveTable.try_emplace(root + L"/B.mkv", root + L"/640_360/B.mkv");

    WriteMoveLog(root);

    const std::string r = temp.path().string();
    // The line whose paths have no code-page-936 form is left out whole.
    const std::string expected = r + "/B.mkv->" + r + "/640_360/B.mkv\r\n" + //
                                 r + "/a.mkv->" + r + "/640_360/a.mkv\r\n" + //
                                 r + "/\xbc\xf4\xbc\xad.mp4->" + r + "/640_360/\xbc\xf4\xbc\xad.mp4\r\n";
    EXPECT_EQ(ReadFile(LogFile()), expected);
}

TEST_F(MoveLog, EmptyTableReplacesEarlierLogWithZeroBytes) {
    WriteFile(LogFile(), "/v/a.mkv->/v/640_360/a.mkv\r\n");
    WriteMoveLog(temp.wide() + L"/");
    EXPECT_TRUE(fs::exists(LogFile()));
    EXPECT_EQ(fs::file_size(LogFile()), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() / "merrowin"), fs::directory_iterator()), 1);
}

TEST_F(MoveLog, FailedWriteLeavesEarlierLogWhole) {
    const std::string earlier = "/v/a.mkv->/v/640_360/a.mkv\r\n";
    WriteFile(LogFile(), earlier);
    for (int i = 0; i < 50; ++i)
        MoveTable.try_emplace(temp.wide() + L"/clip" + std::to_wstring(i) + L".mp4",
                              temp.wide() + L"/640_360/clip" + std::to_wstring(i) + L".mp4");

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    WriteMoveLog(temp.wide());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(ReadFile(LogFile()), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() / "merrowin"), fs::directory_iterator()), 1)
        << "no temporary file may stay behind";
}

TEST_F(MoveLog, LogThatCannotBeWrittenIsSkipped) {
    // "merrowin" exists as a file: no log can be made there, and nothing else is harmed.
    WriteFile(temp.path() / "merrowin", "user data");
    MoveTable.try_emplace(L"/v/a.mkv", L"/v/640_360/a.mkv");
    WriteMoveLog(temp.wide());
    EXPECT_EQ(ReadFile(temp.path() / "merrowin"), "user data");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST_F(MoveLog, ReadsBackWhatWasWritten) {
    const std::wstring root = temp.wide();
    MoveTable.try_emplace(root + L"/\u89c6\u9891.mp4", root + L"/1920_1080/\u89c6\u9891.mp4");
    MoveTable.try_emplace(root + L"/clip", root + L"/640_360/clip1");
    WriteMoveLog(root);

    std::vector<std::wstring> lines{L"stale"};
    EXPECT_EQ(ReadLines(MoveLogPath(root), lines), 2u);
    EXPECT_EQ(lines,
              (std::vector<std::wstring>{root + L"/clip->" + root + L"/640_360/clip1",
                                         root + L"/\u89c6\u9891.mp4->" + root + L"/1920_1080/\u89c6\u9891.mp4"}));
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::wstring> lines;
};

class ReadLinesCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadLinesCases, GivesTheLines) {
    const ReadCase& c = GetParam();
    TempFolder temp;
    WriteFile(temp.path() / "log.log", c.bytes);
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_EQ(ReadLines(temp.wide("log.log"), lines), c.lines.size());
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLinesCases,
    testing::Values(ReadCase{"Empty", "", {}}, ReadCase{"CrLfEnds", "a->b\r\nc->d\r\n", {L"a->b", L"c->d"}},
                    ReadCase{"LastLineWithoutEnd", "a->b\r\nc->d", {L"a->b", L"c->d"}},
                    ReadCase{"BareLf", "a\nb\n", {L"a", L"b"}}, ReadCase{"BlankLines", "\r\n\na\r\n", {L"", L"", L"a"}},
                    ReadCase{"CrOnlyBeforeLfIsALineEnd", "a\rb\r", {L"a\rb\r"}},
                    ReadCase{"CodePage936", "\xbc\xf4\xbc\xad\r\n\x80\r\n", {L"\u526a\u8f91", L"\u20ac"}},
                    ReadCase{"InvalidBytesGiveAnEmptyLine", "\x81\r\nok\r\n", {L"", L"ok"}}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.what); });

TEST(ReadLines, MissingFileOrFolderGivesNoLines) {
    TempFolder temp;
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_EQ(ReadLines(temp.wide("missing.log"), lines), 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(ReadLines(temp.wide(), lines), 0u);
    EXPECT_EQ(ReadLines(L"", lines), 0u);
}

TEST(ReadLines, LogCutAtEveryLengthReadsAPrefix) {
    TempFolder temp;
    const std::vector<std::wstring> full{L"/v/\u526a\u8f91.mp4->/v/640_360/\u526a\u8f91.mp4", L"",
                                         L"/v/a.mkv->/v/320_240/a.mkv", L"/v/\u20ac->/v/1_1/\u20ac"};
    std::vector<std::wstring> written;
    for (const auto& line : full)
        written.push_back(line + L"\n");
    WriteLines(temp.wide("whole.log"), written);
    const std::string bytes = ReadFile(temp.path() / "whole.log");
    ASSERT_FALSE(bytes.empty());

    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFile(temp.path() / "cut.log", bytes.substr(0, length));
        std::vector<std::wstring> lines;
        std::size_t count = ReadLines(temp.wide("cut.log"), lines);
        ASSERT_EQ(count, lines.size());
        ASSERT_LE(lines.size(), full.size());
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i], full[i]);
        if (lines.empty())
            continue;
        // The last line is whole, a cut-off piece (maybe with its CR), or empty where a character was cut in two.
        const std::wstring& last = lines.back();
        const std::wstring& whole = full[lines.size() - 1];
        std::wstring withoutCr = !last.empty() && last.back() == L'\r' ? last.substr(0, last.size() - 1) : last;
        EXPECT_EQ(whole.compare(0, withoutCr.size(), withoutCr), 0) << "unexpected last line";
    }
}

} // namespace
