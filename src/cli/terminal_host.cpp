#include "cli/terminal_host.h"

#include "cli/terminal_progress.h"
#include "progress/null_progress.h"
#include "util/encoding.h"

#include <algorithm>
#include <istream>
#include <ostream>

CTerminalHost::CTerminalHost(std::wstring fileText, std::wstring folderText, const Options& options, std::ostream& err)
    : fileText_(std::move(fileText)), folderText_(std::move(folderText)), options_(options), err_(err) {}

std::wstring CTerminalHost::FieldText(PathField field) {
    return field == PathField::Files ? fileText_ : folderText_;
}

void CTerminalHost::SetFieldText(PathField field, const std::wstring& text) {
    (field == PathField::Files ? fileText_ : folderText_) = text;
}

bool CTerminalHost::AskYesNo(const std::wstring& text, const std::wstring& caption) {
    if (options_.yes)
        return true;
    if (options_.answers == nullptr) {
        refused_ = true;
        return false;
    }
    err_ << WideToUtf8(caption) << '\n' << WideToUtf8(text) << "\n[y/N] " << std::flush;
    std::string line;
    std::getline(*options_.answers, line);
    bool yes = IsYesAnswer(line);
    declined_ = !yes;
    return yes;
}

void CTerminalHost::ShowInformation(const std::wstring& text, const std::wstring&) {
    finalMessage_ = text;
}

void CTerminalHost::ShowFileError(const std::wstring& reason, const std::wstring& fileName) {
    failed_ = true;
    err_ << "quadrel-cli: " << WideToUtf8(fileName) << ": " << WideToUtf8(reason) << '\n' << std::flush;
}

std::wstring CTerminalHost::PickFolder(const std::wstring&) {
    // There is nothing to pick from on a terminal; the run then ends as if the picker were cancelled.
    return {};
}

std::unique_ptr<CProgressInterface> CTerminalHost::CreateProgress() {
    if (options_.progressBar)
        return std::make_unique<CTerminalProgress>(err_);
    return std::make_unique<CNullProgress>();
}

bool IsYesAnswer(const std::string& line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return false;
    std::string word = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return word == "y" || word == "yes" || word == "是";
}
