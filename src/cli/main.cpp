#include "cli/cli_settings.h"
#include "cli/run_cli.h"
#include "platform/file_system.h"
#include "platform/startup.h"
#include "sort/media_info.h"
#include "util/path.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    PrepareProcess();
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
    return RunCli(argc, argv, environment);
}
