#include "cli/terminal_host.h"

#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Asked {
    bool answer;
    std::string shown;
};

Asked Ask(std::istream* terminal) {
    std::ostringstream err;
    CTerminalHost host(terminal, false, err);
    bool answer = host.AskYesNo(L"继续？", L"提示");
    return {answer, err.str()};
}

TEST(TerminalHostTest, TheTerminalAnswerDecides) {
    const std::pair<const char*, bool> cases[] = {{"y\n", true}, {" YES \n", true}, {"是\n", true},   {"n\n", false},
                                                  {"\n", false}, {"", false},       {"yess\n", false}};
    for (const auto& [input, expected] : cases) {
        std::istringstream terminal(input);
        Asked asked = Ask(&terminal);
        EXPECT_EQ(asked.answer, expected) << input;
        EXPECT_NE(asked.shown.find("提示\n继续？"), std::string::npos);
    }
}

TEST(TerminalHostTest, WithoutATerminalEveryQuestionIsAnsweredNoUnasked) {
    Asked asked = Ask(nullptr);
    EXPECT_FALSE(asked.answer);
    EXPECT_EQ(asked.shown, "");
}

TEST(TerminalHostTest, MessagesGoToStandardError) {
    std::ostringstream err;
    CTerminalHost host(nullptr, false, err);
    EXPECT_EQ(host.PickFolder(L"请选择文件夹"), L"");
    host.ShowInformation(L"耗时:0分1秒", L"終わり！");
    EXPECT_FALSE(host.failed());
    host.ShowFileError(L"Permission denied", L"/x/2024年05月17日.log");
    EXPECT_TRUE(host.failed());
    EXPECT_EQ(err.str(), "耗时:0分1秒\nquadrel-cli: /x/2024年05月17日.log: Permission denied\n");
}

TEST(TerminalHostTest, TheProgressBarIsDrawnOnlyWhenAskedFor) {
    for (bool bar : {false, true}) {
        std::ostringstream err;
        CTerminalHost host(nullptr, bar, err);
        std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
        progress->StartProgress();
        progress->SetProgress(1, 1);
        progress->EndProgress();
        EXPECT_EQ(err.str().find("pass 1 [") != std::string::npos, bar) << err.str();
    }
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
