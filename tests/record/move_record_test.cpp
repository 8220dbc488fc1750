#include "record/move_record.h"

#include "platform/disk_operations.h"
#include "platform/dry_operations.h"
#include "platform/file_system.h"
#include "record/move_log.h"
#include "support/temp_folder.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The narrow form of a path, as a sorting pass hands it to the journal.
std::string Narrow(const std::wstring& path) {
    return Utf8ToNarrow(WideToUtf8(path));
}

TEST(MoveLogPath, SameWithOrWithoutTrailingSeparator) {
    EXPECT_EQ(MoveLogPath("/data/videos"), "/data/videos/merrowin/log.log");
    EXPECT_EQ(MoveLogPath("/data/videos/"), "/data/videos/merrowin/log.log");
    EXPECT_EQ(MoveLogPath("/"), "/merrowin/log.log");
    EXPECT_EQ(MoveLogPath(""), "merrowin/log.log");
}

class MoveRecord : public testing::Test {
protected:
    fs::path LogFile() const { return temp.path() / "merrowin" / "log.log"; }
    fs::path Journal() const { return temp.path() / "merrowin" / "journal.log"; }
    std::string R() const { return temp.path().string(); }

    /// Records the moves (old, new relative to the folder) as a sorting pass does, and commits them.
    int Record(const std::vector<std::pair<std::wstring, std::wstring>>& moves) {
        CMoveRecord record(temp.path().string(), disk);
        if (FileError error = record.OpenForSorting(false))
            return error.code;
        for (const auto& [from, to] : moves) {
            EXPECT_EQ(record.Intend(Narrow(temp.wide() + from), Narrow(temp.wide() + to)).code, 0);
            record.Moved(WideToUtf8(temp.wide() + from), WideToUtf8(temp.wide() + to));
        }
        return record.Commit().code;
    }

    TempFolder temp;
    CDiskOperations disk;
};

TEST_F(MoveRecord, WritesTableOrderInNarrowFormWithCrLf) {
    ASSERT_EQ(Record({{L"/x\U0001F3AC.mp4", L"/640_360/x\U0001F3AC.mp4"},
                      {L"/a.mkv", L"/640_360/a.mkv"},
                      {L"/\u526a\u8f91.mp4", L"/640_360/\u526a\u8f91.mp4"},
                      {L"/B.mkv", L"/640_360/B.mkv"}}),
              0);
    const std::string r = R();
    // Characters outside code page 936 take their GB18030 four-byte form; the emoji sorts by its UTF-16
    // surrogates, after the CJK characters.
    EXPECT_EQ(ReadFile(LogFile()), r + "/B.mkv->" + r + "/640_360/B.mkv\r\n" +     //
                                       r + "/a.mkv->" + r + "/640_360/a.mkv\r\n" + //
                                       r + "/x\x94\x39\xc1\x30.mp4->" + r + "/640_360/x\x94\x39\xc1\x30.mp4\r\n" + r +
                                       "/\xbc\xf4\xbc\xad.mp4->" + r + "/640_360/\xbc\xf4\xbc\xad.mp4\r\n");
    EXPECT_FALSE(fs::exists(Journal())) << "the journal goes once the log holds its moves";
}

TEST_F(MoveRecord, OrdersCharactersAboveFfffBeforePrivateUseOnes) {
    // UTF-16 order, not code point order: the emoji's surrogates come before U+E000 and U+FFE5.
    ASSERT_EQ(Record({{L"/\uFFE5.mp4", L"/640_360/\uFFE5.mp4"},
                      {L"/\uE000.mp4", L"/640_360/\uE000.mp4"},
                      {L"/\U0001F3AC.mp4", L"/640_360/\U0001F3AC.mp4"},
                      {L"/\uD7A3.mp4", L"/640_360/\uD7A3.mp4"}}),
              0);
    std::vector<std::wstring> olds;
    for (const RecordLine& line : ParseRecordLines(ReadFile(LogFile())))
        olds.push_back(Utf8ToWide(line.old));
    const std::wstring r = temp.wide();
    EXPECT_EQ(olds, (std::vector<std::wstring>{r + L"/\uD7A3.mp4", r + L"/\U0001F3AC.mp4", r + L"/\uE000.mp4",
                                               r + L"/\uFFE5.mp4"}));
}

