#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

/// A program run on a pseudo-terminal of its own, as a user at a terminal runs it: its standard input and standard
/// error are the terminal (which is its controlling terminal, so Ctrl-C typed there signals it), its standard
/// output a file.
class TerminalSession {
public:
    /// Starts program in folder with arguments and nothing in its environment but environment (NAME=VALUE), on a
    /// terminal columns wide, its standard output written to outFile.
    TerminalSession(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const std::string& folder, const std::string& outFile,
                    int columns);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    /// Reads what the program writes on the terminal until text is among it. False when the program ended first,
    /// or wrote nothing for a minute (it hangs).
    bool WaitFor(const std::string& text);

    /// Types keys on the terminal, such as "y\n" or "\x03" (Ctrl-C).
    void Type(const std::string& keys);

    /// Reads the rest of what the program writes and waits for it to end. Returns its exit status, or -1 when a
    /// signal ended it or it hung (and was killed).
    int Finish();

    /// What the program wrote on the terminal so far, with the terminal's line ends ("\r\n") as "\n".
    std::string screen() const;

private:
    /// Reads once; false at the end of the program's output, or after a minute without any (then hung_ is set).
    bool ReadSome();

    int master_ = -1;
    pid_t child_ = -1;
    std::string written_;
    bool hung_ = false;
};
