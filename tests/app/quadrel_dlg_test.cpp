/*
 * Drives a real CQuadrelDlg through start-up, picking, dropping, runs, stopping and options, and
 * checks its fields, its modal calls and the files on disk. Modal calls go to a
 * CModalCalls::Script, which supplies queued answers and records what was asked; one test removes
 * the script to look at a real box. The usual path is to queue answers and hooks, make the dialog,
 * act on it through widgets found by object name, and then compare. Hooks must be in place
 * beforehand, because a command-line run happens entirely inside OnInitDialog and a clicked run is
 * expected to be over when the click returns. Settings, history and videos live in a temporary
 * folder that is new for each data row.
 */
#include "app/about_dlg.h"
#include "app/modal_calls.h"
#include "app/options_dlg.h"
#include "app/quadrel_dlg.h"
#include "app/translation.h"
#include "settings/sort_settings.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "tests/app/message_box_answerer.h"
#include "tests/app/qt_test_main.h"
#include "util/encoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;

namespace {

// These two hold only the first line of their questions, since Describe cuts a call's text at its
// first line break.
const QString kProcessNow = QStringLiteral("现在就处理吗？");
const QString kWarning = QStringLiteral("1.本程序具有一定的危险性，请务必小心操作。");

/// One line per modal call: kind, then the first line of its text.
QString Describe(const CModalCalls::Call& call) {
    // The enum value is the index, so the names must stay in the order of CModalCalls::Kind, and a
    // new kind needs a name here.
    static const char* const kinds[] = {"question", "information", "file error", "file picker", "folder picker"};
    // A question reading "现在就处理吗？", a blank line and then paths becomes "question:现在就处理吗？", so
    // expected lists need no temporary paths. A text without a line break is kept whole.
    return QString::fromLatin1(kinds[static_cast<int>(call.kind)]) + QLatin1Char(':') +
           call.text.section(QLatin1Char('\n'), 0, 0);
}

/// Records what the progress strip shows, in order: "busy" and "hidden" as it appears and goes, and each count it
/// shows ("1/2") as it changes.
class StripWatcher : public QObject {
public:
    // Must be constructed before the run it is to observe, because it notes changes as they happen
    // and cannot recover earlier ones.
    explicit StripWatcher(QProgressBar* strip) : strip_(strip) {
        strip->installEventFilter(this);
        // A maximum of 0 is the toolkit's busy indicator, which has no count to note. Passing this
        // as the context ends the connection when the watcher goes before the strip.
        connect(strip, &QProgressBar::valueChanged, this, [this] {
            if (strip_->maximum() != 0)
                counts += strip_->text();
        });
    }
    // Also takes "value" when the strip appears with a maximum already set; the tests expect the
    // first entry to be "busy".
    QStringList states;
    // Holds the strip's full text, the name of the pass and the count with whatever follows, so
    // tests cut or match only its beginning.
    QStringList counts;

protected:
    // Sees show and hide events ahead of the strip. The maximum is read at that moment, which
    // tells a busy start from a counted one.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            states += strip_->maximum() == 0 ? QStringLiteral("busy") : QStringLiteral("value");
        else if (event->type() == QEvent::Hide)
            states += QStringLiteral("hidden");
        // False lets the strip handle the event as well; true would swallow it.
        return false;
    }

private:
    // Not owned: the strip is a child of the dialog.
    QProgressBar* strip_;
};

/// The question to stop the run, while it is open.
QMessageBox* OpenStopQuestion(QWidget& dialog) {
    // Looks through all the boxes of that name, because a question already answered may still be a
    // hidden child of the dialog while a later one is open.
    for (QMessageBox* box : dialog.findChildren<QMessageBox*>(QStringLiteral("stopQuestion"))) {
        if (box->isVisible())
            return box;
    }
    // Null means that no question is open, which the stop test relies on both for finding a box to
    // answer and for checking that none is left.
    return nullptr;
}

} // namespace

// Qt Test calls the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the one without it. init and cleanup run around each row, so rows share no folder, script or
// settings file. A new test has to be declared among the slots, or it will not run.
class TestQuadrelDlg : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initFromSettings_data();
    void initFromSettings();
    void pickThenAnswer_data();
    void pickThenAnswer();
    void cancelledPicker_data();
    void cancelledPicker();
    void drop_data();
    void drop();
    void commandLine_data();
    void commandLine();
    void commandLinePromptOverTheDialog();
    void commandLineRunShowsItsProgress();
    void enterIsOk_data();
    void enterIsOk();
    void aboutBox_data();
    void aboutBox();
    void closeEndsWithoutSaving_data();
    void closeEndsWithoutSaving();
    void wholeRunOnRealVideos();
    void stripNamesEachPass();
    void optionsWriteTheSettingsThatTheNextRunFollows();
    void unreadSettingsFileIsNamedAndKept_data();
    void unreadSettingsFileIsNamedAndKept();
    void closingDuringARunAsksToStop_data();
    void closingDuringARunAsksToStop();

private:
    /// A dialog as start-up makes it; beforeInit may look at it before its initialisation runs the command line.
    std::unique_ptr<CQuadrelDlg> MakeDialog(const QStringList& arguments = {},
                                            const std::function<void(CQuadrelDlg&)>& beforeInit = {});
    /// The path of a token such as "file1", "folder1" or "missing"; the files and folders are made on first use.
    QString Path(const QString& token);
    /// text with every {token} replaced by its path.
    QString Expand(QString text);
    // Builds the list anew from what the script has recorded so far, so it has to be called after
    // the action under test.
    QStringList Calls() const;
    // Gives null for an unknown object name, and the callers use the result unchecked, so the
    // names must match those the dialog sets.
    static QLineEdit* Edit(CQuadrelDlg& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }

    // Root of everything a row writes: settings, history, tokens and videos.
    std::unique_ptr<TempFolder> temp_;
    // Owned here, while CModalCalls holds only the bare pointer given to it in init.
    std::unique_ptr<CModalCalls::Script> script_;
    // Names a file that does not exist until a test saves one or a dialog starts, so the default
    // state of a row is a first start.
    std::wstring settingsPath_;
};

