#pragma once

#include <QApplication>

/// The application: the toolkit's own translations for the user's language, then the main dialog, run modally.
class CQuadrelApp : public QApplication {
    Q_OBJECT
public:
    CQuadrelApp(int& argc, char** argv);

    /// Runs the main dialog until it is closed. Returns the process's exit code.
    int InitInstance();
};
