#include "cli/run_cli.h"
#include "platform/file_system.h"
#include "platform/startup.h"
#include "sort/media_info.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    PrepareProcess();
    CliEnvironment environment;
    environment.terminal = ::isatty(STDIN_FILENO) ? &std::cin : nullptr;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    environment.errIsTerminal = ::isatty(STDERR_FILENO) != 0;
    environment.executablePath = ExecutablePath();
    CMediaInfoLibrary library;
    environment.library = &library;
    return RunCli(argc, argv, environment);
}
