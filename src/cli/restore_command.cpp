#include "cli/restore_command.h"

#include "cli/exit_code.h"

int CRestoreCommand::Execute() {
    // A restore of folders alone names no size folder and, as in the dialog, asks nothing.
    const bool sortsFiles = !input_.intake.files.empty();
    if (sortsFiles && !FolderNameUsable())
        return kExitUsage;
    if (int code = Confirm(sortsFiles); code >= 0)
        return code;
    return RunAndReport();
}
