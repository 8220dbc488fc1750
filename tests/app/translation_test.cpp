/*
 * Checks that the dialog, its message boxes and the texts of a run appear in the language the
 * locale variables ask for. Around each data row init() saves and unsets the four variables and
 * cleanup() puts them back, so a row starts from an environment that holds just what it sets
 * itself. One test drives a whole run through CQuadrelDlg with a scripted answer and then compares
 * what was shown; the other hands finished Chinese texts to RunText() under both languages. The
 * translations belong to the shared qApp, so a test installs its language before it compares
 * anything, and cleanup() returns to Chinese.
 */
#include "app/modal_calls.h"
#include "app/quadrel_dlg.h"
#include "app/translation.h"
#include "support/temp_folder.h"
#include "support/test_media.h"
#include "tests/app/message_box_answerer.h"
#include "tests/app/qt_test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <array>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The order is shared: index i here, in a row's environment list and in saved_ means the same
// variable. A name inserted in the middle shifts the columns of the rows below.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

// The fixed start of the question. The test appends the blank line, the heading and the folder
// list itself, so this text has to end without a line break.
const QString kChineseWarning = QStringLiteral("1.本程序具有一定的危险性，请务必小心操作。\n"
                                               "2.所选目录指定类型的文件将全部重新排列！请确保所选目录正确！\n"
                                               "3.万一操作错误，请使用本程序自带的恢复功能！\n\n是否继续？");
const QString kEnglishWarning =
    QStringLiteral("1. This program moves your files: please use it with care.\n"
                   "2. Every file of the chosen types in the selected folders will be rearranged! Make sure these are "
                   "the right folders!\n"
                   "3. If anything goes wrong, undo it with the restore function of this program!\n\nContinue?");

} // namespace

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textsFollowEnvironment_data();
    void textsFollowEnvironment();
    void runTextPieces_data();
    void runTextPieces();

private:
    // An empty optional records a variable that was unset, which is not the same as one set to
    // empty text; cleanup() treats the two differently.
    std::array<std::optional<QByteArray>, std::size(kLocaleVariables)> saved_;
};

void TestTranslation::init() {
    for (std::size_t i = 0; i < std::size(kLocaleVariables); ++i) {
        // One test object serves all rows, so a value kept from the row before has to go first;
        // otherwise a variable that is unset now would be set again by cleanup().
        saved_[i].reset();
        // qgetenv() returns an empty array both for an unset variable and for an empty one, hence
        // the separate question.
        if (qEnvironmentVariableIsSet(kLocaleVariables[i]))
            saved_[i] = qgetenv(kLocaleVariables[i]);
        qunsetenv(kLocaleVariables[i]);
    }
}

void TestTranslation::cleanup() {
    for (std::size_t i = 0; i < std::size(kLocaleVariables); ++i) {
        if (saved_[i])
            qputenv(kLocaleVariables[i], *saved_[i]);
        else
            qunsetenv(kLocaleVariables[i]);
    }
    // The translators stay on the application object after a row ends, so without this an English
    // row would leave its texts to whatever runs next.
    InstallTranslations(*qApp, UiLanguage::Chinese);
}

void TestTranslation::textsFollowEnvironment_data() {
    // LC_ALL, LC_MESSAGES, LANG, LANGUAGE ("-" leaves a variable unset), then whether English is expected.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("english");
    QTest::newRow("no locale") << QStringList{"-", "-", "-", "-"} << true;
    QTest::newRow("C") << QStringList{"-", "-", "C", "-"} << true;
    QTest::newRow("C.UTF-8") << QStringList{"-", "-", "C.UTF-8", "-"} << true;
    // LC_ALL outranks LANG, so the Chinese LANG has no effect here.
    QTest::newRow("POSIX over a Chinese LANG") << QStringList{"POSIX", "-", "zh_CN.UTF-8", "-"} << true;
    QTest::newRow("zh_CN.UTF-8") << QStringList{"-", "-", "zh_CN.UTF-8", "-"} << false;
    // Chinese is expected for another region and without a character set in the name, too.
    QTest::newRow("zh_TW") << QStringList{"-", "-", "zh_TW", "-"} << false;
    QTest::newRow("en_US.UTF-8") << QStringList{"-", "-", "en_US.UTF-8", "-"} << true;
    // A language without texts of its own gets English, not Chinese.
    QTest::newRow("de_DE.UTF-8") << QStringList{"-", "-", "de_DE.UTF-8", "-"} << true;
    QTest::newRow("LC_MESSAGES over LANG") << QStringList{"-", "en_GB.UTF-8", "zh_CN.UTF-8", "-"} << true;
    QTest::newRow("LC_ALL over LC_MESSAGES") << QStringList{"zh_CN.UTF-8", "en_US.UTF-8", "-", "-"} << false;
    // LANGUAGE outranks LANG as long as the locale itself is not C.
    QTest::newRow("LANGUAGE first") << QStringList{"-", "-", "zh_CN.UTF-8", "en"} << true;
    // LANGUAGE is a list in order of preference: "de" has no texts, so the next entry, zh_CN,
    // decides, and LANG is not asked.
    QTest::newRow("LANGUAGE falls back to Chinese") << QStringList{"-", "-", "de_DE.UTF-8", "de:zh_CN"} << false;
    // Under the C locale LANGUAGE does not count, so its zh_CN changes nothing.
    QTest::newRow("LANGUAGE ignored under C") << QStringList{"-", "-", "C", "zh_CN"} << true;
}

