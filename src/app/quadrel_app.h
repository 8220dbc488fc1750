#pragma once

#include <QApplication>

#include <cstdio>

/// What the command line asks for: the usage or the version, printed without any window, or (for every other
/// command line, whose arguments are paths) the dialog.
enum class StartAction { Dialog, Help, Version };

/// The first of "--help" and "--version" among the arguments after the program decides; without either, the
/// dialog. A path of that name is given as "./--help".
StartAction ChooseStartAction(int argc, const char* const* argv);

/// Prints the usage or the version for action to out, in the interface's language, needing no display. Returns the
/// process's exit code.
int PrintStartInformation(int& argc, char** argv, StartAction action, std::FILE* out);

/// The application: the interface's language from the environment, then the main dialog, run modally.
class CQuadrelApp : public QApplication {
    Q_OBJECT
public:
    CQuadrelApp(int& argc, char** argv);

    /// Runs the main dialog until it is closed. Returns the process's exit code.
    int InitInstance();
};
