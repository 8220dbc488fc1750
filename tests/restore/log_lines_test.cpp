/*
 * Checks how the bytes of a move log are cut into lines, first in memory and then through a file
 * descriptor, and how the size and kind of the file are judged beforehand. Split feeds a
 * LogLineSplitter and finishes it, which gives the reference result; ReadThroughFile sends the
 * same bytes through ForEachLogLine. Both gather lines through Collect, together with the flag
 * that tells whether a line was shortened, so their results can be compared directly.
 */
#include "restore/log_lines.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::pair<std::string, bool>>;

// The callback holds a reference, so the vector has to outlive the splitter that uses it.
// Returning true asks for the next line.
LogLineCallback Collect(Lines& lines) {
    return [&lines](std::string_view line, bool cut) {
        // Copied into a string, as a string_view does not own its bytes and the lines are compared
        // after reading has ended.
        lines.emplace_back(std::string(line), cut);
        return true;
    };
}

/// The lines of bytes fed as one piece.
Lines Split(std::string_view bytes, std::size_t maxLine = kMaxLogLineBytes) {
    Lines lines;
    LogLineSplitter splitter(Collect(lines), maxLine);
    splitter.Feed(bytes);
    // Brings out a last line that has no LF: "a" gives its line here and not in Feed.
    splitter.Finish();
    return lines;
}

/// The lines of a file holding bytes, read through a descriptor.
Lines ReadThroughFile(const fs::path& path, std::string_view bytes, LogReadStatus& status) {
    WriteFile(path, std::string(bytes));
    Lines lines;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is reported as ReadFailed, so the status is set on both paths
    // and the tests that check it fail clearly.
    status = fd < 0 ? LogReadStatus::ReadFailed : ForEachLogLine(fd, Collect(lines));
    if (fd >= 0)
        ::close(fd);
    return lines;
}

struct SplitCase {
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out) {
    *out << testing::PrintToString(splitCase.bytes);
}

class LogLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LogLines, EndAtLfWithoutTheCrBeforeIt) {
    Lines expected;
    for (const std::string& line : GetParam().lines)
        expected.emplace_back(line, false);
    EXPECT_EQ(Split(GetParam().bytes), expected);
}

// One CR directly before the LF is dropped and no other: "a\r\r\n" keeps a CR, and "a\r" at the
// end of the input keeps its own. Empty input has no line, while "\n" has one empty line. The
// explicit lengths keep the null byte inside the text.
INSTANTIATE_TEST_SUITE_P(Cases, LogLines,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\n", {"a"}},
                                           SplitCase{"a\r\n", {"a"}}, SplitCase{"a\r", {"a\r"}}, SplitCase{"\n", {""}},
                                           SplitCase{"\r\n\n", {"", ""}}, SplitCase{"a\nb", {"a", "b"}},
                                           SplitCase{"a\r\r\n", {"a\r"}}, SplitCase{"a\rb\n", {"a\rb"}},
                                           SplitCase{std::string("a\0b\n", 4), {std::string("a\0b", 3)}}));

TEST(LogLineSplitter, GivesTheSameLinesWhateverThePiecesItIsFed) {
    const std::string log = "/v/a.mp4->/v/640_360/a.mp4\r\n/v/\xbc\xf4.mkv->/v/1920_1080/\xbc\xf4.mkv\r\n\r\n"
                            "/v/long-name-past-the-limit.mp4->/v/x\n/v/b\r\r\n/v/c";
    // A limit of 24 brings shortened lines into the comparison: the first line has 26 bytes before
    // its CR LF. The blank line and "/v/b" with its extra CR stay below it.
    const Lines whole = Split(log, 24);
    ASSERT_EQ(whole.size(), 6u);
    // Size 1 puts the CR and LF of a line end into separate calls, and the largest size feeds
    // everything at once. For the last piece substr stops at the end of the log.
    for (std::size_t size = 1; size <= log.size(); ++size) {
        Lines lines;
        LogLineSplitter splitter(Collect(lines), 24);
        for (std::size_t at = 0; at < log.size(); at += size)
            splitter.Feed(std::string_view(log).substr(at, size));
        splitter.Finish();
        EXPECT_EQ(lines, whole) << "pieces of " << size;
    }
}