void TestQuadrelDlg::init() {
    temp_ = std::make_unique<TempFolder>();
    script_ = std::make_unique<CModalCalls::Script>();
    // From here on modal calls are answered by the script. With an empty answer queue a question
    // counts as No and a picker as cancelled, so a test that forgets an answer moves nothing.
    CModalCalls::SetScript(script_.get());
    settingsPath_ = temp_->wide("settings/quadrel.ini");
    // Makes only the folder; the settings file itself stays absent for the first-start case.
    fs::create_directories(temp_->path() / "settings");
    fs::create_directories(temp_->path() / "history");
}

// The order matters: the pointer is withdrawn from CModalCalls before the script it points to is
// destroyed, so no later call can reach a dead script.
void TestQuadrelDlg::cleanup() {
    CModalCalls::SetScript(nullptr);
    script_.reset();
    temp_.reset();
}

// The returned pointer owns the same object that beforeInit was given, so an address kept by the
// hook stays good for callbacks after this returns.
std::unique_ptr<CQuadrelDlg> TestQuadrelDlg::MakeDialog(const QStringList& arguments,
                                                        const std::function<void(CQuadrelDlg&)>& beforeInit) {
    auto dialog = std::make_unique<CQuadrelDlg>(RunFiles{settingsPath_, temp_->wide("history")});
    // The first argument stands for the program's name, as in a real command line; the paths
    // follow it.
    std::vector<std::wstring> argv{L"quadrel"};
    for (const QString& argument : arguments)
        argv.push_back(argument.toStdWString());
    dialog->SetArguments(argv);
    // The last chance to attach a watcher or a callback. OnInitDialog below may ask questions and
    // finish a whole run before the caller has the dialog in hand.
    if (beforeInit)
        beforeInit(*dialog);
    dialog->OnInitDialog();
    return dialog;
}

// The beginning of the token decides: "file1" becomes a small text file, "folder1" a folder, and
// other tokens such as "missing" only a path with nothing behind it.
QString TestQuadrelDlg::Path(const QString& token) {
    fs::path path = temp_->path() / token.toStdString();
    // The existence check keeps a file made earlier in the row from being written again.
    if (token.startsWith(QLatin1String("file")) && !fs::exists(path))
        WriteFile(path, "content");
    else if (token.startsWith(QLatin1String("folder")))
        fs::create_directories(path);
    return QString::fromStdWString(ToWide(path));
}

// Turns "{file2}|{file1}" into the two full paths with the bar between them; a trailing bar stays.
// Path is called for all five tokens whether or not text contains them, so this also creates both
// files and both folders.
QString TestQuadrelDlg::Expand(QString text) {
    for (const char* token : {"file1", "file2", "folder1", "folder2", "missing"})
        text.replace(QLatin1Char('{') + QLatin1String(token) + QLatin1Char('}'), Path(QLatin1String(token)));
    return text;
}

QStringList TestQuadrelDlg::Calls() const {
    QStringList calls;
    for (const CModalCalls::Call& call : script_->calls)
        calls += Describe(call);
    return calls;
}

void TestQuadrelDlg::initFromSettings_data() {
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("folders");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("dirsEdit");
    QTest::addColumn<QString>("filesEdit");
    QTest::newRow("first start") << false << true << ""
                                 << ""
                                 << ""
                                 << "";
    // The text is stored as a single list entry with the bar inside it, and the field must show it
    // unchanged.
    QTest::newRow("remembered folders only") << true << true << "/v/a|/v/b"
                                             << ""
                                             << "/v/a|/v/b"
                                             << "";
    QTest::newRow("remembered both") << true << true << "/v/a"
                                     << "/v/1.mp4|"
                                     << "/v/a"
                                     << "/v/1.mp4|";
    // The paths are in the file, but with the flag off they must not reach the fields.
    QTest::newRow("remember flag false") << true << false << "/v/a"
                                         << "/v/1.mp4"
                                         << ""
                                         << "";
}

void TestQuadrelDlg::initFromSettings() {
    QFETCH(bool, writeFile);
    QFETCH(bool, remember);
    QFETCH(QString, folders);
    QFETCH(QString, files);
    if (writeFile) {
        SortSettings stored;
        stored.rememberPaths = remember;
        // An empty column leaves the list as SortSettings makes it, rather than storing one empty
        // entry.
        if (!folders.isEmpty())
            stored.folders = {folders.toStdWString()};
        if (!files.isEmpty())
            stored.files = {files.toStdWString()};
        QCOMPARE(SaveSettings(settingsPath_, stored), 0);
    }

    auto dialog = MakeDialog();

    // QTEST compares with the column of that name in the current row, so these two columns need no
    // QFETCH.
    QTEST(Edit(*dialog, "IDC_DIRS_EDIT")->text(), "dirsEdit");
    QTEST(Edit(*dialog, "IDC_FILES_EDIT")->text(), "filesEdit");
    QVERIFY(!dialog->findChild<QCheckBox*>("IDC_RESTORE_CHECK")->isChecked());
    QVERIFY(fs::exists(FromWide(settingsPath_))); // written with the defaults on a first start
    // Starting without arguments must ask nothing, neither on a first start nor with a readable
    // settings file.
    QVERIFY(script_->calls.empty());
}

void TestQuadrelDlg::pickThenAnswer_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("pickerCall");
    // The recorded text of the file picker is its filter and that of the folder picker its prompt,
    // hence the different ends of these strings.
    QTest::newRow("open, no") << "IDC_OPEN_BUTTON" << false << "file picker:所有文件(*.*)";
    QTest::newRow("open, yes") << "IDC_OPEN_BUTTON" << true << "file picker:所有文件(*.*)";
    QTest::newRow("browse, no") << "IDC_BROWSE_BUTTON" << false << "folder picker:请选择文件夹";
    QTest::newRow("browse, yes") << "IDC_BROWSE_BUTTON" << true << "folder picker:请选择文件夹";
}

