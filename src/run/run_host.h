#pragma once

#include "platform/file_error.h"

#include <memory>
#include <string>

class CProgressInterface;

/// What a run needs from its window: questions, messages, the folder picker, flash, focus and progress. The
/// dialog implements it with widgets, the command line with its flags and the terminal, tests with answers given
/// in advance.
class CRunHost {
public:
    virtual ~CRunHost() = default;

    /// A modal Yes/No question; true only for Yes.
    virtual bool AskYesNo(const std::wstring& text, const std::wstring& caption) = 0;
    /// A modal information box with one OK button.
    virtual void ShowInformation(const std::wstring& text, const std::wstring& caption) = 0;
    /// The error box for a file that could not be opened or written: the reason and the file's name.
    virtual void ShowFileError(const std::wstring& reason, const std::wstring& fileName) = 0;

    /// The folder picker; the chosen folder or the empty text when cancelled.
    virtual std::wstring PickFolder(const std::wstring& title) = 0;

    /// Flashes the window once at the end of a pass.
    virtual void Flash() = 0;
    /// A folder's move record could not be opened or written (error: the file of the record it concerns and the
    /// system's error number, EWOULDBLOCK when another run holds the folder, EFBIG for a log too large to be ours,
    /// ELOOP for a record folder that is a link): the moves of that pass were not made, or are recorded only in its
    /// journal.
    virtual void RecordFailed(const FileError& error) = 0;
    /// Gives the keyboard focus back to the window.
    virtual void Focus() = 0;

    /// The progress object of one run.
    virtual std::unique_ptr<CProgressInterface> CreateProgress() = 0;
};
