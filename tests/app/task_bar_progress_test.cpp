/*
 * Checks how progress calls reach the strip in the window and the launcher entry on the session
 * bus. Most tests go through CTaskBarProgress, whose calls take effect on the strip only once this
 * thread's events run, so they wait or process events before looking at it. The wording test
 * drives the strip directly instead and passes the elapsed seconds as a number, so rates and times
 * left don't depend on the clock. The tests share one window and strip, built anew for each run,
 * and the language is put back to Chinese afterwards because several expected texts are Chinese.
 */
#include "app/task_bar_progress.h"
#include "app/translation.h"
#include "tests/app/qt_test_main.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>

namespace {

/// Counts the times the strip appears while busy.
class BusyCounter : public QObject {
public:
    // The filter has to be in place before StartProgress is handled, or the one show it should
    // count is missed. Qt drops the filter by itself when this object is destroyed.
    explicit BusyCounter(QProgressBar* strip) : strip_(strip) { strip->installEventFilter(this); }
    int busyShows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A progress bar with minimum and maximum both 0 is Qt's busy state, so a show with a real
        // maximum isn't counted.
        if (event->type() == QEvent::Show && strip_->maximum() == 0)
            ++busyShows;
        // Returning false lets the event go on to the strip; true would swallow it.
        return false;
    }

private:
    QProgressBar* strip_;
};

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data. The init and cleanup slots surround each test and also each data row, so a width or phase
// set in one row can't leak into the next.
class TestTaskBarProgress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callsFromThreadsShownInOrder();
    void valuesPassedThrough_data();
    void valuesPassedThrough();
    void stripWords_data();
    void stripWords();
    void phaseAskedAsEachPassStarts();
    void noStripShowsNothing();
    void launcherOverSessionBus();

private:
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its child; dangling between cleanup and the next init.
    CProgressStrip* strip_ = nullptr;
};

void TestTaskBarProgress::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(600, 50);
    strip_ = new CProgressStrip(window_.get());
    strip_->setGeometry(0, 0, 600, 20);
    window_->show();
    // The strip's isVisible() is true only while its window is shown too, so the tests that wait
    // for it depend on this.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestTaskBarProgress::cleanup() {
    // Deletes the strip along with the window. The CTaskBarProgress objects are locals of the
    // tests, so they are gone by now.
    window_.reset();
    InstallTranslations(*qApp, UiLanguage::Chinese);
}

void TestTaskBarProgress::callsFromThreadsShownInOrder() {
    CTaskBarProgress progress(strip_);
    BusyCounter counter(strip_);

    // Start and end on this thread, values from another: shown in call order, so the strip ends hidden.
    QCOMPARE(progress.StartProgress(), 0);
    std::thread worker([&] {
        for (std::uint64_t done = 1; done <= 3; ++done)
            progress.SetProgress(done, 3);
    });
    // Joining before EndProgress fixes the call order: start, 1/3, 2/3, 3/3, end.
    worker.join();
    QCOMPARE(progress.EndProgress(), 0);
    QVERIFY(strip_->isHidden()); // nothing shown before this thread's events run
    QCoreApplication::processEvents();

    // The one busy show proves that the start was really handled; a hidden strip alone would also
    // fit calls that did nothing.
    QCOMPARE(counter.busyShows, 1);
    QVERIFY(strip_->isHidden());
}