// Goes through picker, process-now question and warning in turn. The Yes rows end at the warning
// for want of a second answer, which proves that the run started without needing any videos.
void TestQuadrelDlg::pickThenAnswer() {
    QFETCH(QString, button);
    QFETCH(bool, yes);
    QFETCH(QString, pickerCall);
    bool open = button == QLatin1String("IDC_OPEN_BUTTON");
    auto dialog = MakeDialog();
    QLineEdit* picked = Edit(*dialog, open ? "IDC_FILES_EDIT" : "IDC_DIRS_EDIT");
    QLineEdit* other = Edit(*dialog, open ? "IDC_DIRS_EDIT" : "IDC_FILES_EDIT");
    // A value nobody picked, with its bar, shows that picking for one field leaves the other
    // exactly as it was.
    other->setText(QStringLiteral("/kept|"));
    QString path = Path(open ? QStringLiteral("file1") : QStringLiteral("folder1"));
    (open ? script_->files : script_->folders).push_back(path);
    script_->answers = {yes}; // the run's own warning then finds no answer: No, so nothing moves

    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);

    QCOMPARE(picked->text(), path);
    QCOMPARE(other->text(), QStringLiteral("/kept|"));
    QStringList expected{pickerCall, QStringLiteral("question:") + kProcessNow};
    if (yes)
        expected += QStringLiteral("question:") + kWarning; // the run started and asked before moving anything
    QCOMPARE(Calls(), expected);
    // Call 0 is the picker, so call 1 is the process-now question.
    QCOMPARE(script_->calls.at(1).caption, QStringLiteral("提示"));
}

void TestQuadrelDlg::cancelledPicker_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("open") << "IDC_OPEN_BUTTON";
    QTest::newRow("browse") << "IDC_BROWSE_BUTTON";
}

// Nothing is queued for either picker, which the script treats as a cancel. Both fields are filled
// first, so clearing either one would show.
void TestQuadrelDlg::cancelledPicker() {
    QFETCH(QString, button);
    auto dialog = MakeDialog();
    Edit(*dialog, "IDC_FILES_EDIT")->setText(QStringLiteral("/f.mp4"));
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QStringLiteral("/d"));

    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);

    QCOMPARE(Edit(*dialog, "IDC_FILES_EDIT")->text(), QStringLiteral("/f.mp4"));
    QCOMPARE(Edit(*dialog, "IDC_DIRS_EDIT")->text(), QStringLiteral("/d"));
    QCOMPARE(script_->calls.size(), std::size_t{1}); // the picker, and no question after it
}

void TestQuadrelDlg::drop_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("filesEdit");
    QTest::addColumn<QString>("dirsEdit");
    // Files and folders are separated, each in the order dropped, and the missing item is left
    // out. The two files are joined by one bar with none at the end, unlike two files from the
    // command line.
    QTest::newRow("two files and a folder") << QStringList{"file2", "folder1", "missing", "file1"} << "{file2}|{file1}"
                                            << "{folder1}";
    QTest::newRow("only files") << QStringList{"file1"} << "{file1}"
                                << "";
    // With nothing usable in the drop both fields still end up empty, although the test fills them
    // beforehand: a drop replaces, it does not add.
    QTest::newRow("only missing items") << QStringList{"missing", "missing"} << ""
                                        << "";
}

void TestQuadrelDlg::drop() {
    QFETCH(QStringList, dropped);
    auto dialog = MakeDialog();
    Edit(*dialog, "IDC_FILES_EDIT")->setText(QStringLiteral("/before.mp4"));
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QStringLiteral("/before"));
    QList<QUrl> urls;
    // Path creates the items now, so they exist when the dialog looks at them; only "missing" does
    // not.
    for (const QString& token : dropped)
        urls += QUrl::fromLocalFile(Path(token));
    // The events hold just a pointer to this object, so it must outlive both of them.
    QMimeData mime;
    mime.setUrls(urls);

    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &enter);
    // In a real drag the toolkit delivers a drop only after the enter was accepted. sendEvent
    // would deliver it regardless, so acceptance is checked separately.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &drop);

    QFETCH(QString, filesEdit);
    QFETCH(QString, dirsEdit);
    QCOMPARE(Edit(*dialog, "IDC_FILES_EDIT")->text(), Expand(filesEdit));
    QCOMPARE(Edit(*dialog, "IDC_DIRS_EDIT")->text(), Expand(dirsEdit));
    // A drop only fills the fields; unlike a picker it asks nothing.
    QVERIFY(script_->calls.empty());
}

void TestQuadrelDlg::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("filesEdit");
    QTest::addColumn<QString>("dirsEdit");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("shown");
    const QString ask = QStringLiteral("question:") + kProcessNow;
    const QString warn = QStringLiteral("question:") + kWarning;
    // One path of a kind goes in without a bar. The missing path is skipped and does not keep the
    // others from being used.
    QTest::newRow("a file and a folder, yes") << QStringList{"missing", "folder1", "file1"} << true << "{file1}"
                                              << "{folder1}" << QStringList{ask, warn} << true;
    // Two of a kind each get a bar after them, the last one too, and keep the order of the
    // arguments.
    QTest::newRow("two files, yes") << QStringList{"file2", "file1"} << true << "{file2}|{file1}|"
                                    << "" << QStringList{ask, warn} << true;
    QTest::newRow("two folders, yes") << QStringList{"folder1", "folder2"} << true << ""
                                      << "{folder1}|{folder2}|" << QStringList{ask, warn} << true;
    // With no usable path, start-up behaves as if there were no arguments: the remembered paths
    // stay, nothing is asked and the dialog is not yet shown.
    QTest::newRow("only missing paths") << QStringList{"missing"} << true << "/remembered.mp4"
                                        << "/remembered" << QStringList{} << false;
    // No ends it before the warning, so only one question is recorded.
    QTest::newRow("answered no: the paths stay for a look") << QStringList{"file1", "folder1"} << false << "{file1}"
                                                            << "{folder1}" << QStringList{ask} << true;
}

