#include "run/run_history.h"

#include "support/scripted_host.h"
#include "support/temp_folder.h"
#include "util/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

/// The history files of folder in name order (a run crossing midnight makes two; names sort by date).
std::vector<std::filesystem::path> HistoryFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files(std::filesystem::directory_iterator(folder), {});
    std::sort(files.begin(), files.end());
    return files;
}

/// Every history line written into folder, decoded from its narrow form, each with the date of its file's name.
struct Line {
    std::wstring text;
    std::wstring fileDate;
};

std::vector<Line> HistoryLines(const std::filesystem::path& folder) {
    std::vector<Line> lines;
    for (const auto& file : HistoryFiles(folder)) {
        std::wstring name = ToWide(file.filename());
        EXPECT_TRUE(name.ends_with(L".log")) << file;
        std::string bytes = ReadFile(file);
        for (std::size_t start = 0; start < bytes.size();) {
            std::size_t end = bytes.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            if (end == std::string::npos)
                break;
            std::string narrow = bytes.substr(start, end - start);
            EXPECT_EQ(narrow.find('\n'), std::string::npos);
            lines.push_back({NarrowToWide(narrow), name.substr(0, name.size() - 4)});
            start = end + 2;
        }
    }
    return lines;
}

/// The three fields of a history line, or none when it has another layout.
std::vector<std::wstring> Fields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    for (std::size_t tabs; fields.size() < 2 && (tabs = line.find(L"\t\t", start)) != std::wstring::npos;
         start = tabs + 2)
        fields.push_back(line.substr(start, tabs - start));
    fields.push_back(line.substr(start));
    return fields.size() == 3 ? fields : std::vector<std::wstring>{};
}

/// True for "YYYY年MM月DD日 hh:mm:ss" with hours below 24 and minutes and seconds below 60.
bool IsDateAndTime(const std::wstring& text) {
    const std::wstring shape = L"0000年00月00日 00:00:00";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == L'0' ? !std::iswdigit(text[i]) : text[i] != shape[i])
            return false;
    }
    return std::stoi(text.substr(12, 2)) < 24 && std::stoi(text.substr(15, 2)) < 60 &&
           std::stoi(text.substr(18, 2)) < 60;
}

TEST(RunHistory, LineHoldsTimeDateAndFolderInCodePage936) {
    TempFolder temp;
    ScriptedHost host;
    ASSERT_TRUE(AppendRunHistory(L"1分5秒", L"/v/视频 片", host, temp.wide()));
    EXPECT_TRUE(host.messages.empty());

    auto files = HistoryFiles(temp.path());
    ASSERT_EQ(files.size(), 1u);
    std::string bytes = ReadFile(files[0]);
    // Code page 936, not UTF-8: 视频 is four bytes there.
    EXPECT_NE(bytes.find(WideToNarrow(L"/v/视频 片") + "\r\n"), std::string::npos);

    auto lines = HistoryLines(temp.path());
    ASSERT_EQ(lines.size(), 1u);
    auto fields = Fields(lines[0].text);
    ASSERT_EQ(fields.size(), 3u) << FromWide(lines[0].text);
    EXPECT_EQ(fields[0], L"1分5秒");
    EXPECT_TRUE(IsDateAndTime(fields[1])) << FromWide(fields[1]);
    EXPECT_EQ(fields[1].substr(0, 11), lines[0].fileDate);
    EXPECT_EQ(fields[2], L"/v/视频 片");
}

TEST(RunHistory, RunsAppendInOrderAndAnEmptyFolderEndsWithTheTabs) {
    TempFolder temp;
    ScriptedHost host;
    ASSERT_TRUE(AppendRunHistory(L"0分59秒", L"/first", host, temp.wide()));
    ASSERT_TRUE(AppendRunHistory(L"62分5秒", L"", host, temp.wide()));

    auto lines = HistoryLines(temp.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Fields(lines[0].text)[0], L"0分59秒");
    EXPECT_EQ(Fields(lines[0].text)[2], L"/first");
    auto second = Fields(lines[1].text);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], L"62分5秒");
    EXPECT_TRUE(IsDateAndTime(second[1]));
    EXPECT_EQ(second[2], L"");
}

