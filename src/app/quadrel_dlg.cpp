#include "app/quadrel_dlg.h"

#include "app/about_dlg.h"
#include "app/artwork.h"
#include "app/dialog_run.h"
#include "app/dialog_units.h"
#include "app/modal_calls.h"
#include "app/options_dlg.h"
#include "app/path_intake.h"
#include "app/task_bar_progress.h"
#include "app/translation.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "util/encoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <type_traits>

namespace {

const char* const kCaption = QT_TRANSLATE_NOOP("CQuadrelDlg", "视频按照尺寸分类");
const char* const kAboutEntry = QT_TRANSLATE_NOOP("CQuadrelDlg", "关于 Quadrel(&A)...");
const char* const kOptionsEntry = QT_TRANSLATE_NOOP("CQuadrelDlg", "选项(&O)...");
const char* const kProcessNow = QT_TRANSLATE_NOOP("CQuadrelDlg", "现在就处理吗？");
const char* const kMorePaths = QT_TRANSLATE_N_NOOP("CQuadrelDlg", "还有%n个");

/// Past this many, the paths a question names are counted.
constexpr qsizetype kPathsNamed = 10;
const char* const kStopRun =
    QT_TRANSLATE_NOOP("CQuadrelDlg", "正在整理文件。要停止吗？\n已处理的文件留在新位置并记录在日志中，可以恢复。");
const char* const kHint = QT_TRANSLATE_NOOP("CQuadrelDlg", "提示");
const char* const kCancel = QT_TRANSLATE_NOOP("CQuadrelDlg", "取 消(&C)");
const char* const kStop = QT_TRANSLATE_NOOP("CQuadrelDlg", "停 止(&S)");
const char* const kFolderTitle = QT_TRANSLATE_NOOP("CQuadrelDlg", "请选择文件夹");
const char* const kOpenFilter = QT_TRANSLATE_NOOP("CQuadrelDlg", "所有文件(*.*)");
const char* const kFilesHint = QT_TRANSLATE_NOOP("CQuadrelDlg", "文件，多个用 | 分隔");
const char* const kFoldersHint = QT_TRANSLATE_NOOP("CQuadrelDlg", "文件夹，多个用 | 分隔");
// The settings file that could not be read: why, then what follows from it.
const char* const kSettingsTooLarge = QT_TRANSLATE_NOOP("CQuadrelDlg", "设置文件大于 1 MiB，没有读取。");
const char* const kSettingsUnread = QT_TRANSLATE_NOOP("CQuadrelDlg", "设置文件无法读取：%1");
const char* const kSettingsKept = QT_TRANSLATE_NOOP(
    "CQuadrelDlg", "本次使用默认设置。此文件保持原样，不会被自动改写；在“选项”中按确定，才会用其中显示的设置替换它。");
static_assert(kMostSettingsBytes == 1 << 20, "the message names the limit");

QString Q(const std::wstring& text) {
    return QString::fromStdWString(text);
}
std::wstring W(const QString& text) {
    return text.toStdWString();
}

} // namespace