void TestQuadrelDlg::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, yes);
    QFETCH(QString, filesEdit);
    QFETCH(QString, dirsEdit);
    QFETCH(QStringList, calls);
    QFETCH(bool, shown);
    // Remembered paths in both fields let the rows tell replaced fields from untouched ones. In
    // the row with two files the folders field has to become empty.
    SortSettings stored;
    stored.folders = {L"/remembered"};
    stored.files = {L"/remembered.mp4"};
    QCOMPARE(SaveSettings(settingsPath_, stored), 0);
    QStringList paths;
    for (const QString& token : arguments)
        paths += Path(token);
    script_->answers = {yes}; // the run's warning then finds no answer: No, so nothing moves
    // The callback fires while MakeDialog is still running and dialog below has no value yet, so
    // it reaches the dialog through this pointer.
    CQuadrelDlg* made = nullptr;
    QStringList fieldsAtQuestion;

    auto dialog = MakeDialog(paths, [&](CQuadrelDlg& toBe) {
        made = &toBe;
        script_->onCall = [&](const CModalCalls::Call& call) {
            // The warning is a question too; matching the beginning of the text keeps it from
            // overwriting what was seen at the first one.
            if (call.text.startsWith(kProcessNow))
                fieldsAtQuestion =
                    QStringList{Edit(*made, "IDC_FILES_EDIT")->text(), Edit(*made, "IDC_DIRS_EDIT")->text(), call.text};
        };
    });

    // Everything, the run included, happened inside the initialisation; with paths to take, the dialog was shown
    // first, and every question belongs to it.
    QCOMPARE(dialog->isVisible(), shown);
    QCOMPARE(Calls(), calls);
    for (const CModalCalls::Call& call : script_->calls)
        QCOMPARE(call.parent, dialog.get());
    QCOMPARE(Edit(*dialog, "IDC_FILES_EDIT")->text(), Expand(filesEdit));
    QCOMPARE(Edit(*dialog, "IDC_DIRS_EDIT")->text(), Expand(dirsEdit));
    // The paths were in the fields before the question, which names each of them.
    if (!calls.isEmpty()) {
        // Entries 0 and 1 are the two fields and entry 2 is the question's text. The list is empty
        // in the row without calls, which is why this stands inside the condition.
        QCOMPARE(fieldsAtQuestion.mid(0, 2), (QStringList{Expand(filesEdit), Expand(dirsEdit)}));
        QStringList named;
        // SkipEmptyParts drops the empty piece behind a trailing bar: "A|B|" gives A and B. The
        // question must then list the files first and the folders after them, one to a line, below
        // a blank line.
        for (const QString& text : fieldsAtQuestion.mid(0, 2))
            named += text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QCOMPARE(fieldsAtQuestion.at(2), kProcessNow + QStringLiteral("\n\n") + named.join(QLatin1Char('\n')));
    }
    // The keyboard starts in a path field, never on OK.
    QVERIFY(dialog->focusWidget() != nullptr);
    // inherits also accepts a class derived from QLineEdit; on failure the message names the class
    // that had the focus.
    QVERIFY2(dialog->focusWidget()->inherits("QLineEdit"), dialog->focusWidget()->metaObject()->className());
}

void TestQuadrelDlg::commandLinePromptOverTheDialog() {
    // Real message boxes this time: which window they belong to and where the toolkit puts them is the point.
    CModalCalls::SetScript(nullptr);
    // Has to exist before the dialog is made, because the box opens and must be answered inside
    // OnInitDialog, which would otherwise wait for a person.
    MessageBoxAnswerer answerer(QMessageBox::No);

    auto dialog = MakeDialog({Path(QStringLiteral("file1"))});

    QVERIFY(dialog->isVisible());
    // Exactly one box: the answer No must also keep the run's warning from opening.
    QCOMPARE(answerer.seen.size(), 1);
    const MessageBoxAnswerer::Seen& prompt = answerer.seen.first();
    QCOMPARE(prompt.text, kProcessNow + QStringLiteral("\n\n") + Path(QStringLiteral("file1")));
    QCOMPARE(prompt.parent, dialog.get());
    // Enter answers No: a question that lets files move is answered Yes only on purpose.
    QVERIFY(!prompt.defaultButton.isEmpty());
    // The button's text depends on which translation the toolkit has, so both the English and the
    // Chinese Yes are ruled out.
    QVERIFY2(!prompt.defaultButton.contains(QLatin1String("Yes")) &&
                 !prompt.defaultButton.contains(QStringLiteral("是")),
             qPrintable(prompt.defaultButton));
    // Allows two pixels in total for rounding: a box one pixel off in both directions passes (1 +
    // 1 = 2), one that is two off across and one down does not (3).
    QPoint offset = prompt.frame.center() - dialog->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("box at %1,%2 %3x%4, dialog at %5,%6 %7x%8")
                                                           .arg(prompt.frame.x())
                                                           .arg(prompt.frame.y())
                                                           .arg(prompt.frame.width())
                                                           .arg(prompt.frame.height())
                                                           .arg(dialog->frameGeometry().x())
                                                           .arg(dialog->frameGeometry().y())
                                                           .arg(dialog->frameGeometry().width())
                                                           .arg(dialog->frameGeometry().height())));
}

void TestQuadrelDlg::commandLineRunShowsItsProgress() {
    fs::path folder = temp_->path() / "videos";
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    CopyTestMedia("video_320x240.mkv", folder / "sub" / "b.mkv");
    // The first Yes is for the process-now question, the second for the warning; the final message
    // needs none.
    script_->answers = {true, true};
    // Filled in the hook, since the strip exists only once the dialog is constructed, yet has to
    // be watched before the initialisation runs the command line.
    std::unique_ptr<StripWatcher> watcher;
    QList<bool> shownAtCall;
    CQuadrelDlg* seen = nullptr;

    auto dialog = MakeDialog({QString::fromStdWString(ToWide(folder))}, [&](CQuadrelDlg& made) {
        seen = &made;
        watcher = std::make_unique<StripWatcher>(made.findChild<QProgressBar*>("progressStrip"));
        script_->onCall = [&](const CModalCalls::Call&) { shownAtCall += seen->isVisible(); };
    });

    // The process-now question, the warning and the final message, each over the dialog on screen.
    QCOMPARE(shownAtCall, (QList<bool>{true, true, true}));
    QCOMPARE(Calls().size(), 3);
    // Only the beginning is compared, because the elapsed time that follows differs from run to
    // run.
    QVERIFY2(Calls().at(2).startsWith(QStringLiteral("information:耗时:")), qPrintable(Calls().at(2)));
    for (const CModalCalls::Call& call : script_->calls)
        QCOMPARE(call.parent, dialog.get());
    QVERIFY(fs::exists(folder / "640_360" / "a.mp4"));
    // b.mkv came from "sub", but its size folder is made in the folder given to the run, not
    // beside the file.
    QVERIFY(fs::exists(folder / "320_240" / "b.mkv"));
    // The strip was busy, then counted the files as they were done.
    QTRY_VERIFY(!watcher->states.isEmpty() && watcher->states.last() == QStringLiteral("hidden"));
    QVERIFY2(watcher->states.startsWith(QStringLiteral("busy")), qPrintable(watcher->states.join(',')));
    // Each count with what the pass does, as the command line shows it.
    QVERIFY2(!watcher->counts.isEmpty() && watcher->counts.last().startsWith(QStringLiteral("移动中 · 2/2")),
             qPrintable(watcher->counts.join(',')));
}

