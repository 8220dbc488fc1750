/*
 * Checks how questions, messages and progress reach a terminal, with string streams in place of
 * the terminal's input and of standard error. The host tests feed CTerminalHost an answer or a
 * message and compare what it returns and writes. The progress tests start with ProgressLine,
 * which builds one line from a label, two counts and the elapsed seconds, and go on to
 * CTerminalProgress, which redraws such a line in place. A pass runs from StartProgress through
 * SetProgress to EndProgress; on a host, DescribeRun comes before the passes and Flash after each.
 */
#include "cli/terminal_host.h"

#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Asked {
    bool answer;
    std::string shown;
};

// Each question gets a host of its own, so shown holds the text of that question alone. A null
// terminal means there is nobody to ask.
Asked Ask(std::istream* terminal) {
    std::ostringstream err;
    CTerminalHost host(terminal, false, err);
    bool answer = host.AskYesNo(L"继续？", L"提示");
    return {answer, err.str()};
}

// Spaces around the answer and its case do not matter, but the whole word must match: " YES " is a
// yes, "yess" is not. Input that ends without a line break still counts as an answer; only empty
// input gives None.
TEST(TerminalHostTest, TheTerminalAnswerDecides) {
    const std::pair<const char*, Answer> cases[] = {
        {"y\n", Answer::Yes}, {" YES \n", Answer::Yes}, {"是\n", Answer::Yes},  {"n\n", Answer::No},
        {"\n", Answer::No},   {"yess\n", Answer::No},   {"no end", Answer::No}, {"", Answer::None}};
    for (const auto& [input, expected] : cases) {
        std::istringstream terminal(input);
        Asked asked = Ask(&terminal);
        EXPECT_EQ(asked.answer, expected == Answer::Yes) << input;
        // Without an answer, the question's line is ended all the same.
        EXPECT_EQ(asked.shown, expected == Answer::None ? "提示\n继续？ [y/N] \n" : "提示\n继续？ [y/N] ") << input;
        // AskYesNo turns both No and None into false, so Ask is called as well to tell them apart.
        // It needs a new stream because the first host has already read from the other one.
        std::ostringstream err;
        std::istringstream again(input);
        EXPECT_EQ(CTerminalHost(&again, false, err).Ask(L"继续？"), expected) << input;
    }
}

TEST(TerminalHostTest, WithoutATerminalEveryQuestionIsAnsweredNoUnasked) {
    Asked asked = Ask(nullptr);
    EXPECT_FALSE(asked.answer);
    EXPECT_EQ(asked.shown, "");
}

// The exact text at the end also shows what is not written: the folder prompt and the title of the
// information. ShowFileError takes the reason first and the path second, but prints the path
// first. Only the file error sets failed().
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
        // CreateProgress gives a usable object even with the bar off, so callers need no null
        // check.
        std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
        progress->StartProgress();
        progress->SetProgress(1, 1);
        progress->EndProgress();
        EXPECT_EQ(err.str().find("moving [") != std::string::npos, bar) << err.str();
    }
}

/// A run as the host is told of it, and the label each of its passes shows: "" for a pass that could not start
/// (its record failed), which draws nothing but is done all the same.
struct LabelCase {
    bool restore;
    // Together with restore, the first pass sorts and the later ones restore, as in "moving",
    // "restoring", "restoring".
    bool singleFiles;
    // Changes "moving" to "measuring"; "restoring" stays the same.
    bool dryRun;
    std::vector<std::string> labels;
};

TEST(TerminalHostTest, EachPassIsLabelledWithWhatItDoes) {
    const LabelCase cases[] = {
        {false, false, false, {"moving", "moving"}},      {false, true, true, {"measuring", "", "measuring"}},
        {true, false, false, {"restoring", "restoring"}}, {true, true, false, {"moving", "restoring", "restoring"}},
        {true, true, true, {"measuring", "restoring"}},   {true, true, false, {"", "restoring"}},
    };
    for (const LabelCase& run : cases) {
        std::ostringstream err;
        CTerminalHost host(nullptr, true, err, [] { return 80; });
        host.DescribeRun(run.restore, run.singleFiles, run.dryRun);
        std::unique_ptr<CProgressInterface> progress = host.CreateProgress();
        std::vector<std::string> shown;
        for (const std::string& label : run.labels) {
            // Emptied before each pass, so that a pass that draws nothing leaves an empty string.
            err.str("");
            if (!label.empty()) {
                progress->StartProgress();
                progress->EndProgress();
            }
            // Flash ends the pass for the host even if nothing was drawn. In the last case the
            // first pass shows nothing, yet the next one must be "restoring" and not "moving".
            host.Flash();
            // Takes the text between the leading carriage return and " [": in "\rmoving [" the
            // bracket part is found at 7, so six characters from position 1 give "moving".
            shown.push_back(err.str().empty() ? "" : err.str().substr(1, err.str().find(" [") - 1));
        }
        EXPECT_EQ(shown, run.labels) << run.restore << run.singleFiles << run.dryRun;
    }
}

