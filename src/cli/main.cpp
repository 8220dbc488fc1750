#include "cli/cli_settings.h"
#include "cli/run_cli.h"
#include "platform/file_system.h"
#include "platform/startup.h"
#include "sort/media_info.h"
#include "util/path.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// A signal handler can reach nothing else; lock-free atomics are safe to set from one.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

void RequestStop(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
}

/// SIGINT and SIGTERM stop the run between files; a second one ends the process at once, which the move record
/// survives as well.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    CatchStopSignals();
    ProgramFiles files = LocateCliFiles(ExecutablePath());
    // The run appends to the day's history file but never creates its folder. A folder that cannot be made is
    // reported by the run, when it cannot write the history line.
    if (!files.portable && !files.historyFolder.empty())
        CreateDirectories(files.historyFolder, kSeparator);

    CliEnvironment environment;
    environment.terminal = ::isatty(STDIN_FILENO) ? &std::cin : nullptr;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    environment.errIsTerminal = ::isatty(STDERR_FILENO) != 0;
    environment.settingsFile = files.settingsFile;
    environment.historyFolder = files.historyFolder;
    CMediaInfoLibrary library;
    environment.library = &library;
    environment.stop = &stopRequested;
    environment.stopSignal = &stopSignal;
    if (const char* pause = std::getenv("QUADREL_TEST_PAUSE_AFTER"))
        environment.pauseAfter = std::strtoull(pause, nullptr, 10);
    return RunCli(argc, argv, environment);
}