// The CR LF does not count towards the limit, so "12345678\r\n" is whole at 8. Of "123456789" the
// first 8 bytes are given with the flag set, the rest up to the LF is dropped, and "ab" starts
// afresh.
TEST(LogLineSplitter, CutsLinesLongerThanTheLimit) {
    EXPECT_EQ(Split("12345678\r\n123456789\nab\n1234567890", 8),
              (Lines{{"12345678", false}, {"12345678", true}, {"ab", false}, {"12345678", true}}));
    EXPECT_EQ(Split(std::string(200000, 'x') + "\nend"),
              (Lines{{std::string(kMaxLogLineBytes, 'x'), true}, {"end", false}}));
}

TEST(LogLineSplitter, StopsWhenTheCallbackSaysSo) {
    int calls = 0;
    // True for the first line and false for the second, so "c" and "d" must not arrive, not even
    // from Finish.
    LogLineSplitter splitter([&calls](std::string_view, bool) { return ++calls < 2; });
    EXPECT_FALSE(splitter.Feed("a\nb\nc\nd"));
    EXPECT_FALSE(splitter.Finish());
    EXPECT_EQ(calls, 2);
}

TEST(ForEachLogLine, ALogCutAtEveryLengthGivesTheLinesOfWhatIsLeft) {
    TempFolder temp;
    const std::string log = "/v/a.mp4->/v/640_360/a.mp4\r\n/v/\xbc\xf4.mkv->/v/1920_1080/\xbc\xf4.mkv\r\n"
                            "/v/c.avi->/v/320_240/c.avi\r\n";
    // Runs up to and including the full size, so the empty file and the whole log are both tried.
    for (std::size_t length = 0; length <= log.size(); ++length) {
        LogReadStatus status{};
        const std::string_view cut = std::string_view(log).substr(0, length);
        EXPECT_EQ(ReadThroughFile(temp.path() / "log.log", cut, status), Split(cut)) << "length " << length;
        EXPECT_EQ(status, LogReadStatus::Complete);
    }
    LogReadStatus status{};
    const Lines lines = ReadThroughFile(temp.path() / "log.log", log, status);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].first, "/v/\xbc\xf4.mkv->/v/1920_1080/\xbc\xf4.mkv");
}

TEST(ForEachLogLine, ReadsAcrossItsBuffer) {
    TempFolder temp;
    std::string log;
    // Makes about 698,000 bytes, with lines that grow from 28 to 36 bytes, so that line ends do
    // not fall at regular places in the reads.
    for (int i = 0; i < 20000; ++i)
        log += "/v/" + std::to_string(i) + ".mp4->/v/640_360/" + std::to_string(i) + ".mp4\r\n";
    LogReadStatus status{};
    const Lines lines = ReadThroughFile(temp.path() / "log.log", log, status);
    EXPECT_EQ(status, LogReadStatus::Complete);
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines[12345].first, "/v/12345.mp4->/v/640_360/12345.mp4");
    EXPECT_EQ(lines.back().first, "/v/19999.mp4->/v/640_360/19999.mp4");
}

// The limit itself is still accepted, and one byte more is TooLarge. A folder and a FIFO can both
// be opened, so they have to be refused by their kind.
TEST(CheckMoveLogSize, RefusesWhatIsTooLargeOrNoFile) {
    TempFolder temp;
    const fs::path log = temp.path() / "log.log";
    WriteFile(log, "");
    // Sparse files: the size counts, not what is stored.
    for (const auto& [size, status] : {std::pair{kMaxMoveLogBytes, LogReadStatus::Complete},
                                       std::pair{kMaxMoveLogBytes + 1, LogReadStatus::TooLarge}}) {
        fs::resize_file(log, size);
        int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(CheckMoveLogSize(fd), status) << size;
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0600), 0);
    for (const fs::path& path : {temp.path(), temp.path() / "fifo"}) {
        // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one and the test
        // would hang.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(CheckMoveLogSize(fd), LogReadStatus::NotARegularFile) << path;
        ::close(fd);
    }
}

} // namespace
