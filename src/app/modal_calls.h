#pragma once

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

/// Every modal window the dialog opens (questions, message boxes, pickers) opens here, so that a test can give
/// the answers in advance instead of a person. All calls belong to the GUI thread.
class CModalCalls {
public:
    enum class Kind { Question, Information, FileError, FilePicker, FolderPicker };

    struct Call {
        Kind kind;
        QString text;         ///< the message, the picker's title or the file filter
        QString caption;      ///< the caption, or the file's name of a file-error box
        QWidget* parent;      ///< the window the call's window belongs to (null: none, centred on the screen)
        bool warning = false; ///< an information box shown as a warning
        QString details;      ///< an information box's details
    };

    /// Answers given in advance. While a script is set no window opens: a question without an answer left counts
    /// as No and a picker without a path left as cancelled. Every call is recorded in calls.
    struct Script {
        std::deque<bool> answers;
        std::deque<QString> files;
        std::deque<QString> folders;
        std::vector<Call> calls;
        /// Called with each call as it happens (e.g. to look at the dialog at that moment).
        std::function<void(const Call&)> onCall;
    };

    /// Sets the script that answers from now on; null shows real windows again.
    static void SetScript(Script* script);

    /// Yes/No question owned by owner, No the default button (Enter answers No); true only for Yes.
    static bool AskYesNo(QWidget* owner, const QString& text, const QString& caption);
    /// Yes/No question that does not wait: the box opens over owner, which it blocks, and answered is called with
    /// true for Yes once the box closes; closing it with done(QMessageBox::No) counts as No. Returns the box, which
    /// deletes itself once closed. It blocks no test, so it opens even while a script is set (which records the
    /// call): the test answers on the box.
    static QMessageBox* OpenYesNo(QWidget* owner, const QString& text, const QString& caption,
                                  std::function<void(bool)> answered);
    /// Message box with one OK button.
    static void ShowInformation(QWidget* owner, const QString& text, const QString& caption);
    /// Message box with one OK button, an information or a warning icon, and details (when not empty) that can be
    /// selected and copied.
    static void ShowRunEnd(QWidget* owner, const QString& text, const QString& caption, bool warning,
                           const QString& details);
    /// The box for a file that could not be opened or written.
    static void ShowFileError(QWidget* owner, const QString& reason, const QString& fileName);
    /// Open-file picker for one existing file; its full path, or the empty text when cancelled.
    static QString PickFile(QWidget* owner, const QString& filter);
    /// Folder picker; the chosen folder, or the empty text when cancelled.
    static QString PickFolder(QWidget* owner, const QString& title);
};
