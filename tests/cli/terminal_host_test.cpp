#include "cli/terminal_host.h"

#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace {

struct Asked {
    bool answer;
    bool refused;
    bool declined;
    std::string shown;
};

Asked Ask(bool yes, std::istream* terminal) {
    std::ostringstream err;
    CTerminalHost::Options options;
    options.yes = yes;
    options.answers = terminal;
    CTerminalHost host(L"", L"", options, err);
    bool answer = host.AskYesNo(L"继续？", L"提示");
    return {answer, host.refused(), host.declined(), err.str()};
}

TEST(TerminalHostTest, YesFlagAnswersWithoutAsking) {
    std::istringstream terminal("n\n");
    Asked asked = Ask(true, &terminal);
    EXPECT_TRUE(asked.answer);
    EXPECT_EQ(asked.shown, "");
}

TEST(TerminalHostTest, NoTerminalRefuses) {
    Asked asked = Ask(false, nullptr);
    EXPECT_FALSE(asked.answer);
    EXPECT_TRUE(asked.refused);
}

TEST(TerminalHostTest, TheTerminalAnswerDecides) {
    const std::pair<const char*, bool> cases[] = {{"y\n", true}, {" YES \n", true}, {"是\n", true},   {"n\n", false},
                                                  {"\n", false}, {"", false},       {"yess\n", false}};
    for (const auto& [input, expected] : cases) {
        std::istringstream terminal(input);
        Asked asked = Ask(false, &terminal);
        EXPECT_EQ(asked.answer, expected) << input;
        EXPECT_EQ(asked.declined, !expected) << input;
        EXPECT_FALSE(asked.refused);
        EXPECT_NE(asked.shown.find("提示\n继续？"), std::string::npos);
    }
}

TEST(TerminalHostTest, FieldsFileErrorAndSettings) {
    std::ostringstream err;
    CTerminalHost host(L"a|b|", L"f", {}, err);
    EXPECT_EQ(host.FieldText(PathField::Files), L"a|b|");
    EXPECT_EQ(host.FieldText(PathField::Folders), L"f");
    EXPECT_FALSE(host.SavesSettings());
    EXPECT_EQ(host.PickFolder(L"请选择文件夹"), L"");
    EXPECT_FALSE(host.failed());
    host.ShowFileError(L"Permission denied", L"/x/2024年05月17日.log");
    EXPECT_TRUE(host.failed());
    EXPECT_NE(err.str().find("/x/2024年05月17日.log: Permission denied"), std::string::npos);
}

TEST(TerminalProgressTest, LineShowsThePassAndCount) {
    EXPECT_EQ(ProgressLine(1, 0, 0, ""), "pass 1 [------------------------------] 0/0");
    EXPECT_EQ(ProgressLine(2, 5, 10, "x"), "pass 2 [###############---------------] 5/10 x");
    EXPECT_EQ(ProgressLine(3, 10, 10, ""), "pass 3 [##############################] 10/10");
}

TEST(TerminalProgressTest, EachPassEndsItsLineWithTheLastCount) {
    std::ostringstream err;
    CTerminalProgress progress(err);
    progress.StartProgress();
    progress.SetProgress(3, 4);
    progress.SetProgress(2, 4); // a worker that finished earlier reports late
    progress.EndProgress();
    progress.StartProgress();
    progress.EndProgress();
    std::string text = err.str();
    EXPECT_NE(text.find("pass 1 [" + std::string(22, '#') + std::string(8, '-') + "] 3/4\x1b[K\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("2/4"), std::string::npos);
    EXPECT_NE(text.find("pass 2 ["), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(TerminalProgressTest, WorkersMayReportAtOnce) {
    std::ostringstream err;
    CTerminalProgress progress(err);
    progress.StartProgress();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&progress, w] {
            for (std::uint64_t i = 0; i < 250; ++i) {
                progress.SetProgress(i * 4 + static_cast<std::uint64_t>(w) + 1, 1000);
                progress.SetProgressTip("%d", w);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    progress.EndProgress();
    EXPECT_NE(err.str().find("1000/1000"), std::string::npos);
}

} // namespace