void TestTranslation::textsFollowEnvironment() {
    QFETCH(QStringList, environment);
    QFETCH(bool, english);
    for (std::size_t i = 0; i < std::size(kLocaleVariables); ++i) {
        if (environment.at(int(i)) != QLatin1String("-"))
            qputenv(kLocaleVariables[i], environment.at(int(i)).toUtf8());
    }
    // Installed after the variables are set and before the dialog is built, so that the dialog
    // gets its texts in this language from the start.
    QVERIFY(InstallTranslations(*qApp, EnvironmentLanguage()));

    TempFolder temp;
    // A single video, so that the expected question has the singular "1 file found".
    CopyTestMedia("video_640x360.mp4", temp.path() / "videos" / "a.mp4");
    fs::create_directories(temp.path() / "history");
    CModalCalls::Script script;
    // One answer is enough: of the two calls the run makes, the first asks and the second just
    // informs.
    script.answers = {true};
    CModalCalls::SetScript(&script);
    auto dialog = std::make_unique<CQuadrelDlg>(RunFiles{temp.wide("quadrel.ini"), temp.wide("history")});
    dialog->SetArguments({L"quadrel"});
    dialog->OnInitDialog();
    dialog->findChild<QLineEdit*>("IDC_DIRS_EDIT")->setText(QString::fromStdWString(temp.wide("videos")));
    // At the warning the run is under way: Cancel is Stop.
    QString stopText;
    // The text is copied while the question is open, since the comparison comes after the run,
    // when the button need not say Stop any more.
    script.onCall = [&](const CModalCalls::Call& call) {
        if (call.kind == CModalCalls::Kind::Question)
            stopText = dialog->findChild<QPushButton*>("IDCANCEL")->text();
    };
    // A whole run: the run's own texts come back through the dialog.
    QTest::mouseClick(dialog->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    // Without a script the calls below open real boxes, which the answerer needs. It also means
    // that they are not added to script.calls, whose size is checked further down.
    CModalCalls::SetScript(nullptr);
    // Real boxes with the standard buttons, in the language of the texts beside them.
    QStringList buttons;
    {
        MessageBoxAnswerer answerer(QMessageBox::No);
        QVERIFY(!CModalCalls::AskYesNo(dialog.get(), QStringLiteral("?"), QStringLiteral("?")));
        CModalCalls::ShowInformation(dialog.get(), QStringLiteral("!"), QStringLiteral("!"));
        QCOMPARE(answerer.seen.size(), 2);
        buttons = answerer.seen.at(0).buttons;
        // The order of Yes and No depends on the platform's style, so the first box's buttons are
        // sorted. The second box's single button is appended afterwards and stays last: "&No",
        // "&Yes", "OK".
        buttons.sort();
        buttons += answerer.seen.at(1).buttons;
    }

    QCOMPARE(dialog->windowTitle(),
             english ? QStringLiteral("Sort Videos by Size") : QStringLiteral("视频按照尺寸分类"));
    QCOMPARE(dialog->findChild<QPushButton*>("IDOK")->text(),
             english ? QStringLiteral("&OK") : QStringLiteral("确 定(&O)"));
    QCOMPARE(stopText, english ? QStringLiteral("&Stop") : QStringLiteral("停 止(&S)"));
    QCOMPARE(dialog->findChild<QCheckBox*>("IDC_RESTORE_CHECK")->text(),
             english ? QStringLiteral("Restore from log") : QStringLiteral("根据log恢复"));
    QCOMPARE(dialog->findChild<QLineEdit*>("IDC_FILES_EDIT")->placeholderText(),
             english ? QStringLiteral("Files, several separated by |") : QStringLiteral("文件，多个用 | 分隔"));
    QCOMPARE(dialog->findChild<QLineEdit*>("IDC_DIRS_EDIT")->placeholderText(),
             english ? QStringLiteral("Folders, several separated by |") : QStringLiteral("文件夹，多个用 | 分隔"));
    QCOMPARE(buttons, (english ? QStringList{"&No", "&Yes", "OK"} : QStringList{"否(&N)", "是(&Y)", "确定"}));
    // The question before the run and the message at its end.
    QCOMPARE(script.calls.size(), std::size_t{2});
    const QString folder = QString::fromStdWString(temp.wide("videos"));
    QCOMPARE(script.calls.at(0).text, english ? kEnglishWarning + "\n\nTo be sorted:\n" + folder + ": 1 file found"
                                              : kChineseWarning + "\n\n将要整理：\n" + folder + "：找到1个文件");
    QCOMPARE(script.calls.at(0).caption, english ? QStringLiteral("Notice") : QStringLiteral("提示"));
    // The time taken varies, so the digits are matched by pattern while the words around them are
    // fixed.
    QRegularExpression done(english ? QStringLiteral("^Time taken: \\d+ min \\d+ s\\nThe files have been sorted into "
                                                     "folders!$")
                                    : QStringLiteral("^耗时:\\d+分\\d+秒\\n文件整理到目录中啦！$"));
    QVERIFY2(done.match(script.calls.at(1).text).hasMatch(), qPrintable(script.calls.at(1).text));
    QCOMPARE(script.calls.at(1).caption, english ? QStringLiteral("Done!") : QStringLiteral("終わり！"));
}

void TestTranslation::runTextPieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("english");
    QTest::newRow("time taken") << "耗时:12分5秒\n文件整理到目录中啦！"
                                << "Time taken: 12 min 5 s\nThe files have been sorted into folders!";
    // A line that has no translation passes through unchanged, and the lines before it are still
    // translated.
    QTest::newRow("a line it does not know") << "耗时:0分4秒\n文件整理到目录中啦！\n另有3个文件未移动"
                                             << "Time taken: 0 min 4 s\nThe files have been sorted into "
                                                "folders!\n另有3个文件未移动";
    // The time line is recognised by its minutes and seconds; "4.2" does not fit, so the text
    // stays as it is.
    QTest::newRow("a time it does not know") << "耗时:4.2秒"
                                             << "耗时:4.2秒";
    QTest::newRow("empty") << ""
                           << "";
    // The count chooses between "file" and "files", and a folder name in Chinese is left as it is.
    QTest::newRow("a folder and its count") << "将要整理：\n/v/新：找到1个文件\n/v/旧：找到12个文件"
                                            << "To be sorted:\n/v/新: 1 file found\n/v/旧: 12 files found";
    QTest::newRow("the home folder") << "注意：/home/用户 是你的主文件夹！"
                                     << "Caution: /home/用户 is your home folder!";
    QTest::newRow("a stopped run")
        << "运行已停止，2个文件已移动。\n1个文件未处理，留在原处。\n未处理的文件夹：/v/b"
        << "The run was stopped; 2 files were moved.\n1 file was not handled and stayed where it was.\nFolder not "
           "handled: /v/b";
    // The path itself contains the words of a folder's count line. As no number of files follows
    // them, it has to come through untouched, while the system's own message keeps its wording
    // behind a translated lead.
    QTest::newRow("files not moved, and why")
        << "3个文件无法移动：\n/v/a：找到.mp4\n无法创建所需的文件夹\n系统报告：Not a "
           "directory\n还有2个，详细信息中列出了每一个。"
        << "3 files could not be moved:\n/v/a：找到.mp4\nA folder it needed could not be made.\nThe system says: Not "
           "a directory\n2 more; the details list every one.";
    QTest::newRow("choices that differ from the defaults")
        << "与默认不同的选项：\n尺寸文件夹的名称：{class}\n最多进入2层子文件夹"
        << "Choices that differ from the defaults:\nSize folders named: {class}\nAt most 2 levels of sub-folders";
    QTest::newRow("how to undo")
        << "撤销这些移动：在文件夹栏填入 /v/a|/v/b，勾选“根据log恢复”，按确定。"
        << "To undo these moves: put /v/a|/v/b in the folders field, tick “Restore from log” and press OK.";
}

// The run composes its texts in Chinese, so under Chinese RunText() has to return its input, and
// under English the translation. Testing both in one row shows that the result follows the
// installed language at the time of the call.
void TestTranslation::runTextPieces() {
    QFETCH(QString, text);
    QFETCH(QString, english);

    QVERIFY(InstallTranslations(*qApp, UiLanguage::Chinese));
    QCOMPARE(RunText(text.toStdWString()), text);
    QVERIFY(InstallTranslations(*qApp, UiLanguage::English));
    QCOMPARE(RunText(text.toStdWString()), english);
}

QUADREL_QT_TEST(TestTranslation)
#include "translation_test.moc"
