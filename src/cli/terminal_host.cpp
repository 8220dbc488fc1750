/*
 * Carries a run's questions, messages and progress to a terminal. Both ways of asking end in one
 * line read from answers_, and anything but a clear yes keeps the run from going ahead. Errors
 * shown also set failed_, which stays set, so the caller can ask for it after the run. The label
 * of a progress line depends on what DescribeRun stored and on how many times Flash was called, so
 * DescribeRun has to come before the first pass starts.
 */
#include "cli/terminal_host.h"

#include "cli/messages.h"
#include "cli/terminal_progress.h"
#include "pass/null_progress.h"
#include "platform/system_error.h"
#include "util/encoding.h"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <ostream>
#include <unistd.h>
#include <utility>

namespace {

/// Why a folder's move record could not be used, in the user's language.
std::string RecordErrorText(int error) {
    // The errno values picked out here have a special meaning for the move record, which the
    // system's own text would not convey; other values get that text at the end.
    if (error == EWOULDBLOCK)
        return Tr("another run is working on this folder; it was left alone");
    if (error == EFBIG)
        return Tr("the move log is larger than 1 GiB: it is no log this program wrote, and it was left alone");
    if (error == ELOOP)
        return Tr("a link, which the move record never follows; nothing was moved");
    if (error == EROFS)
        return Tr("the folder is on a read-only file system, where no move can be recorded; nothing was moved (-n "
                  "shows what would move)");
    if (error == EILSEQ)
        return Tr("the move log was written when this folder had another path, and no line of it can hold this one "
                  "(it holds \"->\" or a line break); nothing was done: give the folder back a name without them");
    if (error == EBADMSG)
        return Tr("this file holds no record of this program (a file of someone else's?); it and the folder were left "
                  "alone");
    return WideToUtf8(SystemErrorText(error));
}

} // namespace

CTerminalHost::CTerminalHost(std::istream* answers, bool progressBar, std::ostream& err, std::function<int()> columns)
    : answers_(answers), progressBar_(progressBar), err_(err), columns_(std::move(columns)) {
    // The terminal is measured anew at each call, so a window resized during the run is followed.
    if (!columns_)
        columns_ = [] { return TerminalColumns(STDERR_FILENO); };
}

bool CTerminalHost::AskYesNo(const std::wstring& text, const std::wstring& caption) {
    // Tested here as well as in Ask, so that no caption is printed for a question that will not be
    // asked.
    if (answers_ == nullptr)
        return false;
    if (!caption.empty())
        err_ << WideToUtf8(caption) << '\n';
    // Answer::None counts as no here; a caller that must tell an ended input from a refusal calls
    // Ask itself.
    return Ask(text) == Answer::Yes;
}

Answer CTerminalHost::Ask(const std::wstring& text) {
    if (answers_ == nullptr)
        return Answer::No;
    err_ << WideToUtf8(text) << ' ' << Tr("[y/N]") << ' ' << std::flush;
    std::string line;
    if (!std::getline(*answers_, line)) {
        // The terminal echoed no line break, so what follows would stand after the question.
        err_ << '\n' << std::flush;
        return Answer::None;
    }
    return IsYesAnswer(line) ? Answer::Yes : Answer::No;
}

void CTerminalHost::ShowInformation(const std::wstring& text, const std::wstring&) {
    err_ << WideToUtf8(text) << '\n' << std::flush;
}

void CTerminalHost::ShowFileError(const std::wstring& reason, const std::wstring& fileName) {
    failed_ = true;
    err_ << "quadrel-cli: " << WideToUtf8(fileName) << ": " << WideToUtf8(reason) << '\n' << std::flush;
}

void CTerminalHost::RecordFailed(const FileError& error) {
    failed_ = true;
    err_ << "quadrel-cli: " << EscapeInvalidUtf8(error.path) << ": " << RecordErrorText(error.code) << '\n'
         << std::flush;
}

std::wstring CTerminalHost::PickFolder(const std::wstring&) {
    // There is nothing to pick from on a terminal.
    return {};
}

void CTerminalHost::Flash() {
    ++passesDone_;
}

void CTerminalHost::DescribeRun(bool restore, bool singleFiles, bool dryRun) {
    restore_ = restore;
    singleFiles_ = singleFiles;
    dryRun_ = dryRun;
}

// In a restore run with single files, the label is "moving" (or "measuring" in a dry run) while
// passesDone_ is 0, and "restoring" from 1 on.
std::string CTerminalHost::PassLabel() const {
    // Each pass of a run flashes once it is done, also one that could not start, so the count says which pass of
    // the run comes next.
    if (restore_ && !(singleFiles_ && passesDone_ == 0))
        return Tr("restoring");
    return dryRun_ ? Tr("measuring") : Tr("moving");
}

std::unique_ptr<CProgressInterface> CTerminalHost::CreateProgress() {
    // The progress object keeps a reference to err_ and a callback holding this host's address, so
    // the host must outlive it.
    if (progressBar_)
        return std::make_unique<CTerminalProgress>(err_, columns_, [this] { return PassLabel(); });
    return std::make_unique<CNullProgress>();
}

bool IsYesAnswer(const std::string& line) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return false;
    // Cuts the blanks off both ends: for " Yes\r", first is 1 and the last kept character is at 3,
    // so 3 - 1 + 1 = 3 characters remain, "Yes".
    std::string word = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    // Lowers ASCII letters alone, whatever the locale, so the bytes of "是" pass through unchanged
    // and can still match below.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return word == "y" || word == "yes" || word == "是";
}