TEST_F(MoveRecord, APassAddsToTheLogAndComposesChains) {
    const std::string r = R();
    WriteFile(LogFile(), r + "/o.mp4->" + r + "/x.mp4\r\n" + r + "/gone.mp4->" + r + "/640_360/y.mp4\r\n" +
                             "\x81 unreadable\r\n" + r + "/a->" + r + "/b->" + r + "/c\r\n\r\n");
    ASSERT_EQ(Record({{L"/x.mp4", L"/640_360/y.mp4"}, {L"/n.mp4", L"/640_360/n.mp4"}}), 0);
    // o.mp4 went to x.mp4 and on to y.mp4: one line from where it began. The line whose file left y.mp4 before this
    // one came is stale. Lines that cannot be read, or hold more than two paths, stay as they stood.
    EXPECT_EQ(ReadFile(LogFile()), r + "/a->" + r + "/b->" + r + "/c\r\n" +        //
                                       r + "/n.mp4->" + r + "/640_360/n.mp4\r\n" + //
                                       r + "/o.mp4->" + r + "/640_360/y.mp4\r\n" + //
                                       "\x81 unreadable\r\n");
}

TEST_F(MoveRecord, ManyMovesComposeAsOneAtATime) {
    // Hundreds of lines, each case on many of them: chains that go on (a line found by the place it was moved to
    // last), stale lines whose place is taken again (a later move from there belongs to the new line), old places
    // taken by another file (the line stays), and two lines naming one place (the first in the log follows).
    const std::string r = R();
    const auto name = [](const char* stem, int i) {
        std::string number = std::to_string(1000 + i);
        return std::string(stem) + number.substr(1) + ".mp4";
    };
    const auto wide = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
    std::string log = r + "/d1->" + r + "/x/dup\r\n" + "\x81 unreadable\r\n" + r + "/d2->" + r + "/x/dup\r\n";
    for (int i = 0; i < 300; ++i)
        log += r + "/" + name("old", i) + "->" + r + "/x/" + name("", i) + "\r\n";
    log += r + "/a->" + r + "/b->" + r + "/c\r\n";
    WriteFile(LogFile(), log);

    std::vector<std::pair<std::wstring, std::wstring>> moves;
    const auto move = [&](const std::string& from, const std::string& to) { moves.emplace_back(wide(from), wide(to)); };
    move("/x/dup", "/y/dup");
    move("/q", "/x/dup");
    std::map<std::string, std::string> expected{{"/d1", "/y/dup"}, {"/q", "/x/dup"}};
    for (int i = 0; i < 100; ++i)
        move("/x/" + name("", i), "/y/" + name("", i));
    for (int i = 0; i < 100; ++i) {
        move("/y/" + name("", i), "/z/" + name("", i));
        expected["/" + name("old", i)] = "/z/" + name("", i);
    }
    for (int i = 100; i < 200; ++i) {
        move("/" + name("new", i), "/x/" + name("", i));
        expected["/" + name("new", i)] = "/x/" + name("", i);
    }
    for (int i = 100; i < 150; ++i) {
        move("/x/" + name("", i), "/w/" + name("", i));
        expected["/" + name("new", i)] = "/w/" + name("", i);
    }
    for (int i = 200; i < 250; ++i) {
        move("/" + name("p", i), "/" + name("old", i));
        move("/x/" + name("", i), "/v/" + name("", i));
        expected["/" + name("p", i)] = "/" + name("old", i);
        expected["/" + name("old", i)] = "/v/" + name("", i);
    }
    for (int i = 250; i < 300; ++i)
        expected["/" + name("old", i)] = "/x/" + name("", i);
    ASSERT_EQ(Record(moves), 0);

    // ASCII paths: table order is byte order.
    std::string want = r + "/a->" + r + "/b->" + r + "/c\r\n";
    for (const auto& [old, present] : expected)
        want += r + old + "->" + r + present + "\r\n";
    want += "\x81 unreadable\r\n";
    EXPECT_EQ(ReadFile(LogFile()), want);
}

TEST_F(MoveRecord, APassWithoutMovesLeavesTheLogAsItWas) {
    const std::string earlier = R() + "/a.mp4->" + R() + "/640_360/a.mp4\r\n";
    WriteFile(LogFile(), earlier);
    ASSERT_EQ(Record({}), 0);
    EXPECT_EQ(ReadFile(LogFile()), earlier);
}