void TestTaskBarProgress::valuesPassedThrough_data() {
    QTest::addColumn<quint64>("completed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("count");
    // Within half a second of the start: no rate and no time left yet.
    QTest::newRow("none completed") << quint64(0) << quint64(7) << 0.0 << "移动中 · 0/7";
    QTest::newRow("some") << quint64(3) << quint64(4) << 0.75 << "移动中 · 3/4";
    // A count above the total is cut to it: 5 of 4 gives a full bar and the text 4/4.
    QTest::newRow("more than the total") << quint64(5) << quint64(4) << 1.0 << "移动中 · 4/4";
    // 2^40 of 2^41 doesn't fit the bar's int range, so the bar has to be scaled to half while the
    // text keeps the exact counts.
    QTest::newRow("beyond int") << (quint64(1) << 40) << (quint64(1) << 41) << 0.5
                                << "移动中 · 1099511627776/2199023255552";
}

void TestTaskBarProgress::valuesPassedThrough() {
    QFETCH(quint64, completed);
    QFETCH(quint64, total);
    QFETCH(double, shown);
    CTaskBarProgress progress(strip_);
    progress.StartProgress();
    progress.SetProgress(completed, total);
    // Waits out the busy state, whose maximum of 0 would also make the division below meaningless.
    QTRY_VERIFY(strip_->isVisible() && strip_->maximum() > 0);
    QCOMPARE(double(strip_->value()) / strip_->maximum(), shown);
    // Small totals must be the bar's maximum unscaled; for larger ones only the ratio is checked.
    if (total <= 1000)
        QCOMPARE(quint64(strip_->maximum()), total);
    QVERIFY(strip_->isTextVisible());
    QTEST(strip_->text(), "count");
}

void TestTaskBarProgress::stripWords_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("restoring");
    QTest::addColumn<bool>("held");
    QTest::addColumn<quint64>("completed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("narrow"); // just wide enough for the words expected
    QTest::addColumn<QString>("words");
    QTest::newRow("moving") << true << false << false << quint64(1443) << quint64(2000) << 10.0 << false
                            << "moving · 1443/2000 · 144.3 files/s · 4 s left";
    QTest::newRow("moving, Chinese") << false << false << false << quint64(1443) << quint64(2000) << 10.0 << false
                                     << "移动中 · 1443/2000 · 144.3 个/秒 · 剩余 4 秒";
    // 100 files in 10 s is 10.0 files/s; the 7200 still to go take 720 s, which is 12 min 0 s.
    QTest::newRow("restoring, minutes left") << true << true << false << quint64(100) << quint64(7300) << 10.0 << false
                                             << "restoring · 100/7300 · 10.0 files/s · 12 min 0 s left";
    QTest::newRow("restoring, Chinese") << false << true << false << quint64(100) << quint64(7300) << 10.0 << false
                                        << "恢复中 · 100/7300 · 10.0 个/秒 · 剩余 12 分 0 秒";
    // 9999 files left at 1.0 per second is 9999 s: 7200 + 2760 + 39, or 2 h 46 min 39 s.
    QTest::newRow("hours left") << true << false << false << quint64(1) << quint64(10000) << 1.0 << false
                                << "moving · 1/10000 · 1.0 files/s · 2 h 46 min 39 s left";
    QTest::newRow("hours left, Chinese") << false << false << false << quint64(1) << quint64(10000) << 1.0 << false
                                         << "移动中 · 1/10000 · 1.0 个/秒 · 剩余 2 小时 46 分 39 秒";
    QTest::newRow("too early for a rate")
        << true << false << false << quint64(5) << quint64(2000) << 0.2 << false << "moving · 5/2000";
    QTest::newRow("all done") << true << false << false << quint64(2000) << quint64(2000) << 10.0 << false
                              << "moving · 2000/2000 · 200.0 files/s";
    // A question on screen holds the moves: a sorting pass only measures, and the pass waits for the answer.
    QTest::newRow("held: measuring, no time left") << true << false << true << quint64(1443) << quint64(2000) << 10.0
                                                   << false << "measuring · 1443/2000 · 144.3 files/s";
    QTest::newRow("held, Chinese") << false << false << true << quint64(1443) << quint64(2000) << 10.0 << false
                                   << "测量中 · 1443/2000 · 144.3 个/秒";
    QTest::newRow("held restore: no time left") << true << true << true << quint64(100) << quint64(7300) << 10.0
                                                << false << "restoring · 100/7300 · 10.0 files/s";
    QTest::newRow("narrow: the rate gives way")
        << true << false << false << quint64(1443) << quint64(2000) << 10.0 << true << "moving · 1443/2000 · 4 s left";
    QTest::newRow("narrow, Chinese") << false << true << false << quint64(100) << quint64(7300) << 10.0 << true
                                     << "恢复中 · 100/7300 · 剩余 12 分 0 秒";
}

void TestTaskBarProgress::stripWords() {
    QFETCH(bool, english);
    QFETCH(bool, restoring);
    QFETCH(bool, held);
    QFETCH(quint64, completed);
    QFETCH(quint64, total);
    QFETCH(double, seconds);
    QFETCH(bool, narrow);
    QFETCH(QString, words);
    QVERIFY(InstallTranslations(*qApp, english ? UiLanguage::English : UiLanguage::Chinese));
    // Room for the expected words plus two average characters: the shortened text fits, but the
    // longer one with the rate doesn't.
    if (narrow)
        strip_->setFixedWidth(strip_->fontMetrics().horizontalAdvance(words) +
                              2 * strip_->fontMetrics().averageCharWidth());

    strip_->ShowBusy(restoring ? PassPhase::Restoring : PassPhase::Moving);
    strip_->SetMovesHeld(held);
    // The phase and the hold are set before the value, so the text must combine state from all
    // three calls.
    strip_->ShowValue(completed, total, seconds);
    QCOMPARE(strip_->text(), words);
    // The answer lets the moves go on: the time left is back.
    strip_->SetMovesHeld(false);
    // No new value is passed after the release, so the strip has to rebuild its text from the last
    // one. Time left is due exactly when files remain and at least half a second has passed: not
    // for 2000/2000, nor for 5/2000 after 0.2 s.
    QCOMPARE(strip_->text().contains(english ? QStringLiteral("left") : QStringLiteral("剩余")),
             completed < total && seconds >= 0.5);
}

void TestTaskBarProgress::phaseAskedAsEachPassStarts() {
    // A restore run with single files: they are sorted first, then the folders are restored.
    QList<PassPhase> phases{PassPhase::Moving, PassPhase::Restoring};
    // The callback takes one entry per call, so the list is enough for exactly one question per
    // pass. Asking once at construction would leave the second pass with the wrong word.
    CTaskBarProgress progress(strip_, [&] { return phases.takeFirst(); });
    QStringList shown;
    for (int pass = 0; pass < 2; ++pass) {
        progress.StartProgress();
        progress.SetProgress(1, 2);
        QTRY_VERIFY(strip_->isVisible() && strip_->maximum() == 2 && !strip_->text().isEmpty());
        shown += strip_->text();
        progress.EndProgress();
        // Without this wait the next round could find the strip still visible with maximum 2 and
        // record the first pass's text again.
        QTRY_VERIFY(strip_->isHidden());
    }
    QCOMPARE(shown, (QStringList{"移动中 · 1/2", "恢复中 · 1/2"}));
}

void TestTaskBarProgress::noStripShowsNothing() {
    // With a null strip the calls must still be accepted and return 0.
    CTaskBarProgress progress(nullptr);
    QCOMPARE(progress.StartProgress(), 0);
    QCOMPARE(progress.SetProgress(1, 2), 0);
    QCOMPARE(progress.EndProgress(), 0);
}

void TestTaskBarProgress::launcherOverSessionBus() {
    QString daemonProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    QString monitorProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-monitor"));
    if (daemonProgram.isEmpty() || monitorProgram.isEmpty())
        QSKIP("needs dbus-daemon and dbus-monitor");

    // A private session bus for this process, before the toolkit first looks for one.
    QProcess daemon;
    // With --nofork the daemon stays this process's child, so killing it below ends the bus. It
    // prints its address on standard output, which is what the next lines wait for and read.
    daemon.start(daemonProgram, {"--session", "--nofork", "--print-address=1"});
    QVERIFY(daemon.waitForReadyRead(5000));
    QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QProcess monitor;
    monitor.start(monitorProgram, {"--address", QString::fromUtf8(address),
                                   "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    QByteArray seen;
    // The monitor reports NameLost once it has turned from an ordinary client into a listener;
    // signals sent earlier could be missed. Each read drains the output, so the condition appends
    // to seen to keep text that arrives in pieces.
    QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("NameLost"), 5000);

    {
        CTaskBarProgress progress(strip_);
        progress.StartProgress();
        progress.SetProgress(1, 4);
        progress.EndProgress();
        // Hidden alone would already hold before the queued calls run; the maximum of 4 shows that
        // the value went through. The wait stays inside the block so that progress is still alive
        // meanwhile.
        QTRY_VERIFY(strip_->isHidden() && strip_->maximum() == 4);
    }
    // One Update each for the start, the value and the end.
    QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).count("member=Update") == 3, 5000);
    monitor.kill();
    daemon.kill();
    // Both processes must have ended before their QProcess objects are destroyed.
    monitor.waitForFinished();
    daemon.waitForFinished();

    QVERIFY(seen.contains("string \"application://quadrel.desktop\""));
    // Visible for the start and the value, not visible for the end. The line break and spaces
    // match the monitor's printed layout, so they are part of the test.
    QCOMPARE(seen.count("\"progress-visible\"\n         variant             boolean true"), 2);
    QCOMPARE(seen.count("\"progress-visible\"\n         variant             boolean false"), 1);
    // 1 of 4 files; 0.25 is exact in binary, so the printed text is too.
    QVERIFY(seen.contains("variant             double 0.25"));
}

QUADREL_QT_TEST(TestTaskBarProgress)
#include "task_bar_progress_test.moc"
