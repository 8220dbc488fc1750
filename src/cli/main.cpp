#include "cli/run_cli.h"
#include "platform/file_system.h"
#include "platform/startup.h"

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
    return RunCli(argc, argv, environment);
}
