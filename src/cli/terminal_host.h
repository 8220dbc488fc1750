#pragma once

#include "run/run_host.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

/// How a question on the terminal was answered.
enum class Answer {
    Yes,
    No,
    None, ///< no line came: the input ended, or a signal broke off the wait
};

/// The run's window on a terminal: questions are asked on the terminal, messages go to standard error, and the
/// progress bar too when it is a terminal.
class CTerminalHost final : public CRunHost {
public:
    /// answers: the terminal to ask on, or null when there is none (every question is then answered No).
    /// columns: the width the progress bar fits; empty: the width of the terminal on standard error.
    CTerminalHost(std::istream* answers, bool progressBar, std::ostream& err, std::function<int()> columns = {});

    /// Prints the caption (when there is one), the text and "[y/N]", and reads one line of answer.
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
    /// Prints the text and "[y/N]" and reads one line of answer; without one, ends the question's line. Without a
    /// terminal, answers No unasked.
    Answer Ask(const std::wstring& text);
    void ShowInformation(const std::wstring& text, const std::wstring& caption) override;
    void ShowFileError(const std::wstring& reason, const std::wstring& fileName) override;
    std::wstring PickFolder(const std::wstring& title) override;
    /// Counts the passes done: the run flashes the window after each.
    void Flash() override;
    void RecordFailed(const FileError& error) override;
    void Focus() override {}
    std::unique_ptr<CProgressInterface> CreateProgress() override;

    /// Says what the run's passes do, for the label of each progress line: a sorting run's passes measure and move
    /// (dryRun: measure only), a restore run's restore, but for its single-file pass, which sorts and comes first.
    void DescribeRun(bool restore, bool singleFiles, bool dryRun);

    /// A file error was shown.
    bool failed() const { return failed_; }

private:
    /// What the pass that starts now does, in the user's language.
    std::string PassLabel() const;

    std::istream* answers_;
    bool progressBar_;
    std::ostream& err_;
    std::function<int()> columns_;
    bool failed_ = false;
    bool restore_ = false;
    bool singleFiles_ = false;
    bool dryRun_ = false;
    int passesDone_ = 0;
};

/// True for the answers that mean Yes: "y", "yes" (any case) and "是", blanks around them ignored.
bool IsYesAnswer(const std::string& line);
