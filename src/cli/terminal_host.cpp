#include "cli/terminal_host.h"

#include "cli/terminal_progress.h"
#include "progress/null_progress.h"
#include "util/encoding.h"

#include <algorithm>
#include <istream>
#include <ostream>

CTerminalHost::CTerminalHost(std::istream* answers, bool progressBar, std::ostream& err)
    : answers_(answers), progressBar_(progressBar), err_(err) {}

bool CTerminalHost::AskYesNo(const std::wstring& text, const std::wstring& caption) {
    if (answers_ == nullptr)
        return false;
    err_ << WideToUtf8(caption) << '\n' << WideToUtf8(text) << "\n[y/N] " << std::flush;
    std::string line;
    std::getline(*answers_, line);
    return IsYesAnswer(line);
}

void CTerminalHost::ShowInformation(const std::wstring& text, const std::wstring&) {
    err_ << WideToUtf8(text) << '\n' << std::flush;
}

void CTerminalHost::ShowFileError(const std::wstring& reason, const std::wstring& fileName) {
    failed_ = true;
    err_ << "quadrel-cli: " << WideToUtf8(fileName) << ": " << WideToUtf8(reason) << '\n' << std::flush;
}

std::wstring CTerminalHost::PickFolder(const std::wstring&) {
    // There is nothing to pick from on a terminal.
    return {};
}

std::unique_ptr<CProgressInterface> CTerminalHost::CreateProgress() {
    if (progressBar_)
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
