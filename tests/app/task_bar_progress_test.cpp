/*
 * Checks that CTaskBarProgress carries progress calls, from whatever thread, to a CProgressStrip
 * and to a launcher listening on the D-Bus session bus. init gives every test a new exposed window
 * with a strip in it, and cleanup destroys both. A test makes its calls first and then lets this
 * thread's events run, because the strip changes only then. The bus test starts its own daemon and
 * monitor and reads the monitor's text output.
 */
#include "app/task_bar_progress.h"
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
    explicit BusyCounter(QProgressBar* strip) : strip_(strip) { strip->installEventFilter(this); }
    int busyShows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A QProgressBar whose minimum and maximum are both 0 is in its busy state, so a show with
        // a known total is not counted.
        if (event->type() == QEvent::Show && strip_->maximum() == 0)
            ++busyShows;
        // Returning false lets the event go on to the strip, which would otherwise not be shown as
        // usual.
        return false;
    }

private:
    QProgressBar* strip_;
};

} // namespace

class TestTaskBarProgress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callsFromThreadsShownInOrder();
    void valuesPassedThrough_data();
    void valuesPassedThrough();
    void noStripShowsNothing();
    void launcherOverSessionBus();

private:
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as its child, so it is valid just between init and cleanup.
    CProgressStrip* strip_ = nullptr;
};

void TestTaskBarProgress::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(200, 50);
    strip_ = new CProgressStrip(window_.get());
    window_->show();
    // isVisible() on the strip can be true only while its window is shown, which the tests rely
    // on.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestTaskBarProgress::cleanup() {
    window_.reset();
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
    // Joining before EndProgress fixes the order of the calls: start, three values, end.
    worker.join();
    QCOMPARE(progress.EndProgress(), 0);
    QVERIFY(strip_->isHidden()); // nothing shown before this thread's events run
    QCoreApplication::processEvents();

    // The strip ends hidden as it began, so this count is what proves that the start was shown and
    // not dropped on the way.
    QCOMPARE(counter.busyShows, 1);
    QVERIFY(strip_->isHidden());
}

void TestTaskBarProgress::valuesPassedThrough_data() {
    QTest::addColumn<quint64>("completed");
    QTest::addColumn<quint64>("total");
    QTest::addColumn<double>("shown");
    QTest::addColumn<QString>("count");
    QTest::newRow("none completed") << quint64(0) << quint64(7) << 0.0 << "0/7";
    QTest::newRow("some") << quint64(3) << quint64(4) << 0.75 << "3/4";
    // Completed is capped at the total: 5 of 4 shows as a full strip with the text "4/4".
    QTest::newRow("more than the total") << quint64(5) << quint64(4) << 1.0 << "4/4";
    // QProgressBar counts in int, which 2^40 of 2^41 exceeds, so the strip has to scale the values
    // while its text keeps the full numbers.
    QTest::newRow("beyond int") << (quint64(1) << 40) << (quint64(1) << 41) << 0.5 << "1099511627776/2199023255552";
}

void TestTaskBarProgress::valuesPassedThrough() {
    QFETCH(quint64, completed);
    QFETCH(quint64, total);
    QFETCH(double, shown);
    CTaskBarProgress progress(strip_);
    progress.StartProgress();
    progress.SetProgress(completed, total);
    // Waiting for a maximum above 0 passes over the busy state and keeps the division below from
    // dividing by 0.
    QTRY_VERIFY(strip_->isVisible() && strip_->maximum() > 0);
    QCOMPARE(double(strip_->value()) / strip_->maximum(), shown);
    // Small totals must reach the strip unscaled; for larger ones the ratio above is the whole
    // check.
    if (total <= 1000)
        QCOMPARE(quint64(strip_->maximum()), total);
    QVERIFY(strip_->isTextVisible());
    QTEST(strip_->text(), "count");
}

void TestTaskBarProgress::noStripShowsNothing() {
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
    daemon.start(daemonProgram, {"--session", "--nofork", "--print-address=1"});
    QVERIFY(daemon.waitForReadyRead(5000));
    QByteArray address = daemon.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QProcess monitor;
    monitor.start(monitorProgram, {"--address", QString::fromUtf8(address),
                                   "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    QByteArray seen;
    // dbus-monitor prints NameLost once it has become a monitor, so nothing sent after this point
    // is missed. Each read empties the pipe, hence the text is gathered in seen.
    QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("NameLost"), 5000);

    {
        CTaskBarProgress progress(strip_);
        progress.StartProgress();
        progress.SetProgress(1, 4);
        progress.EndProgress();
        QTRY_VERIFY(strip_->isHidden() && strip_->maximum() == 4);
    }
    // One Update signal for each of the three calls.
    QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).count("member=Update") == 3, 5000);
    monitor.kill();
    daemon.kill();
    monitor.waitForFinished();
    daemon.waitForFinished();

    QVERIFY(seen.contains("string \"application://quadrel.desktop\""));
    // Start and value make the progress visible, the end hides it, and 1 of 4 is sent as 0.25. The
    // line breaks and blanks are those of dbus-monitor's output.
    QCOMPARE(seen.count("\"progress-visible\"\n         variant             boolean true"), 2);
    QCOMPARE(seen.count("\"progress-visible\"\n         variant             boolean false"), 1);
    QVERIFY(seen.contains("variant             double 0.25"));
}

QUADREL_QT_TEST(TestTaskBarProgress)
#include "task_bar_progress_test.moc"
