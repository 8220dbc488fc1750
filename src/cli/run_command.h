#pragma once

#include "cli/command.h"

/// A command that makes one run of passes, as the dialog's OK button does: sort, restore.
class CRunCommand : public CCommand {
public:
    using CCommand::CCommand;

protected:
    /// Makes the confirmed run (on a dry overlay of the disk for a dry run), writes the day's history line, prints
    /// the result as the options ask and says on err what could not be done. Returns the exit code.
    int RunAndReport();
};