TEST_F(MoveRecord, RewritingTheLogKeepsItsModeAndOwner) {
    WriteFile(LogFile(), R() + "/a.mp4->" + R() + "/640_360/a.mp4\r\n");
    // As root the log belongs to someone else, whose it must stay.
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    const uid_t owner = nobody != nullptr ? nobody->pw_uid : ::geteuid();
    const gid_t group = nobody != nullptr ? nobody->pw_gid : ::getegid();
    ASSERT_EQ(::chown(LogFile().c_str(), owner, group), 0);
    for (const mode_t mode : {0600, 0640, 0444}) {
        ASSERT_EQ(::chmod(LogFile().c_str(), mode), 0);
        const std::wstring name = L"/clip" + std::to_wstring(mode) + L".mp4";
        ASSERT_EQ(Record({{name, L"/640_360" + name}}), 0);
        struct stat info {};
        ASSERT_EQ(::stat(LogFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
        EXPECT_NE(ReadFile(LogFile()).find(FromWide(temp.wide() + name).string() + "->"), std::string::npos);
    }
}

TEST_F(MoveRecord, AFailedWriteLeavesTheLogWholeAndTheJournalForTheNextRun) {
    const std::string earlier = R() + "/a.mp4->" + R() + "/640_360/a.mp4\r\n";
    WriteFile(LogFile(), earlier);
    std::vector<std::pair<std::wstring, std::wstring>> moves;
    for (int i = 0; i < 5; ++i) {
        const std::wstring name = L"/clip" + std::to_wstring(i) + L".mp4";
        moves.emplace_back(name, L"/640_360" + name);
        WriteFile(temp.path() / ("640_360/clip" + std::to_string(i) + ".mp4"), "moved");
    }
    {
        CMoveRecord record(temp.path().string(), disk);
        ASSERT_EQ(record.OpenForSorting(false).code, 0);
        for (const auto& [from, to] : moves) {
            ASSERT_EQ(record.Intend(Narrow(temp.wide() + from), Narrow(temp.wide() + to)).code, 0);
            record.Moved(WideToUtf8(temp.wide() + from), WideToUtf8(temp.wide() + to));
        }
        // A file size limit makes the log's write fail part-way, as a full disk would.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int error = record.Commit().code;
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
        EXPECT_EQ(error, EFBIG) << "the failure reaches the caller";
    }
    EXPECT_EQ(ReadFile(LogFile()), earlier);
    EXPECT_TRUE(fs::exists(Journal()));

    // The next run folds the journal in: every move is in the log.
    ASSERT_EQ(Record({}), 0);
    const std::string log = ReadFile(LogFile());
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(log.find("/clip" + std::to_string(i) + ".mp4->"), std::string::npos) << log;
    EXPECT_NE(log.find(earlier), std::string::npos);
    EXPECT_FALSE(fs::exists(Journal()));
}

TEST_F(MoveRecord, AJournalFoldsOnlyTheMovesThatHappenedAndOnlyOnce) {
    const std::string r = R();
    WriteFile(temp.path() / "640_360/moved.mp4", "moved");
    WriteFile(temp.path() / "stayed.mp4", "the move never happened");
    WriteFile(temp.path() / "640_360/done.mp4", "folded before");
    WriteFile(LogFile(), r + "/done.mp4->" + r + "/640_360/done.mp4\r\n");
    WriteFile(Journal(), r + "/done.mp4->" + r + "/640_360/done.mp4\r\n" +         //
                             r + "/moved.mp4->" + r + "/640_360/moved.mp4\r\n" +   //
                             r + "/stayed.mp4->" + r + "/640_360/stayed.mp4\r\n" + //
                             r + "/cut.mp4->" + r + "/640_3");
    CMoveRecord record(temp.path().string(), disk);
    ASSERT_EQ(record.OpenForRestore(false).code, 0);
    EXPECT_EQ(ReadFile(LogFile()), r + "/done.mp4->" + r + "/640_360/done.mp4\r\n" + //
                                       r + "/moved.mp4->" + r + "/640_360/moved.mp4\r\n");
    EXPECT_FALSE(fs::exists(Journal()));
    EXPECT_EQ(record.Lines().size(), 2u);
}

TEST_F(MoveRecord, TheRecordMustBeARealFolder) {
    WriteFile(temp.path() / "merrowin", "user data");
    CMoveRecord onFile(temp.path().string(), disk);
    EXPECT_EQ(onFile.OpenForSorting(false).code, ENOTDIR);
    EXPECT_EQ(ReadFile(temp.path() / "merrowin"), "user data");

    TempFolder elsewhere;
    fs::remove(temp.path() / "merrowin");
    fs::create_directory_symlink(elsewhere.path(), temp.path() / "merrowin");
    CMoveRecord onLink(temp.path().string(), disk);
    EXPECT_EQ(onLink.OpenForSorting(false).code, ELOOP);
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing is written through the link";
}

TEST_F(MoveRecord, OneRunPerFolderAtATime) {
    CMoveRecord first(temp.path().string(), disk);
    ASSERT_EQ(first.OpenForSorting(false).code, 0);
    CMoveRecord second(temp.path().string(), disk);
    EXPECT_EQ(second.OpenForSorting(false).code, EWOULDBLOCK);
}

TEST_F(MoveRecord, RetainKeepsLinesOrRemovesTheLog) {
    const std::string r = R();
    WriteFile(LogFile(), r + "/a->" + r + "/s/a\r\n" + r + "/b->" + r + "/s/b\r\n");
    {
        CMoveRecord record(temp.path().string(), disk);
        ASSERT_EQ(record.OpenForRestore(false).code, 0);
        ASSERT_EQ(record.Retain([](const RecordLine& line) { return line.present.ends_with("/s/b"); }).code, 0);
    }
    EXPECT_EQ(ReadFile(LogFile()), r + "/b->" + r + "/s/b\r\n");
    {
        CMoveRecord record(temp.path().string(), disk);
        ASSERT_EQ(record.OpenForRestore(false).code, 0);
        ASSERT_EQ(record.Retain([](const RecordLine&) { return false; }).code, 0);
    }
    EXPECT_FALSE(fs::exists(LogFile()));
    CMoveRecord none(temp.path().string(), disk);
    EXPECT_EQ(none.OpenForRestore(false).code, ENOENT);
}

/// The runs a record holds, and the moves of a pass about to be added as a run.
struct LastRunCase {
    const char* what;
    std::string runs;
    std::string moves; ///< "M from->to" lines, as the pass makes them
    bool same;         ///< the last run has those moves: the pass is recorded already
};

void PrintTo(const LastRunCase& c, std::ostream* out) {
    *out << c.what;
}

class LastRun : public testing::TestWithParam<LastRunCase> {};

TEST_P(LastRun, IsComparedLineByLineAsTheRunsReadBack) {
    const LastRunCase& c = GetParam();
    EXPECT_EQ(LastRunMoves(c.runs, c.moves), c.same);
    // The same answer as comparing the last run read back with the pass's run read back.
    const std::vector<RecordRun> runs = ParseRuns(c.runs);
    const std::vector<RecordRun> pass = ParseRuns("R 0 0 \n" + c.moves);
    EXPECT_EQ(!runs.empty() && runs.back().moves == pass.back().moves, c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastRun,
    testing::Values(LastRunCase{"NoRunYet", "", "M a->b\n", false},
                    LastRunCase{"TheSameMoves", "R 1 2 x\nM a->b\nM c->d\n", "M a->b\nM c->d\n", true},
                    LastRunCase{"OnlyTheLastRunCounts", "R 1 1 x\nM a->b\nR 2 1 x\nM c->d\n", "M a->b\n", false},
                    LastRunCase{"AMoveMore", "R 1 1 x\nM a->b\n", "M a->b\nM c->d\n", false},
                    LastRunCase{"AMoveLess", "R 1 2 x\nM a->b\nM c->d\n", "M a->b\n", false},
                    LastRunCase{"AnotherTarget", "R 1 1 x\nM a->b\n", "M a->c\n", false},
                    LastRunCase{"ALineWithoutItsEnd", "R 1 2 x\nM a->b\nM c->d", "M a->b\n", true},
                    LastRunCase{"ABrokenHeadJoinsTheRunBefore", "R 1 1 x\nM a->b\nR x\nM c->d\n", "M a->b\nM c->d\n",
                                true},
                    LastRunCase{"LinesOfNoMoveAreSkipped", "R 1 1 x\nM a->b\nM ->c\nM d->\nQ\n", "M a->b\n", true},
                    LastRunCase{"AnEmptyRunAndNoMoves", "R 1 0 x\n", "", true}),
    [](const auto& param) { return std::string(param.param.what); });

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::pair<std::wstring, std::wstring>> lines; ///< old, present; raw lines as {"", ""}
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.what;
}

class RecordLines : public testing::TestWithParam<ReadCase> {};

TEST_P(RecordLines, AreReadFromTheLog) {
    const ReadCase& c = GetParam();
    TempFolder temp;
    WriteFile(temp.path() / "merrowin" / "log.log", c.bytes);
    CDiskOperations disk;
    CMoveRecord record(temp.path().string(), disk);
    ASSERT_EQ(record.OpenForRestore(false).code, 0);
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    for (const RecordLine& line : record.Lines())
        lines.emplace_back(Utf8ToWide(line.old), Utf8ToWide(line.present));
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordLines,
    testing::Values(ReadCase{"CrLf", "a->b\r\nc->d\r\n", {{L"a", L"b"}, {L"c", L"d"}}},
                    ReadCase{"LastLineWithoutEnd", "a->b\r\nc->d", {{L"a", L"b"}, {L"c", L"d"}}},
                    ReadCase{"BareLfAndBlankLines", "\r\n\na->b\n", {{L"a", L"b"}}},
                    ReadCase{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "a->b\r\nc->d\r\n",
                             {{L"a", L"b"}, {L"c", L"d"}}},
                    ReadCase{"ByteOrderMarkAndBareLf",
                             "\xEF\xBB\xBF"
                             "a->b\nc->d",
                             {{L"a", L"b"}, {L"c", L"d"}}},
                    // Only the start of the file holds a mark: elsewhere the bytes are code page 936 text.
                    ReadCase{"AMarkAfterTheStartIsText",
                             "a->b\r\n\xEF\xBB\xBF"
                             "c->d\r\n",
                             {{L"a", L"b"}, {L"\u9518\u7e1e", L"d"}}},
                    ReadCase{"ThreePiecesUseTheFirstTwo", "a->b->c\r\n", {{L"a", L"b"}}},
                    ReadCase{"NoArrowIsKeptAsItStands", "no arrow\r\n", {{L"", L""}}},
                    ReadCase{"CodePage936", "\xbc\xf4\xbc\xad->\x80\r\n", {{L"\u526a\u8f91", L"\u20ac"}}},
                    ReadCase{"InvalidBytesAreKeptAsTheyStand", "\x81->a\r\nok->b\r\n", {{L"", L""}, {L"ok", L"b"}}}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.what); });

// Lines are converted to the narrow form many at a time: one without a narrow form costs the others nothing.
TEST(RecordLines, ALineWithoutANarrowFormCostsNoOtherLineItsBytes) {
    const RecordLine first{"/v/\xe7\x89\x87.mp4", "/v/640_360/\xe7\x89\x87.mp4", {}};
    const RecordLine bad{"/v/b\xff.mp4", "/v/640_360/b\xff.mp4", {}};
    const RecordLine last{"/v/z.mp4", "/v/640_360/z.mp4", {}};
    const std::string bytes = RecordBytes({&first, &bad, &last});
    EXPECT_NE(bytes.find("/v/\xc6\xac.mp4->/v/640_360/\xc6\xac.mp4\r\n"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("/v/z.mp4->/v/640_360/z.mp4\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("b\xff"), std::string::npos) << "no bytes that are not narrow text";
}

TEST(RecordLines, ALineThatBeginsWithTheMarkKeepsItThroughARewrite) {
    // Two marks: the first is the file's, the second begins a line that cannot be read and must stay as it is.
    const std::string kept = "\xEF\xBB\xBF\x81 unreadable";
    TempFolder temp;
    WriteFile(temp.path() / "merrowin" / "log.log", "\xEF\xBB\xBF" + kept + "\r\n");
    CDiskOperations disk;
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
        CMoveRecord record(temp.path().string(), disk);
        ASSERT_EQ(record.OpenForRestore(false).code, 0);
        ASSERT_EQ(record.Lines().size(), 1u);
        EXPECT_EQ(record.Lines().front().raw, kept);
        ASSERT_EQ(record.Retain([](const RecordLine&) { return true; }).code, 0);
    }
}

TEST(RecordLines, ALogCutAtEveryLengthReadsAPrefixAndKeepsEveryByte) {
    TempFolder temp;
    const std::wstring v = temp.wide();
    const std::string whole =
        WideToNarrow(v + L"/\u526a\u8f91.mp4->" + v + L"/640_360/\u526a\u8f91.mp4\r\n\r\n" + v + L"/a.mkv->" + v +
                     L"/320_240/a.mkv\r\n" + v + L"/\u20ac->" + v + L"/1_1/\u20ac\r\n");
    ASSERT_FALSE(whole.empty());
    CDiskOperations disk;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = whole.substr(0, length);
        WriteFile(temp.path() / "merrowin" / "log.log", cut);
        CMoveRecord record(temp.path().string(), disk);
        ASSERT_EQ(record.OpenForRestore(false).code, 0);
        ASSERT_LE(record.Lines().size(), 3u);
        // Nothing is dropped: keeping every line writes back every non-blank line of the cut log.
        ASSERT_EQ(record.Retain([](const RecordLine&) { return true; }).code, 0);
        std::string expected = cut;
        if (!expected.empty() && !expected.ends_with("\n"))
            expected += "\r\n";
        for (std::size_t blank; (blank = expected.find("\r\n\r\n")) != std::string::npos;)
            expected.erase(blank, 2);
        if (expected == "\r\n")
            expected.clear();
        if (expected.empty())
            EXPECT_FALSE(fs::exists(temp.path() / "merrowin" / "log.log"));
        else
            EXPECT_EQ(ReadFile(temp.path() / "merrowin" / "log.log").size(), expected.size());
    }
}

} // namespace

namespace {

/// A journal a killed pass left beside a log, the files as they lie, and the log that folding gives.
struct FoldCase {
    const char* name;
    std::vector<std::string> log;     ///< old->present lines; "@" stands for the folder
    std::vector<std::string> journal; ///< the same
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> folded; ///< the log afterwards, in table order
};

void PrintTo(const FoldCase& c, std::ostream* out) {
    *out << c.name;
}

class JournalFold : public MoveRecord, public testing::WithParamInterface<FoldCase> {
protected:
    std::string Lines(const std::vector<std::string>& lines) const {
        std::string bytes;
        for (std::string line : lines) {
            for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
                line.replace(at, 1, R());
            bytes += line + "\r\n";
        }
        return bytes;
    }
};

// The fold gives the log an uninterrupted pass would have written.
TEST_P(JournalFold, GivesTheLogOfAnUninterruptedPass) {
    const FoldCase& c = GetParam();
    if (!c.log.empty())
        WriteFile(LogFile(), Lines(c.log));
    WriteFile(Journal(), Lines(c.journal));
    for (const auto& [name, content] : c.files)
        WriteFile(temp.path() / name, content);

    CMoveRecord record(R(), disk);
    ASSERT_EQ(record.OpenForSorting(false).code, 0);
    EXPECT_EQ(ReadFile(LogFile()), Lines(c.folded));
    EXPECT_FALSE(fs::exists(Journal()));
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalFold,
                         testing::Values(
                             // old/a.mp4 was sorted to 320_240/a.mp4 and deleted there; new/a.mp4 took the freed name.
                             FoldCase{"AStaleLineGivesWayToTheFileThatTookItsPlace",
                                      {"@/old/a.mp4->@/320_240/a.mp4"},
                                      {"@/new/a.mp4->@/320_240/a.mp4"},
                                      {{"320_240/a.mp4", "new"}},
                                      {"@/new/a.mp4->@/320_240/a.mp4"}},
                             // x.mp4 moved, and another file was put at x.mp4 before the next run.
                             FoldCase{"ALineWhoseOldPlaceWasRefilledStays",
                                      {},
                                      {"@/x.mp4->@/640_360/x.mp4"},
                                      {{"x.mp4", "another"}, {"640_360/x.mp4", "moved"}},
                                      {"@/x.mp4->@/640_360/x.mp4"}},
                             FoldCase{"AChainComposes",
                                      {"@/o.mp4->@/x.mp4"},
                                      {"@/x.mp4->@/640_360/x.mp4"},
                                      {{"640_360/x.mp4", "moved"}},
                                      {"@/o.mp4->@/640_360/x.mp4"}},
                             FoldCase{"AMoveThatNeverHappenedIsNotRecorded",
                                      {"@/b.mp4->@/640_360/b.mp4"},
                                      {"@/x.mp4->@/640_360/x.mp4"},
                                      {{"x.mp4", "stayed"}, {"640_360/b.mp4", "B"}},
                                      {"@/b.mp4->@/640_360/b.mp4"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// A run stopped after it wrote the log and before its journal went: the next run must not compose the journal's
// moves a second time (o.mp4 went to x.mp4 and on to 640_360/x.mp4; composed again, o.mp4 would be forgotten).
TEST_F(MoveRecord, AJournalFoldedBeforeARunStoppedIsNotComposedAgain) {
    const std::string r = R();
    // Lines enough for the log to be written in several pieces, in Chinese, so that the log's narrow bytes are not
    // its lines' UTF-8: the mark made of the lines must be that of the log as it is read back.
    const std::string clip = "\xe7\x89\x87";
    std::string filler;
    for (int i = 10000; i < 40000; ++i) {
        const std::string name = clip + std::to_string(i) + ".mp4";
        filler += r + "/" + name + "->" + r + "/640_360/" + name + "\r\n";
    }
    ASSERT_GT(filler.size(), std::size_t{2} << 20);
    WriteFile(LogFile(), Utf8ToNarrow(filler + r + "/o.mp4->" + r + "/x.mp4\r\n"));
    WriteFile(temp.path() / "640_360/x.mp4", "moved");
    {
        CMoveRecord record(R(), disk);
        ASSERT_EQ(record.OpenForSorting(false).code, 0);
        ASSERT_EQ(record.Intend(Narrow(temp.wide() + L"/x.mp4"), Narrow(temp.wide() + L"/640_360/x.mp4")).code, 0);
        // The journal may grow but not go, as if the run had stopped right after writing the log.
        const int fd = ::open(Journal().c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool appendOnly = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                                (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!appendOnly) {
            if (fd >= 0)
                ::close(fd);
            GTEST_SKIP() << "no append-only files here";
        }
        record.Moved(WideToUtf8(temp.wide() + L"/x.mp4"), WideToUtf8(temp.wide() + L"/640_360/x.mp4"));
        EXPECT_EQ(record.Commit().code, EPERM);
        flags &= ~FS_APPEND_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    }
    // In table order: "o" comes before the Chinese names.
    const std::string composed = Utf8ToNarrow(r + "/o.mp4->" + r + "/640_360/x.mp4\r\n" + filler);
    EXPECT_TRUE(ReadFile(LogFile()) == composed);
    ASSERT_TRUE(fs::exists(Journal()));

    CMoveRecord record(R(), disk);
    ASSERT_EQ(record.OpenForSorting(false).code, 0);
    EXPECT_TRUE(ReadFile(LogFile()) == composed);
    EXPECT_FALSE(fs::exists(Journal()));
}

// Before the mark was made of the log's lines it was made of its bytes: a journal left with such a mark is in its
// log all the same.
TEST_F(MoveRecord, AJournalMarkedWithTheBytesOfItsLogIsNotComposedAgain) {
    const std::string r = R();
    const std::string clip = "\xe7\x89\x87.mp4";
    const std::string log = Utf8ToNarrow(r + "/o.mp4->" + r + "/640_360/" + clip + "\r\n");
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : log) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    WriteFile(LogFile(), log);
    WriteFile(Journal(), Utf8ToNarrow(r + "/" + clip + "->" + r + "/640_360/" + clip + "\r\n") + "folded into log " +
                             std::to_string(log.size()) + " " + std::to_string(hash) + "\r\n");
    WriteFile(temp.path() / "640_360" / clip, "moved");

    CMoveRecord record(R(), disk);
    ASSERT_EQ(record.OpenForSorting(false).code, 0);
    EXPECT_EQ(ReadFile(LogFile()), log) << "the chain o -> x -> 640_360/x stays one line";
    EXPECT_FALSE(fs::exists(Journal()));
}

TEST_F(MoveRecord, ALogOfSeveralMebibytesIsWrittenWholeOnTheDiskAndInAPreview) {
    const std::string r = R();
    std::vector<std::pair<std::wstring, std::wstring>> moves;
    std::string expected;
    for (int i = 10000; i < 35000; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".mp4";
        moves.emplace_back(Utf8ToWide("/" + name), Utf8ToWide("/1920_1080/" + name));
        expected += r + "/" + name + "->" + r + "/1920_1080/" + name + "\r\n";
    }
    ASSERT_GT(expected.size(), std::size_t{2} << 20);
    CDryOperations dry;
    {
        CMoveRecord record(R(), dry);
        ASSERT_EQ(record.OpenForSorting(false).code, 0);
        for (const auto& [from, to] : moves) {
            ASSERT_EQ(record.Intend(Narrow(temp.wide() + from), Narrow(temp.wide() + to)).code, 0);
            record.Moved(WideToUtf8(temp.wide() + from), WideToUtf8(temp.wide() + to));
        }
        ASSERT_EQ(record.Commit().code, 0);
    }
    std::string previewed;
    ASSERT_EQ(dry.ReadFile(LogFile().string(), previewed).code, 0);
    EXPECT_TRUE(previewed == expected);
    EXPECT_FALSE(fs::exists(LogFile()));

    ASSERT_EQ(Record(moves), 0);
    EXPECT_TRUE(ReadFile(LogFile()) == expected);
}

/// True once another open file waits for an flock, as the system's lock table shows.
bool SomeoneWaitsForALock() {
    return ReadFile("/proc/locks").find("-> FLOCK") != std::string::npos;
}

/// A run that waits for the lock while the run holding it removes the record, lock and folder.
struct WaitCase {
    const char* name;
    bool sorting;
    int opened; ///< what the waiting run's open gives
};

void PrintTo(const WaitCase& c, std::ostream* out) {
    *out << c.name;
}

class WaitingRun : public MoveRecord, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingRun, NeverLocksARemovedRecord) {
    const std::string r = R();
    WriteFile(LogFile(), r + "/a.mp4->" + r + "/640_360/a.mp4\r\n");
    WriteFile(temp.path() / "a.mp4", "back");
    auto holder = std::make_unique<CMoveRecord>(R(), disk);
    ASSERT_EQ(holder->OpenForRestore(false).code, 0);

    int opened = -1;
    CMoveRecord waiter(R(), disk);
    std::thread run(
        [&] { opened = (GetParam().sorting ? waiter.OpenForSorting(true) : waiter.OpenForRestore(true)).code; });
    while (!SomeoneWaitsForALock())
        std::this_thread::yield();
    EXPECT_EQ(holder->Retain([](const RecordLine&) { return false; }).code, 0);
    holder->RemoveEmptyFolders({r + "/640_360"});
    EXPECT_FALSE(fs::exists(temp.path() / "merrowin"));
    holder.reset();
    run.join();

    EXPECT_EQ(opened, GetParam().opened);
    EXPECT_EQ(fs::exists(temp.path() / "merrowin" / "lock"), GetParam().sorting);
    if (GetParam().sorting) {
        // The waiting run holds the record it made anew: no one else gets in.
        CMoveRecord third(R(), disk);
        EXPECT_EQ(third.OpenForSorting(false).code, EWOULDBLOCK);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, WaitingRun,
                         testing::Values(WaitCase{"ASortMakesTheRecordAnew", true, 0},
                                         WaitCase{"ARestoreFindsNone", false, ENOENT}),
                         [](const auto& param) { return std::string(param.param.name); });

/// What a move across file systems, killed part-way, left; the journal that names it; and what must remain.
struct LeftoverCase {
    const char* name;
    bool restore; ///< killed in a restore (returns.log) rather than a sorting pass (journal.log)
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<std::string, std::string>> remain;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) {
    *out << c.name;
}

class InterruptedMove : public MoveRecord, public testing::WithParamInterface<LeftoverCase> {};

// Whichever run opens the record next, nothing of a killed move stays but the file, exactly once.
TEST_P(InterruptedMove, LeavesTheFileExactlyOnce) {
    const LeftoverCase& c = GetParam();
    const std::string r = R();
    const std::string line = r + "/a.mp4->" + r + "/640_360/a.mp4\r\n";
    if (c.restore)
        WriteFile(LogFile(), line);
    WriteFile(c.restore ? temp.path() / "merrowin" / "returns.log" : Journal(), line);
    for (const auto& [name, content] : c.files)
        WriteFile(temp.path() / name, content);

    {
        CMoveRecord record(R(), disk);
        ASSERT_EQ(record.OpenForSorting(false).code, 0);
    }
    std::vector<std::pair<std::string, std::string>> remain;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        const std::string name = fs::relative(entry.path(), temp.path()).string();
        if (entry.is_regular_file() && !name.starts_with("merrowin/"))
            remain.emplace_back(name, ReadFile(entry.path()));
    }
    std::sort(remain.begin(), remain.end());
    EXPECT_EQ(remain, c.remain);
}

// The temporary file of a move of a.mp4 across file systems, beside its target.
const std::string kTemporary = "/" + MoveTemporaryName("a.mp4");

INSTANTIATE_TEST_SUITE_P(
    Leftovers, InterruptedMove,
    testing::Values(LeftoverCase{"SortKilledWhileCopying",
                                 false,
                                 {{"a.mp4", "video"}, {"640_360" + kTemporary, "vid"}},
                                 {{"a.mp4", "video"}}},
                    LeftoverCase{"SortKilledBeforeTheSourceWent",
                                 false,
                                 {{"a.mp4", "video"}, {"640_360/a.mp4", "video"}},
                                 {{"a.mp4", "video"}}},
                    LeftoverCase{"RestoreKilledWhileCopying",
                                 true,
                                 {{"640_360/a.mp4", "video"}, {kTemporary.substr(1), "vi"}},
                                 {{"640_360/a.mp4", "video"}}},
                    LeftoverCase{"RestoreKilledBeforeTheSourceWent",
                                 true,
                                 {{"640_360/a.mp4", "video"}, {"a.mp4", "video"}},
                                 {{"640_360/a.mp4", "video"}}},
                    // A file of the user's named like a temporary file, but of no move the journal names, stays.
                    LeftoverCase{"AUserFileNamedLikeATemporaryFile",
                                 false,
                                 {{"a.mp4", "video"}, {"640_360/.quadrel-move-4194040-1", "vid"}},
                                 {{"640_360/.quadrel-move-4194040-1", "vid"}, {"a.mp4", "video"}}},
                    // Another file at the old place is no copy: both stay, and the moved one keeps its line.
                    LeftoverCase{"ADifferentFileIsNoCopy",
                                 false,
                                 {{"a.mp4", "another"}, {"640_360/a.mp4", "video"}},
                                 {{"640_360/a.mp4", "video"}, {"a.mp4", "another"}}}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