TEST(RunHistory, FolderThatCannotBeWrittenIsReported) {
    TempFolder temp;
    ScriptedHost host;
    std::wstring missing = temp.wide("missing");
    EXPECT_FALSE(AppendRunHistory(L"0分1秒", L"/v", host, missing));

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, L"file error");
    EXPECT_EQ(host.messages[0].text, L"No such file or directory");
    EXPECT_TRUE(host.messages[0].caption.starts_with(missing + L"/")) << FromWide(host.messages[0].caption);
    EXPECT_TRUE(host.messages[0].caption.ends_with(L"日.log"));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "missing"));
}

// A FIFO (or anything but a regular file) in the day's file's place is reported and never opened for writing: the
// run would wait for a reader for ever.
TEST(RunHistory, ADayFileThatIsNoRegularFileIsReportedAndSkipped) {
    TempFolder temp;
    ScriptedHost host;
    ASSERT_TRUE(AppendRunHistory(L"0分1秒", L"/v", host, temp.wide()));
    const std::filesystem::path day = HistoryFiles(temp.path()).at(0);
    std::filesystem::remove(day);
    ASSERT_EQ(::mkfifo(day.c_str(), 0600), 0);

    EXPECT_FALSE(AppendRunHistory(L"0分1秒", L"/v", host, temp.wide()));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, L"file error");
    EXPECT_EQ(host.messages[0].caption, ToWide(day));
    EXPECT_TRUE(std::filesystem::is_fifo(day));
}

// Names outside code page 936 take their GB18030 bytes; the rest of the line keeps its code-page-936 bytes.
TEST(RunHistory, NamesOutsideCodePage936AreWrittenByteExact) {
    const struct {
        std::wstring folder;
        std::string narrow;
    } cases[] = {
        {L"/v/se\u00f1or", "/v/se\x81\x30\x8a\x39or"},
        {L"/v/\u0395\u03bb\u03ac\u03b4\u03b1", "/v/\xa6\xa5\xa6\xcb\x81\x30\xcb\x34\xa6\xc4\xa6\xc1"},
        {L"/v/\ud55c\uad6d\uc5b4", "/v/\x83\x36\x84\x33\x82\x37\xf4\x30\x83\x32\xeb\x35"},
        {L"/v/\u0e44\u0e17\u0e22", "/v/\x81\x32\xd5\x36\x81\x32\xd1\x31\x81\x32\xd2\x32"},
        {L"/v/emo\U0001F3AC", "/v/emo\x94\x39\xc1\x30"},
    };
    TempFolder temp;
    ScriptedHost host;
    for (const auto& c : cases)
        ASSERT_TRUE(AppendRunHistory(L"0分1秒", c.folder, host, temp.wide()));
    EXPECT_TRUE(host.messages.empty());

    std::string bytes;
    for (const auto& file : HistoryFiles(temp.path()))
        bytes += ReadFile(file);
    // "0分1秒" in code page 936, then the tabs, the date and the time, then the folder.
    const std::string time = "0\xb7\xd6"
                             "1\xc3\xeb\t\t";
    std::size_t at = 0;
    for (const auto& c : cases) {
        const std::size_t line = bytes.find(time, at);
        ASSERT_NE(line, std::string::npos);
        at = bytes.find("\r\n", line);
        ASSERT_NE(at, std::string::npos);
        const std::string tail = "\t\t" + c.narrow;
        EXPECT_EQ(bytes.substr(at - tail.size(), tail.size()), tail);
    }
    auto lines = HistoryLines(temp.path());
    ASSERT_EQ(lines.size(), std::size(cases));
    EXPECT_EQ(Fields(lines.back().text)[2], L"/v/emo\U0001F3AC");
}

TEST(RunHistory, LineWithoutNarrowFormIsReportedAndNotWritten) {
    TempFolder temp;
    ScriptedHost host;
    ASSERT_TRUE(AppendRunHistory(L"0分1秒", L"/before", host, temp.wide()));
    // Only text that is not text at all lacks a narrow form: here a lone surrogate.
    EXPECT_FALSE(
        AppendRunHistory(L"0分2秒", L"/v/" + std::wstring(1, static_cast<wchar_t>(0xD800)), host, temp.wide()));

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, L"file error");
    EXPECT_FALSE(host.messages[0].text.empty());
    auto lines = HistoryLines(temp.path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].text.ends_with(L"\t\t/before"));
}

} // namespace
