/*
 * Checks how the program treats its start arguments at two levels. chooseAction calls
 * ChooseStartAction in this process with an argument list built in memory, while
 * printsWithoutADisplay starts the built program as a child process and matches what it prints.
 * Both are data-driven: the _data slot fills the rows that the slot of the same name then fetches,
 * so column names and types must agree between the two. The enum travels through the table as an
 * int.
 */
#include "app/quadrel_app.h"
#include "tests/app/qt_test_main.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <vector>

class TestStartOptions : public QObject {
    Q_OBJECT
private slots:
    void chooseAction_data();
    void chooseAction();
    void printsWithoutADisplay_data();
    void printsWithoutADisplay();
};

void TestStartOptions::chooseAction_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::newRow("no arguments") << QStringList{} << int(StartAction::Dialog);
    QTest::newRow("paths") << QStringList{"/v/a", "b.mp4"} << int(StartAction::Dialog);
    QTest::newRow("--help") << QStringList{"--help"} << int(StartAction::Help);
    QTest::newRow("--version after a path") << QStringList{"/v/a", "--version"} << int(StartAction::Version);
    QTest::newRow("the first of both decides") << QStringList{"--version", "--help"} << int(StartAction::Version);
    // Just the exact words count as options: "./--help", "-h" and "--helpful" all leave the dialog
    // as the action.
    QTest::newRow("a path named --help") << QStringList{"./--help"} << int(StartAction::Dialog);
    QTest::newRow("other options are paths") << QStringList{"-h", "--helpful", "--"} << int(StartAction::Dialog);
}

void TestStartOptions::chooseAction() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    std::vector<QByteArray> bytes{"quadrel"};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toUtf8());
    // The entries point into bytes, which must therefore live until the call is over. No null
    // pointer follows the last entry, so the count alone bounds the list.
    std::vector<const char*> argv;
    for (const QByteArray& argument : bytes)
        argv.push_back(argument.constData());

    QCOMPARE(int(ChooseStartAction(int(argv.size()), argv.data())), action);
}

void TestStartOptions::printsWithoutADisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("output");
    // The output column is a regular expression matched against the whole of standard output;
    // "(.*\\n)*" skips the lines between the ones that matter.
    QTest::newRow("version") << QStringList{"--version"} << "C"
                             << "^quadrel " QUADREL_VERSION "\\n$";
    QTest::newRow("help in Chinese") << QStringList{"--help"} << "zh_CN.UTF-8"
                                     << "^用法：quadrel \\[文件或文件夹…\\]\\n(.*\\n)*  --version  "
                                        "显示版本并退出\\n(.*\\n)*名为 --help 的文件或文件夹请写成 "
                                        "\\./--help。\\n$";
    // The path before --help does not exist and still does no harm, and a German locale gets the
    // English text.
    QTest::newRow("help in English")
        << QStringList{"/no/such/folder", "--help"} << "de_DE.UTF-8"
        << "^Usage: quadrel \\[FILE-OR-FOLDER\\.\\.\\.\\]\\n(.*\\n)*  --version  show the version and exit\\n(.*\\n)*A "
           "file or folder "
           "named --help is given as \\./--help\\.\\n$";
    QTest::newRow("help in English under C, as the command line's")
        << QStringList{"--help"} << "C"
        << "^Usage: quadrel \\[FILE-OR-FOLDER\\.\\.\\.\\]\\n";
}

void TestStartOptions::printsWithoutADisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, lang);
    QFETCH(QString, output);
    // No display of any kind: a program that opened a window here would fail to start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The other locale variables outrank LANG, so one left over from the machine would decide the
    // language instead of the row.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUADREL_DIALOG_PROGRAM), arguments);
    // Also false when the program could not be started or does not end within Qt's default time
    // limit.
    QVERIFY(program.waitForFinished());

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString printed = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY2(QRegularExpression(output).match(printed).hasMatch(), qPrintable(printed));
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

QUADREL_QT_TEST(TestStartOptions)
#include "start_options_test.moc"
