/*
 * Checks that the table of moves is written to merrowin/log.log below a folder and read back as
 * lines. The writing tests share a fixture with a temporary folder, an empty table and the disk
 * object: they fill the table, call WriteMoveLog and look at the bytes on disk, also when the
 * write fails. The reading tests put known bytes into a file and call ReadLines, which replaces
 * the contents of the vector and returns the number of lines. The last test cuts a log at each
 * possible length.
 */
#include "restore/move_log.h"

#include "platform/disk_operations.h"
#include "restore/move_table.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture for each test, so a table or log from one test is not there in the
// next.
class MoveLog : public testing::Test {
protected:
    fs::path LogFile() const { return temp.path() / "merrowin" / "log.log"; }

    TempFolder temp;
    MoveMap table;
    CDiskOperations disk;
};

// An empty folder gives a relative path. Adding a separator to it would turn it into
// /merrowin/log.log, the log of the root.
TEST(MoveLogPath, SameWithOrWithoutTrailingSeparator) {
    EXPECT_EQ(MoveLogPath(L"/data/videos"), L"/data/videos/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(L"/data/videos/"), L"/data/videos/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(L"/"), L"/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(L""), L"merrowin/log.log");
}

TEST_F(MoveLog, WritesTableOrderInNarrowFormWithCrLf) {
    const std::wstring root = temp.wide();
    table.try_emplace(root + L"/a.mkv", root + L"/640_360/a.mkv");
    table.try_emplace(root + L"/\u526a\u8f91.mp4", root + L"/640_360/\u526a\u8f91.mp4");
    table.try_emplace(root + L"/x\U0001F3AC.mp4", root + L"/640_360/x\U0001F3AC.mp4");
    table.try_emplace(root + L"/B.mkv", root + L"/640_360/B.mkv");

    EXPECT_EQ(WriteMoveLog(root, table, disk), 0);

    const std::string r = temp.path().string();
    // Characters outside code page 936 take their GB18030 four-byte form; the emoji sorts by its UTF-16
    // surrogates, after the CJK characters.
    const std::string expected = r + "/B.mkv->" + r + "/640_360/B.mkv\r\n" + //
                                 r + "/a.mkv->" + r + "/640_360/a.mkv\r\n" + //
                                 r + "/x\x94\x39\xc1\x30.mp4->" + r + "/640_360/x\x94\x39\xc1\x30.mp4\r\n" + //
                                 r + "/\xbc\xf4\xbc\xad.mp4->" + r + "/640_360/\xbc\xf4\xbc\xad.mp4\r\n";
    EXPECT_EQ(ReadFile(LogFile()), expected);
}

// An empty table still has to write: the earlier line would otherwise stay and describe moves that
// are not in the table.
TEST_F(MoveLog, EmptyTableReplacesEarlierLogWithZeroBytes) {
    WriteFile(LogFile(), "/v/a.mkv->/v/640_360/a.mkv\r\n");
    EXPECT_EQ(WriteMoveLog(temp.wide() + L"/", table, disk), 0);
    EXPECT_TRUE(fs::exists(LogFile()));
    EXPECT_EQ(fs::file_size(LogFile()), 0u);
    // Counts the entries of the folder; the log has to be the only one, with no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() / "merrowin"), fs::directory_iterator()), 1);
}

TEST_F(MoveLog, FailedWriteLeavesEarlierLogWhole) {
    const std::string earlier = "/v/a.mkv->/v/640_360/a.mkv\r\n";
    WriteFile(LogFile(), earlier);
    // Fifty lines are far more than the 100 bytes allowed below, so the write cannot succeed.
    for (int i = 0; i < 50; ++i)
        table.try_emplace(temp.wide() + L"/clip" + std::to_wstring(i) + L".mp4",
                              temp.wide() + L"/640_360/clip" + std::to_wstring(i) + L".mp4");

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Has to come before the limit: by default SIGXFSZ ends the process, and when it is ignored
    // the write fails with EFBIG instead.
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit only. The hard limit stays, so that an unprivileged process can raise
    // the soft one again.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = WriteMoveLog(temp.wide(), table, disk);
    // Restored before the checks, so that later writes by this process are not held to 100 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(error, EFBIG) << "the failure reaches the caller";
    EXPECT_EQ(ReadFile(LogFile()), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path() / "merrowin"), fs::directory_iterator()), 1)
        << "no temporary file may stay behind";
}

