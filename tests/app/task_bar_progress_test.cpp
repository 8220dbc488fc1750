#include "app/task_bar_progress.h"
#include "tests/app/qt_test_main.h"

#include <QTest>
#include <QWidget>

class TestTaskBarProgress : public QObject {
    Q_OBJECT
private slots:
    void placeholder();
};

void TestTaskBarProgress::placeholder() {}

QUADREL_QT_TEST(TestTaskBarProgress)
#include "task_bar_progress_test.moc"