void TestQuadrelDlg::enterIsOk_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("files field") << "IDC_FILES_EDIT";
    QTest::newRow("folders field") << "IDC_DIRS_EDIT";
}

void TestQuadrelDlg::enterIsOk() {
    QFETCH(QString, field);
    auto dialog = MakeDialog();
    dialog->show();
    // The key goes to a field of a window already on screen, as it would for a user.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QLineEdit* edit = dialog->findChild<QLineEdit*>(field);
    edit->setFocus();

    // Both fields empty: the run asks for a folder first; the picker is cancelled, so the run ends there.
    QTest::keyClick(edit, Qt::Key_Return);

    // A single call shows that Enter started the run once and that the cancelled picker ended it
    // before the warning.
    QCOMPARE(Calls(), QStringList{QStringLiteral("folder picker:请选择文件夹")});
    QVERIFY(dialog->isVisible());
}

void TestQuadrelDlg::aboutBox_data() {
    QTest::addColumn<bool>("contextMenu");
    QTest::newRow("context menu") << true;
    QTest::newRow("F1") << false;
}

void TestQuadrelDlg::aboutBox() {
    QFETCH(bool, contextMenu);
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Edit(*dialog, "IDC_FILES_EDIT")->setText(QStringLiteral("/f.mp4"));

    QString seenTitle;
    QString seenVersion;
    // Set up beforehand because opening the box blocks until it is closed. The timer fires in the
    // box's own event loop, reads it and clicks OK, which lets the code below go on.
    QTimer::singleShot(0, this, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        // If another window is active the strings stay empty, and the comparisons after the box
        // fail.
        if (about == nullptr)
            return;
        seenTitle = about->windowTitle();
        seenVersion = about->findChild<QLabel*>("IDC_VERSION")->text();
        QTest::mouseClick(about->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    });
    if (contextMenu) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30), dialog->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(dialog.get(), &event);
        // The menu must open without blocking, or sendEvent would not return here with it still on
        // screen.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QAction* entry = menu->findChild<QAction*>("IDM_ABOUTBOX");
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->text(), QStringLiteral("关于 Quadrel(&A)..."));
        // The menu is put away before its entry is triggered by hand; trigger then returns only
        // once the timer has closed the box.
        menu->close();
        entry->trigger();
    } else {
        QTest::keyClick(dialog.get(), Qt::Key_F1);
    }

    QCOMPARE(seenTitle, QStringLiteral("关于 Quadrel"));
    // The version of --version.
    QCOMPARE(seenVersion, QStringLiteral("Quadrel，" QUADREL_VERSION " 版"));
    // The box is gone while the dialog remains, so OK in the one did not end the other.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Edit(*dialog, "IDC_FILES_EDIT")->text(), QStringLiteral("/f.mp4"));
}

void TestQuadrelDlg::closeEndsWithoutSaving_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("close box") << false;
}

void TestQuadrelDlg::closeEndsWithoutSaving() {
    QFETCH(bool, escape);
    SortSettings stored;
    stored.folders = {L"/remembered"};
    QCOMPARE(SaveSettings(settingsPath_, stored), 0);
    // Read before the dialog is made, so the comparison at the end covers start-up as well as
    // closing.
    std::string before = ReadFile(FromWide(settingsPath_));
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Text that differs from the stored folder, so saving the fields on the way out would change
    // the file.
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QStringLiteral("/typed/but/never/run"));

    if (escape)
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else
        dialog->close();

    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QCOMPARE(ReadFile(FromWide(settingsPath_)), before);
    // With no run under way, closing asks nothing; the question to stop belongs to a run.
    QVERIFY(script_->calls.empty());
}

void TestQuadrelDlg::wholeRunOnRealVideos() {
    fs::path folder = temp_->path() / "videos";
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    CopyTestMedia("video_320x240.mkv", folder / "sub" / "b.mkv");
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QString::fromStdWString(ToWide(folder)));
    auto* strip = dialog->findChild<QProgressBar*>("progressStrip");
    QVERIFY(strip != nullptr);
    StripWatcher watcher(strip);
    auto* ok = dialog->findChild<QPushButton*>("IDOK");

    // At the warning the run is under way: the controls are off and a second OK starts nothing.
    bool okEnabledDuringRun = true;
    // Called while the run waits for its answer, which makes it the place to look at the dialog in
    // mid-run.
    script_->onCall = [&](const CModalCalls::Call& call) {
        if (call.kind != CModalCalls::Kind::Question)
            return;
        okEnabledDuringRun = ok->isEnabled();
        // Tries to start a run inside the run. If that were let through, a further warning would
        // be recorded and the count of two calls below would not hold.
        dialog->OnOkButton();
    };
    // One answer is enough: a run started with OK asks only the warning, not the process-now
    // question.
    script_->answers = {true};

    QTest::mouseClick(ok, Qt::LeftButton);

    QVERIFY(!okEnabledDuringRun);
    QVERIFY(ok->isEnabled());
    // Checked straight after the click without waiting, since the click handler is expected to see
    // the whole run through.
    QVERIFY(!dialog->IsRunning());
    QStringList calls = Calls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0), QStringLiteral("question:") + kWarning);
    QVERIFY2(calls.at(1).startsWith(QStringLiteral("information:耗时:")), qPrintable(calls.at(1)));
    QCOMPARE(script_->calls.at(1).caption, QStringLiteral("終わり！"));
    QVERIFY(fs::exists(folder / "640_360" / "a.mp4"));
    QVERIFY(fs::exists(folder / "320_240" / "b.mkv"));
    // The file was moved, not copied.
    QVERIFY(!fs::exists(folder / "a.mp4"));
    // The run's history line and settings went where the dialog was told, not beside the test program.
    QCOMPARE(std::distance(fs::directory_iterator(temp_->path() / "history"), fs::directory_iterator()), 1);
    // The file is searched for the folder's path in UTF-8, which shows that a finished run saves
    // the paths it used.
    QVERIFY(ReadFile(FromWide(settingsPath_)).find(WideToUtf8(ToWide(folder))) != std::string::npos);
    QTRY_VERIFY(strip->isHidden());
    QVERIFY2(watcher.states.startsWith(QStringLiteral("busy")), qPrintable(watcher.states.join(',')));
    QCOMPARE(watcher.states.last(), QStringLiteral("hidden"));
}

