#pragma once

#include "app/dialog_host.h"
#include "app/dialog_run.h"
#include "app/task_bar_progress.h"
#include "media/media_info.h"
#include "pass/move_gate.h"
#include "settings/sort_settings.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolButton;

/// Resource numbers the dialog's logic refers to.
enum : int {
    IDM_ABOUTBOX = 0x0010,
};

/// The main dialog: two path fields, Open and Browse, the restore box, OK and Cancel. It owns the program's
/// settings record and is the window every run talks to.
class CQuadrelDlg : public QDialog, public CDialogHost {
    Q_OBJECT
public:
    /// files: where the settings and the history live (beside the executable unless a test says otherwise).
    explicit CQuadrelDlg(RunFiles files = {}, QWidget* parent = nullptr);
    ~CQuadrelDlg() override;

    /// Replaces the process's command line (the program first) for the intake of OnInitDialog.
    void SetArguments(std::vector<std::wstring> arguments);

    /// Loads or writes the settings, puts the remembered paths into the fields, then takes the command line, which
    /// may run at once: the dialog is then shown first, so its questions and the run have a window. A settings file
    /// that cannot be read is named in a message over the dialog, shown first for it; the defaults are used and no
    /// run replaces the file (OK in the options does). Call once, before the dialog is first shown. Returns true.
    bool OnInitDialog();

    void OnOpenButton();
    void OnBrowseButton();
    /// Starts a run, unless one is going on. Returns when the run has ended; the window keeps painting meanwhile.
    void OnOkButton();
    /// Takes dropped paths, in order, into the two fields; no run follows.
    void OnDropFiles(const std::vector<std::wstring>& paths);
    /// The window-menu commands; 0x0010 to 0x001F open the About box.
    void OnSysCommand(unsigned int command);
    void CommandLineIntake();

    bool IsRunning() const { return running_; }
    /// How many moves of the run wait for a question on screen to be answered.
    int MovesWaiting() const { return gate_.Waiting(); }
    /// True once the dialog has ended (closed, or stopped and closed during a run).
    bool HasEnded() const { return ended_; }
    const SortSettings& Settings() const { return settings_; }

    // CDialogHost: callable from the run's thread; every call is carried to the dialog's thread.
    std::wstring FieldText(PathField field) override;
    void SetFieldText(PathField field, const std::wstring& text) override;
    bool RestoreChecked() override;
    void ShowRunEnd(const std::wstring& text, const std::wstring& caption, bool warning,
                    const std::wstring& details) override;
    bool AskYesNo(const std::wstring& text, const std::wstring& caption) override;
    void ShowInformation(const std::wstring& text, const std::wstring& caption) override;
    void ShowFileError(const std::wstring& reason, const std::wstring& fileName) override;
    std::wstring PickFolder(const std::wstring& title) override;
    void Flash() override;
    /// The file-error box for the move log, with the reason in the dialog's words.
    void RecordFailed(const FileError& error) override;
    void Focus() override;
    std::unique_ptr<CProgressInterface> CreateProgress() override;
    void DescribeRun(bool restore, bool singleFiles) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void reject() override;
    void done(int result) override;

private:
    template <typename F> auto OnGuiThread(F&& call);
    QLineEdit* Field(PathField field) const;
    std::wstring PickFile();
    /// The question whether to process now, naming paths; Yes starts the run.
    void AskProcessNow(const QStringList& paths);
    /// The options dialog; not while a run works with the settings.
    void OnOptionsButton();
    /// Puts the keyboard focus into the folder field, or the file field when only that one holds paths.
    void FocusPathField();
    /// Cancel, or during a run Stop: the run ends after the files in flight and the dialog stays.
    void OnCancelButton();
    void SetControlsEnabled(bool enabled);
    /// Asked to close while a run goes on: asks whether to stop it, without waiting for the answer (one question at
    /// a time); Yes stops the run and ends the dialog once the run has ended.
    void AskToStop();
    /// Closes the question to stop, if open: the run it was about has ended.
    void CloseStopQuestion();
    /// A window over a run holds it: no file starts to move until every window that held it is gone.
    void HoldMoves();
    void ReleaseMoves();
    /// What the pass that starts now does (asked on the run's thread).
    PassPhase NextPhase() const;

    RunFiles files_;
    CMediaInfoLibrary library_;
    std::wstring settingsPath_;
    std::optional<std::vector<std::wstring>> arguments_;
    SortSettings settings_;
    QIcon icon_;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    /// Held while a question is on screen during a run: no file starts to move until it is answered.
    CMoveGate gate_;
    int movesHeld_ = 0;
    // Of the run going on, set and read on its thread.
    bool runRestores_ = false;
    bool runSortsFiles_ = false;
    int passesDone_ = 0;
    bool closeAfterRun_ = false;
    bool ended_ = false;
    QPointer<QMessageBox> stopQuestion_;

    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QToolButton* optionsButton_;
    QLineEdit* filesEdit_;
    QPushButton* openButton_;
    QLineEdit* dirsEdit_;
    QPushButton* browseButton_;
    QCheckBox* restoreCheck_;
    CProgressStrip* progressStrip_;
};