CQuadrelDlg::CQuadrelDlg(RunFiles files, QWidget* parent)
    : QDialog(parent), files_(std::move(files)),
      settingsPath_(files_.settingsFile.empty() ? SettingsFilePath() : files_.settingsFile), icon_(AppIcon()) {
    setObjectName(QStringLiteral("IDD_QUADREL_DIALOG"));
    setWindowTitle(tr(kCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogFont());
    setAcceptDrops(true);

    // Created in tab order.
    auto makeButton = [&](const char* name, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    auto makeEdit = [&](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    okButton_ = makeButton("IDOK", tr("确 定(&O)"));
    cancelButton_ = makeButton("IDCANCEL", tr(kCancel));
    filesEdit_ = makeEdit("IDC_FILES_EDIT");
    openButton_ = makeButton("IDC_OPEN_BUTTON", tr("打 开(&F)"));
    dirsEdit_ = makeEdit("IDC_DIRS_EDIT");
    browseButton_ = makeButton("IDC_BROWSE_BUTTON", tr("浏 览(&B)"));
    filesEdit_->setPlaceholderText(tr(kFilesHint));
    dirsEdit_->setPlaceholderText(tr(kFoldersHint));
    restoreCheck_ = new QCheckBox(tr("根据log恢复"), this);
    restoreCheck_->setObjectName(QStringLiteral("IDC_RESTORE_CHECK"));
    // The options in sight, beside Cancel: a small button, its name in its tip.
    optionsButton_ = new QToolButton(this);
    optionsButton_->setObjectName(QStringLiteral("IDC_OPTIONS_BUTTON"));
    optionsButton_->setText(QStringLiteral("…"));
    optionsButton_->setToolTip(tr(kOptionsEntry));
    optionsButton_->setAccessibleName(tr(kOptionsEntry));
    progressStrip_ = new CProgressStrip(this);

    okButton_->setDefault(true);
    QWidget::setTabOrder(okButton_, cancelButton_);
    QWidget::setTabOrder(cancelButton_, filesEdit_);
    QWidget::setTabOrder(filesEdit_, openButton_);
    QWidget::setTabOrder(openButton_, dirsEdit_);
    QWidget::setTabOrder(dirsEdit_, browseButton_);
    QWidget::setTabOrder(browseButton_, restoreCheck_);
    QWidget::setTabOrder(restoreCheck_, optionsButton_);
    progressStrip_->setFocusPolicy(Qt::NoFocus);

    // Positions in dialog units of the dialog font, widened where a text needs more room. The strip spans the
    // bottom edge below the controls, tall enough for its count; the window keeps the size this gives.
    CDialogUnits units = LayOutDialog(*this, {{okButton_, 62, 47, 50, 14},
                                              {cancelButton_, 136, 47, 50, 14},
                                              {filesEdit_, 8, 8, 150, 14},
                                              {openButton_, 158, 8, 50, 14},
                                              {dirsEdit_, 8, 30, 150, 14},
                                              {browseButton_, 158, 30, 50, 14},
                                              {restoreCheck_, 8, 50, 53, 10},
                                              {optionsButton_, 192, 47, 16, 14}});
    QRect strip = units.Rect(0, 62, 216, 7);
    strip.setHeight(std::max(strip.height(), progressStrip_->sizeHint().height()));
    progressStrip_->setGeometry(strip);
    setFixedSize(strip.right() + 1, strip.bottom() + 1);

    connect(okButton_, &QPushButton::clicked, this, &CQuadrelDlg::OnOkButton);
    connect(cancelButton_, &QPushButton::clicked, this, &CQuadrelDlg::OnCancelButton);
    connect(openButton_, &QPushButton::clicked, this, &CQuadrelDlg::OnOpenButton);
    connect(browseButton_, &QPushButton::clicked, this, &CQuadrelDlg::OnBrowseButton);
    connect(optionsButton_, &QToolButton::clicked, this, &CQuadrelDlg::OnOptionsButton);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
}

CQuadrelDlg::~CQuadrelDlg() = default;

void CQuadrelDlg::SetArguments(std::vector<std::wstring> arguments) {
    arguments_ = std::move(arguments);
}

bool CQuadrelDlg::OnInitDialog() {
    setWindowIcon(icon_);

    // A first start writes the defaults; a file that is there but cannot be used is kept.
    if (const int error = LoadSettings(settingsPath_, settings_); error != 0) {
        // What the file holds is unknown, so no save of this session replaces it unless the user chooses to in the
        // options. Told over the dialog on screen, before anything else.
        files_.keepSettingsFile = true;
        show();
        const QString reason =
            error == EFBIG ? tr(kSettingsTooLarge) : tr(kSettingsUnread).arg(Q(SystemErrorText(error)));
        CModalCalls::ShowFileError(this, reason + QLatin1Char('\n') + tr(kSettingsKept), Q(settingsPath_));
    }

    if (settings_.rememberPaths) {
        if (!settings_.folders.empty())
            dirsEdit_->setText(Q(JoinList(settings_.folders)));
        if (!settings_.files.empty())
            filesEdit_->setText(Q(JoinList(settings_.files)));
    }

    CommandLineIntake();
    FocusPathField();
    return true;
}

void CQuadrelDlg::OnOpenButton() {
    if (running_)
        return;
    std::wstring file = PickFile();
    if (file.empty())
        return;
    filesEdit_->setText(Q(file));
    AskProcessNow(QStringList{Q(file)});
}

void CQuadrelDlg::OnBrowseButton() {
    if (running_)
        return;
    std::wstring folder = CModalCalls::PickFolder(this, tr(kFolderTitle)).toStdWString();
    if (folder.empty())
        return;
    dirsEdit_->setText(Q(folder));
    AskProcessNow(QStringList{Q(folder)});
}

void CQuadrelDlg::OnOkButton() {
    if (running_)
        return;
    running_ = true;
    stop_.store(false);
    QPointer<QWidget> focused = QApplication::focusWidget();
    SetControlsEnabled(false);

    // The run goes on its own thread while this one keeps the window painting; the run's calls on the window are
    // carried back here (OnGuiThread), so the run itself sees one window, one call at a time.
    QEventLoop loop;
    QThread* run = QThread::create([this] { ::OnOkButton(*this, settings_, files_, library_, &stop_, &gate_); });
    connect(run, &QThread::finished, &loop, &QEventLoop::quit);
    run->start();
    loop.exec();
    run->wait();
    delete run;
    CloseStopQuestion();

    SetControlsEnabled(true);
    if (focused != nullptr && focused->window() == this)
        focused->setFocus();
    else
        FocusPathField();
    running_ = false;
    // Closing was asked for during the run and the run was stopped for it: the dialog ends now.
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        QDialog::reject();
    }
}

void CQuadrelDlg::AskToStop() {
    if (stop_.load())
        return;
    // A question answered before lingers until deleted; only an open one is brought forward.
    if (stopQuestion_ != nullptr && stopQuestion_->isVisible()) {
        stopQuestion_->raise();
        stopQuestion_->activateWindow();
        return;
    }
    // Not waited for here: the window keeps painting and the files in flight finish, but no file starts to move
    // until the question is answered; a run that ends meanwhile (having no more to move) closes it unanswered.
    HoldMoves();
    stopQuestion_ = CModalCalls::OpenYesNo(this, tr(kStopRun), tr(kHint), [this](bool yes) {
        if (yes && running_) {
            stop_.store(true);
            closeAfterRun_ = true;
        }
        ReleaseMoves();
    });
    stopQuestion_->setObjectName(QStringLiteral("stopQuestion"));
}

void CQuadrelDlg::CloseStopQuestion() {
    if (stopQuestion_ != nullptr && stopQuestion_->isVisible())
        stopQuestion_->done(QMessageBox::No);
}

void CQuadrelDlg::HoldMoves() {
    gate_.Hold();
    if (movesHeld_++ == 0)
        progressStrip_->SetMovesHeld(true);
}

void CQuadrelDlg::ReleaseMoves() {
    if (--movesHeld_ == 0)
        progressStrip_->SetMovesHeld(false);
    gate_.Release();
}

void CQuadrelDlg::OnDropFiles(const std::vector<std::wstring>& paths) {
    if (running_)
        return;
    CollectedPaths dropped = DroppedPaths(paths);
    filesEdit_->setText(Q(dropped.files));
    dirsEdit_->setText(Q(dropped.folders));
}

void CQuadrelDlg::OnSysCommand(unsigned int command) {
    if ((command & 0xFFF0) != IDM_ABOUTBOX)
        return;
    // A window over a run holds it, like a question: nothing moves behind it.
    HoldMoves();
    CAboutDlg about(this);
    about.exec();
    ReleaseMoves();
}

void CQuadrelDlg::CommandLineIntake() {
    std::vector<std::wstring> arguments = arguments_ ? *arguments_ : ProcessArguments();
    CollectedPaths given = CommandLinePaths(arguments);
    if (given.fileCount == 0 && given.folderCount == 0)
        return;
    // Started with paths (from a shell or a file manager): they are what the user looks at, in the fields, before
    // anything is asked, and stay there whatever the answer. The questions and the run belong to a window on screen.
    filesEdit_->setText(Q(given.files));
    dirsEdit_->setText(Q(given.folders));
    show();
    QStringList named;
    for (const QString& text : {Q(given.files), Q(given.folders)})
        named += text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    AskProcessNow(named);
}

std::wstring CQuadrelDlg::PickFile() {
    return W(CModalCalls::PickFile(this, tr(kOpenFilter)));
}

void CQuadrelDlg::AskProcessNow(const QStringList& paths) {
    QString text = tr(kProcessNow) + QStringLiteral("\n");
    for (const QString& path : paths.mid(0, kPathsNamed))
        text += QStringLiteral("\n") + path;
    if (paths.size() > kPathsNamed)
        text += QStringLiteral("\n") + tr(kMorePaths, nullptr, int(paths.size() - kPathsNamed));
    if (CModalCalls::AskYesNo(this, text, tr(kHint)))
        OnOkButton();
}

void CQuadrelDlg::OnOptionsButton() {
    if (running_)
        return;
    COptionsDlg dialog(settings_, settingsPath_, this);
    // OK wrote the settings the user saw: the file is the program's own again, even one that could not be read.
    if (dialog.exec() == QDialog::Accepted)
        files_.keepSettingsFile = false;
}

void CQuadrelDlg::FocusPathField() {
    // Never the OK button: Enter there would sort whatever the fields hold before the user has looked at them.
    (dirsEdit_->text().isEmpty() && !filesEdit_->text().isEmpty() ? filesEdit_ : dirsEdit_)->setFocus();
}

void CQuadrelDlg::OnCancelButton() {
    if (!running_) {
        reject();
        return;
    }
    // A click on Stop is its own answer; the run reports what it did and the dialog stays.
    stop_.store(true);
    cancelButton_->setEnabled(false);
}

void CQuadrelDlg::SetControlsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{okButton_, filesEdit_, openButton_, dirsEdit_,
                                                            browseButton_, restoreCheck_, optionsButton_})
        control->setEnabled(enabled);
    // During a run Cancel is Stop.
    cancelButton_->setText(enabled ? tr(kCancel) : tr(kStop));
    cancelButton_->setEnabled(true);
}