void TestQuadrelDlg::stripNamesEachPass() {
    fs::path folder = temp_->path() / "videos";
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    CopyTestMedia("video_320x240.mkv", folder / "b.mkv");
    // Kept outside the videos folder, so that the restore pass over that folder has just the two
    // files to count.
    CopyTestMedia("video_176x144.avi", temp_->path() / "single" / "c.avi");
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QString::fromStdWString(ToWide(folder)));
    StripWatcher watcher(dialog->findChild<QProgressBar*>("progressStrip"));
    // Used up by the first run's warning. The restore run further down is given no answer and must
    // still complete.
    script_->answers = {true};
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    QVERIFY(fs::exists(folder / "640_360" / "a.mp4"));

    // A restore run with a single file: the file is sorted first, then the folder is restored.
    watcher.counts.clear();
    dialog->findChild<QCheckBox*>("IDC_RESTORE_CHECK")->setChecked(true);
    Edit(*dialog, "IDC_FILES_EDIT")->setText(QString::fromStdWString(temp_->wide("single/c.avi")));
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);

    QVERIFY(fs::exists(temp_->path() / "single" / "176_144" / "c.avi"));
    QVERIFY(fs::exists(folder / "a.mp4"));
    QStringList phases;
    for (const QString& count : watcher.counts)
        phases += count.section(QStringLiteral(" · "), 0, 1);
    QCOMPARE(phases.first(), QStringLiteral("移动中 · 1/1"));
    // The last count belongs to the restore pass, which puts back both videos that the first run
    // sorted.
    QCOMPARE(phases.last(), QStringLiteral("恢复中 · 2/2"));
}

void TestQuadrelDlg::closingDuringARunAsksToStop_data() {
    // What the user does while the run waits at its warning: "esc" and "close" ask to end the dialog, "yes" and
    // "no" answer the question to stop on its box, "stop" clicks Stop; then the warning is answered Yes. After
    // "wait" the rest is done once the run's first move waits for the question on screen.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<int>("questions");
    QTest::newRow("Yes stops the run and ends the dialog") << QStringList{"close", "yes"} << true << true << 1;
    QTest::newRow("No lets the run go on") << QStringList{"close", "no"} << false << false << 1;
    // The close comes while the question from Esc is still open and must not open a second. After
    // the No, Esc may ask again, which makes two questions.
    QTest::newRow("Esc then close ask once; No twice")
        << QStringList{"esc", "close", "no", "esc", "no"} << false << false << 2;
    QTest::newRow("nothing moves while the question is open, then Yes stops")
        << QStringList{"close", "wait", "yes"} << true << true << 1;
    QTest::newRow("nothing moves while the question is open, then No goes on")
        << QStringList{"close", "wait", "no"} << false << false << 1;
    // Stop is clicked while the question is open, and the No that follows only closes that
    // question: the run stays stopped, and the dialog stays on screen.
    QTest::newRow("Stop during the run stops it and the dialog stays")
        << QStringList{"close", "wait", "stop", "no"} << true << false << 1;
}

