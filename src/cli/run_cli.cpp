/*
 * Turns one command line into one executed command: the parsed options and the prepared input meet
 * in a CommandInput, whose options pick the command class, and that command's Execute gives the
 * exit code.
 */
#include "cli/run_cli.h"

#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/restore_command.h"
#include "cli/runs_command.h"
#include "cli/sort_command.h"
#include "cli/watch_command.h"

#include <memory>

namespace {

/// The command the options ask for; --runs, --watch and --restore exclude each other.
std::unique_ptr<CCommand> CreateCommand(const CommandInput& input, const CliEnvironment& environment) {
    if (input.options.runs)
        return std::make_unique<CRunsCommand>(input, environment);
    if (input.options.watch)
        return std::make_unique<CWatchCommand>(input, environment);
    if (input.options.restore)
        return std::make_unique<CRestoreCommand>(input, environment);
    return std::make_unique<CSortCommand>(input, environment);
}

} // namespace

int RunCli(int argc, const char* const* argv, const CliEnvironment& environment) {
    CommandInput input;
    // A code of zero or more ends the program here as its exit code, 0 included; only a negative
    // one lets the next step run.
    if (int code = ParseCommandLine(argc, argv, input.options, *environment.out, *environment.err); code >= 0)
        return code;
    if (int code = PrepareCommand(environment, input); code >= 0)
        return code;
    return CreateCommand(input, environment)->Execute();
}