template <typename F> auto CQuadrelDlg::OnGuiThread(F&& call) {
    using Result = std::invoke_result_t<F>;
    if (QThread::currentThread() == thread())
        return call();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, std::forward<F>(call), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(this, std::forward<F>(call), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

QLineEdit* CQuadrelDlg::Field(PathField field) const {
    return field == PathField::Files ? filesEdit_ : dirsEdit_;
}

std::wstring CQuadrelDlg::FieldText(PathField field) {
    return OnGuiThread([this, field] { return W(Field(field)->text()); });
}

void CQuadrelDlg::SetFieldText(PathField field, const std::wstring& text) {
    OnGuiThread([this, field, &text] { Field(field)->setText(Q(text)); });
}

bool CQuadrelDlg::RestoreChecked() {
    return OnGuiThread([this] { return restoreCheck_->isChecked(); });
}

bool CQuadrelDlg::AskYesNo(const std::wstring& text, const std::wstring& caption) {
    return OnGuiThread(
        [this, &text, &caption] { return CModalCalls::AskYesNo(this, RunText(text), RunText(caption)); });
}

void CQuadrelDlg::ShowInformation(const std::wstring& text, const std::wstring& caption) {
    OnGuiThread([this, &text, &caption] {
        // The run's final message: a question to stop it is moot now.
        CloseStopQuestion();
        CModalCalls::ShowInformation(this, RunText(text), RunText(caption));
    });
}

void CQuadrelDlg::ShowRunEnd(const std::wstring& text, const std::wstring& caption, bool warning,
                             const std::wstring& details) {
    OnGuiThread([this, &text, &caption, warning, &details] {
        // The run is over: a question to stop it is moot, and the window behind its final message offers no Stop.
        CloseStopQuestion();
        SetControlsEnabled(true);
        CModalCalls::ShowRunEnd(this, RunText(text), RunText(caption), warning, RunText(details));
    });
}

void CQuadrelDlg::ShowFileError(const std::wstring& reason, const std::wstring& fileName) {
    OnGuiThread([this, &reason, &fileName] { CModalCalls::ShowFileError(this, RunText(reason), Q(fileName)); });
}

std::wstring CQuadrelDlg::PickFolder(const std::wstring& title) {
    return OnGuiThread([this, &title] { return W(CModalCalls::PickFolder(this, RunText(title))); });
}

void CQuadrelDlg::RecordFailed(const FileError& error) {
    ShowFileError(RecordErrorText(error.code), Utf8ToWideReplacing(error.path));
}

void CQuadrelDlg::Flash() {
    // Each pass that was begun flashes once it is done.
    ++passesDone_;
    OnGuiThread([this] { QApplication::alert(this); });
}

void CQuadrelDlg::Focus() {
    OnGuiThread([this] {
        activateWindow();
        setFocus();
    });
}

void CQuadrelDlg::DescribeRun(bool restore, bool singleFiles) {
    runRestores_ = restore;
    runSortsFiles_ = singleFiles;
    passesDone_ = 0;
}

PassPhase CQuadrelDlg::NextPhase() const {
    // A restore run sorts its single files first.
    return runRestores_ && !(runSortsFiles_ && passesDone_ == 0) ? PassPhase::Restoring : PassPhase::Moving;
}

std::unique_ptr<CProgressInterface> CQuadrelDlg::CreateProgress() {
    CProgressInterface* progress = OnGuiThread([this]() -> CProgressInterface* {
        return new CTaskBarProgress(progressStrip_, [this] { return NextPhase(); });
    });
    return std::unique_ptr<CProgressInterface>(progress);
}

void CQuadrelDlg::paintEvent(QPaintEvent*) {
    // Drawn afresh at every paint, stretched to the client area as it is now: the picture follows the window's shape.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), BackgroundImage());
}

void CQuadrelDlg::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* about = menu->addAction(tr(kAboutEntry));
    about->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    // Not while a run works with the settings.
    QAction* options = menu->addAction(tr(kOptionsEntry));
    options->setObjectName(QStringLiteral("IDM_OPTIONS"));
    options->setEnabled(!running_);
    connect(options, &QAction::triggered, this, &CQuadrelDlg::OnOptionsButton);
    menu->popup(event->globalPos());
}

void CQuadrelDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!running_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CQuadrelDlg::dropEvent(QDropEvent* event) {
    std::vector<std::wstring> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only local paths can exist here; anything else is dropped like a missing item.
        paths.push_back(W(url.isLocalFile() ? url.toLocalFile() : QString()));
    }
    OnDropFiles(paths);
    event->acceptProposedAction();
}

void CQuadrelDlg::closeEvent(QCloseEvent* event) {
    // The run holds this window: closing it asks to stop the run, which ends between files with every move
    // recorded; the dialog then ends.
    if (running_) {
        event->ignore();
        AskToStop();
        return;
    }
    QDialog::closeEvent(event);
}

void CQuadrelDlg::reject() {
    if (!running_)
        QDialog::reject();
    else
        AskToStop();
}

void CQuadrelDlg::done(int result) {
    ended_ = true;
    QDialog::done(result);
}