// The actions run from callbacks inside the click on OK, because that click returns only when the
// run is over. What they see is kept in locals and checked afterwards.
void TestQuadrelDlg::closingDuringARunAsksToStop() {
    QFETCH(QStringList, actions);
    QFETCH(bool, stopped);
    QFETCH(bool, ended);
    QFETCH(int, questions);
    fs::path folder = temp_->path() / "videos";
    // Copies of one video, so a full run puts all three into 640_360 and sorted can count them in
    // a single folder.
    const std::vector<std::string> names{"a.mp4", "b.mp4", "c.mp4"};
    for (const std::string& name : names)
        CopyTestMedia("video_640x360.mp4", folder / name);
    const auto sorted = [&] {
        int count = 0;
        for (const std::string& name : names)
            count += fs::exists(folder / "640_360" / name) ? 1 : 0;
        return count;
    };
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QString::fromStdWString(ToWide(folder)));
    auto* cancel = dialog->findChild<QPushButton*>("IDCANCEL");

    // Turns false when a Yes or No is due but no question is open. The other start values are
    // likewise ones that the checks reject, so a callback that never ran cannot pass unnoticed;
    // -1, for one, is not a possible count.
    bool answered = true;
    bool shownAtEnd = false;
    bool questionOpenAtEnd = true;
    QString cancelAtEnd;
    int sortedWhileHeld = -1;
    QString cancelDuringRun;
    const auto act = [&](const QString& action) {
        if (action == QLatin1String("esc")) {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        } else if (action == QLatin1String("close")) {
            dialog->close();
        } else if (action == QLatin1String("stop")) {
            cancelDuringRun = cancel->text();
            // QVERIFY inside a lambda leaves only the lambda. The failure is recorded, but the
            // rest of the test still runs.
            QVERIFY(cancel->isEnabled());
            cancel->click();
        } else if (QMessageBox* box = OpenStopQuestion(*dialog); box != nullptr) {
            box->button(action == QLatin1String("yes") ? QMessageBox::Yes : QMessageBox::No)->click();
        } else {
            answered = false;
        }
    };
    auto* strip = dialog->findChild<QProgressBar*>("progressStrip");
    // Polls from the event loop during the run; with an interval of 0 it fires whenever the loop
    // has nothing else to do.
    QTimer held;
    QElapsedTimer heldFor;
    QString stripWhileHeld;
    QStringList later;
    connect(&held, &QTimer::timeout, this, [&] {
        // No move has reached the point where it is held back, so it is too early to judge that
        // nothing moves.
        if (dialog->MovesWaiting() == 0)
            return;
        // The files that do not wait to be moved are measured meanwhile, and the strip counts them.
        if (!heldFor.isValid())
            heldFor.start();
        // With one of the three files waiting to be moved, the other two can still be measured,
        // hence 2/3. After five seconds the actions go ahead anyway, so a strip that never gets
        // there fails a comparison instead of holding up the run.
        if (!strip->text().contains(QStringLiteral("2/3")) && heldFor.elapsed() < 5000)
            return;
        // Stopped before acting, since an action may turn the event loop and this handler would
        // then repeat the actions.
        held.stop();
        // Counted before the question is answered; afterwards the run may move files at once.
        sortedWhileHeld = sorted();
        stripWhileHeld = strip->text();
        for (const QString& action : later)
            act(action);
    });
    bool acted = false;
    script_->onCall = [&](const CModalCalls::Call& call) {
        // The final message: what the dialog looks like at this moment can be seen only from here,
        // before the call returns and the run ends.
        if (call.kind == CModalCalls::Kind::Information) {
            shownAtEnd = dialog->isVisible();
            cancelAtEnd = cancel->text();
            questionOpenAtEnd = OpenStopQuestion(*dialog) != nullptr;
        }
        if (call.kind != CModalCalls::Kind::Question || acted)
            return;
        // Set before acting, because "close" raises another question, which may come back into
        // this callback and must not start the actions again.
        acted = true;
        // Without "wait" this is -1, and mid(0, -1) takes the whole list. For close, wait, yes it
        // is 1: close is done now, and yes is left for the timer.
        const qsizetype wait = actions.indexOf(QStringLiteral("wait"));
        for (const QString& action : actions.mid(0, wait))
            act(action);
        if (wait >= 0) {
            later = actions.mid(wait + 1);
            held.start(0);
        }
    };
    // Only the warning takes its answer from here; the question to stop is a real box, clicked by
    // act.
    script_->answers = {true};
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);

    QVERIFY(answered);
    QVERIFY(!dialog->IsRunning());
    if (actions.contains(QStringLiteral("wait"))) {
        QCOMPARE(sortedWhileHeld, 0);
        // Nothing moves, so the strip says measuring and promises no time left.
        QCOMPARE(stripWhileHeld.section(QStringLiteral(" · "), 0, 1), QStringLiteral("测量中 · 2/3"));
        QVERIFY2(!stripWhileHeld.contains(QStringLiteral("剩余")), qPrintable(stripWhileHeld));
    }
    if (actions.contains(QStringLiteral("stop")))
        QCOMPARE(cancelDuringRun, QStringLiteral("停 止(&S)"));
    QStringList calls = Calls();
    QCOMPARE(calls.first(), QStringLiteral("question:") + kWarning);
    // Counts the questions actually asked, so a second one opened over the first would show.
    QCOMPARE(calls.filter(QStringLiteral("question:正在整理文件。要停止吗？")).size(), questions);
    QVERIFY2(calls.last().startsWith(QStringLiteral("information:")), qPrintable(calls.join('|')));
    // A stopped run says so in its caption, its first line and its icon, and never that the files were sorted.
    QCOMPARE(script_->calls.back().caption, stopped ? QStringLiteral("已停止") : QStringLiteral("終わり！"));
    QCOMPARE(script_->calls.back().text.startsWith(QStringLiteral("运行已停止，0个文件已移动。")), stopped);
    QCOMPARE(script_->calls.back().text.contains(QStringLiteral("文件整理到目录中啦！")), !stopped);
    QCOMPARE(script_->calls.back().warning, stopped);
    // All or nothing: in the stopped rows the stop comes before the first move is let through, and
    // the other rows run to the end.
    QCOMPARE(sorted(), stopped ? 0 : 3);
    // The window stays on screen as long as the run goes on, and the question never outlives the run.
    QVERIFY(shownAtEnd);
    QVERIFY(!questionOpenAtEnd);
    // Behind the final message the run is over: Cancel, not Stop.
    QCOMPARE(cancelAtEnd, QStringLiteral("取 消(&C)"));
    QVERIFY(OpenStopQuestion(*dialog) == nullptr);
    QCOMPARE(dialog->isVisible(), !ended);
    QCOMPARE(dialog->HasEnded(), ended);
    QCOMPARE(cancel->text(), QStringLiteral("取 消(&C)"));
}

