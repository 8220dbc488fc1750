/*
 * Runs the sort unless ReadyToSort returns an exit code, 0 or above.
 */
#include "cli/sort_command.h"

int CSortCommand::Execute() {
    if (int code = ReadyToSort(); code >= 0)
        return code;
    return RunAndReport();
}