TEST_F(MoveLog, LogThatCannotBeWrittenIsReported) {
    // "merrowin" exists as a file: no log can be made there, and nothing else is harmed.
    WriteFile(temp.path() / "merrowin", "user data");
    table.try_emplace(L"/v/a.mkv", L"/v/640_360/a.mkv");
    EXPECT_NE(WriteMoveLog(temp.wide(), table, disk), 0);
    EXPECT_EQ(ReadFile(temp.path() / "merrowin"), "user data");
    // The file has to be the only entry, so the failed attempt may not leave anything beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST_F(MoveLog, ReadsBackWhatWasWritten) {
    const std::wstring root = temp.wide();
    table.try_emplace(root + L"/\u89c6\u9891.mp4", root + L"/1920_1080/\u89c6\u9891.mp4");
    table.try_emplace(root + L"/clip", root + L"/640_360/clip1");
    ASSERT_EQ(WriteMoveLog(root, table, disk), 0);

    // Starts with an old entry to show that ReadLines replaces the contents and does not append.
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_EQ(ReadLines(disk, MoveLogPath(root), lines), 2u);
    EXPECT_EQ(lines,
              (std::vector<std::wstring>{root + L"/clip->" + root + L"/640_360/clip1",
                                         root + L"/\u89c6\u9891.mp4->" + root + L"/1920_1080/\u89c6\u9891.mp4"}));
}

// Holds raw bytes on one side and decoded lines on the other, so the cases do not depend on how a
// log is written.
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
    CDiskOperations disk;
    EXPECT_EQ(ReadLines(disk, temp.wide("log.log"), lines), c.lines.size());
    EXPECT_EQ(lines, c.lines);
}

// "\x80" alone is the euro sign in code page 936. "\x81" begins a two-byte character, but the CR
// after it cannot complete one; the line becomes empty and still counts, so the lines after it
// keep their positions.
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
    CDiskOperations disk;
    std::vector<std::wstring> lines{L"stale"};
    EXPECT_EQ(ReadLines(disk, temp.wide("missing.log"), lines), 0u);
    EXPECT_TRUE(lines.empty());
    // A folder is no readable log and counts as having no lines, like the empty path below.
    EXPECT_EQ(ReadLines(disk, temp.wide(), lines), 0u);
    EXPECT_EQ(ReadLines(disk, L"", lines), 0u);
}

TEST(ReadLines, LogCutAtEveryLengthReadsAPrefix) {
    TempFolder temp;
    // Mixes two-byte characters, a blank line and the single-byte euro sign, so that cuts fall
    // inside characters, inside line ends and between them.
    const std::vector<std::wstring> full{L"/v/\u526a\u8f91.mp4->/v/640_360/\u526a\u8f91.mp4", L"",
                                         L"/v/a.mkv->/v/320_240/a.mkv", L"/v/\u20ac->/v/1_1/\u20ac"};
    std::vector<std::wstring> written;
    for (const auto& line : full)
        written.push_back(line + L"\n");
    CDiskOperations disk;
    ASSERT_EQ(WriteLines(disk, temp.wide("whole.log"), written), 0);
    const std::string bytes = ReadFile(temp.path() / "whole.log");
    ASSERT_FALSE(bytes.empty());

    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        SCOPED_TRACE(length);
        WriteFile(temp.path() / "cut.log", bytes.substr(0, length));
        std::vector<std::wstring> lines;
        std::size_t count = ReadLines(disk, temp.wide("cut.log"), lines);
        // These two ASSERTs protect the indexing below: with more lines than were written, full[i]
        // would be out of range.
        ASSERT_EQ(count, lines.size());
        ASSERT_LE(lines.size(), full.size());
        // Written as i + 1 < size because size() - 1 would wrap round for an empty vector. The
        // last line is left out, as it may be incomplete.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i], full[i]);
        if (lines.empty())
            continue;
        // The last line is whole, a cut-off piece (maybe with its CR), or empty where a character was cut in two.
        const std::wstring& last = lines.back();
        const std::wstring& whole = full[lines.size() - 1];
        std::wstring withoutCr = !last.empty() && last.back() == L'\r' ? last.substr(0, last.size() - 1) : last;
        // True when the whole line begins with the piece: "/v/a.mkv->/v/3" is compared with the
        // first 14 characters. An empty piece matches too.
        EXPECT_EQ(whole.compare(0, withoutCr.size(), withoutCr), 0) << "unexpected last line";
    }
}

} // namespace
