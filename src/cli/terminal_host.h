#pragma once

#include "host/run_host.h"

#include <iosfwd>
#include <memory>
#include <string>

/// The run's window on a terminal: the fields come from the command line, the warning is answered by --yes or
/// on the terminal, messages go to standard error, and the progress bar too when it is a terminal.
class CTerminalHost final : public CRunHost {
public:
    struct Options {
        bool restore = false;
        bool yes = false;
        std::istream* answers = nullptr; ///< the terminal to ask on; null when there is none
        bool progressBar = false;
    };

    CTerminalHost(std::wstring fileText, std::wstring folderText, const Options& options, std::ostream& err);

    std::wstring FieldText(PathField field) override;
    void SetFieldText(PathField field, const std::wstring& text) override;
    bool RestoreChecked() override { return options_.restore; }
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
    void ShowInformation(const std::wstring& text, const std::wstring& caption) override;
    void ShowFileError(const std::wstring& reason, const std::wstring& fileName) override;
    std::wstring PickFolder(const std::wstring& title) override;
    void Flash() override {}
    void Focus() override {}
    std::unique_ptr<CProgressInterface> CreateProgress() override;
    bool SavesSettings() override { return false; }

    /// A question came with no --yes and no terminal to ask on.
    bool refused() const { return refused_; }
    /// A question was answered with anything but Yes on the terminal.
    bool declined() const { return declined_; }
    /// A file error ended the run early.
    bool failed() const { return failed_; }
    /// The run's final message, or empty when it did not get that far.
    const std::wstring& finalMessage() const { return finalMessage_; }

private:
    std::wstring fileText_;
    std::wstring folderText_;
    Options options_;
    std::ostream& err_;
    bool refused_ = false;
    bool declined_ = false;
    bool failed_ = false;
    std::wstring finalMessage_;
};

/// True for the answers that mean Yes: "y", "yes" (any case) and "是", blanks around them ignored.
bool IsYesAnswer(const std::string& line);