TEST(TerminalProgressTest, AWideLineShowsTheLabelBarCountRateAndTimeLeft) {
    EXPECT_EQ(ProgressLine({"moving", 0, 0, 0}, 200), "moving [------------------------------] 0/0");
    // 5 files in 2.0 seconds make 2.5 files/s, and the 5 remaining need 2 more seconds. Half of
    // the 30 cells are filled.
    EXPECT_EQ(ProgressLine({"measuring", 5, 10, 2.0}, 200),
              "measuring [###############---------------] 5/10 2.5 files/s 2 s left");
    EXPECT_EQ(ProgressLine({"restoring", 10, 10, 4.0}, 200),
              "restoring [##############################] 10/10 2.5 files/s");
    // A rate taken over the first moments says little.
    EXPECT_EQ(ProgressLine({"moving", 1, 900, 0.1}, 200), "moving [------------------------------] 1/900");
    // 7200 files remain at 100 a second, which is 72 seconds or 1 min 12 s. The bar is still empty
    // because 100 * 30 / 7300 is less than one cell.
    EXPECT_EQ(ProgressLine({"moving", 100, 7300, 1.0}, 200),
              "moving [------------------------------] 100/7300 100.0 files/s 1 min 12 s left");
    // An empty label leaves no space before the bar, and zero elapsed seconds give no rate to
    // divide by.
    EXPECT_EQ(ProgressLine({"", 1, 2, 0}, 200), "[###############---------------] 1/2");
}

/// Progress lines that must fit: every piece long.
const ProgressView kCrowdedViews[] = {
    {"moving", 0, 0, 0},
    {"restoring", 123456, 9876543, 3.5},
    {"移动中", 17, 20, 100.0},
    {"measuring", 1, 1000000000, 0.75},
};

TEST(TerminalProgressTest, TheLineNeverOutgrowsItsColumnsNorBreaks) {
    for (int columns : {40, 200}) {
        for (const ProgressView& view : kCrowdedViews) {
            const std::string line = ProgressLine(view, columns);
            SCOPED_TRACE(testing::Message() << columns << " columns: " << line);
            EXPECT_LE(DisplayWidth(line), columns);
            // A line break, tab or escape inside the line would spoil redrawing it in place.
            EXPECT_EQ(line.find_first_of("\n\r\x1b\t"), std::string::npos);
            // The count always shows.
            EXPECT_NE(line.find(std::to_string(view.completed) + "/" + std::to_string(view.total)), std::string::npos);
        }
    }
    // Narrow, the count, rate and time left of a long pass stay; the bar and then the label give way.
    EXPECT_EQ(ProgressLine(kCrowdedViews[1], 40), "123456/9876543 4 min 37 s left");
    // Count, rate and time take 46 columns with their spaces, and the label makes it 56. The 4
    // columns left over are not used for a bar.
    EXPECT_EQ(ProgressLine(kCrowdedViews[1], 60), "restoring 123456/9876543 35273.1 files/s 4 min 37 s left");
    // The label, brackets and figures take 59 columns, so the bar shrinks from 30 cells to 11 and
    // fills the 70 exactly.
    EXPECT_EQ(ProgressLine(kCrowdedViews[1], 70),
              "restoring [" + std::string(11, '-') + "] 123456/9876543 35273.1 files/s 4 min 37 s left");
    // Two hundred columns show every piece; a wide label counts two columns a character.
    EXPECT_EQ(ProgressLine(kCrowdedViews[2], 200),
              "移动中 [" + std::string(25, '#') + std::string(5, '-') + "] 17/20 0.2 files/s 18 s left");
}

