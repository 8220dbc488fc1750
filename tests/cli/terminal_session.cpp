/*
 * Starts a program on a new pseudo-terminal and gathers in written_ what it writes there. WaitFor
 * and Finish both take in output through ReadSome, and screen() returns it with plain line ends.
 * Finish comes last: it reads to the end, reaps the child and resets child_, which tells the
 * destructor that no process is left to kill.
 */
#include "cli/terminal_session.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment, const std::string& folder,
                                 const std::string& outFile, int columns) {
    // The arrays point into the caller's strings and are built before the fork, so the child need
    // not allocate memory.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    child_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (child_ < 0)
        throw std::runtime_error("forkpty failed");
    // The child never returns from this block: execve replaces it, or it exits with 127, which
    // Finish then reports.
    if (child_ == 0) {
        // Only calls that are safe between fork and exec.
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
}

TerminalSession::~TerminalSession() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0)
        ::close(master_);
}

bool TerminalSession::ReadSome() {
    // Not a measure of speed: only a guard that ends a test whose program hangs.
    constexpr int kHangMilliseconds = 60000;
    pollfd wait{master_, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&wait, 1, kHangMilliseconds);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
        hung_ = true;
    if (ready <= 0)
        return false;
    char buffer[4096];
    const ssize_t count = ::read(master_, buffer, sizeof buffer);
    // Once the program and all it started are gone, the terminal reads as ended (EIO on Linux).
    if (count <= 0)
        return false;
    written_.append(buffer, static_cast<std::size_t>(count));
    return true;
}

bool TerminalSession::WaitFor(const std::string& text) {
    // All the text is searched again after each read, so a match split over two reads is found,
    // and text already shown matches at once.
    while (screen().find(text) == std::string::npos) {
        if (!ReadSome())
            return false;
    }
    return true;
}

void TerminalSession::Type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("could not type on the terminal");
}

int TerminalSession::Finish() {
    // Output is drained before waiting, since a program blocked on a full terminal would never
    // end.
    while (ReadSome()) {
    }
    // Without the kill, waitpid would wait forever for a hung program.
    if (hung_)
        ::kill(child_, SIGKILL);
    int status = 0;
    if (::waitpid(child_, &status, 0) != child_)
        return -1;
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TerminalSession::screen() const {
    std::string text;
    for (std::size_t i = 0; i < written_.size(); ++i) {
        // Only a carriage return right before a line feed is dropped; those that redraw a line
        // stay.
        if (!(written_[i] == '\r' && i + 1 < written_.size() && written_[i + 1] == '\n'))
            text += written_[i];
    }
    return text;
}