// Hands the class's name and a lambda that creates it to RegisterQtTest during static
// initialisation. Without this line the tests would compile but not be run.
QUADREL_QT_TEST(TestQuadrelDlg)
void TestQuadrelDlg::optionsWriteTheSettingsThatTheNextRunFollows() {
    fs::path folder = temp_->path() / "videos";
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    // Each of the three videos answers for one option: this one for hidden folders and the depth,
    // the next for the exclusion, the first for the folder name.
    CopyTestMedia("video_320x240.mkv", folder / ".hidden" / "h.mkv");
    CopyTestMedia("video_320x240.mkv", folder / "keep" / "k.mkv");
    {
        // The block destroys this dialog before the second one is made, so the options can reach
        // the next run only through the settings file.
        auto dialog = MakeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QString example;
        QString refusedExample;
        QString misspelt;
        bool sizeKept = false;
        bool stayedOpen = false;
        // Runs inside the options window's event loop once the menu entry has opened it, and must
        // end by closing it, or trigger would not return.
        QTimer::singleShot(0, this, [&] {
            auto* options = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget());
            if (options == nullptr)
                return;
            auto* folderName = options->findChild<QLineEdit*>("IDC_FOLDER_NAME");
            // Taken before the faulty names are entered, to compare with the size after the
            // example label has shown its messages.
            const QSize size = options->size();
            folderName->setText(QStringLiteral("{widht}_{height}"));
            misspelt = options->findChild<QLabel*>("IDC_FOLDER_EXAMPLE")->text();
            // A name that climbs out of the sorted folder must be refused: the example then shows
            // no arrow, and OK has to leave the window open.
            folderName->setText(QStringLiteral("../{class}"));
            refusedExample = options->findChild<QLabel*>("IDC_FOLDER_EXAMPLE")->text();
            QTest::mouseClick(options->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
            stayedOpen = options->isVisible();
            folderName->setText(QStringLiteral("{class}/{width}x{height}"));
            example = options->findChild<QLabel*>("IDC_FOLDER_EXAMPLE")->text();
            sizeKept = options->size() == size;
            // In capitals while the folder is called "keep", so the exclusion has to ignore case.
            options->findChild<QLineEdit*>("IDC_EXCLUDE")->setText(QStringLiteral("KEEP"));
            options->findChild<QCheckBox*>("IDC_HIDDEN")->setChecked(true);
            // One level below the chosen folder is still searched, which is just enough to reach
            // ".hidden".
            options->findChild<QSpinBox*>("IDC_DEPTH")->setValue(1);
            QTest::mouseClick(options->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 30), dialog->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(dialog.get(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QAction* entry = menu->findChild<QAction*>("IDM_OPTIONS");
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->text(), QStringLiteral("选项(&O)..."));
        menu->close();
        entry->trigger();
        QVERIFY(stayedOpen);
        QVERIFY2(!refusedExample.contains(QStringLiteral("→")), qPrintable(refusedExample));
        // The sample video is 1920x1080, for which {class} gives 1080p, so the name becomes
        // 1080p/1920x1080.
        QCOMPARE(example, QStringLiteral("1920x1080 → 1080p/1920x1080"));
        // A mistake is named, and the window does not grow for it.
        QVERIFY2(misspelt.contains(QStringLiteral("{widht}")), qPrintable(misspelt));
        QVERIFY(sizeKept);
    }
    const std::string ini = ReadFile(FromWide(settingsPath_));
    // The line ending is part of the search, so the whole value is compared and not only its
    // beginning.
    QVERIFY2(ini.find("INI_FOLDER_NAME = {class}/{width}x{height}\r\n") != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("INI_EXCLUDE = KEEP\r\n") != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("INI_HIDDEN_DIRS = true\r\n") != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("INI_MAX_DEPTH = 1\r\n") != std::string::npos, ini.c_str());

    // A dialog started afresh reads the file, and its run follows it.
    auto dialog = MakeDialog();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QString::fromStdWString(ToWide(folder)));
    script_->answers = {true};
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    QTRY_VERIFY(!dialog->IsRunning());
    QVERIFY(fs::exists(folder / "360p" / "640x360" / "a.mp4"));
    // Found only because hidden folders were switched on, and named by the new pattern: height 240
    // gives the class 240p.
    QVERIFY(fs::exists(folder / "240p" / "320x240" / "h.mkv"));
    // The excluded video has not moved.
    QVERIFY(fs::exists(folder / "keep" / "k.mkv"));
}

void TestQuadrelDlg::unreadSettingsFileIsNamedAndKept_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("optionsOk");
    QTest::newRow("a run leaves it as it is") << false << false;
    QTest::newRow("in English") << true << false;
    QTest::newRow("OK in the options replaces it") << false << true;
}

void TestQuadrelDlg::unreadSettingsFileIsNamedAndKept() {
    QFETCH(bool, english);
    QFETCH(bool, optionsOk);
    // A file the program wrote itself, made too large to read by a long suffix list none of the videos matches.
    SortSettings stored;
    stored.folders = {L"/remembered"};
    stored.suffixes.clear();
    // The suffixes alone come to 1,088,890 characters (".x0" has 3, ".x149999" has 8), already
    // more than the 1,048,576 bytes of 1 MiB before any separators.
    for (int i = 0; i < 150000; ++i)
        stored.suffixes.push_back(L".x" + std::to_wstring(i));
    QCOMPARE(SaveSettings(settingsPath_, stored), 0);
    const std::string before = ReadFile(FromWide(settingsPath_));
    // Guards the premise: if the limit were raised above this size, the file would be read and the
    // rest of the test would mean nothing.
    QVERIFY(before.size() > static_cast<std::size_t>(kMostSettingsBytes));
    fs::path folder = temp_->path() / "videos";
    CopyTestMedia("video_640x360.mp4", folder / "a.mp4");
    // Set up before the language changes, so that Chinese comes back even when a check returns
    // early; the other tests compare Chinese texts.
    const auto chinese = qScopeGuard([] { InstallTranslations(*qApp, UiLanguage::Chinese); });
    if (english)
        QVERIFY(InstallTranslations(*qApp, UiLanguage::English));
    QList<bool> shownAtCall;
    CQuadrelDlg* made = nullptr;

    auto dialog = MakeDialog({}, [&](CQuadrelDlg& toBe) {
        made = &toBe;
        script_->onCall = [&](const CModalCalls::Call&) { shownAtCall += made->isVisible(); };
    });

    // Told once, over the dialog on screen, naming the file; the defaults are used.
    QCOMPARE(script_->calls.size(), std::size_t{1});
    const CModalCalls::Call& told = script_->calls.front();
    QCOMPARE(told.kind, CModalCalls::Kind::FileError);
    QCOMPARE(told.caption, QString::fromStdWString(settingsPath_));
    QCOMPARE(told.text, english
                            ? QStringLiteral("The settings file is larger than 1 MiB and was not read.\nThe "
                                             "defaults are used this time. The file is left as it is and never "
                                             "written on its own; only OK in the Options replaces it with the "
                                             "settings shown there.")
                            : QStringLiteral("设置文件大于 1 MiB，没有读取。\n本次使用默认设置。此文件保持原样，不会"
                                             "被自动改写；在“选项”中按确定，才会用其中显示的设置替换它。"));
    QCOMPARE(told.parent, dialog.get());
    QCOMPARE(shownAtCall, QList<bool>{true});
    // The remembered folder is in the file but must not appear, since nothing of the file was
    // used.
    QCOMPARE(Edit(*dialog, "IDC_DIRS_EDIT")->text(), QString());

    if (optionsOk) {
        // Accepts the options as they are shown, that is, with the defaults in use.
        QTimer::singleShot(0, this, [] {
            if (auto* options = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget()))
                QTest::mouseClick(options->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->findChild<QToolButton*>("IDC_OPTIONS_BUTTON"), Qt::LeftButton);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
    // A whole run on the defaults, which sort every file.
    Edit(*dialog, "IDC_DIRS_EDIT")->setText(QString::fromStdWString(ToWide(folder)));
    script_->answers = {true};
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    QVERIFY(!dialog->IsRunning());
    QVERIFY(fs::exists(folder / "640_360" / "a.mp4"));
    // The message about the file, the warning and the final message: the run itself does not
    // repeat the first.
    QCOMPARE(script_->calls.size(), std::size_t{3});
    QCOMPARE(script_->calls.back().kind, CModalCalls::Kind::Information);

    const std::string after = ReadFile(FromWide(settingsPath_));
    if (!optionsOk) {
        // Byte for byte the same, although the run had paths that it would otherwise have saved.
        QVERIFY(after == before);
        return;
    }
    // The user chose to write what the options showed; from then on the run keeps the file as usual.
    SortSettings loaded;
    QCOMPARE(LoadSettings(settingsPath_, loaded), 0);
    // The long suffix list is gone and the default "*" stands in its place, as the options showed
    // it.
    QCOMPARE(loaded.suffixes, std::vector<std::wstring>{L"*"});
    // This folder was entered only after OK in the options, so it was the run that saved it: the
    // file is being kept again.
    QCOMPARE(loaded.folders, std::vector<std::wstring>{ToWide(folder)});
}

#include "quadrel_dlg_test.moc"
