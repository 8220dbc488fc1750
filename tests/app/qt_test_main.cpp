/*
 * Runs the app tests: each test class puts a factory into one map before main() starts, and main()
 * builds, runs and deletes the classes one at a time in name order, turning the sum of their
 * failures into the exit status.
 */
#include "tests/app/qt_test_main.h"

#include "platform/startup.h"

#include <QApplication>
#include <QTest>

#include <map>
#include <memory>
#include <string>

namespace {
// A local static, built on first use, because registrations come from static initialisers in other
// source files, whose order is not fixed.
std::map<std::string, std::function<QObject*()>>& Registry() {
    static std::map<std::string, std::function<QObject*()>> registry;
    return registry;
}
} // namespace

int RegisterQtTest(const char* name, std::function<QObject*()> make) {
    Registry()[name] = std::move(make);
    return 0;
}

// Usage: app_test [CLASS [Qt Test arguments, e.g. a function name]]; without CLASS every class runs.
int main(int argc, char** argv) {
    PrepareProcess();
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QString only = arguments.size() > 1 ? arguments.at(1) : QString();
    int failures = 0;
    for (auto& [name, make] : Registry()) {
        if (!only.isEmpty() && only != QString::fromStdString(name))
            continue;
        std::unique_ptr<QObject> test(make());
        QStringList testArguments{arguments.at(0)};
        if (!only.isEmpty())
            testArguments += arguments.mid(2);
        failures += QTest::qExec(test.get(), testArguments);
    }
    return failures == 0 ? 0 : 1;
}
