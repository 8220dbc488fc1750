#include "cli/cli_settings.h"
#include "cli/messages.h"
#include "cli/run_cli.h"
#include "media/media_info.h"
#include "platform/file_system.h"
#include "platform/startup.h"
#include "util/encoding.h"
#include "util/path.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// A signal handler can reach nothing else; lock-free atomics are safe to set from one.
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};
// /dev/null, opened before any signal is caught.
int nullInput = -1;

void RequestStop(int signal) {
    stopSignal.store(signal);
    stopRequested.store(true);
    // A signal interrupts a read of the answer that is waiting, but one that comes just before the read would leave
    // it waiting for a line. With standard input on /dev/null, every read from now on ends at once.
    if (nullInput >= 0)
        ::dup2(nullInput, STDIN_FILENO);
}

/// SIGHUP (the terminal closed), SIGINT and SIGTERM stop the run between files; a second one of the same kind ends
/// the process at once, which the move record survives as well. A hang-up that was ignored before the start, as
/// nohup does, stays ignored: such a run is meant to outlive its terminal.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

/// Where the message catalogues are: "locale" beside a portable executable (as in the build tree), else the
/// installed locale folder, found from the executable's folder so that the installed tree may move.
std::string CatalogueFolder(const std::wstring& executable, bool portable) {
    if (executable.empty())
        return QUADREL_LOCALE_DIR;
    const std::string folder = WideToUtf8(AppendSeparator(ParentPath(executable)));
    return folder + (portable ? "locale" : QUADREL_LOCALE_FROM_BINDIR);
}

} // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    const std::wstring executable = ExecutablePath();
    ProgramFiles files = LocateCliFiles(executable);
    UseMessageCatalogue(CatalogueFolder(executable, files.portable));
    nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    CatchStopSignals();
    // The run appends to the day's history file but never creates its folder. A folder that cannot be made is
    // reported by the run, when it cannot write the history line.
    if (!files.portable && !files.historyFolder.empty())
        CreateDirectories(files.historyFolder, kSeparator);

    CliEnvironment environment;
    environment.terminal = ::isatty(STDIN_FILENO) ? &std::cin : nullptr;
    environment.input = &std::cin;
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