// A redraw starts with a carriage return and ends with the code that erases the rest of the line,
// so a shorter line leaves no remains of a longer one. The loop cuts the text at these two marks
// and measures what lies between.
TEST(TerminalProgressTest, EachRedrawFitsTheTerminalAndOnlyTheEndBreaksTheLine) {
    for (int columns : {40, 200}) {
        std::ostringstream err;
        CTerminalProgress progress(err, [columns] { return columns; });
        progress.StartProgress();
        progress.SetProgress(999, 1000);
        progress.SetProgress(1000, 1000);
        const std::string drawn = err.str();
        EXPECT_EQ(drawn.find('\n'), std::string::npos) << drawn;
        std::size_t redraws = 0;
        for (std::size_t start = drawn.find('\r'); start != std::string::npos; start = drawn.find('\r', start + 1)) {
            const std::size_t end = drawn.find("\x1b[K", start);
            ASSERT_NE(end, std::string::npos) << drawn;
            // The last column stays free.
            EXPECT_LT(DisplayWidth(drawn.substr(start + 1, end - start - 1)), columns) << drawn;
            ++redraws;
        }
        EXPECT_GE(redraws, 2u);
        progress.EndProgress();
        const std::string ended = err.str();
        EXPECT_TRUE(ended.ends_with("\x1b[K\n")) << ended;
        // The search starts at the last carriage return, so the final redraw itself must show the
        // full count.
        EXPECT_NE(ended.find("1000/1000", ended.rfind('\r')), std::string::npos) << ended;
    }
}

// The label function counts its own calls, so "pass 1" on the last line of the first pass shows
// that it is called once a pass and not once a redraw. 3 of 4 fills 22 cells, as 22.5 is rounded
// down. The second pass reports no count and still ends its line.
TEST(TerminalProgressTest, EachPassEndsItsLineWithTheLastCount) {
    std::ostringstream err;
    CTerminalProgress progress(
        err, [] { return 80; }, [passes = 0]() mutable { return "pass " + std::to_string(++passes); });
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

// The loop stops at 9999 of 10000, so no completed count is among the reports. Each carriage
// return stands for one redraw.
TEST(TerminalProgressTest, RedrawsComeAFewTimesASecondAtMost) {
    std::ostringstream err;
    CTerminalProgress progress(err, [] { return 80; });
    progress.StartProgress();
    for (std::uint64_t i = 1; i < 10000; ++i)
        progress.SetProgress(i, 10000);
    // The start draws, then at most one more in the quarter second the loop may take.
    const std::string text = err.str();
    EXPECT_LE(std::count(text.begin(), text.end(), '\r'), 3) << text;
}

TEST(TerminalProgressTest, ColumnsComeFromTheVariableWhenNoTerminalSaysSo) {
    const int descriptor = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(descriptor, 0);
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer is only compared with null, to decide whether the variable has to be put back
    // for later tests.
    const char* before = std::getenv("COLUMNS");
    const std::string saved = before != nullptr ? before : "";
    ::setenv("COLUMNS", "53", 1);
    // /dev/null is open but is no terminal, so it has no window size to give. COLUMNS is used
    // next, and 80 when that is unset too.
    EXPECT_EQ(TerminalColumns(descriptor), 53);
    ::unsetenv("COLUMNS");
    EXPECT_EQ(TerminalColumns(descriptor), 80);
    if (before != nullptr)
        ::setenv("COLUMNS", saved.c_str(), 1);
    ::close(descriptor);
}

TEST(TerminalProgressTest, WorkersMayReportAtOnce) {
    std::ostringstream err;
    CTerminalProgress progress(err, [] { return 80; });
    progress.StartProgress();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&progress, w] {
            // Worker 0 reports 1, 5, up to 997 and worker 3 reports 4, 8, up to 1000, so together
            // they report each count from 1 to 1000 once. Lower counts may arrive after 1000 and
            // must not replace it.
            for (std::uint64_t i = 0; i < 250; ++i)
                progress.SetProgress(i * 4 + static_cast<std::uint64_t>(w) + 1, 1000);
        });
    // All workers are joined before EndProgress, so no report can come after the end of the pass.
    for (std::thread& worker : workers)
        worker.join();
    progress.EndProgress();
    EXPECT_NE(err.str().find("1000/1000"), std::string::npos);
}

} // namespace
