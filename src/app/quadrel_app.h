#pragma once

#include <QApplication>

/// The application: the interface's language from the environment, then the main dialog, run modally.
class CQuadrelApp : public QApplication {
    Q_OBJECT
public:
    CQuadrelApp(int& argc, char** argv);

    /// Runs the main dialog until it is closed. Returns the process's exit code.
    int InitInstance();
};
